#include "paramtypes.h"

#include "mainstreamparams.h"

#include "protocol/netparams.h"

#include <cstring>

namespace orvadex::emu {

namespace {

constexpr int kConditionSize = 36;
constexpr int kMaskChannels = 256;

uint32_t u32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the protocol is little-endian, as the hosts the emulator runs on
}

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    const uint32_t s = uint32_t(size);
    std::memcpy(r.data(), &s, 4);
    return r;
}

QByteArray channelFunctions(int) { return sized(288); }

// Schedule records (392 bytes): size word, channel number, then 8 rows of 48 half-hour cells
// whose bits are schedule types. Rows 0 to 6 are the week, row 7 belongs to the device.
constexpr int kScheduleSize = 392;
constexpr int kScheduleHeader = 8;
constexpr int kScheduleColumns = 48;

QByteArray scheduleRecord(int channel, uint8_t workdayBits)
{
    QByteArray r = sized(kScheduleSize);
    const uint32_t c = uint32_t(channel);
    std::memcpy(r.data() + 4, &c, 4);
    // Monday to Friday, 08:00 to 18:00; the device's own row carries a marker.
    for (int day = 1; day <= 5; ++day)
        for (int column = 16; column < 36; ++column)
            r[kScheduleHeader + day * kScheduleColumns + column] = char(workdayBits);
    for (int column = 0; column < kScheduleColumns; ++column)
        r[kScheduleHeader + 7 * kScheduleColumns + column] = char(0x40);
    return r;
}

QByteArray snapshotSchedule(int channel) { return scheduleRecord(channel, 0x01); }
QByteArray analysisSchedule(int channel) { return scheduleRecord(channel, 0x01); }

// The header a device fills stays the device's.
bool keepsScheduleHeader(const QByteArray &written, const QByteArray &stored)
{
    return written.left(kScheduleHeader) == stored.left(kScheduleHeader);
}

// Snapshot settings (16 bytes): size word, channel number, two switches, stream, two interval
// choices, three bytes of the device's.
constexpr int kSnapshotSettingsSize = 16;
constexpr int kSnapshotChoices = 8;
constexpr uint8_t kSnapshotLimits[] = {2, 2, 2, 7, 7}; // number of items of each choice

QByteArray snapshotSettings(int channel)
{
    QByteArray r = sized(kSnapshotSettingsSize);
    const uint32_t c = uint32_t(channel);
    std::memcpy(r.data() + 4, &c, 4);
    const char values[] = {1, 0, 1, 2, 3, char(0xA5), char(channel), 0x5A};
    std::memcpy(r.data() + kSnapshotChoices, values, sizeof values);
    return r;
}

// Bytes 0-7 and 13-15 stay the device's; each choice is an item of its list, or the value the
// device already holds.
bool keepsSnapshotSettings(const QByteArray &written, const QByteArray &stored)
{
    if (written.size() != kSnapshotSettingsSize || stored.size() != kSnapshotSettingsSize)
        return false;
    if (written.left(kSnapshotChoices) != stored.left(kSnapshotChoices) || written.mid(13) != stored.mid(13))
        return false;
    for (int i = 0; i < 5; ++i) {
        const uint8_t value = uint8_t(written.at(kSnapshotChoices + i));
        if (value >= kSnapshotLimits[i] && value != uint8_t(stored.at(kSnapshotChoices + i)))
            return false;
    }
    return true;
}

uint8_t at(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }

// 501 live display: a header (two display switches at 4 and 5), then per channel the name
// position (8), name display (9), two display switches (10, 11), the short name (12, 20 bytes)
// and the long name (40, 32 bytes).
constexpr int kLiveHeaderSize = 8;
constexpr int kLiveItemSize = 104;

QByteArray liveDisplay(int channel)
{
    if (channel < 0)
        return sized(kLiveHeaderSize);
    QByteArray r = sized(kLiveItemSize);
    const QByteArray name = "CH" + QByteArray::number(channel + 1);
    r.replace(12, name.size(), name);
    r.replace(40, name.size(), name);
    r[9] = 0; // name shown
    return r;
}

bool liveDisplayValid(const QByteArray &r)
{
    if (r.size() == kLiveHeaderSize)
        return at(r, 4) <= 1 && at(r, 5) <= 1;
    return at(r, 8) <= 4 && at(r, 9) <= 1 && at(r, 10) <= 1 && at(r, 11) <= 1;
}

