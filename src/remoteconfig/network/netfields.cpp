/*
 * Converts between form texts and raw record bytes, and derives from a device's info record and
 * the edition flags which modes and rows the network form has. The parsers write their result only
 * on success. offeredModes and networkLayouts serve the form's set-up, layoutOf and
 * addressEnabling follow the selected mode, and mergeChanges combines a form's edits with a newer
 * record. Nothing here keeps state between calls; currentEdition alone reads from outside its
 * arguments, from the application configuration.
 */
#include "netfields.h"

#include "common/appconfig.h"
#include "device/session/zkdevinforecord.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace NetFields {

namespace {

constexpr int kNoMobileByte = 223;
constexpr int kMobileCapByte = 229;
constexpr int kMobileRuleBit = 2;   // byte 229: the device says whether it offers mobile
constexpr int kMobileOfferBit = 3;  // byte 229: ... and this bit is the answer
constexpr int kLoginCapByte = 240;
constexpr int kNoLoginBit = 7;
constexpr int kCameraKind = 4;

bool allDigits(const QString &text)
{
    // The empty test is needed because all_of is true for an empty range. Comparing with '0' to
    // '9' also keeps out signs and the non-ASCII digits that QChar::isDigit accepts.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool modelWithoutExtraNumber(uint8_t model) { return model == 2 || model == 3; }

} // namespace

bool parseIpv4(const QString &text, std::array<uint8_t, 4> *octets)
{
    // split keeps empty parts: "1..2.3" gives four parts and fails on the empty one, while
    // "1.2.3.4." gives five and fails on the count.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::array<uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i) {
        uint32_t v = 0;
        // At most three characters per part: "010" reads as 10, "0001" is refused.
        if (parts.at(i).size() > 3 || !parseNumber(parts.at(i), 255, &v))
            return false;
        out[size_t(i)] = uint8_t(v);
    }
    if (octets)
        *octets = out;
    return true;
}

QString ipv4Text(const uint8_t *octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

bool parseNumber(const QString &text, uint32_t max, uint32_t *value)
{
    const QString t = text.trimmed();
    // Ten digits are enough for 4294967295. The largest text let through, 9999999999, still fits
    // the 64-bit value below, so the comparison with max sees the true number.
    if (!allDigits(t) || t.size() > 10)
        return false;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 10);
    if (!ok || v > max)
        return false;
    if (value)
        *value = uint32_t(v);
    return true;
}

bool parsePort(const QString &text, uint32_t *port)
{
    uint32_t v = 0;
    if (!parseNumber(text, 65535, &v) || v == 0)
        return false;
    if (port)
        *port = v;
    return true;
}

QByteArray utf8Prefix(const QString &text, int maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (maxBytes <= 0)
        return {};
    if (utf8.size() <= maxBytes)
        return utf8;
    // The byte at n is the first one dropped; if it is a continuation byte, its character began
    // earlier and must go whole. For "aé" (61 C3 A9) and maxBytes 2, n steps from A9 to C3 and
    // only "a" is kept.
    int n = maxBytes;
    // Step back over continuation bytes so that no character is cut in two.
    while (n > 0 && (uint8_t(utf8.at(n)) & 0xC0) == 0x80)
        --n;
    utf8.truncate(n);
    return utf8;
}

void storeText(uint8_t *record, int offset, int width, int maxBytes, const QString &text)
{
    // Capping at width - 1 leaves at least one zero at the end of the field even if maxBytes is
    // larger.
    const QByteArray bytes = utf8Prefix(text, std::min(maxBytes, width - 1));
    std::memset(record + offset, 0, size_t(width));
    std::memcpy(record + offset, bytes.constData(), size_t(bytes.size()));
}

QString readText(const uint8_t *record, int offset, int width)
{
    const char *p = reinterpret_cast<const char *>(record + offset);
    // strnlen stops at the field's width, so a field filled without a closing zero does not run
    // into the next one.
    return QString::fromUtf8(p, qsizetype(strnlen(p, size_t(width))));
}

Edition currentEdition()
{
    Edition e;
    const AppConfig *config = AppConfig::instance();
    if (!config)
        return e;
    e.flag9 = config->flag(9);
    e.flag10 = config->flag(10);
    e.flag11 = config->flag(11);
    e.flag13 = config->flag(13);
    e.flag17 = config->flag(17);
    e.flag18 = config->flag(18);
    return e;
}

bool loginOffered(const ZKDevInfoRecord &info, const Edition &edition)
{
    // The camera kind has the login mode whatever the capability bit and flag 18 say; other kinds
    // need both clear.
    return info.kind() == kCameraKind || (!info.bit(kLoginCapByte, kNoLoginBit) && !edition.flag18);
}

