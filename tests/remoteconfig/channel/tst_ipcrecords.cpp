// The IP camera records as the page, its forms and quick add read and build them: channel
// selectors, the row of a channel on a hybrid recorder, protocol names, typed addresses and
// their refusals, the record built from a found camera and quick add's channel rule.
#include "remoteconfig/channel/ipcrecords.h"

#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"
#include "programdir.h"

#include <QtTest>

#include <cstring>

namespace {

// Builds the custom protocol list as one block of `count` zero-filled entries laid end to end,
// entry k named "P" plus k. The test of a null `name12` is what separates "not given" from
// "given": left out, entry 12 stays P12, while a non-null argument replaces that one name.
QByteArray protocolRecords(int count, const QByteArray &name12 = QByteArray())
{
    QList<QByteArray> out;
    QByteArray all;
    for (int k = 0; k < count; ++k) {
        QByteArray r(StreamProtocolParam::kEntrySize, '\0');
        const QByteArray name = k == 12 && !name12.isNull() ? name12 : "P" + QByteArray::number(k);
        // At most 16 bytes are copied, so a long `name12` cannot run on into the bytes behind the
        // name; what a short name leaves over stays zero from the fill.
        std::memcpy(r.data() + StreamProtocolParam::Name, name.constData(), size_t(qMin<qsizetype>(name.size(), 16)));
        all += r;
    }
    return all;
}

// Cuts the block into entries of `size` bytes, the list form that the protocol functions take. A
// remainder shorter than `size` is dropped and an empty block gives an empty list. `size` must be
// above 0, or the loop would never advance.
QList<QByteArray> split(const QByteArray &all, int size)
{
    QList<QByteArray> out;
    for (int i = 0; i + size <= all.size(); i += size)
        out << all.mid(i, size);
    return out;
}

// A search hit that is zero apart from the three bytes the channel rule depends on, so a quick add
// row can state its whole input in one call. The values are narrowed to one byte.
QByteArray hit(int anyChannel, int namesChannel, int named)
{
    QByteArray h(IpcSearchHit::kSize, '\0');
    h[IpcSearchHit::kAnyChannel] = char(anyChannel);
    h[IpcSearchHit::kNamesChannel] = char(namesChannel);
    h[IpcSearchHit::kNamedChannel] = char(named);
    return h;
}

} // namespace

// Qt Test calls the private slots in the order declared, and a slot ending in `_data` fills the
// table for the slot of the same name without that ending. A new table-driven test therefore needs
// both slots declared here.
class TestIpcRecords : public QObject
{
    Q_OBJECT
private slots:
    // Must run before the data functions: they call `uiText()` while they build their tables, so
    // the expected names are fixed at that moment. Qt Test calls this slot first.
    void initTestCase() { loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")); }
    void channelSelectorsNameTheChannel_data();
    void channelSelectorsNameTheChannel();
    void hybridRecorderRowsStartAfterItsLocalChannels();
    void protocolNamesFollowTheCode_data();
    void protocolNamesFollowTheCode();
    void protocolChoicesComeFromTheMaskAndCustomProtocols();
    void typedAddressesAreCanonicalOrRefused_data();
    void typedAddressesAreCanonicalOrRefused();
    void netmasksAndPortsAreCheckedWhole_data();
    void netmasksAndPortsAreCheckedWhole();
    void textsEndWithinTheirFieldAtACharacterBoundary();
    void foundCameraBecomesARecord();
    void quickAddChannelRule_data();
    void quickAddChannelRule();
    void otherAddressesLeaveOutTheEditedChannelAndFreeRows();
};

// Channels 0 to 31 are named by one set bit, so channel 5 is 1 << 5 = 0x20. From 32 on a 32-bit
// word has no bit left, and the selector becomes 0xFFFF in the upper half with the channel number
// in the lower: 32 gives 0xFFFF0020. Rows 31 and 32 pin both sides of the change.
void TestIpcRecords::channelSelectorsNameTheChannel_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint>("selector");
    QTest::newRow("channel 0") << 0 << 0x1u;
    QTest::newRow("channel 5: bit 5") << 5 << 0x20u;
    QTest::newRow("channel 31: last bit") << 31 << 0x80000000u;
    QTest::newRow("channel 32: index form") << 32 << 0xFFFF0020u;
    QTest::newRow("channel 33: index form") << 33 << (0xFFFF0000u + 33);
    QTest::newRow("channel 255") << 255 << 0xFFFF00FFu;
}

