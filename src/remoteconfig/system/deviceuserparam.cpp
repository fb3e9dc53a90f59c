/*
 * Reads and edits device accounts at fixed offsets inside a 272-byte buffer, so bytes without a
 * setter go back as they were received. DeviceUsers::query builds one DeviceUserParam from each
 * record handed to its callback, and write joins them into one list again. Names and passwords
 * have a short and a long field; a caller must use the same long-password choice for setting and
 * comparing, or the comparison looks at the other field.
 */
#include "deviceuserparam.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"

#include <cstring>

namespace u = orvadex::rec::DeviceUserParam;

namespace {

int lowOffset(DeviceUserParam::Right r)
{
    switch (r) {
    case DeviceUserParam::Preview: return u::PreviewChannels;
    case DeviceUserParam::Playback: return u::PlaybackChannels;
    case DeviceUserParam::Backup: return u::BackupChannels;
    case DeviceUserParam::Ptz: return u::PtzChannels;
    }
    // Reached only by a value outside the enum, which is then treated as Preview.
    return u::PreviewChannels;
}

int highOffset(DeviceUserParam::Right r)
{
    switch (r) {
    case DeviceUserParam::Preview: return u::PreviewHigh;
    case DeviceUserParam::Playback: return u::PlaybackHigh;
    case DeviceUserParam::Backup: return u::BackupHigh;
    case DeviceUserParam::Ptz: return u::PtzHigh;
    }
    return u::PreviewHigh;
}

// Relies on the four switch bytes lying next to each other in the order of the enum: Ptz is 3, so
// its byte is PreviewOn + 3.
int onOffset(DeviceUserParam::Right r) { return u::PreviewOn + int(r); }

QString fieldString(const QByteArray &bytes, int offset, int width)
{
    const char *p = bytes.constData() + offset;
    // The search for the NUL is bounded by the width, because a completely filled field has none
    // and the next field's bytes would be read as text.
    return QString::fromUtf8(p, qsizetype(strnlen(p, size_t(width))));
}

void putField(QByteArray &bytes, int offset, int width, const QByteArray &text)
{
    // Cleared first, so a shorter text leaves nothing of the old one behind: "abc" over "secret"
    // would otherwise read back as "abcret".
    std::memset(bytes.data() + offset, 0, size_t(width));
    std::memcpy(bytes.data() + offset, text.constData(), size_t(qMin<qsizetype>(text.size(), width)));
}

struct QueryTarget
{
    QByteArray *header;
    QVector<DeviceUserParam> *accounts;
};

void takeHeader(const char *data, int length, intptr_t user)
{
    auto *t = reinterpret_cast<QueryTarget *>(user);
    // The data is copied, and anything beyond the header size is cut off.
    if (t && data && length > 0)
        *t->header = QByteArray(data, qMin(length, u::kHeaderSize));
}

void takeAccount(const char *data, int length, intptr_t user)
{
    auto *t = reinterpret_cast<QueryTarget *>(user);
    // An empty callback adds no account. A short record is still taken, and the constructor pads
    // it.
    if (t && data && length > 0)
        t->accounts->append(DeviceUserParam(QByteArray(data, length)));
}

} // namespace

DeviceUserParam::DeviceUserParam()
    : m_bytes(kSize, '\0')
{
}

DeviceUserParam::DeviceUserParam(const QByteArray &received)
    : m_bytes(received.left(kSize))
{
    // Accessors use fixed offsets without checking the length, so the buffer must be exactly 272
    // bytes: a 200-byte record gets 72 zero bytes, a longer one was cut above.
    if (m_bytes.size() < kSize)
        m_bytes.append(QByteArray(kSize - m_bytes.size(), '\0'));
}

QString DeviceUserParam::userName(bool longNames) const
{
    return longNames ? fieldString(m_bytes, u::LongUserName, u::LongUserNameWidth)
                     : fieldString(m_bytes, u::ShortUserName, u::ShortUserNameWidth);
}

void DeviceUserParam::setUserName(const QString &name, bool longNames)
{
    // A name always ends within its field, so a reader that stops at the NUL stays inside.
    putField(m_bytes, u::ShortUserName, u::ShortUserNameWidth, DeviceUsers::fieldText(name, u::ShortUserNameWidth - 1));
    if (longNames)
        putField(m_bytes, u::LongUserName, u::LongUserNameWidth, DeviceUsers::fieldText(name, u::LongUserNameWidth - 1));
}

QString DeviceUserParam::password(bool longPasswords) const
{
    return longPasswords ? fieldString(m_bytes, u::LongPassword, u::LongPasswordWidth)
                         : fieldString(m_bytes, u::ShortPassword, u::ShortPasswordWidth);
}

void DeviceUserParam::setPassword(const QString &password, const QString &confirmation, bool longPasswords)
{
    if (longPasswords) {
        // A password may fill its field to the last byte, unlike a name, so no room is kept for a
        // NUL.
        putField(m_bytes, u::LongPassword, u::LongPasswordWidth, DeviceUsers::fieldText(password, u::LongPasswordWidth));
        return;
    }
    putField(m_bytes, u::ShortPassword, u::ShortPasswordWidth, DeviceUsers::fieldText(password, u::ShortPasswordWidth));
    putField(m_bytes, u::ShortConfirm, u::ShortConfirmWidth, DeviceUsers::fieldText(confirmation, u::ShortConfirmWidth));
}

bool DeviceUserParam::hasPassword(bool longPasswords) const
{
    // The first byte decides: an empty password is a field that starts with NUL.
    return m_bytes.at(longPasswords ? u::LongPassword : u::ShortPassword) != '\0';
}

