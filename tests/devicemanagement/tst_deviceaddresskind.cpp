// Address kinds: hosts, the nine ID prefixes with their case and length rules, plain IDs.
#include "devicemanagement/deviceaddresskind.h"

#include <QtTest>

class TestDeviceAddressKind : public QObject
{
    Q_OBJECT
private slots:
    void addressKind_data();
    void addressKind();
};

void TestDeviceAddressKind::addressKind_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rule");
    QTest::newRow("dotted IP address") << "192.168.1.64" << 0 << 0;
    QTest::newRow("host name") << "cam.example" << 0 << 0;
    // The dot is looked for first, so OV12.3 is a host although it starts with prefix A.
    QTest::newRow("a dot wins over a prefix") << "OV12.3" << 0 << 0;
    QTest::newRow("a dot at the end") << "ORVX1." << 0 << 0;
    QTest::newRow("empty") << "" << 2 << 9;
    QTest::newRow("no prefix") << "ABC123456" << 2 << 9;
    QTest::newRow("prefix A exact case") << "OV123456" << 1 << 1;
    QTest::newRow("prefix A other case falls through") << "ov123456" << 2 << 9;
    QTest::newRow("prefix B any case") << "qR123456" << 3 << 2;
    QTest::newRow("prefix C, 19 characters") << "VDX1234567890123456" << 5 << 3;
    QTest::newRow("prefix C lower case, 19 characters") << "vdx1234567890123456" << 5 << 3;
    // Prefixes C and D count at 19 characters but not at 20; the longer text ends up as a plain
    // ID.
    QTest::newRow("prefix C, 20 characters falls through") << "VDX12345678901234567" << 2 << 9;
    QTest::newRow("prefix D, 19 characters") << "vNx1234567890123456" << 7 << 4;
    QTest::newRow("prefix D, 20 characters falls through") << "VNX12345678901234567" << 2 << 9;
    QTest::newRow("prefix E any case") << "orva0001" << 6 << 5;
    QTest::newRow("prefix F any case") << "OrVb0001" << 6 << 5;
    QTest::newRow("prefix G any case") << "orvg0001" << 9 << 6;
    QTest::newRow("prefix H exact case") << "ORVX100000" << 8 << 7;
    QTest::newRow("prefix H other case falls through") << "orvx100000" << 2 << 9;
    QTest::newRow("prefix I exact case") << "XQ0001" << 1 << 8;
    QTest::newRow("prefix I other case falls through") << "xq0001" << 2 << 9;
    QTest::newRow("spaces are not removed here") << "OV 1" << 1 << 1;
    // The text is classified as given, so spaces have to be removed beforehand, as the add form
    // does.
    QTest::newRow("a leading space hides the prefix") << " OV1" << 2 << 9;
}

void TestDeviceAddressKind::addressKind()
{
    QFETCH(QString, address);
    QFETCH(int, kind);
    QFETCH(int, rule);
    QCOMPARE(deviceAddressKind(address), kind);
    QCOMPARE(DeviceAddress::classify(address).rule, rule);
}

// Only strings are involved, so no application object is created.
QTEST_APPLESS_MAIN(TestDeviceAddressKind)
#include "tst_deviceaddresskind.moc"