void TestIpcRecords::channelSelectorsNameTheChannel()
{
    QFETCH(int, channel);
    QFETCH(uint, selector);
    // QCOMPARE wants the same type on both sides, while the table column is declared as `uint`,
    // hence the cast.
    QCOMPARE(IpcRecords::channelSelector(channel), uint32_t(selector));
}

// The page numbers its rows from 0 over the IP channels, but the recorder counts its local
// channels first. With 12 channels in total and 4 local ones there are 12 - 4 = 8 rows, and row r
// stands for channel r + 4. Both directions answer -1 when there is no counterpart.
void TestIpcRecords::hybridRecorderRowsStartAfterItsLocalChannels()
{
    ZKDevInfoRecord info;
    // The value is widened to 64 bits before the shift; shifting a 32-bit value by 32 places would
    // be undefined.
    info.setTypeWord(uint64_t(0x5A4B0600) << 32); // kind 6
    info.setByte(ZKDevInfoRecord::kTotalChannels, 12);
    info.setByte(ZKDevInfoRecord::kAnalogChannels, 4);
    info.setByte(ZKDevInfoRecord::kAnalogNibble, 1);
    const IpcRecords::RowMap map = IpcRecords::rowMap(info);
    QCOMPARE(map.rows, 8);
    QCOMPARE(map.channelOf(0), 4);
    QCOMPARE(map.channelOf(7), 11);
    // Rows run from 0 to 7, so 8 is the first row past the end.
    QCOMPARE(map.channelOf(8), -1);
    // Channel 3 is the last local channel and so has no row, while channel 4 is row 0.
    QCOMPARE(map.rowOf(3), -1);
    QCOMPARE(map.rowOf(4), 0);
    // The selector is built from the device channel, not from the row: row 0 is channel 4, bit 4,
    // 0x10. Passing the row itself would give 0x1 and address a local channel.
    QCOMPARE(IpcRecords::channelSelector(map.channelOf(0)), 0x10u);

    info.setByte(ZKDevInfoRecord::kAnalogChannels, 0); // a recorder without local channels
    // With nothing to subtract the mapping is the identity: 12 - 0 = 12 rows, and row 5 is channel
    // 5.
    QCOMPARE(IpcRecords::rowMap(info).rows, 12);
    QCOMPARE(IpcRecords::rowMap(info).channelOf(5), 5);
}

// `protocols` is how many custom entries the recorder sent. Codes 32 to 47 stand for entries 0 to
// 15, so the entry is code - 32 and code 47 shows P15. Codes with no name of their own fall back
// to `uiText(196)`.
void TestIpcRecords::protocolNamesFollowTheCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("protocols");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << 16 << uiText(191);
    QTest::newRow("1 is Private2 in the table") << 1 << 16 << QStringLiteral("Private2");
    QTest::newRow("2") << 2 << 16 << uiText(1825);
    QTest::newRow("3") << 3 << 16 << uiText(1826);
    QTest::newRow("4") << 4 << 16 << uiText(195);
    QTest::newRow("5 vendor") << 5 << 16 << QStringLiteral("Vendor 5");
    QTest::newRow("6") << 6 << 16 << uiText(1828);
    QTest::newRow("7") << 7 << 16 << uiText(1829);
    QTest::newRow("8 vendor") << 8 << 16 << QStringLiteral("Vendor 8");
    QTest::newRow("9") << 9 << 16 << uiText(1832);
    QTest::newRow("10 vendor") << 10 << 16 << QStringLiteral("Vendor 10");
    QTest::newRow("11 unknown") << 11 << 16 << uiText(196);
    QTest::newRow("31 unknown") << 31 << 16 << uiText(196);
    QTest::newRow("32 first custom") << 32 << 16 << QStringLiteral("P0");
    QTest::newRow("47 last custom") << 47 << 16 << QStringLiteral("P15");
    // Entry 33 - 32 = 1 is there among the 15 records, yet the fallback name is expected: a list
    // that is not complete is not consulted at all.
    QTest::newRow("custom named only with all 16") << 33 << 15 << uiText(196);
    QTest::newRow("custom without protocols") << 33 << 0 << uiText(196);
    // 48 - 32 = 16 is one past the last entry.
    QTest::newRow("48 unknown") << 48 << 16 << uiText(196);
}

