// The devices a LAN search found: record fields, one row per reply, and the column that tells
// whether the device list already holds the device.
#include "device/session/sessiontestsupport.h"

#include "db/zkdevicesmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "device/session/zkdevice.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {
// Overwrites bytes in place and adds no terminator, so a text ends only where the zero fill after
// it begins. Nothing checks bounds: offset plus text size must stay within the record.
void putText(QByteArray &record, int offset, const QByteArray &text)
{
    std::copy(text.begin(), text.end(), record.begin() + offset);
}

// Builds one reply as raw bytes: address at 0, port at 116, type at 204, channel count at 276, id
// at 282, and zeros elsewhere. These offsets must match the ones the model reads, or the tests
// check the wrong fields.
QByteArray searchRecord(const QByteArray &address, quint16 port, const QByteArray &type, quint32 channels,
                        const QByteArray &id)
{
    QByteArray r(ZKOnlineDevicesModel::kRecordSize, '\0');
    putText(r, 0, address);
    // The port sits in a 32-bit slot whose upper half is filled with non-zero bits on purpose.
    // Port 34567 is 0x8707, so the slot holds 0xABCD8707, and the model passes only if it keeps
    // the low 16 bits.
    qToLittleEndian<quint32>(port | 0xABCD0000u, r.data() + 116);
    putText(r, 204, type);
    qToLittleEndian<quint32>(channels, r.data() + 276);
    putText(r, 282, id);
    return r;
}
} // namespace

class TestOnlineDevicesModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadEnglishTexts(); }
    // Qt Test runs init and cleanup around every test function and every data row, so a device
    // stored by one test cannot turn the known column to "Yes" in another.
    void init() { m_db = std::make_unique<TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void recordFieldsBecomeTheDevice_data();
    void recordFieldsBecomeTheDevice();
    void textsFillingTheirFieldStopAtItsEnd();
    void twoRepliesGiveTwoRows();
    void knownColumnFollowsTheDeviceList();
    void shortRecordIsRefused();
    void copyAnswersOnlyForItsOwnRows();
    void headersAndRowNumbers();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestOnlineDevicesModel::recordFieldsBecomeTheDevice_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("factoryType");
    // Only the exact text gives factory type 1. The next row begins with the same six characters
    // and expects 0, which rules out a prefix comparison.
    QTest::newRow("second family") << QByteArray("RM-DVR") << 1;
    QTest::newRow("longer type text") << QByteArray("RM-DVR2") << 0;
    QTest::newRow("other type") << QByteArray("NVR-16") << 0;
}

void TestOnlineDevicesModel::recordFieldsBecomeTheDevice()
{
    QFETCH(QByteArray, type);
    QFETCH(int, factoryType);
    ZKOnlineDevicesModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.addFoundDevice(searchRecord("192.168.1.20", 34567, type, 16, "SN-0042")));
    QCOMPARE(inserted.size(), 1);
    ZKDevice *d = model.deviceAt(model.index(0, 0));
    QVERIFY(d);
    QCOMPARE(d->Address, QStringLiteral("192.168.1.20"));
    QCOMPARE(d->Port, quint16(34567));
    QCOMPARE(d->FactoryType, factoryType);
    QCOMPARE(d->ChannelNum, 16u);
    QCOMPARE(d->searchText, QStringLiteral("SN-0042"));
    // The reply carries no login and its name bytes at 128 are zero, so these members must hold
    // their unset values, with -1 as the ID of a device that was not read from the database.
    QCOMPARE(d->ID, qint64(-1));
    QVERIFY(d->Name.isEmpty() && d->User.isEmpty() && d->Password.isEmpty());
    QCOMPARE(d->encode, 1);
    QCOMPARE(d->status(), int(ZKDevice::NotConnected));
}

// The record format allows a text to use its whole field, leaving no zero byte at the end. Reading
// must therefore be bounded by the field size: sixteen '1' characters come back as exactly
// sixteen, although more text follows directly.
void TestOnlineDevicesModel::textsFillingTheirFieldStopAtItsEnd()
{
    ZKOnlineDevicesModel model;
    QByteArray r = searchRecord("", 80, "", 4, "");
    putText(r, 0, QByteArray(16, '1'));     // no terminator in the 16-byte address
    putText(r, 16, QByteArray("garbage")); // must not be read as part of it
    // These bytes cover 204 to 239 and stop short of the channel count at 276, which must still
    // read 4.
    putText(r, 204, QByteArray(36, 'T'));
    QVERIFY(model.addFoundDevice(r));
    QCOMPARE(model.deviceAt(model.index(0, 0))->Address, QString(16, QLatin1Char('1')));
    QCOMPARE(model.deviceAt(model.index(0, 0))->ChannelNum, 4u);
}

// Replies are not merged by address or id: the same record added twice gives two rows, each with
// its own device object.
void TestOnlineDevicesModel::twoRepliesGiveTwoRows()
{
    ZKOnlineDevicesModel model;
    const QByteArray r = searchRecord("10.0.0.5", 6000, "NVR", 8, "A");
    QVERIFY(model.addFoundDevice(r));
    QVERIFY(model.addFoundDevice(r));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.deviceAt(model.index(0, 0)) != model.deviceAt(model.index(1, 0)));
}

