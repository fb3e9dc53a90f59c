// The device information panel sends a device's credentials only as an HTTP Digest answer: a
// host that asks for Basic (the password itself, over plain HTTP) gets nothing, a Digest
// challenge is answered once. A small HTTP stub on loopback plays the host.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/httpdigest.h"
#include "devicemanagement/widget_devinfo.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>
#include <QtTest>
#include "testwait.h"

using HttpDigest::Challenge;

namespace {

// Realm and nonce go into the stub's challenges and again into the response that the last test
// works out for itself, so both sides must use these same values.
const QByteArray kRealm = "stub@orvadex";
const QByteArray kNonce = "4f1c2a9b7d";
const QByteArray kBody = R"({"deviceIp":"127.0.0.1","deviceName":"Stub","httpPort":"80","HddNumbers":0,"channel":[]})";

// Answers every request from a script of answers (the last one repeats) and keeps the requests.
class HttpStub : public QObject
{
public:
    explicit HttpStub(QList<QByteArray> answers) : m_answers(std::move(answers))
    {
        // One newConnection signal can stand for several waiting connections, so the loop takes
        // them until none is left.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    // Port 0 lets the system choose, so url() is right only after listen() has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/action/getDeviceInfo").arg(m_server.serverPort()));
    }
    const QList<QByteArray> &requests() const { return m_requests; }

    // Takes whole header lines without the last line end; two challenges can be passed joined by a
    // line break. Content-Length 0 tells the client that no body follows.
    static QByteArray challenge(const QByteArray &header)
    {
        return "HTTP/1.1 401 Unauthorized\r\n" + header + "\r\nContent-Length: 0\r\n\r\n";
    }
    static QByteArray ok()
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(kBody.size()) + "\r\n\r\n" + kBody;
    }

private:
    // Collects what a socket sends until the blank line that ends the headers. The panel sends GET
    // requests without a body, so that line also ends the request.
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        // A request may arrive in pieces; the part so far stays in the buffer for the next
        // readyRead.
        if (end < 0)
            return;
        m_requests.append(buffer.left(end));
        // Also drops the four bytes of the blank line and keeps whatever came after it.
        buffer.remove(0, end + 4);
        // The request has just been appended, so size - 1 is its place in the script. With
        // {digest, basic} the first request gets digest, the second and later ones basic. The
        // script must not be empty, because last() is evaluated each time.
        socket->write(m_answers.value(m_requests.size() - 1, m_answers.last()));
    }

    QTcpServer m_server;
    QList<QByteArray> m_answers;
    QList<QByteArray> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Returns the first header of that name, ignoring case, or an empty array when there is none.
// Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
QByteArray headerValue(const QByteArray &request, const QByteArray &name)
{
    for (const QByteArray &line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Returns lower-case hex text and not the raw 16 bytes, because Digest hashes the hex form of its
// two inner hashes.
QByteArray md5(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

} // namespace

class TestDevInfoDigest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerMatchesTheReferenceExample();
    void onlyDigestChallengesAreAnswered_data();
    void onlyDigestChallengesAreAnswered();
    void basicChallengeGetsNoCredentials_data();
    void basicChallengeGetsNoCredentials();
    void digestChallengeIsAnsweredOnce();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // The device whose ID the tests give to the panel, which then finds user and password for its
    // answer by itself.
    ZKDevice *m_device = nullptr;
};

void TestDevInfoDigest::initTestCase()
{
    loadEnglishTexts();
    startConsoleAsSuperUser(m_db, m_locator);
    m_device = new ZKDevice;
    m_device->Name = QStringLiteral("Stub");
    m_device->Address = QStringLiteral("127.0.0.1");
    m_device->Port = deadPort(); // the session stays offline
    m_device->User = QStringLiteral("admin");
    // The tests look for this text in the raw requests, so it must not occur in them for another
    // reason.
    m_device->Password = QStringLiteral("s3cret-Pw");
    QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(m_device), 0);
}

void TestDevInfoDigest::cleanupTestCase()
{
    m_locator.reset();
    m_db.reset();
}

