// The emulated recorder's checks of camera records (type 530): what a write may change, how a
// record finds its channel by selector, and the refusals, as a table.
#include "ipcameras.h"

#include <QtTest>

#include <cstring>

using namespace orvadex::emu;

namespace {

// With 4 local channels out of 12, the IP channels are 4 to 11.
constexpr int kChannels = 12;
constexpr int kLocal = 4;

// Builds a record that binds a camera, as a console would send it. The buffer starts zeroed, so
// the address needs no terminator of its own, and neither the user nor the password is set.
// Numbers are copied in the byte order of the host.
QByteArray camera(int channel, const QByteArray &address, uint32_t port = 80)
{
    QByteArray r(kIpcChannelSize, '\0');
    const uint32_t size = kIpcChannelSize;
    std::memcpy(r.data(), &size, 4);
    // Channel 6 gives 0x40 and channel 33 gives 0xFFFF0021. Shifting a 32-bit value by 32 or more
    // is undefined, so the higher channels need the index form.
    const uint32_t selector = channel < 32 ? (1u << channel) : 0xFFFF0000u + uint32_t(channel);
    std::memcpy(r.data() + 4, &selector, 4);
    std::memcpy(r.data() + 12, &port, 4);
    r[90] = 1;
    std::memcpy(r.data() + 328, address.constData(), size_t(address.size()));
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(r.data() + 284, mask, 4);
    return r;
}

// Works on a copy, so the record passed in stays good for the next row. As many bytes are put in
// as are taken out, so the record keeps its length.
QByteArray with(QByteArray r, int offset, const QByteArray &bytes)
{
    r.replace(offset, bytes.size(), bytes);
    return r;
}

// The first start of a hybrid recorder: IP channels 4 and 5 hold cameras, 6 to 11 are free.
QList<QByteArray> factory() { return ipcChannelDefaults(kChannels, kLocal, 2); }

} // namespace

// Calls the check functions directly on lists of records, with no recorder running and no page.
class TestIpcameraParamTypes : public QObject
{
    Q_OBJECT
private slots:
    void factoryRecordsBindTheFirstIpChannels();
    void writesAreCheckedWhole_data();
    void writesAreCheckedWhole();
    void bindingFollowsTheWrites();
    void passwordsAreNeverReadBack();
    void analogSwitchesAloneMayChange();
};

void TestIpcameraParamTypes::factoryRecordsBindTheFirstIpChannels()
{
    const QList<QByteArray> r = factory();
    QCOMPARE(r.size(), kChannels);
    for (int c = 0; c < kChannels; ++c)
        QCOMPARE(ipcChannelBound(r, c), c == 4 || c == 5);
    QCOMPARE(r.at(5).at(92), '\2'); // connected
    QCOMPARE(r.at(6).at(92), '\0');
}

void TestIpcameraParamTypes::writesAreCheckedWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<bool>("taken");
    // Taken as it stands, so a row that changes one thing in it and is refused was refused for
    // that change.
    const QByteArray good = camera(6, "192.168.1.77");
    QTest::newRow("bind a free channel") << QList<QByteArray>{good} << true;
    QTest::newRow("channel 33 by index selector is not the device's") << QList<QByteArray>{camera(33, "10.0.0.1")} << false;
    QTest::newRow("local channel") << QList<QByteArray>{camera(2, "10.0.0.1")} << false;
    // 0x60 sets bits 5 and 6, which would name two channels in one record.
    QTest::newRow("selector of two bits") << QList<QByteArray>{with(good, 4, QByteArray("\x60\0\0\0", 4))} << false;
    QTest::newRow("wrong size word") << QList<QByteArray>{with(good, 0, QByteArray("\x40\0\0\0", 4))} << false;
    QTest::newRow("short record") << QList<QByteArray>{good.left(400)} << false;
    QTest::newRow("address with leading zeros") << QList<QByteArray>{camera(6, "192.168.001.77")} << false;
    QTest::newRow("host name") << QList<QByteArray>{camera(6, "camera.local")} << false;
    QTest::newRow("address part above 255") << QList<QByteArray>{camera(6, "192.168.1.300")} << false;
    QTest::newRow("port 0") << QList<QByteArray>{camera(6, "192.168.1.77", 0)} << false;
    QTest::newRow("port 65536") << QList<QByteArray>{camera(6, "192.168.1.77", 65536)} << false;
    // 36 bytes fill offsets 16 to 51 completely, right up to the password at 52, leaving no room
    // for a closing zero.
    QTest::newRow("user without terminator") << QList<QByteArray>{with(good, 16, QByteArray(36, 'u'))} << false;
    QTest::newRow("text at 212 without terminator") << QList<QByteArray>{with(good, 212, QByteArray(36, 't'))} << false;
    QTest::newRow("address of a bound camera") << QList<QByteArray>{camera(6, "192.168.1.14")} << false;
    QTest::newRow("two new cameras at one address")
        << QList<QByteArray>{camera(6, "10.0.0.9"), camera(7, "10.0.0.9")} << false;
    QTest::newRow("channel named twice") << QList<QByteArray>{camera(6, "10.0.0.8"), camera(6, "10.0.0.9")} << false;
    // This record is built fresh. The edit of channel 5 in bindingFollowsTheWrites is taken
    // because it sends back the record it read.
    QTest::newRow("channel held by another camera") << QList<QByteArray>{camera(5, "10.0.0.9")} << false;
    // The first record would be taken alone. It is refused with its neighbour, and the store must
    // not keep it.
    QTest::newRow("one bad record refuses all") << QList<QByteArray>{good, camera(7, "bad")} << false;
    QTest::newRow("two new cameras") << QList<QByteArray>{camera(6, "10.0.0.8"), camera(7, "10.0.0.9")} << true;
}