// 519 record parameters: a header (setting at 4, duration entry at 5, device-wide switch at 6),
// then per channel the recording switch (8), the recorded stream (9: main 0, sub 1, the third
// stream 2, both 3) and the channel's switch (10).
constexpr int kRecordHeaderSize = 8;
constexpr int kRecordItemSize = 12;
constexpr int kDurationEntries = 4;
constexpr int kRecordedStreams = 4;

QByteArray recordParams(int channel)
{
    if (channel < 0) {
        QByteArray h = sized(kRecordHeaderSize);
        h[5] = 1; // the second duration entry
        h[6] = 1;
        return h;
    }
    QByteArray r = sized(kRecordItemSize);
    r[8] = 1;
    r[10] = 1;
    return r;
}

bool recordParamsValid(const QByteArray &r)
{
    if (r.size() == kRecordHeaderSize)
        return at(r, 4) <= 1 && at(r, 5) < kDurationEntries && at(r, 6) <= 1;
    return at(r, 8) <= 1 && at(r, 9) < kRecordedStreams && at(r, 10) <= 1;
}

// 526 sub-stream: per channel the bitrate code (u32 at 8, an index of the 20-value table), two
// switches (12, 15) and the frame rate (14, 1 to 30).
constexpr int kSubStreamSize = 24;
constexpr int kBitrateCodes = 20;
constexpr int kMaxFrameRate = 30;

QByteArray subStream(int)
{
    QByteArray r = sized(kSubStreamSize);
    const uint32_t code = 8; // 128 Kbps
    std::memcpy(r.data() + 8, &code, 4);
    r[12] = 0;
    r[14] = 6;
    return r;
}

bool subStreamValid(const QByteArray &r)
{
    return u32(r.constData() + 8) < uint32_t(kBitrateCodes) && at(r, 12) <= 1 && at(r, 14) >= 1
           && at(r, 14) <= kMaxFrameRate && at(r, 15) <= 1;
}

bool subStreamBudgetKept(const ParamRecords &records, const ParamDims &dims)
{
    if (dims.frameBudget <= 0)
        return true;
    int sum = 0;
    for (const QByteArray &r : records.items)
        sum += r.size() > 14 ? at(r, 14) : 0;
    return sum <= dims.frameBudget;
}

// 510 PTZ serial settings: protocol (8: 0, 1, 3 or 4), baud rate (9), data bits (10), stop bits
// (11), parity (12), switch (13), signal type (bits 6-7 of 15) and the address (i32 at 16).
constexpr int kPtzSize = 276;

QByteArray ptzSerial(int channel)
{
    QByteArray r = sized(kPtzSize);
    r[9] = 2; // 9600 baud
    const int32_t address = channel + 1;
    std::memcpy(r.data() + 16, &address, 4);
    return r;
}

bool ptzSerialValid(const QByteArray &r)
{
    const uint8_t protocol = at(r, 8);
    int32_t address;
    std::memcpy(&address, r.constData() + 16, 4);
    return (protocol <= 1 || protocol == 3 || protocol == 4) && at(r, 9) <= 3 && at(r, 10) <= 3 && at(r, 11) <= 1
           && at(r, 12) <= 4 && at(r, 13) <= 1 && (at(r, 15) >> 6) <= 1 && address >= 1 && address <= 255;
}

// The device fills its own address and ports in (Emulator::Private::defaultParam).
QByteArray networkRecord(int) { return sized(rec::network::kSize); }

bool networkAcceptable(const QByteArray &r)
{
    return rec::acceptableNetworkRecord(reinterpret_cast<const uint8_t *>(r.constData()), int(r.size()));
}

// RTSP on the usual port with authentication, user "admin" and no password yet.
QByteArray rtspRecord(int)
{
    QByteArray r = sized(rec::rtsp::kSize);
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    rec::setU32At(b, rec::rtsp::Port, 554);
    rec::setU32At(b, rec::rtsp::AuthMode, 1);
    rec::setU32At(b, rec::rtsp::Enable, 1);
    rec::setTextAt(b, rec::rtsp::UserName, rec::rtsp::TextWidth, "admin");
    b[rec::rtsp::CheckFlag] = 1;
    return r;
}