void TestIpcRecords::protocolNamesFollowTheCode()
{
    QFETCH(int, code);
    QFETCH(int, protocols);
    QFETCH(QString, name);
    QCOMPARE(IpcRecords::protocolName(code, split(protocolRecords(protocols), StreamProtocolParam::kEntrySize)), name);
}

// Bit n of the mask offers protocol code n: 0x9 has bits 0 and 3 set and gives codes 0 and 3. The
// custom protocols follow after those, and only when the flag asks for them.
void TestIpcRecords::protocolChoicesComeFromTheMaskAndCustomProtocols()
{
    const QList<QByteArray> protocols = split(protocolRecords(16, QByteArray("")), StreamProtocolParam::kEntrySize);
    // Keeps just the codes, so that the order and selection can be compared without the display
    // names.
    auto codes = [](const QList<QPair<QString, int>> &choices) {
        QList<int> out;
        for (const auto &c : choices)
            out << c.second;
        return out;
    };
    QCOMPARE(codes(IpcRecords::protocolChoices(0x9, false, protocols)), (QList<int>{0, 3}));
    const auto withCustom = IpcRecords::protocolChoices(0x9, true, protocols);
    // Two choices from the mask and 16 custom ones make 18. The custom codes start at index 2 with
    // 32 and end with 32 + 15 = 47.
    QCOMPARE(withCustom.size(), 18);
    QCOMPARE(withCustom.at(2).second, 32);
    QCOMPARE(withCustom.last().second, 47);
    // The two mask choices come first, so custom entry 12 sits at index 14. Leaving it out would
    // shift the entries behind it.
    QCOMPARE(withCustom.at(2 + 12).first, QString()); // an empty name is still offered
    // Code 9 is named alike in the forms and the table.
    QCOMPARE(IpcRecords::protocolChoices(1u << 9, false, {}).first().first, uiText(1832));
}

// `stored` is the text that goes into a record; the rows from "part above 255" on are input that
// must be refused as a whole instead of being repaired.
void TestIpcRecords::typedAddressesAreCanonicalOrRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Parts are decimal in spite of their leading zeros: 010 is ten, not octal eight.
    QTest::newRow("leading zeros dropped") << "192.168.001.010" << "192.168.1.10";
    QTest::newRow("already canonical") << "10.0.0.1" << "10.0.0.1";
    QTest::newRow("spaces around") << " 10.0.0.1 " << "10.0.0.1";
    QTest::newRow("zeros") << "0.0.0.0" << "0.0.0.0";
    QTest::newRow("part above 255") << "192.168.1.256" << "";
    QTest::newRow("three parts") << "192.168.1" << "";
    QTest::newRow("five parts") << "1.2.3.4.5" << "";
    QTest::newRow("letters") << "192.168.a.1" << "";
    QTest::newRow("host name") << "camera.local" << "";
    // The digits exceed a 32-bit integer, so this row also covers a part whose conversion to a
    // number overflows.
    QTest::newRow("long digit run") << "1.2.3.99999999999" << "";
    // Splitting at the dots still gives four parts here, so counting them is not enough; the
    // second one holds no digits.
    QTest::newRow("empty part") << "1..3.4" << "";
    QTest::newRow("empty") << "" << "";
}

void TestIpcRecords::typedAddressesAreCanonicalOrRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(IpcRecords::canonicalAddress(typed), stored);
}