bool DeviceUserParam::passwordMatches(const QString &typed, bool longPasswords) const
{
    const int width = longPasswords ? u::LongPasswordWidth : u::ShortPasswordWidth;
    const int offset = longPasswords ? u::LongPassword : u::ShortPassword;
    // Padded with zeros to the full width, so the length counts as well: "abc" against a stored
    // "abcd" differs in the fourth byte.
    QByteArray candidate(width, '\0');
    const QByteArray t = typed.toUtf8();
    if (t.size() > width)
        return false;
    std::memcpy(candidate.data(), t.constData(), size_t(t.size()));
    unsigned diff = 0;
    for (int i = 0; i < width; ++i)
        diff |= unsigned(uint8_t(candidate.at(i)) ^ uint8_t(m_bytes.at(offset + i)));
    candidate.fill('\0');
    return diff == 0;
}

int DeviceUserParam::passwordOn() const { return uint8_t(m_bytes.at(u::PasswordOn)); }
// A write stores 0 or 1, while the getter returns the byte as it came, so a received 2 reads as 2
// until it is set.
void DeviceUserParam::setPasswordOn(int on) { m_bytes[u::PasswordOn] = char(on ? 1 : 0); }
int DeviceUserParam::accountOn() const { return uint8_t(m_bytes.at(u::AccountOn)); }
void DeviceUserParam::setAccountOn(int on) { m_bytes[u::AccountOn] = char(on ? 1 : 0); }

uint32_t DeviceUserParam::rights() const
{
    return orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(m_bytes.constData()), u::UserSetRight);
}

void DeviceUserParam::setRights(uint32_t bits)
{
    // The mask keeps bits 0 to 9: 0xFFFF is stored as 0x03FF.
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(m_bytes.data()), u::UserSetRight, bits & 0x3FFu);
}

bool DeviceUserParam::rightOn(Right right) const { return m_bytes.at(onOffset(right)) != '\0'; }
void DeviceUserParam::setRightOn(Right right, bool on) { m_bytes[onOffset(right)] = char(on ? 1 : 0); }

ZKChannelMask DeviceUserParam::channels(Right right) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(m_bytes.constData());
    ZKChannelMask mask{};
    // The 256 bits lie in two places: the first word in the low block, the others one after
    // another from the high offset.
    mask[0] = orvadex::rec::u32At(b, lowOffset(right));
    for (int w = 0; w < u::HighWords; ++w)
        mask[size_t(w + 1)] = orvadex::rec::u32At(b, highOffset(right) + 4 * w);
    return mask;
}

void DeviceUserParam::setChannels(Right right, const ZKChannelMask &mask, int channelCount)
{
    auto *b = reinterpret_cast<uint8_t *>(m_bytes.data());
    ZKChannelMask kept{};
    // Copies only the channels the device has: with channelCount 40, a set channel 45 is dropped.
    // A count above kMaskChannels is limited to it, and a count of 0 clears the right's whole
    // mask.
    for (int c = 0; c < qMin(channelCount, RemoteConfig::kMaskChannels); ++c)
        if (RemoteConfig::maskTest(mask, c))
            RemoteConfig::maskSet(kept, c);
    orvadex::rec::setU32At(b, lowOffset(right), kept[0]);
    for (int w = 0; w < u::HighWords; ++w)
        orvadex::rec::setU32At(b, highOffset(right) + 4 * w, kept[size_t(w + 1)]);
}

void DeviceUserParam::wipe()
{
    // One call clears two fields, which relies on the confirmation following directly after the
    // short password.
    std::memset(m_bytes.data() + u::ShortPassword, 0, size_t(u::ShortPasswordWidth + u::ShortConfirmWidth));
    std::memset(m_bytes.data() + u::LongPassword, 0, size_t(u::LongPasswordWidth));
}

namespace DeviceUsers {

QByteArray fieldText(const QString &text, int width)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= width)
        return bytes;
    // Byte cut is the first one dropped, so it must start a character. For "abcé" (5 bytes) and
    // width 4, byte 4 is the second half of é, so cut moves to 3 and "abc" remains.
    int cut = width;
    // Never split a character: step back over continuation bytes.
    while (cut > 0 && (uint8_t(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

int query(QZKFactory *handle, bool defaults, QByteArray *header, QVector<DeviceUserParam> *accounts)
{
    header->clear();
    accounts->clear();
    // The callbacks get this local object through userValue, so its address is valid only until
    // query returns.
    QueryTarget target{header, accounts};
    ParamQueryRequest request{};
    request.type = u::kType;
    request.headerSize = u::kHeaderSize;
    request.headerCallback = &takeHeader;
    request.itemSize = u::kItemSize;
    request.itemCallback = &takeAccount;
    request.userValue = reinterpret_cast<intptr_t>(&target);
    const int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    // Records may have arrived before the failure, so both outputs are emptied and no caller takes
    // a partial list for the complete one.
    if (rc != 0) {
        header->clear();
        accounts->clear();
    }
    return rc;
}

int write(QZKFactory *handle, const QVector<DeviceUserParam> &accounts)
{
    // An empty list is refused without contacting the device.
    if (accounts.isEmpty())
        return 1;
    QByteArray list;
    list.reserve(int(accounts.size()) * DeviceUserParam::kSize);
    // Every record goes back with the bytes it came with: its length is the record size, not a
    // word inside it, so bytes 0 to 3 stay the device's.
    for (const DeviceUserParam &a : accounts)
        list.append(a.bytes());
    ParamQueryExRequest request{};
    request.type = u::kType;
    request.listBuffer = list.data();
    request.itemSize = DeviceUserParam::kSize;
    request.itemCount = int32_t(accounts.size());
    const int rc = QZKAdapterSetParamEx(handle, &request);
    // The joined list holds the accounts' passwords, so it is overwritten before its memory is
    // released.
    list.fill('\0');
    return rc;
}

} // namespace DeviceUsers