bool rtspAcceptable(const QByteArray &r)
{
    return rec::acceptableRtspRecord(reinterpret_cast<const uint8_t *>(r.constData()), int(r.size()));
}

const ParamTypeInfo kTypes[] = {
    // Per-channel analytics function switches (word at 24).
    {708, ParamShape::PerChannel, 0, 288, channelFunctions, nullptr, nullptr},
    // Snapshot schedule, analysis schedule and snapshot settings, one record per channel.
    {599, ParamShape::PerChannel, 0, kScheduleSize, snapshotSchedule, nullptr, keepsScheduleHeader},
    {585, ParamShape::PerChannel, 0, kScheduleSize, analysisSchedule, nullptr, keepsScheduleHeader},
    {598, ParamShape::PerChannel, 0, kSnapshotSettingsSize, snapshotSettings, nullptr, keepsSnapshotSettings},
    {501, ParamShape::HeaderPerChannel, kLiveHeaderSize, kLiveItemSize, liveDisplay, liveDisplayValid},
    {519, ParamShape::HeaderPerChannel, kRecordHeaderSize, kRecordItemSize, recordParams, recordParamsValid},
    {526, ParamShape::PerChannel, 0, kSubStreamSize, subStream, subStreamValid, nullptr, subStreamBudgetKept},
    {510, ParamShape::PerChannel, 0, kPtzSize, ptzSerial, ptzSerialValid},
    {rec::network::kType, ParamShape::DeviceWide, rec::network::kSize, 0, networkRecord, networkAcceptable},
    {rec::rtsp::kType, ParamShape::DeviceWide, rec::rtsp::kSize, 0, rtspRecord, rtspAcceptable},
    // Main stream: classic recorders within their lists and frame budget, newer ones within
    // each channel's own resolutions.
    {mainstream::kClassicType, ParamShape::HeaderPerChannel, mainstream::kClassicHeaderSize, mainstream::kClassicItemSize,
     nullptr, nullptr, nullptr, mainstream::classicSetKept, mainstream::classicRecord},
    {mainstream::kNewerType, ParamShape::PerChannel, 0, mainstream::kNewerItemSize, nullptr, mainstream::newerValid,
     mainstream::newerKeeps, nullptr, mainstream::newerRecord},
};

bool sizeWordMatches(const QByteArray &r, int size)
{
    return r.size() == size && size >= 4 && u32(r.constData()) == uint32_t(size);
}

} // namespace