// Each row carries two unrelated inputs, a netmask and a port, to save a second table. A refused
// port is reported as 0, which is also the answer for a typed "0", so a caller cannot tell the two
// apart.
void TestIpcRecords::netmasksAndPortsAreCheckedWhole_data()
{
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<bool>("maskTaken");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("portValue");
    QTest::newRow("form default") << "255.255.000.000" << true << "80" << 80;
    // 65535 is the highest port that fits 16 bits; the next row's 65536 has to be refused and not
    // wrap around.
    QTest::newRow("three parts") << "255.255.255" << false << "65535" << 65535;
    QTest::newRow("part above 255") << "255.255.256.0" << false << "65536" << 0;
    QTest::newRow("five parts") << "255.255.255.0.0" << false << "0" << 0;
    // The port ends in the letter o. The text counts as a whole, so it gives 0 and not the 8 it
    // starts with.
    QTest::newRow("letters") << "255.255.x.0" << false << "8o" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("negative port") << "0.0.0.0" << true << "-1" << 0;
}

void TestIpcRecords::netmasksAndPortsAreCheckedWhole()
{
    QFETCH(QString, netmask);
    QFETCH(bool, maskTaken);
    QFETCH(QString, port);
    QFETCH(int, portValue);
    // Filled with 9 so that the two zero bytes expected for the form's default mask must really
    // have been written by the parser.
    uint8_t bytes[4] = {9, 9, 9, 9};
    QCOMPARE(IpcRecords::parseNetmask(netmask, bytes), maskTaken);
    // Only this row's bytes are compared. The expected array is given its length of 4 because its
    // last two bytes are zero and would otherwise end the literal early.
    if (netmask == QLatin1String("255.255.000.000"))
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), 4), QByteArray("\xff\xff\x00\x00", 4));
    QCOMPARE(IpcRecords::parsePort(port), portValue);
}

// A text field of 36 bytes holds at most 35 bytes of UTF-8 and a terminator. `setText()` cuts to
// that and clears the remainder, `fitsField()` tells beforehand whether a cut would be needed, and
// `textAt()` reads back within the same width.
void TestIpcRecords::textsEndWithinTheirFieldAtACharacterBoundary()
{
    // The nonzero fill shows both mistakes a write could make: bytes of the field left uncleared,
    // and bytes changed behind it.
    QByteArray r(IpcChannelParam::kSize, '\x55');
    IpcRecords::setText(r, IpcChannelParam::kUser, 36, QString(40, QLatin1Char('u')));
    QCOMPARE(r.mid(IpcChannelParam::kUser, 36), QByteArray(35, 'u') + '\0');
    QCOMPARE(r.at(IpcChannelParam::kUser + 36), '\x55'); // the next field is untouched
    // 34 ASCII bytes and a two-byte character do not fit 35 bytes: the character is left out.
    IpcRecords::setText(r, IpcChannelParam::kUser, 36, QString(34, QLatin1Char('a')) + QChar(0x00E9));
    // Byte 34 of the field held a 'u' from the first write, so the two zeros also prove that a
    // shorter text clears what a longer one left behind.
    QCOMPARE(r.mid(IpcChannelParam::kUser, 36), QByteArray(34, 'a') + QByteArray(2, '\0'));
    QVERIFY(IpcRecords::fitsField(QString(35, QLatin1Char('a')), 36));
    QVERIFY(!IpcRecords::fitsField(QString(34, QLatin1Char('a')) + QChar(0x00E9), 36));
    // Reading stops at the field's end even without a terminator.
    QByteArray full(IpcChannelParam::kSize, 'x');
    QCOMPARE(IpcRecords::textAt(full, IpcChannelParam::kText104, 36).size(), 36);
}