void TestDevInfoDigest::answerMatchesTheReferenceExample()
{
    // The worked example of RFC 2617, section 3.5.
    Challenge c;
    // The literals join into a single header. It names no algorithm, so MD5 has to be assumed for
    // the expected response to come out.
    QVERIFY(HttpDigest::pickChallenge({R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                                       R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                                       R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"},
                                      &c));
    // The client nonce is passed in, which makes the response repeatable; a random one could not
    // be compared with a fixed value.
    const QByteArray answer = HttpDigest::authorization(c, "GET", "/dir/index.html", QStringLiteral("Mufasa"),
                                                        QStringLiteral("Circle Of Life"), "0a4f113b");
    QVERIFY2(answer.contains(R"(response="6629fae49393a05397450978507c4ef1")"), answer.constData());
    QVERIFY(answer.contains("qop=auth, nc=00000001"));
    QVERIFY(answer.contains(R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"));
}

void TestDevInfoDigest::onlyDigestChallengesAreAnswered_data()
{
    QTest::addColumn<QList<QByteArray>>("headers");
    QTest::addColumn<QByteArray>("algorithm"); // empty: nothing is answered
    QTest::newRow("Basic") << QList<QByteArray>{R"(Basic realm="cam")"} << QByteArray();
    // The algorithm column does two jobs: empty means that pickChallenge must refuse, anything
    // else is the algorithm it must report.
    QTest::newRow("Basic then Digest in one header")
        << QList<QByteArray>{R"(Basic realm="cam", Digest realm="cam", nonce="n1", qop="auth")"} << QByteArray("MD5");
    QTest::newRow("Basic and Digest headers")
        << QList<QByteArray>{R"(Basic realm="cam")", R"(Digest realm="cam", nonce="n1", qop="auth", algorithm=SHA-256)"}
        << QByteArray("SHA-256");
    QTest::newRow("Digest without qop") << QList<QByteArray>{R"(Digest realm="cam", nonce="n1")"} << QByteArray("MD5");
    // auth-int also covers the message body; when it is the only choice, the challenge is refused.
    QTest::newRow("auth-int only") << QList<QByteArray>{R"(Digest realm="cam", nonce="n1", qop="auth-int")"}
                                   << QByteArray();
    QTest::newRow("unknown algorithm")
        << QList<QByteArray>{R"(Digest realm="cam", nonce="n1", qop="auth", algorithm=SHA-512-256)"} << QByteArray();
    QTest::newRow("no nonce") << QList<QByteArray>{R"(Digest realm="cam", qop="auth")"} << QByteArray();
    // The open quote swallows the nonce: the realm becomes "cam, nonce=" and n1 is left over
    // without a name.
    QTest::newRow("unterminated quote") << QList<QByteArray>{R"(Digest realm="cam, nonce="n1)"} << QByteArray();
    QTest::newRow("Bearer") << QList<QByteArray>{QByteArray("Bearer realm=\"x\"")} << QByteArray();
    QTest::newRow("oversized") << QList<QByteArray>{"Digest nonce=\"" + QByteArray(5000, 'n') + "\""} << QByteArray();
}

void TestDevInfoDigest::onlyDigestChallengesAreAnswered()
{
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, algorithm);
    Challenge c;
    QCOMPARE(HttpDigest::pickChallenge(headers, &c), !algorithm.isEmpty());
    if (!algorithm.isEmpty())
        QCOMPARE(c.algorithm, algorithm);
}

void TestDevInfoDigest::basicChallengeGetsNoCredentials_data()
{
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("refused"); // challenges refused for offering no Digest
    const QByteArray digest = HttpStub::challenge(R"(WWW-Authenticate: Digest realm=")" + kRealm + R"(", nonce=")"
                                                  + kNonce + R"(", qop="auth")");
    const QByteArray basic = HttpStub::challenge(R"(WWW-Authenticate: Basic realm="cam")");
    // One request goes out without credentials, and its challenge is counted as refused.
    QTest::newRow("Basic") << QList<QByteArray>{basic} << 1 << 1;
    // A host that takes the Digest answer and then asks for Basic gets nothing more.
    // (the answered request is not answered again, whatever its second challenge)
    QTest::newRow("Digest, then Basic") << QList<QByteArray>{digest, basic} << 2 << 0;
}

void TestDevInfoDigest::basicChallengeGetsNoCredentials()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, requests);
    QFETCH(int, refused);
    HttpStub stub(answers);
    QVERIFY(stub.listen());
    Widget_DevInfo panel;
    panel.requestInfo(stub.url(), m_device->ID);
    // No pending request means that the exchange, with its possible second request, is over and
    // the stub's list is complete.
    QTRY_COMPARE_WITH_TIMEOUT(panel.pendingRequests(), 0, kEventWaitMs);
    QCOMPARE(stub.requests().size(), requests);
    for (const QByteArray &request : stub.requests()) {
        const QByteArray authorization = headerValue(request, "Authorization");
        // The first request carries no Authorization at all, so an empty value is fine; any other
        // value must be a Digest answer.
        QVERIFY2(authorization.isEmpty() || authorization.startsWith("Digest "), request.constData());
        // Basic would send user and password in this base64 form, so it is searched for as well as
        // the plain password.
        QVERIFY(!request.contains(QByteArray("admin:s3cret-Pw").toBase64()));
        QVERIFY(!request.contains("s3cret-Pw"));
    }
    QCOMPARE(panel.tree()->topLevelItemCount(), 0);
    QCOMPARE(panel.refusedChallenges(), refused);
}

