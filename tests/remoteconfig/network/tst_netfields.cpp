// What the network pages decide without a widget: addresses, ports, texts in record fields,
// the mode offers and layouts by device record and edition, and the merge of two pages' saves.
#include "remoteconfig/network/netfields.h"

#include "device/session/zkdevinforecord.h"
#include "protocol/netparams.h"

#include <QTest>

#include <cstring>

using namespace NetFields;
// Lets an Edition travel in a QVariant, which QtTest needs for the Edition columns and QFETCH
// below. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(NetFields::Edition)

namespace {

// Packs the 64-bit type word: typeCode in bits 32 to 63, lower in bits 0 to 31, and the kind in
// bits 40 to 43. The kind is ORed into bits that belong to the code as well, so kind 4 with
// 0x5A4B0004 gives an upper half of 0x5A4B0404, while kind 0 leaves the code's own nibble
// standing, as in 0x5A4B0101.
ZKDevInfoRecord deviceRecord(int kind, uint32_t typeCode = 0, uint32_t lower = 0)
{
    ZKDevInfoRecord r;
    r.setTypeWord((uint64_t(typeCode) << 32) | lower | (uint64_t(kind & 0xF) << 40));
    return r;
}

// Turns flag numbers into the matching members, so that a data row can say edition({18}).
Edition edition(std::initializer_list<int> flags)
{
    Edition e;
    for (int f : flags) {
        switch (f) {
        case 9: e.flag9 = true; break;
        case 10: e.flag10 = true; break;
        case 11: e.flag11 = true; break;
        case 13: e.flag13 = true; break;
        case 17: e.flag17 = true; break;
        case 18: e.flag18 = true; break;
        // A number without a member here is dropped silently: a new flag needs its own case, or
        // its rows would run with no flag set.
        default: break;
        }
    }
    return e;
}

// Joining the modes into one string makes a failed row print both lists, and it compares their
// order as well as their content: {0, 2, 3} becomes "0,2,3".
QString modesText(const std::vector<int> &modes)
{
    QStringList parts;
    for (int m : modes)
        parts << QString::number(m);
    return parts.join(QLatin1Char(','));
}

} // namespace

// QtTest runs the private slots in the order declared and pairs a test with the slot of the same
// name plus _data, which fills its rows. Rename the two together, otherwise the test runs without
// its rows and QFETCH finds nothing.
class TestNetFields : public QObject
{
    Q_OBJECT
private slots:
    void addressesReadAsFourDecimalOctets_data();
    void addressesReadAsFourDecimalOctets();
    void portsAreOneTo65535_data();
    void portsAreOneTo65535();
    void textsCutBetweenCharactersAndLeaveNothingOld();
    void modeOffersFollowRecordAndEdition_data();
    void modeOffersFollowRecordAndEdition();
    void layoutsFollowKindModelAndEdition_data();
    void layoutsFollowKindModelAndEdition();
    void addressRowsEnabledByMode_data();
    void addressRowsEnabledByMode();
    void mergeKeepsTheOtherPagesChanges();
    void deviceChecksOfWrittenRecords_data();
    void deviceChecksOfWrittenRecords();
};

void TestNetFields::addressesReadAsFourDecimalOctets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("octets");
    QTest::newRow("plain") << "192.168.1.10" << true << QByteArray("\xC0\xA8\x01\x0A", 4);
    // The part 010 has to give 10 (0x0A); read as octal it would give 8.
    QTest::newRow("leading zeros are decimal") << "192.168.001.010" << true << QByteArray("\xC0\xA8\x01\x0A", 4);
    QTest::newRow("zero") << "0.0.0.0" << true << QByteArray(4, '\0');
    QTest::newRow("broadcast") << "255.255.255.255" << true << QByteArray(4, '\xFF');
    QTest::newRow("octet above 255") << "300.1.1.1" << false << QByteArray();
    QTest::newRow("three parts") << "10.1.1" << false << QByteArray();
    QTest::newRow("empty part") << "10..1.1" << false << QByteArray();
    QTest::newRow("five parts") << "1.2.3.4.5" << false << QByteArray();
    QTest::newRow("empty") << "" << false << QByteArray();
    QTest::newRow("letters") << "a.b.c.d" << false << QByteArray();
    // Qt's own number conversion takes a leading plus, so a parser resting on that alone would let
    // this part through.
    QTest::newRow("sign") << "1.2.3.+4" << false << QByteArray();
    // The value 4 would fit an octet; the row is refused for its four digits.
    QTest::newRow("long part") << "1.2.3.0004" << false << QByteArray();
}

