#pragma once
// What the network pages decide without a widget: dotted addresses and ports read from the
// form, texts put into fixed record fields, the network modes a device offers and which rows
// each mode shows, and the merge that keeps another page's save when a page writes a record.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class ZKDevInfoRecord;

namespace NetFields {

// Four decimal numbers 0 to 255 separated by dots (leading zeros read in base 10); anything
// else, an empty text among it, is refused.
bool parseIpv4(const QString &text, std::array<uint8_t, 4> *octets);
QString ipv4Text(const uint8_t *octets);

// A decimal port 1 to 65535 (digits only).
bool parsePort(const QString &text, uint32_t *port);
// A decimal number 0 to max (digits only).
bool parseNumber(const QString &text, uint32_t max, uint32_t *value);

// The longest prefix of the UTF-8 form of text that fits maxBytes, cut between characters.
QByteArray utf8Prefix(const QString &text, int maxBytes);
// Writes the text (at most maxBytes bytes of it) and zero-fills the rest of the field, so that
// nothing of a longer earlier text stays. maxBytes is below width.
void storeText(uint8_t *record, int offset, int width, int maxBytes, const QString &text);
// The text of a field up to its first zero, never past the field.
QString readText(const uint8_t *record, int offset, int width);

// The edition flags the network page reads.
struct Edition
{
    bool flag9 = false;   // the extra switch
    bool flag10 = false;  // no login mode, ports fixed
    bool flag11 = false;
    bool flag13 = false;  // the extra number
    bool flag17 = false;
    bool flag18 = false;  // literal port labels, no mobile, login only on cameras
};
Edition currentEdition();

constexpr int kModeAutomatic = 0;
constexpr int kModeLogin = 1;
constexpr int kModeStatic = 2;
constexpr int kModeMobile = 3;

bool loginOffered(const ZKDevInfoRecord &info, const Edition &edition);
bool mobileOffered(const ZKDevInfoRecord &info, const Edition &edition);
// The mode values the mode box offers, in order. Flag 10 drops the login mode.
std::vector<int> offeredModes(const ZKDevInfoRecord &info, const Edition &edition);

// Form entries of the network page (label and field shown together).
enum Entry {
    MediaPortEntry = 0,
    WebPortEntry,
    ExtraNumberEntry,
    LoginUserEntry,
    LoginPasswordEntry,
    MobileText1Entry,
    MobileText2Entry,
    MobileUserEntry,
    MobilePasswordEntry,
    IpAddressEntry,
    NetmaskEntry,
    GatewayEntry,
    Dns1Entry,
    Dns2Entry,
    PortSwitchEntry,
    ExtraSwitchEntry,
    kEntryCount
};
using Visibility = std::array<bool, kEntryCount>;

// The three layouts: automatic and static, login, mobile.
enum Layout { PlainLayout = 0, LoginLayout, MobileLayout, kLayoutCount };
struct Layouts
{
    std::array<Visibility, kLayoutCount> tables{};
};
// The layouts after the page's set-up for the device and edition.
Layouts networkLayouts(const ZKDevInfoRecord &info, const Edition &edition);
Layout layoutOf(int mode);

// Enabling of the address rows by mode: IP address, netmask and gateway; DNS 1. DNS 2 stays
// as it is (never disabled).
struct AddressEnabling
{
    bool address = false;
    bool dns1 = false;
};
AddressEnabling addressEnabling(int mode);

// A record field: offset and width.
using Field = std::pair<int, int>;
// The record to send: the device's fresh record, with each field the page changed since it
// read (mine differs from base) taken from mine. Records of different sizes give mine.
QByteArray mergeChanges(const QByteArray &base, const QByteArray &mine, const QByteArray &fresh,
                        const std::vector<Field> &fields);

} // namespace NetFields