const ParamTypeInfo *paramTypeInfo(int type)
{
    for (const ParamTypeInfo &t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

int paramItemCount(const ParamTypeInfo &info, const ParamDims &dims)
{
    switch (info.shape) {
    case ParamShape::DeviceWide:
        return 0;
    case ParamShape::HeaderPerChannel:
    case ParamShape::PerChannel:
        return dims.channels;
    case ParamShape::PerLocalChannel:
        return dims.analogChannels;
    case ParamShape::PerIpChannel:
        return qMax(0, dims.channels - dims.analogChannels);
    }
    return 0;
}

ParamRecords paramFactory(const ParamTypeInfo &info, const ParamDims &dims)
{
    ParamRecords r;
    auto make = [&](int channel) {
        return info.deviceFactory ? info.deviceFactory(channel, dims) : info.factory(channel);
    };
    if (info.shape == ParamShape::DeviceWide || info.shape == ParamShape::HeaderPerChannel)
        r.header = make(-1);
    const int n = paramItemCount(info, dims);
    for (int i = 0; i < n; ++i)
        r.items << make(i);
    return r;
}

QList<int> paramChosenItems(const QByteArray &condition, int itemCount)
{
    QList<int> out;
    const bool all = condition.size() != kConditionSize;
    for (int i = 0; i < itemCount && i < kMaskChannels; ++i)
        if (all || (u32(condition.constData() + 4 + 4 * (i / 32)) >> (i % 32)) & 1u)
            out << i;
    return out;
}

ParamRecords paramAnswer(const ParamRecords &stored, const QByteArray &condition, int itemCount, ParamFault fault)
{
    ParamRecords out;
    out.header = stored.header;
    for (int i : paramChosenItems(condition, qMin(itemCount, int(stored.items.size()))))
        out.items << stored.items.at(i);
    if (fault == ParamFault::FewerRecords)
        out.items = out.items.mid(0, out.items.size() / 2);
    return out;
}

bool paramApplyWrite(const ParamTypeInfo &info, const ParamDims &dims, const QByteArray &condition,
                     const QList<QByteArray> &records, ParamRecords *stored)
{
    if (!stored)
        return false;
    auto checked = [&](const QByteArray &r, int size) {
        return sizeWordMatches(r, size) && (!info.validate || info.validate(r));
    };
    if (info.shape == ParamShape::DeviceWide) {
        if (records.size() != 1 || !checked(records.first(), info.headerSize))
            return false;
        stored->header = records.first();
        return true;
    }
    const int itemCount = paramItemCount(info, dims);
    const QList<int> chosen = paramChosenItems(condition, qMin(itemCount, int(stored->items.size())));
    const bool withHeader = info.shape == ParamShape::HeaderPerChannel;
    const int expected = int(chosen.size()) + (withHeader ? 1 : 0);
    if (records.size() != expected || chosen.isEmpty())
        return false;
    if (withHeader && !checked(records.first(), info.headerSize))
        return false;
    const int first = withHeader ? 1 : 0;
    for (int i = first; i < records.size(); ++i)
        if (!checked(records.at(i), info.itemSize))
            return false;
    if (info.keeps)
        for (int k = 0; k < chosen.size(); ++k)
            if (!info.keeps(records.at(first + k), stored->items.at(chosen.at(k))))
                return false;
    ParamRecords next = *stored;
    if (withHeader)
        next.header = records.first();
    for (int k = 0; k < chosen.size(); ++k)
        next.items[chosen.at(k)] = records.at(first + k);
    if (info.validateSet && !info.validateSet(next, dims))
        return false;
    *stored = next;
    return true;
}

void applyDeviceProfile(const DeviceProfile &p, uint8_t *info, int size)
{
    if (!info || size < 420)
        return;
    uint64_t type;
    std::memcpy(&type, info, 8);
    if (p.typeCode)
        type = (type & 0xFFFFFFFFull) | (uint64_t(*p.typeCode) << 32);
    if (p.subtype)
        type = (type & ~(0xFull << 16)) | (uint64_t(*p.subtype & 0xF) << 16);
    std::memcpy(info, &type, 8);
    if (p.permission)
        std::memcpy(info + 120, &*p.permission, 4);
    if (p.passwordLock)
        info[173] = *p.passwordLock;
    if (p.model)
        info[234] = *p.model;
    if (p.divisor)
        info[235] = *p.divisor;
    if (p.capabilities)
        std::memcpy(info + 416, &*p.capabilities, 4);
}

void applyChannelProfile(const DeviceProfile &p, uint8_t *info, int size)
{
    if (!info || size < 420)
        return;
    if (p.longNames)
        info[240] |= 0x40;
    if (p.frameBudget) {
        info[280] = 1;
        info[281] = 0;
    }
    if (p.firstBitrate)
        info[179] = *p.firstBitrate;
    if (p.lastBitrate)
        info[180] = *p.lastBitrate;
    if (p.coax >= 1)
        info[247] |= 0x08;
    if (p.coax >= 2)
        info[416] |= 0x80;
    auto putU16 = [info](int at, uint16_t v) {
        info[at] = uint8_t(v & 0xFF);
        info[at + 1] = uint8_t(v >> 8);
    };
    if (p.mainResolution)
        info[mainstream::kCapability] = *p.mainResolution;
    if (p.mainFrameBudget)
        putU16(mainstream::kFrameBudget, *p.mainFrameBudget);
    if (p.frameBudget960)
        putU16(mainstream::kFrameBudget960, *p.frameBudget960);
    if (p.videoStandard)
        info[mainstream::kVideoStandard] = *p.videoStandard;
    if (p.frameRateCap)
        info[mainstream::kFrameRateCap] = *p.frameRateCap;
    if (p.slowResolution)
        info[mainstream::kSlowResolution] = *p.slowResolution;
    if (p.customBitrates)
        info[mainstream::kCustomBitrates] = *p.customBitrates;
}

void applyProfileBytes(const DeviceProfile &p, uint8_t *info, int size)
{
    if (!info)
        return;
    for (const auto &[offset, value] : p.bytes)
        if (offset >= 0 && offset < size)
            info[offset] = value;
}

} // namespace orvadex::emu