void TestNetFields::addressesReadAsFourDecimalOctets()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, octets);
    std::array<uint8_t, 4> out{};
    QCOMPARE(parseIpv4(text, &out), ok);
    // Refused rows stop here: what the parser leaves in the output after a refusal is not laid
    // down.
    if (ok) {
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), 4), octets);
        // Shown again without leading zeros.
        QCOMPARE(ipv4Text(out.data()).split(QLatin1Char('.')).size(), 4);
        // The shown text is parsed again and must give the same four bytes, so a page can write
        // back what it displays.
        QCOMPARE(parseIpv4(ipv4Text(out.data()), &out), true);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out.data()), 4), octets);
    }
}

void TestNetFields::portsAreOneTo65535_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // -1 refused
    QTest::newRow("web") << "80" << 80;
    QTest::newRow("highest") << "65535" << 65535;
    QTest::newRow("zero") << "0" << -1;
    // One above the range; kept in 16 bits it would wrap to 0.
    QTest::newRow("above") << "65536" << -1;
    QTest::newRow("five nines") << "99999" << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("negative") << "-1" << -1;
    // This is 4294967296 + 80, so a parser that cut the value to 32 bits would take it for port
    // 80.
    QTest::newRow("huge") << "4294967376" << -1;
}

void TestNetFields::portsAreOneTo65535()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    uint32_t out = 0;
    // The port column doubles as the expected result: -1 means that parsePort must return false,
    // and the value is then not compared.
    QCOMPARE(parsePort(text, &out), port >= 0);
    if (port >= 0)
        QCOMPARE(int(out), port);
}

void TestNetFields::textsCutBetweenCharactersAndLeaveNothingOld()
{
    uint8_t record[64];
    // The filler makes a write outside the field visible: the field covers bytes 4 to 39, so bytes
    // 3 and 40 must still hold 'x' afterwards.
    std::memset(record, 'x', sizeof record);
    // A longer name first, then a shorter one: nothing of the first stays.
    storeText(record, 4, 36, 32, QStringLiteral("a-rather-long-login-name-here"));
    storeText(record, 4, 36, 32, QStringLiteral("bob"));
    // The field is 36 bytes wide and takes at most 32 bytes of text. "bob" fills 3, and the other
    // 33 must be zero, including those that held the 29 characters stored before.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(record + 4), 36), QByteArray("bob") + QByteArray(33, '\0'));
    QCOMPARE(record[3], uint8_t('x'));
    QCOMPARE(record[40], uint8_t('x'));

    // 20 two-byte characters (40 bytes) into a 32-byte field: 15 characters, 30 bytes.
    const QString wide(20, QChar(0x00E9));
    // With a limit of 31 bytes, a sixteenth character would need bytes 31 and 32. It is left out
    // whole, since half a character would be invalid UTF-8.
    storeText(record, 8, 32, 31, wide);
    const QByteArray stored(reinterpret_cast<const char *>(record + 8), 32);
    QCOMPARE(stored.indexOf('\0'), 30);
    QCOMPARE(QString::fromUtf8(stored.left(30)), QString(15, QChar(0x00E9)));
    QCOMPARE(readText(record, 8, 32), QString(15, QChar(0x00E9)));
    // A text below the limit comes back at its own length, without padding; the zeros are added by
    // storeText.
    QCOMPARE(utf8Prefix(QStringLiteral("abc"), 31), QByteArray("abc"));

    // A field without terminator is read only up to its width.
    std::memset(record, 'y', sizeof record);
    QCOMPARE(readText(record, 0, 8), QStringLiteral("yyyyyyyy"));
}

