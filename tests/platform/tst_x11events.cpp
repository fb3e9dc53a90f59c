// The X11 events the console reads before Qt turns them into its own: the left button's release
// and the window manager's close request, as the xcb platform hands them to a native filter.
#include "platform/x11events.h"

#include <QTest>

#include <cstring>

using namespace Platform;

class tst_X11Events : public QObject
{
    Q_OBJECT

private slots:
    void leftButtonReleaseIsReadFromTheSystemsEvents_data();
    void leftButtonReleaseIsReadFromTheSystemsEvents();
    void closeRequestIsReadFromTheSystemsEvents_data();
    void closeRequestIsReadFromTheSystemsEvents();
    void offX11NoCloseRequestIsRead();
};

void tst_X11Events::leftButtonReleaseIsReadFromTheSystemsEvents_data()
{
    // X11 events as the platform hands them over (32 bytes): the kind in the first byte, the
    // core events' button in the second; the input extension's generic event has its own kind
    // at byte 8 and the button at byte 16.
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("release");
    const auto core = [](quint8 kind, quint8 button) {
        QByteArray e(32, '\0');
        e[0] = char(kind);
        e[1] = char(button);
        return e;
    };
    const auto extension = [](quint16 kind, quint32 button) {
        QByteArray e(32, '\0');
        e[0] = char(35);
        std::memcpy(e.data() + 8, &kind, sizeof kind);
        std::memcpy(e.data() + 16, &button, sizeof button);
        return e;
    };
    const QByteArray xcb("xcb_generic_event_t");
    QTest::newRow("core release, left") << xcb << core(5, 1) << true;
    QTest::newRow("core release sent by a client") << xcb << core(5 | 0x80, 1) << true;
    QTest::newRow("core press") << xcb << core(4, 1) << false;
    QTest::newRow("core release, right") << xcb << core(5, 3) << false;
    QTest::newRow("extension release, left") << xcb << extension(5, 1) << true;
    QTest::newRow("extension press") << xcb << extension(4, 1) << false;
    QTest::newRow("extension release, middle") << xcb << extension(5, 2) << false;
    QTest::newRow("another platform's event") << QByteArray("windows_generic_MSG") << core(5, 1) << false;
}

void tst_X11Events::leftButtonReleaseIsReadFromTheSystemsEvents()
{
    QFETCH(QByteArray, eventType);
    QFETCH(QByteArray, event);
    QFETCH(bool, release);
    QCOMPARE(isLeftButtonRelease(eventType, event.constData()), release);
    QVERIFY(!isLeftButtonRelease(eventType, nullptr));
}

void tst_X11Events::closeRequestIsReadFromTheSystemsEvents_data()
{
    // An X11 client message (32 bytes): kind 33, format, sequence, window, type atom, then
    // the data; a close request's first word names WM_DELETE_WINDOW.
    constexpr quint32 kWindow = 0x3a00007, kProtocols = 301, kDelete = 302, kTakeFocus = 303;
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<bool>("close");
    const auto message = [](quint8 kind, quint8 format, quint32 window, quint32 type, quint32 first) {
        QByteArray e(32, '\0');
        e[0] = char(kind);
        e[1] = char(format);
        std::memcpy(e.data() + 4, &window, sizeof window);
        std::memcpy(e.data() + 8, &type, sizeof type);
        std::memcpy(e.data() + 12, &first, sizeof first);
        return e;
    };
    const QByteArray xcb("xcb_generic_event_t");
    QTest::newRow("close request") << xcb << message(33, 32, kWindow, kProtocols, kDelete) << true;
    QTest::newRow("close request sent by a client") << xcb << message(33 | 0x80, 32, kWindow, kProtocols, kDelete)
                                                    << true;
    QTest::newRow("another window's") << xcb << message(33, 32, kWindow + 1, kProtocols, kDelete) << false;
    QTest::newRow("focus offered") << xcb << message(33, 32, kWindow, kProtocols, kTakeFocus) << false;
    QTest::newRow("another message type") << xcb << message(33, 32, kWindow, kTakeFocus, kDelete) << false;
    QTest::newRow("bytes, not words") << xcb << message(33, 8, kWindow, kProtocols, kDelete) << false;
    QTest::newRow("a button release") << xcb << message(5, 1, kWindow, kProtocols, kDelete) << false;
    QTest::newRow("another platform's event") << QByteArray("windows_generic_MSG")
                                              << message(33, 32, kWindow, kProtocols, kDelete) << false;
}

void tst_X11Events::closeRequestIsReadFromTheSystemsEvents()
{
    QFETCH(QByteArray, eventType);
    QFETCH(QByteArray, event);
    QFETCH(bool, close);
    QCOMPARE(isCloseRequest(eventType, event.constData(), 0x3a00007, 301, 302), close);
    QVERIFY(!isCloseRequest(eventType, nullptr, 0x3a00007, 301, 302));
    // Atoms the window system could not name recognise nothing.
    QVERIFY(!isCloseRequest(eventType, event.constData(), 0x3a00007, 0, 0));
}

// Without an X connection (another platform) the atoms cannot be named: nothing is a close
// request, whatever its bytes.
void tst_X11Events::offX11NoCloseRequestIsRead()
{
    QByteArray e(32, '\0');
    e[0] = char(33);
    e[1] = char(32);
    QVERIFY(!isCloseRequest(QByteArrayLiteral("xcb_generic_event_t"), e.constData(), 0));
    QVERIFY(!isCloseRequest(QByteArrayLiteral("xcb_generic_event_t"), nullptr, 0));
}

QTEST_MAIN(tst_X11Events)
#include "tst_x11events.moc"
