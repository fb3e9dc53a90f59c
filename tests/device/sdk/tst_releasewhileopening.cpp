// The device SDKs' release, as the console's exit does it, while logins of both families are
// still opening against devices that never answer: ports whose connections are taken and never
// answered (the TLS handshake waits), and ports that take no more connections (the connect
// itself waits). The time-outs are set longer than any wait of the test: the exit drops every
// such connection at once instead of waiting for them to run out.
#include "eventsink.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "json/napi.h"
#include "net/zknet.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "testwait.h"

namespace {

// Longer than the test may run: a login of the JSON-command family only ends by being dropped.
constexpr int kJsonTimeoutMs = 3600000;
// The longest time-out the network SDK takes.
constexpr int kNetTimeoutMs = 120000;
// More than the JSON-command logins that run side by side: some are still queued at the exit.
constexpr int kJsonDevices = 20;
constexpr int kNetDevices = 4;

// A loopback port of a device that never answers. Taking: the connections are taken (and read,
// so that the test sees each login's first handshake bytes) and never answered. Full: one
// connection fills its queue, and every new one waits unanswered in its connect.
class SilentPort
{
public:
    explicit SilentPort(bool taking) : m_taking(taking)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
            || ::listen(m_listener, taking ? 64 : 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
            return;
        m_port = ntohs(sa.sin_port);
        if (!taking) {
            m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(m_filler, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
                m_port = 0;
        }
    }
    ~SilentPort()
    {
        for (const Taken &t : m_taken)
            ::close(t.fd);
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;

    uint16_t port() const { return m_port; }

    // Takes what came; the connections that sent their first bytes, and those the console has
    // closed since.
    void poll()
    {
        if (!m_taking)
            return;
        for (int fd; (fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
            m_taken.push_back({fd, false, false});
        for (Taken &t : m_taken) {
            char buf[4096];
            for (ssize_t n; !t.closed && (n = ::recv(t.fd, buf, sizeof buf, 0)) != 0;) {
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK)
                        t.closed = true;
                    break;
                }
                t.spoke = true;
            }
            if (!t.closed) {
                char probe;
                t.closed = ::recv(t.fd, &probe, 1, MSG_PEEK) == 0;
            }
        }
    }
    int spoken() const { return int(std::count_if(m_taken.begin(), m_taken.end(), [](const Taken &t) { return t.spoke; })); }
    int open() const { return int(std::count_if(m_taken.begin(), m_taken.end(), [](const Taken &t) { return !t.closed; })); }

    // Connects of this machine waiting for this port's answer (the kernel's own table).
    int waitingConnects() const
    {
        QFile f(QStringLiteral("/proc/net/tcp"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray remote = ':' + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        int n = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // sl local remote st ...: 02 is a connect sent and not answered.
            if (cols.size() > 3 && cols.at(2).endsWith(remote) && cols.at(3) == "02")
                ++n;
        }
        return n;
    }

private:
    struct Taken
    {
        int fd;
        bool spoke;
        bool closed;
    };
    bool m_taking;
    int m_listener = -1;
    int m_filler = -1;
    uint16_t m_port = 0;
    std::vector<Taken> m_taken;
};

} // namespace

class TestReleaseWhileOpening : public QObject
{
    Q_OBJECT
private slots:
    void exitDropsLoginsThatAreStillOpening_data();
    void exitDropsLoginsThatAreStillOpening();
};

void TestReleaseWhileOpening::exitDropsLoginsThatAreStillOpening_data()
{
    QTest::addColumn<bool>("taking");
    QTest::newRow("connections taken, handshake never answered") << true;
    QTest::newRow("connections never taken") << false;
}

void TestReleaseWhileOpening::exitDropsLoginsThatAreStillOpening()
{
    QFETCH(bool, taking);
    NAPI_SetTimeout(kJsonTimeoutMs);
    ZKNetSetTimeout(kNetTimeoutMs);
    QCOMPARE(QZKAdapterInit(ZKSdkNet, 1), 0);
    QCOMPARE(QZKAdapterLoadSdk(ZKSdkJson), 0);
    SilentPort json(taking), net(taking);
    QVERIFY(json.port() != 0 && net.port() != 0);

    EventSink sink;
    std::vector<QZKFactory *> handles;
    const auto startLogins = [&](int family, uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            ZKLoginParam block;
            block.address = "127.0.0.1";
            block.port = port;
            block.user = "admin";
            block.password = "admin123";
            block.receiver = &sink;
            block.userValue = qintptr(handles.size() + 1);
            handles.push_back(QZKAdapterConnectionStartEx(family, &block));
        }
    };
    startLogins(ZKSdkJson, json.port(), kJsonDevices);
    startLogins(ZKSdkNet, net.port(), kNetDevices);
    // A check that fails below still stops the logins before their receiver goes.
    bool released = false;
    const auto release = qScopeGuard([&] {
        if (released)
            return;
        for (QZKFactory *h : handles)
            QZKAdapterConnectionStop(h);
        QZKAdapterRelease();
    });
    for (QZKFactory *h : handles)
        QVERIFY(h);

    // Every login that can run is under way: in its handshake, or in its connect.
    const int jsonRunning = std::min(kJsonDevices, 16);
    if (taking) {
        QTRY_VERIFY_WITH_TIMEOUT((json.poll(), net.poll(), json.spoken() >= jsonRunning && net.spoken() == kNetDevices),
                                 kEventWaitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(json.waitingConnects() >= jsonRunning && net.waitingConnects() == kNetDevices,
                                 kEventWaitMs);
    }

    // The exit: every device logged out, then the SDKs released.
    QElapsedTimer exit;
    exit.start();
    for (QZKFactory *h : handles)
        QZKAdapterConnectionStop(h);
    QZKAdapterRelease();
    released = true;
    const qint64 exitMs = exit.elapsed();
    QVERIFY2(exitMs < kNetTimeoutMs, qPrintable(QStringLiteral("the exit waited %1 ms, for a device's time-out").arg(exitMs)));

    // Nothing of the logins stays: every connection is closed, and no connect waits any more.
    if (taking) {
        QTRY_VERIFY_WITH_TIMEOUT((json.poll(), net.poll(), json.open() == 0 && net.open() == 0), kEventWaitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(json.waitingConnects() == 0 && net.waitingConnects() == 0, kEventWaitMs);
    }
}

QTEST_GUILESS_MAIN(TestReleaseWhileOpening)
#include "tst_releasewhileopening.moc"