// Each row gives a device record and an edition with the modes expected in the box. From the row
// names, 1 is the login mode and 3 the mobile one. The rows mostly go in pairs that differ in one
// input, so a failure points to the rule behind it.
void TestNetFields::modeOffersFollowRecordAndEdition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint32_t>("typeCode");
    QTest::addColumn<uint32_t>("lower");
    QTest::addColumn<int>("byte229");
    QTest::addColumn<int>("byte240");
    QTest::addColumn<Edition>("flags");
    QTest::addColumn<QString>("modes");
    QTest::newRow("recorder, nothing special") << 0 << 0x5A4B0004u << 0x10000u << 0 << 0 << edition({}) << "0,1,2";
    QTest::newRow("no login bit") << 0 << 0x5A4B0004u << 0x10000u << 0 << 0x80 << edition({}) << "0,2";
    // Both things that remove login from a recorder, bit 0x80 of byte 240 and flag 18, are set
    // here and have no effect on a camera.
    QTest::newRow("camera always has login") << 4 << 0x5A4B0004u << 0x10000u << 0 << 0x80 << edition({18}) << "0,1,2";
    QTest::newRow("flag 18 drops login") << 0 << 0x5A4B0004u << 0x10000u << 0 << 0 << edition({18}) << "0,2";
    QTest::newRow("byte 229 offers mobile") << 0 << 0u << 0u << 0x0C << 0 << edition({18}) << "0,2,3";
    // Compared with 0x0C in the row above, 0x04 lacks only bit 3.
    QTest::newRow("byte 229 refuses mobile") << 0 << 0x5A4B0002u << 0u << 0x04 << 0 << edition({}) << "0,1,2";
    QTest::newRow("0101 with 0x10100") << 0 << 0x5A4B0101u << 0x10100u << 0 << 0 << edition({}) << "0,1,2,3";
    // Same type code as the row above; only the lower half of the type word differs, and it
    // decides about the mobile mode.
    QTest::newRow("0101 with 0x20100") << 0 << 0x5A4B0101u << 0x20100u << 0 << 0 << edition({}) << "0,1,2";
    QTest::newRow("0001 with 0x60300") << 0 << 0x5A4B0001u << 0x60300u << 0 << 0 << edition({}) << "0,1,2";
    // Here the lower half is the same as in the row above and the type code decides.
    QTest::newRow("0000 with 0x60300") << 0 << 0x5A4B0000u << 0x60300u << 0 << 0 << edition({}) << "0,1,2,3";
    QTest::newRow("0003 any") << 0 << 0x5A4B0003u << 0x12345u << 0 << 0 << edition({}) << "0,1,2,3";
    QTest::newRow("other with 0x90100") << 0 << 0x12345678u << 0x90100u << 0 << 0 << edition({}) << "0,1,2,3";
    // Code 0x5A4B0003 offers mobile in the row "0003 any", so its absence here comes from the
    // flag.
    QTest::newRow("flag 11 drops mobile") << 0 << 0x5A4B0003u << 0u << 0 << 0 << edition({11}) << "0,1,2";
    QTest::newRow("flag 17 drops mobile") << 0 << 0x5A4B0003u << 0u << 0 << 0 << edition({17}) << "0,1,2";
    // Flag 10: the login item goes, every other item keeps its own mode value.
    QTest::newRow("flag 10") << 0 << 0x5A4B0003u << 0u << 0x0C << 0 << edition({10}) << "0,2,3";
    QTest::newRow("flag 10 without login") << 0 << 0x5A4B0004u << 0u << 0x0C << 0x80 << edition({10}) << "0,2,3";
}

void TestNetFields::modeOffersFollowRecordAndEdition()
{
    QFETCH(int, kind);
    QFETCH(uint32_t, typeCode);
    QFETCH(uint32_t, lower);
    QFETCH(int, byte229);
    QFETCH(int, byte240);
    QFETCH(Edition, flags);
    QFETCH(QString, modes);
    ZKDevInfoRecord r = deviceRecord(kind, typeCode, lower);
    r.setByte(229, uint8_t(byte229));
    r.setByte(240, uint8_t(byte240));
    QCOMPARE(modesText(offeredModes(r, flags)), modes);
}

// Character n of each string stands for entry n. Reading the rows against each other, 2 is the
// extra number, 10 the netmask and 15 the switch; 3 and 4 appear only in the login layout, 5 to 8
// only in the mobile one.
void TestNetFields::layoutsFollowKindModelAndEdition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("byte223");
    QTest::addColumn<Edition>("flags");
    QTest::addColumn<QString>("plain");  // shown entries, 0 to 15
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("mobile");
    // Byte 223 zero and no flag: the extra number is shown in the plain and mobile layouts.
    QTest::newRow("recorder") << 0 << 0 << 0 << edition({})
                              << "1110000001111110" << "1101100001011110" << "1110011111001110";
    QTest::newRow("byte 223 set") << 0 << 0 << 1 << edition({})
                                  << "1100000001111110" << "1101100001011110" << "1100011111001110";
    // Model 2 hides the extra number although byte 223 is zero, with the same result as setting
    // the byte.
    QTest::newRow("model 2") << 0 << 2 << 0 << edition({})
                             << "1100000001111110" << "1101100001011110" << "1100011111001110";
    // Flag 13 outweighs byte 223 and also brings the extra number into the login layout, where the
    // plain recorder does not have it.
    QTest::newRow("flag 13 with byte 223") << 0 << 0 << 1 << edition({13})
                                           << "1110000001111110" << "1111100001011110" << "1110011111001110";
    QTest::newRow("flag 9 adds the switch") << 0 << 0 << 1 << edition({9})
                                            << "1100000001111111" << "1101100001011111" << "1100011111001111";
    // Camera: netmask shown in the login layout, the extra number nowhere.
    QTest::newRow("camera") << 4 << 0 << 0 << edition({13})
                            << "1100000001111110" << "1101100001111110" << "1100011111001110";
}