// Checks the copy from the found camera's layout to the channel record's layout offset by offset.
// The two orders differ, so each line pairs a place in the record with the place in the hit that
// it must come from.
void TestIpcRecords::foundCameraBecomesARecord()
{
    QByteArray h(IpcSearchHit::kSize, '\0');
    // The pattern runs from 1 to 251 and starts again, so it never yields 0: a copied byte cannot
    // be taken for one left at zero. Because 251 is not a power of two, offsets 256 apart still
    // differ.
    for (int i = 0; i < h.size(); ++i)
        h[i] = char(i % 251 + 1); // every byte tells where it came from
    const uint8_t address[4] = {192, 168, 1, 10};
    // Written after the pattern, which would otherwise overwrite the four octets.
    std::memcpy(h.data() + IpcSearchHit::kAddress, address, 4);
    const QByteArray r = IpcRecords::recordFromHit(h, QStringLiteral("admin"), QStringLiteral("secret"));
    QCOMPARE(r.size(), IpcChannelParam::kSize);
    // The record opens with its own size, not with the word found at the start of the hit.
    QCOMPARE(IpcRecords::wordAt(r, 0), uint32_t(IpcChannelParam::kSize));
    QCOMPARE(IpcRecords::wordAt(r, IpcChannelParam::kPort), IpcRecords::wordAt(h, 24));
    QCOMPARE(IpcRecords::textAt(r, IpcChannelParam::kUser, 36), QStringLiteral("admin"));
    QCOMPARE(IpcRecords::textAt(r, IpcChannelParam::kPassword, 36), QStringLiteral("secret"));
    QCOMPARE(r.at(IpcChannelParam::kProtocol), h.at(148));
    // Set by the conversion itself: a record made from a found camera counts as bound from the
    // start.
    QCOMPARE(r.at(IpcChannelParam::kBound), '\1');
    QCOMPARE(r.at(91), h.at(149));
    QCOMPARE(r.at(93), h.at(150));
    QCOMPARE(r.at(94), h.at(151));
    QCOMPARE(r.mid(96, 8), h.mid(192, 8));
    // 35 bytes are compared and the next range begins at 140, so byte 139 is not checked here. The
    // same goes for the other ranges of 35.
    QCOMPARE(r.mid(104, 35), h.mid(152, 35));
    QCOMPARE(r.mid(140, 35), h.mid(112, 35));
    QCOMPARE(r.mid(176, 8), h.mid(32, 8));
    // No byte of the pattern is 0, so these zeros show that nothing from the hit was copied into
    // this range.
    QCOMPARE(r.mid(184, 28), QByteArray(28, '\0'));
    QCOMPARE(r.mid(212, 35), h.mid(296, 35));
    QCOMPARE(r.mid(248, 35), h.mid(236, 35));
    QCOMPARE(r.mid(284, 4), h.mid(8, 4));
    // The record gets the address as canonical text, whereas `octetsText()` pads the same four
    // octets to three digits for display.
    QCOMPARE(IpcRecords::textAt(r, IpcChannelParam::kAddress, 64), QStringLiteral("192.168.1.10"));
    QCOMPARE(IpcRecords::octetsText(h, IpcSearchHit::kAddress), QStringLiteral("192.168.001.010"));
    QCOMPARE(r.mid(392, 4), h.mid(12, 4));
    QCOMPARE(r.mid(396, 4), h.mid(16, 4));
    QCOMPARE(r.mid(400, 4), h.mid(20, 4));
    QCOMPARE(r.mid(404, 4), h.mid(28, 4));
    QCOMPARE(r.at(408), h.at(188));
    QCOMPARE(r.at(409), h.at(189));
    QCOMPARE(r.mid(288, 40), QByteArray(40, '\0')); // alias and its position stay 0
}