bool mobileOffered(const ZKDevInfoRecord &info, const Edition &edition)
{
    // When the rule bit is set the device's own answer is final, even against the edition flags.
    // Otherwise the flags can refuse, and after them the type word decides.
    if (info.bit(kMobileCapByte, kMobileRuleBit))
        return info.bit(kMobileCapByte, kMobileOfferBit);
    if (edition.flag10 || edition.flag11 || edition.flag17 || edition.flag18)
        return false;
    const uint64_t type = info.typeWord();
    // The upper half picks the case and the lower half is matched inside it: 0x5A4B010100010100
    // splits into 0x5A4B0101 and 0x10100, which is offered mobile.
    const uint32_t code = uint32_t(type >> 32);
    const uint32_t lower = uint32_t(type);
    switch (code) {
    case 0x5A4B0101u:
        return lower == 0x10100u || lower == 0x90100u;
    case 0x5A4B0000u:
        return lower == 0x60300u || lower == 0x70500u || lower == 0x90100u;
    case 0x5A4B0001u:
        return lower == 0x80200u || lower == 0x90100u;
    case 0x5A4B0002u:
    case 0x5A4B0003u:
    case 0x5A4B0005u:
        return true;
    default:
        return lower == 0x90100u;
    }
}

std::vector<int> offeredModes(const ZKDevInfoRecord &info, const Edition &edition)
{
    // Automatic and static are added unconditionally, so the list holds two to four modes.
    std::vector<int> modes{kModeAutomatic};
    // Flag 10 takes the login mode away; the others keep their own values, so that what is
    // read, shown and written always agree.
    if (loginOffered(info, edition) && !edition.flag10)
        modes.push_back(kModeLogin);
    modes.push_back(kModeStatic);
    if (mobileOffered(info, edition))
        modes.push_back(kModeMobile);
    return modes;
}

Layouts networkLayouts(const ZKDevInfoRecord &info, const Edition &edition)
{
    //                      0  1  2  3  4  5  6  7  8  9  10 11 12 13 14 15
    const Visibility plain{true, true, false, false, false, false, false, false, false, true, true, true, true, true, true, false};
    const Visibility login{true, true, false, true, true, false, false, false, false, true, false, true, true, true, true, false};
    const Visibility mobile{true, true, false, false, false, true, true, true, true, true, false, false, true, true, true, false};
    Layouts l;
    l.tables = {plain, login, mobile};
    for (Visibility &t : l.tables) {
        // These two flags act on all three layouts and come first, so the device rules below can
        // still overrule them.
        if (edition.flag9)
            t[ExtraSwitchEntry] = true;
        if (edition.flag13)
            t[ExtraNumberEntry] = true;
    }
    if (info.byte(kNoMobileByte) == 0) {
        // For these devices the plain and mobile layouts take the row from hide alone, replacing
        // what flag 13 set; the login layout keeps flag 13's result.
        const bool hide = edition.flag11 || edition.flag17 || modelWithoutExtraNumber(info.byte(ZKDevInfoRecord::kModelCode));
        l.tables[PlainLayout][ExtraNumberEntry] = !hide;
        l.tables[MobileLayout][ExtraNumberEntry] = !hide;
    }
    if (info.kind() == kCameraKind) {
        // Starts again from the unmodified login table, so the extra switch that flag 9 may have
        // turned on has to be carried over. The extra number is cleared last and stays hidden on
        // cameras whatever the steps above decided.
        Visibility cameraLogin = login;
        cameraLogin[NetmaskEntry] = true;
        cameraLogin[ExtraSwitchEntry] = l.tables[LoginLayout][ExtraSwitchEntry];
        l.tables[LoginLayout] = cameraLogin;
        for (Visibility &t : l.tables)
            t[ExtraNumberEntry] = false;
    }
    return l;
}

Layout layoutOf(int mode)
{
    switch (mode) {
    case kModeLogin:
        return LoginLayout;
    case kModeMobile:
        return MobileLayout;
    default:
        return PlainLayout;
    }
}

AddressEnabling addressEnabling(int mode)
{
    switch (mode) {
    case kModeStatic:
        return {true, true};
    case kModeLogin:
        return {false, true};
    default:
        return {false, false};
    }
}

QByteArray mergeChanges(const QByteArray &base, const QByteArray &mine, const QByteArray &fresh,
                        const std::vector<Field> &fields)
{
    // The loop below uses the same offsets in all three records, so equal sizes are what keeps its
    // reads and writes in bounds.
    if (base.size() != mine.size() || fresh.size() != mine.size())
        return mine;
    QByteArray out = fresh;
    for (const auto &[offset, width] : fields) {
        if (offset < 0 || width <= 0 || offset + width > mine.size())
            continue;
        // With base 80 and mine 80, a fresh 8080 stays; with mine 81, 81 replaces it. The whole
        // field is copied even if one byte differs, so a number is never mixed from two records.
        if (std::memcmp(mine.constData() + offset, base.constData() + offset, size_t(width)) != 0)
            std::memcpy(out.data() + offset, mine.constData() + offset, size_t(width));
    }
    return out;
}

} // namespace NetFields
