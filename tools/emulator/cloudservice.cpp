/*
 * Plays the device's side of the cloud functions: factory storage and e-mail records, checks of
 * written ones, the activation reply and the upgrade service. The device's info bytes decide
 * whether the plain or the extended records are offered and which cloud types a storage record may
 * name. The record functions hold no state; UpgradeService does, and guards it with a mutex
 * because its settings and its answers share it.
 */
#include "cloudservice.h"

#include "protocol/cloudparams.h"

#include <cstring>

namespace orvadex::emu::cloud {

namespace c = orvadex::rec::cloud;
namespace cs = orvadex::rec::CloudStorageParam;
namespace cx = orvadex::rec::CloudStorageExtParam;
namespace ce = orvadex::rec::CloudEmailParam;
namespace cu = orvadex::rec::cloudupgrade;

namespace {

// Info too short to hold the byte reads as 0, so a device with little info still gets a variant
// and a type nibble.
uint8_t infoByte(const ParamDims &dims, int at) { return at < dims.info.size() ? uint8_t(dims.info.at(at)) : 0; }

int variantOf(const ParamDims &dims) { return c::variantOf(infoByte(dims, c::kVariantByte)); }

const uint8_t *bytesOf(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }
uint8_t *bytesOf(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    rec::setU32At(bytesOf(r), 0, uint32_t(size));
    return r;
}

// Bytes the device keeps for itself: a pattern of their own, so that a console that does not
// send them back as read can be told.
void fillDevicePart(QByteArray &r, int from, int to)
{
    // The cast wraps the pattern to one byte: offset 4 gives 28 + 0x5A = 0x76. The loop also stops
    // at the record's end.
    for (int i = from; i < to && i < r.size(); ++i)
        r[i] = char(uint8_t(i * 7 + 0x5A));
}

// Gives the selection word its lowest bit if the device has channels in that word: with 64
// channels word 1 gets 1, with 32 it gets 0.
uint32_t firstChannels(int channels, int word)
{
    // Channel 1 and, on larger devices, channel 33: both halves of the split selection.
    return channels > word * 32 ? 1u : 0u;
}

} // namespace

bool plainOffered(const ParamDims &dims) { return variantOf(dims) != c::kExtendedVariant; }
bool extendedOffered(const ParamDims &dims) { return variantOf(dims) == c::kExtendedVariant; }

QByteArray storageRecord(int, const ParamDims &dims)
{
    QByteArray r = sized(cs::kSize);
    // This pointer stays good while fillDevicePart writes through r, because r is not shared and
    // does not change size.
    uint8_t *b = bytesOf(r);
    rec::setU32At(b, cs::ChannelMask, firstChannels(dims.channels, 0));
    rec::setTextAt(b, cs::TextShort, cs::TextShortWidth, "recordings");
    b[cs::OptionIndex] = 2;
    b[cs::SwitchIndex] = 1;
    fillDevicePart(r, cs::SwitchIndex + 1, cs::TextLong);
    rec::setTextAt(b, cs::TextLong, cs::TextLongWidth, "owner@example.invalid");
    fillDevicePart(r, cs::TextLong + cs::TextLongWidth, cs::kSize);
    return r;
}

QByteArray storageExtRecord(int, const ParamDims &dims)
{
    QByteArray r = sized(cx::kSize);
    uint8_t *b = bytesOf(r);
    fillDevicePart(r, 4, cx::Enable);
    // Chooses a type that storageSetKept accepts: a type nibble of 2 allows only type 1, so the
    // factory record must not start with 0 there.
    b[cx::CloudType] = (infoByte(dims, c::kTypesByte) & 0x0F) == 2 ? 1 : 0;
    b[cx::OptionIndex] = 2;
    b[cx::SwitchIndex] = 1;
    rec::setTextAt(b, cx::TextShort, cx::TextShortWidth, "recordings");
    fillDevicePart(r, cx::TextShort + cx::TextShortWidth, cx::ChannelMaskFirst);
    fillDevicePart(r, cx::ChannelMaskFirst + 4, cx::ChannelMaskRest);
    fillDevicePart(r, cx::maskWordAt(c::kMaskWords - 1) + 4, cx::kSize);
    // Written after the fills around the mask words. Only words 0 and 1 can get a channel, so on a
    // device with 128 channels the later words stay 0.
    for (int w = 0; w < c::kMaskWords; ++w)
        rec::setU32At(b, cx::maskWordAt(w), firstChannels(dims.channels, w) & (w < 2 ? 1u : 0u));
    return r;
}

namespace {
// Builds both e-mail records, told apart by size. Only the extended one has a receiver text; in
// the plain one the bytes from Receiver up to the port belong to the device and get its pattern.
QByteArray mailRecord(int size)
{
    QByteArray r = sized(size);
    uint8_t *b = bytesOf(r);
    rec::setTextAt(b, ce::Server, ce::TextWidth, "smtp.example.invalid");
    rec::setTextAt(b, ce::Sender, ce::TextWidth, "cloud@example.invalid");
    const bool ext = size == ce::kExtSize;
    if (ext)
        rec::setTextAt(b, ce::Receiver, ce::TextWidth, "owner@example.invalid");
    fillDevicePart(r, ext ? ce::Receiver + ce::TextWidth : ce::Receiver, ce::Port);
    rec::setU32At(b, ce::Port, 25);
    // Starts one byte after Enable, which therefore stays 0 from the zeroed buffer.
    fillDevicePart(r, ce::Enable + 1, size);
    return r;
}
} // namespace

QByteArray emailRecord(int, const ParamDims &) { return mailRecord(ce::kSize); }
QByteArray emailExtRecord(int, const ParamDims &) { return mailRecord(ce::kExtSize); }

bool storageAcceptable(const QByteArray &r) { return rec::acceptableCloudStorageRecord(bytesOf(r), int(r.size())); }
bool storageExtAcceptable(const QByteArray &r) { return rec::acceptableCloudStorageExtRecord(bytesOf(r), int(r.size())); }
bool emailAcceptable(const QByteArray &r) { return rec::acceptableCloudEmailRecord(bytesOf(r), int(r.size())); }

// Checks what depends on the device: the chosen channels must exist on it, and an extended record
// must name a cloud type it has.
bool storageSetKept(const ParamRecords &records, const ParamDims &dims)
{
    const QByteArray &r = records.header;
    if (!rec::cloudChannelsWithin(bytesOf(r), int(r.size()), dims.channels))
        return false;
    if (r.size() != cx::kSize)
        return true;
    const int types = infoByte(dims, c::kTypesByte) & 0x0F;
    const uint8_t type = bytesOf(r)[cx::CloudType];
    // A nibble of 1 allows only type 0 and a nibble of 2 only type 1; with another nibble this
    // test refuses nothing.
    return !((types == 1 && type != 0) || (types == 2 && type != 1));
}

// Four bytes of head with the result code in byte 1, then the text. Without a scripted reply the
// code is 0 and the text points back at the emulator's own port.
QByteArray activationReply(const std::optional<ScriptedReply> &scripted, uint16_t devicePort)
{
    QByteArray out(4, '\0');
    if (scripted) {
        out[1] = char(int8_t(scripted->code));
        return out + scripted->text;
    }
    return out + QByteArray("http://127.0.0.1:") + QByteArray::number(devicePort) + QByteArray("/cloud/activate");
}

// Sets a fixed check status, which from then on takes precedence over the remembered upgrade in
// answer. That memory itself is not reset here.
void UpgradeService::configure(int checkStatus, int upgradeStatus, int delayMs)
{
    std::lock_guard lock(m_mutex);
    m_checkStatus = checkStatus;
    m_upgradeStatus = upgradeStatus;
    m_delayMs = delayMs;
}

// Only reports the delay; answer does not wait, so it never holds the mutex for that time.
int UpgradeService::delayMs() const
{
    std::lock_guard lock(m_mutex);
    return m_delayMs;
}

bool UpgradeService::acceptable(const QByteArray &request)
{
    if (request.size() != cu::kSize || uint8_t(request.at(cu::Marker)) != cu::kMarker)
        return false;
    const uint8_t sub = uint8_t(request.at(cu::SubRequest));
    return sub == cu::kCheck || sub == cu::kUpgrade;
}

// A request that is not acceptable gets no reply at all, and is turned away before the lock is
// taken.
std::optional<QByteArray> UpgradeService::answer(const QByteArray &request)
{
    if (!acceptable(request))
        return std::nullopt;
    const uint8_t sub = uint8_t(request.at(cu::SubRequest));
    std::lock_guard lock(m_mutex);
    int32_t status = 0;
    if (sub == cu::kCheck) {
        // Without a configured status the check follows the state: an upgrade is offered until one
        // has succeeded, and current is reported after that.
        status = m_checkStatus.value_or(m_upgraded ? cu::kCurrent : cu::kOffered);
    } else {
        status = m_upgradeStatus;
        // Only an upgrade answered as done is remembered; another configured status leaves the
        // next check as it was.
        if (status == cu::kUpgraded)
            m_upgraded = true;
    }
    QByteArray out(cu::kReplySize, '\0');
    out[0] = char(cu::kMarker);
    out[cu::ReplySubRequest] = char(sub);
    rec::setU32At(bytesOf(out), cu::ReplyStatus, uint32_t(status));
    return out;
}

} // namespace orvadex::emu::cloud
