// The "address:port" texts that point a LAN search at one host (./run points both families'
// searches at the emulator on loopback): only an IPv4 address and a real port are taken.
#include "device/sdk/rmsearch.h"

#include <QtTest/QtTest>

// Each row of the table goes through parseSearchTarget, which answers by its return value and
// fills address and port through pointers. The last test gives the same kind of text to the static
// setter, which reports a refusal by returning false.
class TestSearchTarget : public QObject
{
    Q_OBJECT
private slots:
    void targetTexts_data();
    void targetTexts();
    void setterRefusesWhatItCannotUse();
};

void TestSearchTarget::targetTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("loopback") << QByteArray("127.0.0.1:7971") << true << QStringLiteral("127.0.0.1") << 7971;
    QTest::newRow("highest port") << QByteArray("10.0.0.2:65535") << true << QStringLiteral("10.0.0.2") << 65535;
    QTest::newRow("port 0") << QByteArray("127.0.0.1:0") << false << QString() << 0;
    // One past the largest quint16: narrowed before the range check, 65536 would become 0 and
    // 65537 would pass as port 1.
    QTest::newRow("port beyond 65535") << QByteArray("127.0.0.1:65536") << false << QString() << 0;
    QTest::newRow("negative port") << QByteArray("127.0.0.1:-5") << false << QString() << 0;
    QTest::newRow("no port") << QByteArray("127.0.0.1") << false << QString() << 0;
    QTest::newRow("empty port") << QByteArray("127.0.0.1:") << false << QString() << 0;
    QTest::newRow("no address") << QByteArray(":7971") << false << QString() << 0;
    QTest::newRow("host name") << QByteArray("localhost:7971") << false << QString() << 0;
    // Split at its last colon, this text gives the valid IPv6 address ::1 and port 7971, so the
    // refusal has to come from the address family.
    QTest::newRow("IPv6") << QByteArray("::1:7971") << false << QString() << 0;
    QTest::newRow("words") << QByteArray("emulator") << false << QString() << 0;
    QTest::newRow("port with letters") << QByteArray("127.0.0.1:79x1") << false << QString() << 0;
}

void TestSearchTarget::targetTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, taken);
    QFETCH(QString, address);
    QFETCH(int, port);
    QHostAddress parsedAddress;
    quint16 parsedPort = 0;
    QCOMPARE(parseSearchTarget(text, &parsedAddress, &parsedPort), taken);
    // For a refused text the outputs are not compared; the empty address and port 0 in those rows
    // only fill the columns.
    if (!taken)
        return;
    QCOMPARE(parsedAddress, QHostAddress(address));
    // QCOMPARE wants both sides of one type, so the quint16 is widened to match the int column.
    QCOMPARE(int(parsedPort), port);
}

void TestSearchTarget::setterRefusesWhatItCannotUse()
{
    QVERIFY(QThreadWorker::setDiscoveryTarget(QByteArray("127.0.0.1:7971")));
    QVERIFY(!QThreadWorker::setDiscoveryTarget(QByteArray("127.0.0.1:99999")));
    QVERIFY(!QThreadWorker::setDiscoveryTarget(QByteArray()));
}

QTEST_GUILESS_MAIN(TestSearchTarget)
#include "tst_searchtarget.moc"