// The found row is never touched between the two checks, yet its answer goes from "No" to "Yes".
// The value therefore cannot be fixed at the moment the reply arrives.
void TestOnlineDevicesModel::knownColumnFollowsTheDeviceList()
{
    ZKDevicesModel devices;
    ZKOnlineDevicesModel model;
    QVERIFY(model.addFoundDevice(searchRecord("10.0.0.5", 6000, "NVR", 8, "A")));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("No"));
    auto *d = new ZKDevice;
    d->IsVirtualDevice = false;
    // The copy supplies the address and port that the later match depends on. The name is set
    // afterwards, so the copy cannot overwrite it.
    QCOMPARE(model.copyDeviceAt(model.index(0, 0), d), 1);
    d->Name = QStringLiteral("Found");
    // Stored without a login: the device list answers by address and port.
    ZKDeviceTable table;
    QCOMPARE(table.addDevice(d), 0);
    delete d;
    // Built after the device is stored, so that a device list which includes the new entry exists
    // when the column is asked again.
    ZKDevicesModel reloaded;
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Yes"));
}

// A refused record must leave no trace: the call returns false, no row appears and no rowsInserted
// signal reaches a view.
void TestOnlineDevicesModel::shortRecordIsRefused()
{
    ZKOnlineDevicesModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(!model.addFoundDevice(QByteArray(447, '\0')));
    QVERIFY(!model.addFoundDevice({}));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(inserted.size(), 0);
}

void TestOnlineDevicesModel::copyAnswersOnlyForItsOwnRows()
{
    ZKOnlineDevicesModel model, other;
    QVERIFY(model.addFoundDevice(searchRecord("10.0.0.5", 6000, "NVR", 8, "A")));
    QVERIFY(other.addFoundDevice(searchRecord("10.0.0.6", 6000, "NVR", 8, "B")));
    ZKDevice target;
    // Both models have a row 0, so row and column alone look valid here. Only the model recorded
    // inside the index shows that it belongs elsewhere.
    QCOMPARE(model.copyDeviceAt(other.index(0, 0), &target), 0);
    QCOMPARE(model.copyDeviceAt(model.index(0, 0), &target), 1);
    QCOMPARE(target.Address, QStringLiteral("10.0.0.5"));
    // A plain QModelIndex is not updated by a reset. After clear() it still names row 0 of this
    // model, so both calls must check the row against the current count before using it, and
    // answer 0 and null.
    const QModelIndex kept = model.index(0, 0);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.copyDeviceAt(kept, &target), 0);
    QCOMPARE(model.deviceAt(kept), nullptr);
}

void TestOnlineDevicesModel::headersAndRowNumbers()
{
    ZKOnlineDevicesModel model;
    QCOMPARE(model.columnCount(), 6);
    for (int c = 0; c < 5; ++c)
        QCOMPARE(model.headerData(c, Qt::Horizontal).toString(), uiText(525 + c));
    // The last column takes its title from outside the consecutive run 525 to 529 used by the
    // first five, hence the separate check.
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), uiText(448));
    QVERIFY(model.addFoundDevice(searchRecord("10.0.0.5", 6000, "NVR", 8, "A")));
    QVERIFY(model.addFoundDevice(searchRecord("10.0.0.7", 6001, "NVR", 4, "B")));
    // Column 0 shows a row number counted from one, so the row with index 1 shows 2.
    QCOMPARE(model.data(model.index(1, 0)).toInt(), 2);
    QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("10.0.0.7"));
    QCOMPARE(model.data(model.index(1, 3)).toInt(), 6001);
    QCOMPARE(model.data(model.index(1, 4)).toInt(), 4);
    QVERIFY(!model.data(model.index(1, 4), Qt::DecorationRole).isValid());
    QVERIFY(!model.index(2, 0).isValid());
    // The name a device reports is shown, so that devices of one type can be told apart.
    QByteArray named = searchRecord("10.0.0.9", 6002, "NVR", 4, "C");
    // The name field starts at 128. The last two bytes are one letter in UTF-8, so these 7 bytes
    // must become 6 characters; decoding them as Latin-1 would give 7.
    putText(named, 128, QByteArray("Hall \xd0\x94"));
    QVERIFY(model.addFoundDevice(named));
    QCOMPARE(model.data(model.index(2, 5)).toString(), QString::fromUtf8("Hall \xd0\x94"));
    QCOMPARE(model.data(model.index(0, 5)).toString(), QString());
    // The highlight is worked out from this member whenever data() is called, so only the row it
    // names returns a background.
    model.hoverRow = 0;
    QVERIFY(model.data(model.index(0, 2), Qt::BackgroundRole).isValid());
    QVERIFY(!model.data(model.index(1, 2), Qt::BackgroundRole).isValid());
}

QTEST_MAIN(TestOnlineDevicesModel)
#include "tst_onlinedevicesmodel.moc"