void TestDevInfoDigest::digestChallengeIsAnsweredOnce()
{
    // Basic comes first, in a header of its own, so the panel cannot simply take the first
    // challenge it meets.
    const QByteArray digest = HttpStub::challenge(R"(WWW-Authenticate: Basic realm="cam")" "\r\n"
                                                  R"(WWW-Authenticate: Digest realm=")" + kRealm + R"(", nonce=")"
                                                  + kNonce + R"(", qop="auth", algorithm=MD5)");
    // The first request is challenged and the second gets the device information.
    HttpStub stub({digest, HttpStub::ok()});
    QVERIFY(stub.listen());
    Widget_DevInfo panel;
    panel.requestInfo(stub.url(), m_device->ID);
    QTRY_COMPARE_WITH_TIMEOUT(panel.pendingRequests(), 0, kEventWaitMs);
    QCOMPARE(stub.requests().size(), 2);
    QVERIFY(headerValue(stub.requests().at(0), "Authorization").isEmpty());

    // The second request carries a Digest answer that the host can check.
    const QByteArray answer = headerValue(stub.requests().at(1), "Authorization");
    QVERIFY2(answer.startsWith("Digest "), answer.constData());
    QHash<QByteArray, QByteArray> p;
    // Splitting at commas works because none of the values in this answer contains one; mid(7)
    // skips the scheme name and its space.
    for (QByteArray part : answer.mid(7).split(',')) {
        part = part.trimmed();
        // Only the first equals sign separates name and value, so one inside a value does no harm.
        const qsizetype eq = part.indexOf('=');
        QByteArray value = part.mid(eq + 1);
        if (value.startsWith('"'))
            value = value.mid(1, value.size() - 2);
        p.insert(part.left(eq), value);
    }
    // Works out the response as a host would, from the password and the request line. The count
    // and the client nonce are taken from the answer, since the panel chose them.
    const QByteArray ha1 = md5("admin:" + kRealm + ":s3cret-Pw");
    const QByteArray ha2 = md5("GET:/action/getDeviceInfo");
    QCOMPARE(p.value("uri"), QByteArray("/action/getDeviceInfo"));
    QCOMPARE(p.value("response"),
             md5(ha1 + ':' + kNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2));
    // The body of the second answer was read and shown, so the exchange worked to its end.
    QCOMPARE(panel.tree()->topLevelItemCount(), 1);
    QCOMPARE(panel.refusedChallenges(), 0);
}

QTEST_MAIN(TestDevInfoDigest)
#include "tst_devinfodigest.moc"