// `bound` has one digit per IP row, row 0 at the left, and 1 means held. Unless the hit accepts
// any channel, the search skips the first `poe` rows. The channel answered is the row found plus
// `local`, and -1 means there is none.
void TestIpcRecords::quickAddChannelRule_data()
{
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<QString>("bound");
    QTest::addColumn<int>("poe");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("rowTaken"); // -1: no flag changes
    // The first 0 in 11010000 is at row 2. It lies within the first four rows, which a camera that
    // takes any channel may use.
    QTest::newRow("any channel: first free") << hit(1, 0, 0) << "11010000" << 4 << 0 << 2 << 2;
    QTest::newRow("no POE ports: first free") << hit(0, 0, 0) << "10000000" << 0 << 0 << 1 << 1;
    QTest::newRow("first free from the POE ports") << hit(0, 0, 0) << "00001000" << 4 << 0 << 5 << 5;
    // The search starts at row 4, which is free, and the channel is 4 + 4 = 8. The flag that
    // changes is that of row 4, not 8.
    QTest::newRow("rows after the local channels") << hit(0, 0, 0) << "00000000" << 4 << 4 << 8 << 4;
    QTest::newRow("POE rows only free: none") << hit(0, 0, 0) << "00001111" << 4 << 0 << -1 << -1;
    QTest::newRow("every row held") << hit(1, 0, 0) << "11111111" << 0 << 0 << -1 << -1;
    // Byte 189 is the channel the recorder gives the camera, not a row: taken as numbered, with
    // no flag looked at or changed.
    QTest::newRow("named channel") << hit(0, 1, 6) << "00000000" << 4 << 0 << 6 << -1;
    QTest::newRow("named channel whose row is held") << hit(0, 1, 6) << "00000010" << 4 << 0 << 6 << -1;
    QTest::newRow("named channel is not shifted by local channels") << hit(0, 1, 6) << "00000000" << 4 << 4 << 6 << -1;
    QTest::newRow("named channel 0") << hit(0, 1, 0) << "11111111" << 4 << 0 << 0 << -1;
    QTest::newRow("named channel beyond the recorder") << hit(0, 1, 40) << "00000000" << 4 << 0 << -1 << -1;
    // Eight rows and four local channels make channels 0 to 11, so 11 is the last one accepted and
    // 12 is refused.
    QTest::newRow("named last channel with local ones") << hit(0, 1, 11) << "00000000" << 4 << 4 << 11 << -1;
    QTest::newRow("named channel past local and IP") << hit(0, 1, 12) << "00000000" << 4 << 4 << -1 << -1;
    // Any free channel wins over a named one.
    QTest::newRow("any channel over the named one") << hit(1, 1, 6) << "00000000" << 4 << 0 << 0 << 0;
}

// `chooseChannel()` changes the flags it is given, so that several cameras added in a row get
// different channels. The test checks the answer and that change together.
void TestIpcRecords::quickAddChannelRule()
{
    QFETCH(QByteArray, found);
    QFETCH(QString, bound);
    QFETCH(int, poe);
    QFETCH(int, local);
    QFETCH(int, channel);
    QFETCH(int, rowTaken);
    QVector<bool> flags;
    for (QChar c : bound)
        flags << (c == QLatin1Char('1'));
    const QVector<bool> before = flags;
    QCOMPARE(IpcRecords::chooseChannel(found, flags, poe, local), channel);
    if (rowTaken >= 0) {
        QVERIFY(flags.at(rowTaken)); // the next camera takes another row
        QVERIFY(!before.at(rowTaken));
        // Takes back the one expected change, so that the comparison below fails if another flag
        // was touched as well.
        flags[rowTaken] = false;
    }
    QCOMPARE(flags, before);
}

// Gives the list that a typed address can be compared with for duplicates. The channel being
// edited is left out, or its own address would count as taken.
void TestIpcRecords::otherAddressesLeaveOutTheEditedChannelAndFreeRows()
{
    // The address is copied without a terminator; the zero fill behind it ends the text.
    auto record = [](const QByteArray &address, bool bound) {
        QByteArray r(IpcChannelParam::kSize, '\0');
        r[IpcChannelParam::kBound] = bound ? 1 : 0;
        std::memcpy(r.data() + IpcChannelParam::kAddress, address.constData(), size_t(address.size()));
        return r;
    };
    const QList<QByteArray> records{record("192.168.1.10", true), record("192.168.001.011", true),
                                    record("192.168.1.12", false)};
    QCOMPARE(IpcRecords::otherAddresses(records, 0), QStringList{QStringLiteral("192.168.1.11")});
    QCOMPARE(IpcRecords::otherAddresses(records, 2),
             (QStringList{QStringLiteral("192.168.1.10"), QStringLiteral("192.168.1.11")}));
}

// Supplies `main()`. The .moc include that follows is needed because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_MAIN(TestIpcRecords)
#include "tst_ipcrecords.moc"
