// The media-port page that camera devices serve over HTTP on their control port.
#include "emulator.h"
#include "protocol/socketio.h"

#include <QtTest/QtTest>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Returns the raw reply, status line and headers included. A failed connection gives an empty
// array, which then fails the caller's startsWith() check.
QByteArray httpGet(uint16_t port, const QByteArray &path)
{
    QString error;
    int fd = orvadex::proto::connectTcp("127.0.0.1", port, 2000, &error);
    if (fd < 0)
        return {};
    // The request does not ask for the connection to be closed. If the device keeps it open, the
    // read loop ends after three seconds of silence instead.
    orvadex::proto::sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000);
    QByteArray reply;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 3000) > 0) { // the SDK's sockets do not block
        // A result of 0 means the device closed the connection, and a negative one is an error.
        // Both end the reply with what has arrived so far.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, qsizetype(n));
    }
    orvadex::proto::closeSocket(fd);
    return reply;
}

} // namespace

class TestEmulatorWeb : public QObject
{
    Q_OBJECT

private slots:
    void mediaPortPageAnswersOnTheControlPort_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("media port page") << QByteArray("/cgi-bin/mediaport.cgi") << QByteArray("HTTP/1.1 200 OK");
        // The query string must not change which page is found.
        QTest::newRow("with a query") << QByteArray("/cgi-bin/mediaport.cgi?x=1") << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("other page") << QByteArray("/index.html") << QByteArray("HTTP/1.1 404 Not Found");
    }
    void mediaPortPageAnswersOnTheControlPort()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, status);
        orvadex::emu::Options o;
        o.devices = 3;
        orvadex::emu::Emulator emu(o);
        QString error;
        QVERIFY(emu.start(&error));
        // Asks the last of the three devices, so a page served on the first port alone would not
        // pass.
        const QByteArray reply = httpGet(emu.port(2), path);
        QVERIFY2(reply.startsWith(status), reply.constData());
        // The 404 row has no page content to check, so its test ends with the status line.
        if (status.endsWith("200 OK")) {
            QVERIFY(reply.contains("<sdcardpageshow>1</sdcardpageshow>"));
            QVERIFY(reply.contains("<langstrs>ENU,CHS</langstrs>"));
        }
    }
};

QTEST_GUILESS_MAIN(TestEmulatorWeb)
#include "tst_emulatorweb.moc"