void TestIpcameraParamTypes::writesAreCheckedWhole()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(bool, taken);
    QList<QByteArray> stored = factory();
    const QList<QByteArray> before = stored;
    // The store is changed in place through the pointer, so it is compared with a copy after a
    // refusal. That catches a write that applied its first records before it met the bad one.
    QCOMPARE(applyIpcChannelWrite(records, kChannels, kLocal, &stored), taken);
    if (!taken)
        QCOMPARE(stored, before);
}

void TestIpcameraParamTypes::bindingFollowsTheWrites()
{
    QList<QByteArray> stored = factory();
    // An edit sends back the record it read (binding word and all) with a new address.
    QByteArray edited = stored.at(5);
    // All 64 bytes of the field are replaced, so no tail of a longer old address stays behind the
    // new one.
    edited.replace(328, 64, QByteArray("10.1.1.1").leftJustified(64, '\0'));
    QVERIFY(applyIpcChannelWrite({edited}, kChannels, kLocal, &stored));
    QVERIFY(stored.at(5).mid(328, 8) == "10.1.1.1");
    // A delete frees the channel and the link.
    QByteArray freed = stored.at(4);
    // Only the binding byte is cleared. The link byte at 92 is still set in what is sent, and the
    // check below shows that the write itself drops it.
    freed[90] = 0;
    QVERIFY(applyIpcChannelWrite({freed}, kChannels, kLocal, &stored));
    QVERIFY(!ipcChannelBound(stored, 4));
    QCOMPARE(stored.at(4).at(92), '\0');
    // The freed channel takes a new camera, which connects.
    QVERIFY(applyIpcChannelWrite({camera(4, "10.2.2.2")}, kChannels, kLocal, &stored));
    QVERIFY(ipcChannelBound(stored, 4));
    QCOMPARE(stored.at(4).at(92), '\2');
}

void TestIpcameraParamTypes::passwordsAreNeverReadBack()
{
    QList<QByteArray> stored = factory();
    QVERIFY(applyIpcChannelWrite({with(camera(6, "10.3.3.3"), 52, "pw1")}, kChannels, kLocal, &stored));
    QCOMPARE(stored.at(6).mid(52, 3), QByteArray("pw1"));
    // The answer is what a reader gets. The store keeps pw1, while the 36 password bytes are blank
    // in the answer. The flag says whether the POE rows are locked.
    const QList<QByteArray> answer = ipcChannelAnswer(stored, true);
    QCOMPARE(answer.at(6).mid(52, 36), QByteArray(36, '\0'));
    QCOMPARE(answer.first().at(94), '\0'); // POE rows locked
    QCOMPARE(ipcChannelAnswer(stored, false).first().at(94), '\1');
    // An edit with an empty password keeps the camera's.
    QVERIFY(applyIpcChannelWrite({answer.at(6)}, kChannels, kLocal, &stored));
    QCOMPARE(stored.at(6).mid(52, 3), QByteArray("pw1"));
}

void TestIpcameraParamTypes::analogSwitchesAloneMayChange()
{
    const QByteArray stored = analogChannelRecord(0);
    QByteArray off = stored;
    off[28] = 0;
    // Two separate checks: one compares the record with the stored one and lets only the switch at
    // 28 differ, the other looks at the value of the switch.
    QVERIFY(analogChannelKeeps(off, stored) && analogChannelValid(off));
    QByteArray two = stored;
    two[28] = 2;
    // A write may carry only 0 or 1, so a console that reads a 2 has to send it back as 1.
    QVERIFY(!analogChannelValid(two));
    QByteArray renamed = stored;
    renamed[8] = 'X';
    QVERIFY(!analogChannelKeeps(renamed, stored));
}

QTEST_MAIN(TestIpcameraParamTypes)
#include "tst_ipcameraparamtypes.moc"