void TestNetFields::layoutsFollowKindModelAndEdition()
{
    QFETCH(int, kind);
    QFETCH(int, model);
    QFETCH(int, byte223);
    QFETCH(Edition, flags);
    QFETCH(QString, plain);
    QFETCH(QString, login);
    QFETCH(QString, mobile);
    ZKDevInfoRecord r = deviceRecord(kind);
    r.setByte(ZKDevInfoRecord::kModelCode, uint8_t(model));
    r.setByte(223, uint8_t(byte223));
    const Layouts l = networkLayouts(r, flags);
    // Written in entry order, so the first differing character in a failure message gives the
    // index of the wrong entry.
    auto text = [](const Visibility &v) {
        QString s;
        for (bool b : v)
            s += b ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    };
    QCOMPARE(text(l.tables[PlainLayout]), plain);
    QCOMPARE(text(l.tables[LoginLayout]), login);
    QCOMPARE(text(l.tables[MobileLayout]), mobile);
}

// The login mode is the one that separates the two columns: the address is locked while the first
// DNS row stays editable.
void TestNetFields::addressRowsEnabledByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("address");
    QTest::addColumn<bool>("dns1");
    QTest::newRow("automatic") << kModeAutomatic << false << false;
    QTest::newRow("login") << kModeLogin << false << true;
    QTest::newRow("static") << kModeStatic << true << true;
    QTest::newRow("mobile") << kModeMobile << false << false;
}

void TestNetFields::addressRowsEnabledByMode()
{
    QFETCH(int, mode);
    QFETCH(bool, address);
    QFETCH(bool, dns1);
    QCOMPARE(addressEnabling(mode).address, address);
    QCOMPARE(addressEnabling(mode).dns1, dns1);
}

void TestNetFields::mergeKeepsTheOtherPagesChanges()
{
    const QByteArray base("AAAABBBBCCCCDDDD");
    QByteArray mine = base;
    mine.replace(4, 4, "bbbb");                     // this page changed field 2
    QByteArray fresh = base;
    fresh.replace(8, 4, "cccc");                    // the other page changed field 3
    fresh.replace(14, 2, "dd");                     // and bytes no page shows
    // Offset and width of each field. Bytes 12 to 15 belong to none, so they have to come from the
    // fresh record.
    const std::vector<Field> fields{{0, 4}, {4, 4}, {8, 4}};
    // Field by field: AAAA is the same everywhere, bbbb differs from the base in mine and wins,
    // and CCCC is untouched in mine, so the fresh cccc stays. The tail DDdd is the fresh one.
    QCOMPARE(mergeChanges(base, mine, fresh, fields), QByteArray("AAAAbbbbccccDDdd"));
    // Without a read to compare with, the page's record goes whole.
    QCOMPARE(mergeChanges(QByteArray(), mine, fresh, fields), mine);
}

// Each row overwrites some bytes of a valid record, so a refusal has one cause. The offsets are
// plain numbers tied to the record layout; moving a field means changing them too.
void TestNetFields::deviceChecksOfWrittenRecords_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as made") << 0 << QByteArray() << true;
    QTest::newRow("address zero") << 4 << QByteArray(4, '\0') << false;
    QTest::newRow("address broadcast") << 4 << QByteArray(4, '\xFF') << false;
    QTest::newRow("netmask zero is fine") << 8 << QByteArray(4, '\0') << true;
    QTest::newRow("media port zero") << 16 << QByteArray(4, '\0') << false;
    // 65536 in little-endian order. The explicit length is needed because the literal starts with
    // a zero byte and would otherwise count as empty.
    QTest::newRow("web port 65536") << 20 << QByteArray("\x00\x00\x01\x00", 4) << false;
    QTest::newRow("mode 4") << 24 << QByteArray("\x04", 1) << false;
    QTest::newRow("mode 3") << 24 << QByteArray("\x03", 1) << true;
    QTest::newRow("text without zero") << 108 << QByteArray(36, 'x') << false;
    // One byte shorter than the field: the last byte keeps the zero of the fresh record and ends
    // the text.
    QTest::newRow("text of 35") << 108 << QByteArray(35, 'x') << true;
}

void TestNetFields::deviceChecksOfWrittenRecords()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    namespace nw = orvadex::rec::network;
    // All zero at first, which already gives a zero netmask, mode 0 and empty texts. Size, address
    // and the two ports must be set before the record can be accepted.
    NetworkParam r{};
    orvadex::rec::setU32At(r.bytes, nw::Size, nw::kSize);
    const uint8_t ip[4] = {127, 0, 0, 1};
    std::memcpy(r.bytes + nw::IpAddress, ip, 4);
    orvadex::rec::setU32At(r.bytes, nw::MediaPort, 6000);
    orvadex::rec::setU32At(r.bytes, nw::WebPort, 80);
    std::memcpy(r.bytes + offset, bytes.constData(), size_t(bytes.size()));
    QCOMPARE(orvadex::rec::acceptableNetworkRecord(r.bytes, int(sizeof r.bytes)), accepted);
}

// No widget is created here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestNetFields)
#include "tst_netfields.moc"
