#pragma once

#include "common/itemnames.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class ZKDevice;
class ZKGroup;

// The device-list file ("Device.xml"): the devices, virtual devices and groups of one
// installation, to be read into another. Root "tree"; "NO" elements (ordinary devices, each
// with its 1232-byte information record Base64-coded in an "rsp" child), "Virtual" elements
// with "channel" children naming "<real device>_<channel from 1>", then "Group" elements with
// their members. Passwords are written only when the operator asks for them, sealed under a key
// derived from a passphrase the operator types ("encode" 2; the root carries the salt and work
// factor). Older files carry them in the 44-character stored form ("encode" 1), still read.
// A group member lists the channels the group holds ("GroupChannel" children); a member
// without them (older files) stands for the whole device.
namespace DeviceListFile {

constexpr int kInfoRecordSize = 1232;
constexpr int kInfoTextLength = 1644;
constexpr int kChannelCountByte = 166;
constexpr int kChannelCheckByte = 235;
constexpr uint8_t kUnsetByte = 0xCD;

// Outside bytes: everything beyond these is refused, not cut.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
constexpr int kMaxDepth = 4;          // tree / Group / NO / channel
constexpr int kMaxTextLength = 256;   // addresses, user names
// Device, virtual device and group names: the limit of the name fields, so that every name the
// console holds can be written and read back.
constexpr int kMaxNameLength = kMaxItemNameLength;
constexpr int kMaxPasswordLength = 64;
constexpr int kMaxSealedPasswordLength = 512;
constexpr int kEncodeLegacy = 1;
constexpr int kEncodeSealed = 2;
constexpr int kMaxNumberLength = 11;
// "<device name>_<channel from 1>"
constexpr int kMaxChannelTextLength = kMaxNameLength + 1 + kMaxNumberLength;
constexpr int kMaxDevices = 4096;
constexpr int kMaxChildren = 1024;    // channels of one virtual device, members of one group
constexpr int kMaxGroups = 1024;

enum class Error {
    None,
    NotXml,
    TooLarge,
    TooDeep,
    FieldTooLong,
    BadNumber,
    BadPort,
    BadRecord,
    TooManyEntries,
};

struct DeviceEntry
{
    bool isVirtual = false;
    QString name;
    QString address;
    quint16 port = 0;
    QString user;
    QString password;       // as read: plain text after decoding
    bool passwordDecoded = true;
    QString sealedPassword; // "encode" 2: opened by openPasswords
    bool hasChannelNum = false;
    int channelNum = 0;     // "ChannelNum" as written (0 when empty)
    int factory = 0;
    QByteArray info;        // exactly kInfoRecordSize bytes, or empty when there was no "rsp"
    QStringList channels;   // "Virtual": channel texts in file order
};

// One channel a group holds: of an ordinary member, its position on the device (from 0; the
// device's last position for its zero channel); of a virtual member, the real device's name and
// its channel from 0.
struct GroupChannelEntry
{
    QString device;
    int channel = 0;
};

struct GroupEntry
{
    QString name;
    QStringList members;    // DeviceName of each member
    // Per member: the channels it holds; empty for a member that stands for the whole device.
    QList<QList<GroupChannelEntry>> memberChannels;
};

struct Contents
{
    QList<DeviceEntry> devices;
    QList<GroupEntry> groups;
    int skipped = 0;        // unknown elements and devices placed after the first group
    // The root's "PasswordSalt" and "PasswordIterations" (encode 2).
    QByteArray passwordSalt;
    int passwordIterations = 0;

    bool hasSealedPasswords() const;
};

// Reads a whole file's bytes. On an error nothing of the file is returned; `detail` names the
// element or attribute at fault.
Error parse(const QByteArray &bytes, Contents *contents, QString *detail = nullptr);

// Opens the sealed passwords with the passphrase. All or nothing: false (nothing changed) when
// the passphrase is wrong or a sealed password was changed.
bool openPasswords(Contents *contents, const QString &passphrase);

// The document for these devices and groups; with a passphrase, the passwords sealed under it,
// without one, no passwords. Empty when the passwords cannot be sealed, or when a name, address
// or user name is longer than parse accepts (a list stored before the name fields had their
// limit); then `tooLong` holds that text, so the operator can shorten it.
QByteArray write(const QList<ZKDevice *> &devices, const QList<ZKGroup *> &groups,
                 const QString &passphrase = QString(), QString *tooLong = nullptr);

// "Hall_3" for channel index 2 of the device named Hall.
QString channelText(const QString &deviceName, int channelNo);
// Splits a channel text at its last "_": the device name and the channel number from 1.
// False when there is no "_" or the number is not a whole number of at least 1.
bool splitChannelText(const QString &text, QString *deviceName, int *channel);

// The channel count byte after import: the written "ChannelNum" takes the place of an unset
// count in the record (0 or 0xCD in both count bytes) when it lies in 1..255.
void applyChannelNum(QByteArray &info, const DeviceEntry &entry);

QString errorText(Error error);

} // namespace DeviceListFile
