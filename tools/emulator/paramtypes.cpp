#include "paramtypes.h"

#include "alarmkitrecords.h"
#include "analyticsparams.h"
#include "cloudservice.h"
#include "ddnsftpemu.h"
#include "detectionrecords.h"
#include "imageparams.h"
#include "ipcameras.h"
#include "mainstreamparams.h"
#include "olderrulerecords.h"
#include "periphrecords.h"
#include "pirrecords.h"

#include "protocol/alarmkitparams.h"
#include "protocol/alarmparams.h"
#include "protocol/cloudparams.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/detectionparams.h"
#include "protocol/imageparams.h"
#include "protocol/mailparams.h"
#include "protocol/netparams.h"
#include "protocol/netservices.h"
#include "protocol/periphparams.h"
#include "protocol/pirparams.h"
#include "protocol/streamparams.h"
#include "protocol/systemparams.h"

#include <algorithm>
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

uint8_t at(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }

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

// Cells of rows 0 to 6 hold no bit outside the allowed ones (row 7 is the device's).
bool weekCellsWithin(const QByteArray &r, int offset, uint8_t allowed)
{
    if (r.size() < offset + 7 * kScheduleColumns)
        return false;
    for (int i = 0; i < 7 * kScheduleColumns; ++i)
        if (uint8_t(r.at(offset + i)) & ~allowed)
            return false;
    return true;
}

// The analysis values of the record schedule carry bits 0 to 3 in their low byte.
constexpr uint8_t kAnalysisCellBits = 0x0F;

// 520 record schedule (2268 bytes per channel): channel number at 4; hour masks of the first
// mode at 8, 40 and 72 (one word per weekday, eight words each); the second mode offered (136,
// the device's) and chosen (137); per weekday the second mode's two values (140, 148) and hour
// masks (156, 188); the half-hour cells at 348 and one analysis value per cell at 732.
namespace ScheduleParam {
constexpr int kSize = 2268;
constexpr int kMasks[] = {8, 40, 72, 156, 188};
constexpr int kModeOffered = 136;
constexpr int kMode = 137;
constexpr int kModeValueA = 140;
constexpr int kModeValueB = 148;
constexpr int kCells = 348;
constexpr int kAnalysis = 732;
constexpr uint32_t kHourBits = 0x00FFFFFF;
} // namespace ScheduleParam

QByteArray recordSchedule(int channel)
{
    QByteArray r = sized(ScheduleParam::kSize);
    const uint32_t c = uint32_t(channel);
    std::memcpy(r.data() + 4, &c, 4);
    for (int day = 0; day < 7; ++day) {
        std::memcpy(r.data() + ScheduleParam::kMasks[0] + 4 * day, &ScheduleParam::kHourBits, 4);
        std::memcpy(r.data() + ScheduleParam::kMasks[3] + 4 * day, &ScheduleParam::kHourBits, 4);
        r[ScheduleParam::kModeValueA + day] = 1;
    }
    // Every other channel offers the second mode.
    r[ScheduleParam::kModeOffered] = channel % 2 == 0 ? 1 : 0;
    for (int day = 1; day <= 5; ++day)
        for (int column = 16; column < 36; ++column)
            r[ScheduleParam::kCells + day * kScheduleColumns + column] = 0x01;
    for (int column = 0; column < kScheduleColumns; ++column)
        r[ScheduleParam::kCells + 7 * kScheduleColumns + column] = char(0x40);
    // Analysis values: the device's upper bytes, analysis on weekday nights.
    for (int cell = 0; cell < 8 * kScheduleColumns; ++cell) {
        const int column = cell % kScheduleColumns;
        const uint32_t v = 0x5A5A5A00u | ((cell / kScheduleColumns) < 5 && column < 12 ? 0x01u : 0u);
        std::memcpy(r.data() + ScheduleParam::kAnalysis + 4 * cell, &v, 4);
    }
    return r;
}

bool recordScheduleValid(const QByteArray &r)
{
    if (at(r, ScheduleParam::kModeOffered) > 1 || at(r, ScheduleParam::kMode) > 1)
        return false;
    for (int offset : ScheduleParam::kMasks)
        for (int day = 0; day < 7; ++day)
            if (u32(r.constData() + offset + 4 * day) & ~ScheduleParam::kHourBits)
                return false;
    for (int day = 0; day < 7; ++day)
        if (at(r, ScheduleParam::kModeValueA + day) < 1 || at(r, ScheduleParam::kModeValueA + day) > 2 || at(r, ScheduleParam::kModeValueB + day) > 1)
            return false;
    for (int cell = 0; cell < 7 * kScheduleColumns; ++cell)
        if (at(r, ScheduleParam::kAnalysis + 4 * cell) & ~kAnalysisCellBits)
            return false;
    return true;
}

bool recordCellsOffered(const ParamRecords &records, const ParamDims &dims)
{
    for (const QByteArray &r : records.items)
        if (!weekCellsWithin(r, ScheduleParam::kCells, dims.recordCellBits))
            return false;
    return true;
}

// E-mail schedule of newer devices: a block (size, then 7 x 48 exception cells of 0 or 1, then
// bytes of the device's) and one week record per channel.
namespace es = rec::NvrEmailScheduleParam;
static_assert(es::kItemSize == kScheduleSize && es::Cells == kScheduleHeader,
              "the e-mail schedule's channel records are week records");

QByteArray emailSchedule(int channel)
{
    if (channel >= 0)
        return scheduleRecord(channel, 0x01);
    QByteArray r = sized(es::kBlockSize);
    for (int column = 20; column < 24; ++column)
        r[es::Exceptions + 6 * es::kColumns + column] = 1; // Saturday 10:00 to 12:00
    for (int i = es::BlockReserved; i < es::kBlockSize; ++i)
        r[i] = char(0x33);
    return r;
}

bool emailScheduleValid(const QByteArray &r)
{
    if (r.size() == es::kBlockSize) {
        for (int i = 0; i < es::kDays * es::kColumns; ++i)
            if (at(r, es::Exceptions + i) > 1)
                return false;
        return true;
    }
    return r.size() == es::kItemSize;
}

bool emailCellsOffered(const ParamRecords &records, const ParamDims &dims)
{
    for (const QByteArray &r : records.items)
        if (!weekCellsWithin(r, es::Cells, dims.emailCellBits))
            return false;
    return true;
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

// Classic sub stream: per channel the bitrate code (an index of the 20-value table), two
// switches and the frame rate (1 to 30).
namespace ss = rec::SubStreamParam;
constexpr int kBitrateCodes = 20;
constexpr int kMaxFrameRate = 30;

QByteArray subStream(int)
{
    QByteArray r = sized(ss::kItemSize);
    const uint32_t code = 8; // 128 Kbps
    std::memcpy(r.data() + ss::BitrateCode, &code, 4);
    r[ss::StreamSwitch] = 0;
    r[ss::FrameRate] = 6;
    return r;
}

bool subStreamValid(const QByteArray &r)
{
    return u32(r.constData() + ss::BitrateCode) < uint32_t(kBitrateCodes) && at(r, ss::StreamSwitch) <= 1
           && at(r, ss::FrameRate) >= 1 && at(r, ss::FrameRate) <= kMaxFrameRate && at(r, ss::OptionSwitch) <= 1;
}

bool subStreamBudgetKept(const ParamRecords &records, const ParamDims &dims)
{
    if (dims.frameBudget <= 0)
        return true;
    int sum = 0;
    for (const QByteArray &r : records.items)
        sum += r.size() > ss::FrameRate ? at(r, ss::FrameRate) : 0;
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

// 509 privacy zones: the switch (bits 0-1 of 8, the rest the device's), then four 24-byte zone
// slots from 12: size word 24, valid word (0 or 1), x, y, width and height in a space of
// 704 x 576. Bytes 4-7 and 9-11 stay the device's.
constexpr int kZoneRecordSize = 108;
constexpr int kPrivacyZoneMaxByte = 177;
constexpr int kZoneSlots = 4;
constexpr int kZoneSlotSize = 24;
constexpr int kFirstZone = 12;
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;

int32_t i32(const QByteArray &r, int offset)
{
    int32_t v = 0;
    if (offset >= 0 && offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

void setI32(QByteArray &r, int offset, int32_t v)
{
    std::memcpy(r.data() + offset, &v, 4);
}

// A rectangle of the device space: no negative size, nothing outside 704 x 576.
bool fitsDeviceSpace(const QByteArray &r, int offset)
{
    const int64_t x = i32(r, offset), y = i32(r, offset + 4), w = i32(r, offset + 8), h = i32(r, offset + 12);
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= kDeviceWidth && y + h <= kDeviceHeight;
}

QByteArray privacyZones(int)
{
    QByteArray r = sized(kZoneRecordSize);
    for (int k = 0; k < kZoneSlots; ++k)
        setI32(r, kFirstZone + k * kZoneSlotSize, kZoneSlotSize);
    return r;
}

int validZones(const QByteArray &r)
{
    int n = 0;
    for (int k = 0; k < kZoneSlots; ++k)
        if (i32(r, kFirstZone + k * kZoneSlotSize + 4) != 0)
            ++n;
    return n;
}

bool privacyZonesValid(const QByteArray &r)
{
    if ((at(r, 8) & 0x03) > 1)
        return false;
    for (int k = 0; k < kZoneSlots; ++k) {
        const int slot = kFirstZone + k * kZoneSlotSize;
        const int32_t valid = i32(r, slot + 4);
        if (i32(r, slot) != kZoneSlotSize || (valid != 0 && valid != 1))
            return false;
        if (valid == 1 && !fitsDeviceSpace(r, slot + 8))
            return false;
    }
    return true;
}

bool keepsPrivacyZones(const QByteArray &written, const QByteArray &stored)
{
    return written.mid(4, 4) == stored.mid(4, 4) && (at(written, 8) & 0xFC) == (at(stored, 8) & 0xFC)
           && written.mid(9, 3) == stored.mid(9, 3);
}

bool privacyZonesWithinMax(const ParamRecords &records, const ParamDims &dims)
{
    for (const QByteArray &r : records.items)
        if (r.size() == kZoneRecordSize && validZones(r) > dims.privacyZones)
            return false;
    return true;
}

// 591 regions of interest, one record per stream: eight 24-byte regions from 8, each an on/off
// (1), a mode (2), a level 1 to 6 (3), a value (4) and a rectangle (x, y, width, height from 8)
// in a space of 704 x 576. Bytes 4-7 and 200-207 of the record and bytes 0 and 5-7 of each
// region stay the device's.
constexpr int kRoiRecordSize = 208;
constexpr int kRoiRegions = 8;
constexpr int kRoiRegionSize = 24;
constexpr int kFirstRoi = 8;
constexpr int kRoiLevels = 6;

QByteArray regionsOfInterest(int stream)
{
    QByteArray r = sized(kRoiRecordSize);
    for (int k = 0; k < kRoiRegions; ++k) {
        const int region = kFirstRoi + k * kRoiRegionSize;
        r[region + 3] = 4; // the "Normal" level
        r[region + 4] = char(50);
    }
    r[4] = char(stream);
    return r;
}

bool regionsOfInterestValid(const QByteArray &r)
{
    for (int k = 0; k < kRoiRegions; ++k) {
        const int region = kFirstRoi + k * kRoiRegionSize;
        if (at(r, region + 1) > 1 || at(r, region + 2) > 1 || at(r, region + 3) < 1 || at(r, region + 3) > kRoiLevels
            || !fitsDeviceSpace(r, region + 8))
            return false;
    }
    return true;
}

// A value written wider than its byte spills into the bytes after it, which are the device's.
bool keepsRegionsOfInterest(const QByteArray &written, const QByteArray &stored)
{
    if (written.mid(4, 4) != stored.mid(4, 4) || written.mid(200) != stored.mid(200))
        return false;
    for (int k = 0; k < kRoiRegions; ++k) {
        const int region = kFirstRoi + k * kRoiRegionSize;
        if (written.at(region) != stored.at(region) || written.mid(region + 5, 3) != stored.mid(region + 5, 3))
            return false;
    }
    return true;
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

// System ID 0, reserved bytes the device owns.
QByteArray systemIdRecord(int)
{
    QByteArray r = sized(rec::SystemIdParam::kSize);
    for (int i = 0; i < rec::SystemIdParam::ReservedWidth; ++i)
        r[rec::SystemIdParam::Reserved + i] = char(0x30 + i);
    return r;
}

bool systemIdAcceptable(const QByteArray &r)
{
    return rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), rec::SystemIdParam::Id) <= rec::SystemIdParam::kMaxId;
}

bool systemIdKeepsReserved(const QByteArray &written, const QByteArray &stored)
{
    return written.mid(rec::SystemIdParam::Reserved) == stored.mid(rec::SystemIdParam::Reserved);
}

// Device information: a value in every row the console shows.
QByteArray deviceInfoRecord(int)
{
    namespace di = rec::DeviceInfoParam;
    QByteArray r = sized(di::kSize);
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    rec::setTextAt(b, di::Text4, di::TextWidth, "Emulated recorder");
    rec::setU32At(b, di::Number, 42);
    b[di::Flag44] = 1;
    rec::setTextAt(b, di::Text45, di::TextWidth, "EMU-8CH");
    rec::setTextAt(b, di::Text81, di::TextWidth, "V2.4.1 build 260101");
    rec::setTextAt(b, di::Text117, di::TextWidth, "V1.0.3");
    rec::setTextAt(b, di::Text153, di::TextWidth, "HW-3.2");
    rec::setTextAt(b, di::Text189, di::TextWidth, "00:11:22:33:44:55");
    rec::setTextAt(b, di::Address, di::AddressWidth, "127.0.0.1");
    rec::setU32At(b, di::Word244, 7);
    rec::setU32At(b, di::Port248, 34567);
    rec::setU32At(b, di::Port252, 80);
    rec::setTextAt(b, di::Text256, di::TextWidth, "Encoder 1.7");
    rec::setTextAt(b, di::Text292, di::Text292Width, "2026-01-01 build");
    rec::setTextAt(b, di::Serial, di::SerialWidth, "EMU-0042-A7");
    return r;
}

// The device's own information is never written.
bool deviceInfoWritable(const QByteArray &) { return false; }

const uint8_t *bytesOf(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }
uint8_t *bytesOf(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }

// 589: sixteen custom stream protocols; the first is an RTSP camera's usual address.
QByteArray protocolEntry(int entry)
{
    namespace p = rec::StreamProtocolParam;
    QByteArray r = sized(p::kEntrySize);
    uint8_t *b = bytesOf(r);
    rec::setU32At(b, p::MainPort, 554);
    rec::setU32At(b, p::SubPort, 554);
    if (entry == 0) {
        rec::setTextAt(b, p::Name, p::NameWidth, "RTSP");
        rec::setTextAt(b, p::MainPath, p::PathWidth, "/stream0");
        rec::setTextAt(b, p::SubPath, p::PathWidth, "/stream1");
        b[p::SubStreamEnabled] = 1;
    }
    return r;
}

bool protocolEntryAcceptable(const QByteArray &r) { return rec::acceptableProtocolEntry(bytesOf(r), int(r.size())); }

// 527: mobile access on port 18004 under the name "mobile".
QByteArray mobileRecord(int)
{
    QByteArray r = sized(rec::MobileParam::kSize);
    rec::setTextAt(bytesOf(r), rec::MobileParam::Name, rec::MobileParam::TextWidth, "mobile");
    rec::setU32At(bytesOf(r), rec::MobileParam::Port, 18004);
    return r;
}

bool mobileAcceptable(const QByteArray &r) { return rec::acceptableMobileRecord(bytesOf(r), int(r.size())); }

// 547: the filter off (mode 0) and no addresses.
QByteArray ipFilterHeader(int) { return sized(rec::IpFilterParam::kHeaderSize); }

bool ipFilterAcceptable(const QByteArray &r)
{
    return r.size() == rec::IpFilterParam::kHeaderSize ? rec::acceptableIpFilterHeader(bytesOf(r), int(r.size()))
                                                  : rec::acceptableIpFilterEntry(bytesOf(r), int(r.size()));
}

// An entry whose address starts with 0 ends the list: one before the last would hide the rest.
bool ipFilterListKept(const ParamRecords &records, const ParamDims &)
{
    for (qsizetype i = 0; i + 1 < records.items.size(); ++i)
        if (bytesOf(records.items.at(i))[rec::IpFilterParam::Address] == 0)
            return false;
    return true;
}

// 1001: SNMP v2c on with its usual community names, no trap.
QByteArray snmpRecord(int)
{
    namespace s = rec::SnmpParam;
    QByteArray r = sized(s::kSize);
    uint8_t *b = bytesOf(r);
    b[s::VersionFlags] = s::V2cBit;
    rec::setTextAt(b, s::VersionText1, s::TextWidth, "public");
    rec::setTextAt(b, s::VersionText2, s::TextWidth, "private");
    rec::setTextAt(b, s::TrapText, s::TextWidth, "public");
    return r;
}

bool snmpAcceptable(const QByteArray &r) { return rec::acceptableSnmpRecord(bytesOf(r), int(r.size())); }

// 529: platform access off, port 5000, UDP.
QByteArray platformRecord(int)
{
    QByteArray r = sized(rec::PlatformParam::kSize);
    rec::setU32At(bytesOf(r), rec::PlatformParam::Port, 5000);
    return r;
}

bool platformAcceptable(const QByteArray &r) { return rec::acceptablePlatformRecord(bytesOf(r), int(r.size())); }

// 1002: registration off, the usual SIP port.
QByteArray gb28181Record(int)
{
    namespace g = rec::Gb28181Param;
    QByteArray r = sized(g::kSize);
    rec::setTextAt(bytesOf(r), g::ServerIp, g::IdWidth, "127.0.0.1");
    rec::setU32At(bytesOf(r), g::Port, 5060);
    return r;
}

bool gb28181Acceptable(const QByteArray &r) { return rec::acceptableGb28181Record(bytesOf(r), int(r.size())); }

// 1003: 802.1X off, version 1, nothing installed. The device keeps the installed texts as its
// items (slot order), never in the record it answers.
QByteArray ieeeRecord(int) { return sized(rec::IeeeParam::kSize); }

bool ieeeAcceptable(const QByteArray &r) { return rec::acceptableIeeeRecord(bytesOf(r), int(r.size())); }

bool ieeeApply(const QByteArray &written, ParamRecords *stored)
{
    namespace i = rec::IeeeParam;
    QByteArray next = written;
    uint8_t *b = bytesOf(next);
    const QByteArray current = stored->header.size() == i::kSize ? stored->header : ieeeRecord(-1);
    QList<QByteArray> texts = stored->items;
    while (texts.size() < i::kSlots)
        texts << QByteArray();
    // The installed flags are the device's own.
    for (int k = 0; k < i::kSlots; ++k)
        b[i::CaInstalled + k] = bytesOf(current)[i::CaInstalled + k];
    if (const int del = b[i::DeleteRequest]) {
        texts[del - 1].clear();
        b[i::CaInstalled + del - 1] = 0;
    }
    if (const int install = b[i::InstallRequest]) {
        const char *text = written.constData() + i::FileText;
        const QByteArray t(text, qsizetype(strnlen(text, size_t(i::FileTextWidth))));
        if (t.isEmpty())
            return false;
        texts[install - 1] = t;
        b[i::CaInstalled + install - 1] = 1;
    }
    b[i::DeleteRequest] = 0;
    b[i::InstallRequest] = 0;
    std::memset(b + i::FileText, 0, size_t(i::FileTextWidth));
    stored->header = next;
    stored->items = texts;
    return true;
}

// 514: e-mail off, on a neutral server; newer recorders (kind 3) on the SSL port.
QByteArray emailRecord(int, const ParamDims &dims)
{
    namespace e = rec::EmailParam;
    QByteArray r = sized(e::kSize);
    uint8_t *b = bytesOf(r);
    const bool newer = dims.kind == 3;
    rec::setTextAt(b, e::Server, e::TextWidth, "smtp.example.invalid");
    rec::setTextAt(b, e::Sender, e::TextWidth, dims.kind == 4 ? "camera@example.invalid" : "recorder@example.invalid");
    rec::setU32At(b, e::Port, newer ? 465 : 25);
    b[e::Encryption] = newer ? 1 : 0;
    return r;
}

bool emailAcceptable(const QByteArray &r) { return rec::acceptableEmailRecord(bytesOf(r), int(r.size())); }

// 528: every hour of row A on the device's channels, office hours of row C on workdays. The
// arrays a device of its channel count does not use hold a pattern of their own, so that a
// console that writes them back unchanged can be told from one that does not.
QByteArray emailScheduleRecord(int, const ParamDims &dims)
{
    namespace s = rec::EmailScheduleParam;
    QByteArray r = sized(s::kSize);
    uint8_t *b = bytesOf(r);
    const int channels = std::min(dims.channels, s::kMaxChannels);
    const uint32_t hours = dims.kind == 4 ? 0x00FFFF00u : s::kHourMask;
    for (int c = 0; c < s::kMaxChannels; ++c)
        for (int d = 0; d < s::kSlots; ++d) {
            const bool used = c < channels && d < s::kWeekdays;
            if (c < s::kSmallChannels)
                rec::setU32At(b, s::RowA16 + (c * s::kSlots + d) * 4, used && !s::wideLayout(channels) ? hours : 0x00000F0Fu);
            rec::setU32At(b, s::RowA32 + (c * s::kSlots + d) * 4, used && s::wideLayout(channels) ? hours : 0x000F0F00u);
        }
    for (int d = 1; d < 6; ++d)
        rec::setU32At(b, s::rowCAt(d), 0x0003FE00u); // 9:00 to 18:00
    return r;
}

bool emailScheduleAcceptable(const QByteArray &r)
{
    return rec::acceptableEmailScheduleRecord(bytesOf(r), int(r.size()));
}

// Alarm records: motion detection per channel, alarm inputs per channel, the camera's alarm
// record and the three device events.
namespace mo = rec::MotionParam;
namespace al = rec::AlarmParam;
namespace ev = rec::EventParam;
namespace kit = rec::AlarmKitParam;
namespace lens = rec::LensShadeParam;
namespace blk = rec::AlarmBlockParam;
namespace au = rec::AudioParam;
constexpr int kGridTypeByte = 221;
constexpr int kVideoStandardByte = 167;

QByteArray sizedItem(int size)
{
    QByteArray r(size, '\0');
    const uint32_t word = uint32_t(size);
    std::memcpy(r.data(), &word, 4);
    return r;
}

QByteArray motionRecord(int, const ParamDims &dims)
{
    QByteArray r = sizedItem(mo::kSize);
    const auto *info = reinterpret_cast<const uint8_t *>(dims.info.constData());
    const int gridType = dims.info.size() > kGridTypeByte ? info[kGridTypeByte] : 0;
    if (gridType == 2) {
        const int standard = dims.info.size() > kVideoStandardByte ? info[kVideoStandardByte] : 0;
        const mo::GridSize size = mo::recordGridSize(standard);
        r[mo::GridRows] = char(dims.motionGrid ? dims.motionGrid->first : uint8_t(size.rows));
        r[mo::GridColumns] = char(dims.motionGrid ? dims.motionGrid->second : uint8_t(size.columns));
    }
    return r;
}

int16_t i16(const QByteArray &r, int at)
{
    int16_t v;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

// Rectangles of a record in rectangle mode lie inside the device space.
bool motionValid(const QByteArray &r)
{
    const uint8_t rows = uint8_t(r.at(mo::GridRows)), columns = uint8_t(r.at(mo::GridColumns));
    if (!mo::isRectangleGrid(rows, columns))
        return true;
    for (int i = 0; i < mo::kRects; ++i) {
        if (r.at(mo::RectPresent + i) != 1)
            continue;
        const int at = mo::Rects + i * mo::RectSize;
        const int x = i16(r, at), y = i16(r, at + 2), w = i16(r, at + 4), h = i16(r, at + 6);
        if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > mo::kDeviceWidth || y + h > mo::kDeviceHeight)
            return false;
    }
    return true;
}

// A code from the list, or the device's own value written back unchanged.
bool codeKept(const QByteArray &written, const QByteArray &stored, int at, int maxCode)
{
    const uint8_t code = uint8_t(written.at(at));
    return code <= maxCode || (stored.size() > at && uint8_t(stored.at(at)) == code);
}

// The grid size belongs to the device: a write keeps it.
bool motionKeeps(const QByteArray &written, const QByteArray &stored)
{
    if (stored.size() != written.size())
        return true;
    return written.at(mo::GridRows) == stored.at(mo::GridRows) && written.at(mo::GridColumns) == stored.at(mo::GridColumns)
           && codeKept(written, stored, mo::OutputTime, rec::kMaxOutputTimeCode);
}

QByteArray alarmRecord(int)
{
    return sizedItem(al::kSize);
}

bool alarmKeeps(const QByteArray &written, const QByteArray &stored)
{
    return codeKept(written, stored, al::OutputTime, rec::kMaxOutputTimeCode);
}

// The camera's lists have four entries.
bool cameraAlarmKeeps(const QByteArray &written, const QByteArray &stored)
{
    return codeKept(written, stored, al::OutputTime, 3) && codeKept(written, stored, al::CameraRecordTime, 3);
}

QByteArray eventRecord(int)
{
    return sizedItem(ev::kSize);
}

bool eventKeeps(const QByteArray &written, const QByteArray &stored)
{
    return codeKept(written, stored, ev::OutputTime, rec::kMaxOutputTimeCode);
}

const ParamTypeInfo kTypes[] = {
    // Per-channel analytics function switches (FunSwitchDisplay at 8), kept in step with the rule records.
    {708, ParamShape::PerChannel, 0, 288, channelFunctions, nullptr, nullptr},
    // Analytics rule records, one per channel (the other rule types join with their pages).
    {.type = rec::PerimeterParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::PerimeterParam::kSize,
     .factory = analytics::perimeterRecord, .validate = analytics::perimeterValid},
    // 568 and 566 in the layout of the device's analytics generation (older: -1 for unset points).
    {.type = rec::StationaryObjectParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0,
     .itemSize = rec::StationaryObjectParam::kSize, .factory = analytics::stationaryRecord,
     .validateSet = olderrules::areaSetValid, .deviceFactory = olderrules::areaRecord},
    // PIR detection per channel on devices that announce it: vertices and rectangles inside the
    // device space, grids of the area format, the grid size the device's.
    {.type = rec::PirParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::PirParam::kSize,
     .validate = pir::pirValid, .keeps = pir::pirKeeps, .validateSet = pir::pirGridsFit, .deviceFactory = pir::pirRecord,
     .offered = pir::pirOffered},
    {.type = rec::LineCrossingParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0,
     .itemSize = rec::LineCrossingParam::kSize, .factory = detection::lineCrossingRecord,
     .validateSet = olderrules::lineSetValid, .deviceFactory = olderrules::lineRecord},
    {.type = rec::PedestrianDetectionParam::kPedestrianType, .shape = ParamShape::PerChannel, .headerSize = 0,
     .itemSize = rec::PedestrianDetectionParam::kSize, .factory = detection::humanDetectionRecord,
     .validate = detection::humanDetectionValid},
    {.type = rec::PedestrianDetectionParam::kFaceType, .shape = ParamShape::PerChannel, .headerSize = 0,
     .itemSize = rec::PedestrianDetectionParam::kSize, .factory = detection::humanDetectionRecord,
     .validate = detection::humanDetectionValid},
    {.type = rec::CrossingStatisticsParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::CrossingStatisticsParam::kSize,
     .factory = detection::crossingRecord, .validate = detection::crossingValid},
    // Snapshot schedule, analysis schedule and snapshot settings, one record per channel.
    {599, ParamShape::PerChannel, 0, kScheduleSize, snapshotSchedule, nullptr, keepsScheduleHeader},
    {585, ParamShape::PerChannel, 0, kScheduleSize, analysisSchedule, nullptr, keepsScheduleHeader},
    // Record schedule, one record per channel; e-mail schedule, a block and one record per channel.
    {520, ParamShape::PerChannel, 0, ScheduleParam::kSize, recordSchedule, recordScheduleValid, keepsScheduleHeader, recordCellsOffered},
    {es::kType, ParamShape::HeaderPerChannel, es::kBlockSize, es::kItemSize, emailSchedule, emailScheduleValid, keepsScheduleHeader, emailCellsOffered},
    {598, ParamShape::PerChannel, 0, kSnapshotSettingsSize, snapshotSettings, nullptr, keepsSnapshotSettings},
    {501, ParamShape::HeaderPerChannel, kLiveHeaderSize, kLiveItemSize, liveDisplay, liveDisplayValid},
    {519, ParamShape::HeaderPerChannel, kRecordHeaderSize, kRecordItemSize, recordParams, recordParamsValid},
    {ss::kType, ParamShape::PerChannel, 0, ss::kItemSize, subStream, subStreamValid, nullptr, subStreamBudgetKept},
    {510, ParamShape::PerChannel, 0, kPtzSize, ptzSerial, ptzSerialValid},
    {kAnalogChannelType, ParamShape::PerLocalChannel, 0, kAnalogChannelSize, analogChannelRecord, analogChannelValid,
     analogChannelKeeps},
    {509, ParamShape::PerChannel, 0, kZoneRecordSize, privacyZones, privacyZonesValid, keepsPrivacyZones,
     privacyZonesWithinMax},
    {591, ParamShape::PerStream, 0, kRoiRecordSize, regionsOfInterest, regionsOfInterestValid, keepsRegionsOfInterest},
    {rec::network::kType, ParamShape::DeviceWide, rec::network::kSize, 0, networkRecord, networkAcceptable},
    {rec::rtsp::kType, ParamShape::DeviceWide, rec::rtsp::kSize, 0, rtspRecord, rtspAcceptable},
    {rec::SystemIdParam::kType, ParamShape::DeviceWide, rec::SystemIdParam::kSize, 0, systemIdRecord, systemIdAcceptable,
     systemIdKeepsReserved},
    {rec::DeviceInfoParam::kType, ParamShape::DeviceWide, rec::DeviceInfoParam::kSize, 0, deviceInfoRecord, deviceInfoWritable},
    {.type = rec::StreamProtocolParam::kType, .shape = ParamShape::FixedList, .headerSize = 0, .itemSize = rec::StreamProtocolParam::kEntrySize,
     .factory = protocolEntry, .validate = protocolEntryAcceptable, .fixedItems = rec::StreamProtocolParam::kEntries},
    {.type = rec::MobileParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::MobileParam::kSize, .itemSize = 0,
     .factory = mobileRecord, .validate = mobileAcceptable},
    {.type = rec::IpFilterParam::kType, .shape = ParamShape::HeaderList, .headerSize = rec::IpFilterParam::kHeaderSize,
     .itemSize = rec::IpFilterParam::kEntrySize, .factory = ipFilterHeader, .validate = ipFilterAcceptable,
     .validateSet = ipFilterListKept, .fixedItems = rec::IpFilterParam::kMaxEntries},
    {.type = rec::SnmpParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::SnmpParam::kSize, .itemSize = 0,
     .factory = snmpRecord, .validate = snmpAcceptable},
    {.type = rec::PlatformParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::PlatformParam::kSize, .itemSize = 0,
     .factory = platformRecord, .validate = platformAcceptable, .onlyKind = rec::PlatformParam::kKind},
    {.type = rec::Gb28181Param::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::Gb28181Param::kSize, .itemSize = 0,
     .factory = gb28181Record, .validate = gb28181Acceptable},
    {.type = rec::IeeeParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::IeeeParam::kSize, .itemSize = 0,
     .factory = ieeeRecord, .validate = ieeeAcceptable, .apply = ieeeApply},
    // DDNS: one record; FTP: one record, and on cameras one channel item after it.
    {.type = rec::ddns::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::ddns::kSize, .itemSize = 0,
     .validate = ddnsftp::ddnsValid, .keeps = ddnsftp::ddnsKeeps, .deviceFactory = ddnsftp::ddnsRecord},
    {.type = rec::ftp::kType, .shape = ParamShape::HeaderPerChannel, .headerSize = rec::ftp::kSize,
     .itemSize = rec::ftp::kItemSize, .validate = ddnsftp::ftpValid, .deviceFactory = ddnsftp::ftpRecord,
     .itemCount = ddnsftp::ftpItems},
    {.type = rec::EmailParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::EmailParam::kSize, .itemSize = 0,
     .validate = emailAcceptable, .deviceFactory = emailRecord},
    {.type = rec::EmailScheduleParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::EmailScheduleParam::kSize,
     .itemSize = 0, .validate = emailScheduleAcceptable, .deviceFactory = emailScheduleRecord},
    // Cloud storage and cloud e-mail, in the form of the device's cloud variant.
    {.type = rec::CloudStorageParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::CloudStorageParam::kSize,
     .itemSize = 0, .validate = cloud::storageAcceptable, .validateSet = cloud::storageSetKept,
     .deviceFactory = cloud::storageRecord, .offered = cloud::plainOffered},
    {.type = rec::CloudStorageExtParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::CloudStorageExtParam::kSize,
     .itemSize = 0, .validate = cloud::storageExtAcceptable, .validateSet = cloud::storageSetKept,
     .deviceFactory = cloud::storageExtRecord, .offered = cloud::extendedOffered},
    {.type = rec::CloudEmailParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::CloudEmailParam::kSize,
     .itemSize = 0, .validate = cloud::emailAcceptable, .deviceFactory = cloud::emailRecord, .offered = cloud::plainOffered},
    {.type = rec::CloudEmailParam::kExtType, .shape = ParamShape::DeviceWide, .headerSize = rec::CloudEmailParam::kExtSize,
     .itemSize = 0, .validate = cloud::emailAcceptable, .deviceFactory = cloud::emailExtRecord,
     .offered = cloud::extendedOffered},
    // Main stream: classic recorders within their lists and frame budget, newer ones within
    // each channel's own resolutions.
    {.type = rec::MainStreamParam::kType, .shape = ParamShape::HeaderPerChannel, .headerSize = rec::MainStreamParam::kHeaderSize,
     .itemSize = rec::MainStreamParam::kItemSize, .validateSet = mainstream::classicSetKept,
     .deviceFactory = mainstream::classicRecord},
    {.type = rec::NvrMainStreamParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::NvrStreamParam::kItemSize,
     .validate = mainstream::newerValid, .keeps = mainstream::newerKeeps, .deviceFactory = mainstream::newerRecord},
    // Picture settings: per channel or one record (587), one device-wide record (583); the
    // on-screen labels of newer recorders, per channel (573).
    {.type = rec::ImageParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::ImageParam::kSize,
     .factory = image::imageRecord, .validate = image::imageValid, .keeps = image::imageKeeps,
     .itemCount = image::imageItems},
    {.type = rec::ImageBasicParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::ImageBasicParam::kSize, .itemSize = 0,
     .factory = image::imageRecord, .validate = image::imageValid, .keeps = image::imageKeeps},
    {.type = rec::NvrLiveParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::NvrLiveParam::kSize,
     .factory = image::liveLabelRecord, .validate = image::liveLabelValid, .keeps = image::liveLabelKeeps},
    // Sub and mobile streams of newer recorders and cameras: the same checks, their own list.
    {.type = rec::NvrSubStreamParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::NvrStreamParam::kItemSize,
     .validate = mainstream::subValid, .keeps = mainstream::subKeeps, .deviceFactory = mainstream::subRecord},
    {.type = rec::NvrMobileStreamParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::NvrStreamParam::kItemSize,
     .validate = mainstream::subValid, .keeps = mainstream::subKeeps, .deviceFactory = mainstream::mobileRecord},
    {.type = mo::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = mo::kSize, .validate = motionValid,
     .keeps = motionKeeps, .deviceFactory = motionRecord},
    {.type = al::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = al::kSize, .factory = alarmRecord,
     .keeps = alarmKeeps},
    {.type = al::kCameraType, .shape = ParamShape::FixedList, .headerSize = 0, .itemSize = al::kSize,
     .factory = alarmRecord, .keeps = cameraAlarmKeeps, .fixedItems = 1, .onlyKind = 4},
    {.type = ev::kType, .shape = ParamShape::FixedList, .headerSize = 0, .itemSize = ev::kSize, .factory = eventRecord,
     .keeps = eventKeeps, .fixedItems = ev::kCount},
    // The wireless alarm kit (one record per sensor), lens occlusion (per channel, -1 naming
    // every channel), the alarm block and the audio settings.
    {.type = kit::kType, .shape = ParamShape::FixedList, .headerSize = 0, .itemSize = kit::kSize,
     .factory = alarmkit::sensorRecord, .validate = alarmkit::sensorValid, .fixedItems = alarmkit::kDemoSensors,
     .applyItems = alarmkit::applySensors, .emptyList = true},
    {.type = lens::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = lens::kSize,
     .factory = alarmkit::lensShadeRecord, .validate = alarmkit::lensShadeValid, .applyItems = alarmkit::applyLensShade},
    {.type = blk::kType, .shape = ParamShape::DeviceWide, .headerSize = blk::kSize, .itemSize = 0,
     .factory = alarmkit::alarmBlockRecord, .validate = alarmkit::alarmBlockValid, .keeps = alarmkit::alarmBlockKeeps},
    {.type = au::kType, .shape = ParamShape::DeviceWide, .headerSize = au::kSize, .itemSize = 0,
     .validate = alarmkit::audioValid, .keeps = alarmkit::audioKeeps, .validateSet = alarmkit::audioCodecOffered,
     .deviceFactory = alarmkit::audioRecord},
    // Vehicle recorder and zero channel, device-wide; video diagnosis per channel.
    {.type = rec::MvrParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::MvrParam::kSize, .itemSize = 0,
     .factory = periph::mvrRecord, .validate = periph::mvrValid, .keeps = periph::mvrKeeps},
    {.type = rec::ZeroChannelParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::ZeroChannelParam::kSize,
     .itemSize = 0, .validate = periph::zeroChannelValid, .keeps = periph::zeroChannelKeeps,
     .validateSet = periph::zeroChannelWindowsOffered, .deviceFactory = periph::zeroChannelRecord},
    {.type = rec::AvdParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::AvdParam::kSize,
     .factory = periph::avdRecord, .validate = periph::avdValid, .keeps = periph::avdKeeps},
    // What the device reports and never takes: the 3G connection, record and channel information
    // (the emulator answers the last two from its channels).
    {.type = rec::NetInfo3GParam::kType, .shape = ParamShape::DeviceWide, .headerSize = rec::NetInfo3GParam::kSize, .itemSize = 0,
     .factory = periph::net3gRecord, .validate = periph::refuseWrite},
    {.type = rec::ChannelInfoParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::ChannelInfoParam::kSize,
     .factory = periph::channelInfoDefault, .validate = periph::refuseWrite},
    {.type = rec::RecordInfoParam::kType, .shape = ParamShape::PerChannel, .headerSize = 0, .itemSize = rec::RecordInfoParam::kSize,
     .factory = periph::recordInfoDefault, .validate = periph::refuseWrite},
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
    case ParamShape::PerChannel:
        return info.itemCount ? info.itemCount(dims) : dims.channels;
    case ParamShape::HeaderPerChannel:
        return info.itemCount ? info.itemCount(dims) : dims.channels;
    case ParamShape::PerLocalChannel:
        return dims.analogChannels;
    case ParamShape::PerIpChannel:
        return qMax(0, dims.channels - dims.analogChannels);
    case ParamShape::PerStream:
        return kStreamRecords;
    case ParamShape::FixedList:
        return info.fixedItems;
    case ParamShape::HeaderList:
        return 0; // none until written
    }
    return 0;
}

int paramAnswerCount(const ParamTypeInfo &info, const ParamDims &dims, const ParamRecords &stored)
{
    // Lists the device keeps whole are delivered whole, however many it holds.
    if (info.shape == ParamShape::FixedList || info.shape == ParamShape::HeaderList)
        return int(stored.items.size());
    return paramItemCount(info, dims);
}

bool paramTypeOffered(const ParamTypeInfo &info, const ParamDims &dims)
{
    return (info.onlyKind < 0 || dims.kind == info.onlyKind) && (!info.offered || info.offered(dims));
}

ParamRecords paramFactory(const ParamTypeInfo &info, const ParamDims &dims)
{
    ParamRecords r;
    if (!paramTypeOffered(info, dims))
        return r;
    auto make = [&](int channel) {
        return info.deviceFactory ? info.deviceFactory(channel, dims) : info.factory(channel);
    };
    if (info.shape == ParamShape::DeviceWide || info.shape == ParamShape::HeaderPerChannel || info.shape == ParamShape::HeaderList)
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
    if (!paramTypeOffered(info, dims))
        return false;
    if (info.shape == ParamShape::DeviceWide) {
        if (records.size() != 1 || !checked(records.first(), info.headerSize))
            return false;
        if (info.keeps && !info.keeps(records.first(), stored->header))
            return false;
        if (info.validateSet && !info.validateSet(ParamRecords{records.first(), {}}, dims))
            return false;
        if (info.apply)
            return info.apply(records.first(), stored);
        stored->header = records.first();
        return true;
    }
    if (info.shape == ParamShape::HeaderList) {
        // The header, then the whole list that replaces the stored one.
        if (records.isEmpty() || records.size() - 1 > info.fixedItems || !checked(records.first(), info.headerSize))
            return false;
        for (qsizetype i = 1; i < records.size(); ++i)
            if (!checked(records.at(i), info.itemSize))
                return false;
        const ParamRecords next{records.first(), records.mid(1)};
        if (info.validateSet && !info.validateSet(next, dims))
            return false;
        *stored = next;
        return true;
    }
    if (info.applyItems) {
        for (const QByteArray &r : records)
            if (!checked(r, info.itemSize))
                return false;
        ParamRecords next = *stored;
        if (!info.applyItems(records, dims, &next))
            return false;
        *stored = next;
        return true;
    }
    const int itemCount = paramItemCount(info, dims);
    const QList<int> chosen = paramChosenItems(condition, qMin(itemCount, int(stored->items.size())));
    const bool withHeader = info.shape == ParamShape::HeaderPerChannel;
    const int expected = int(chosen.size()) + (withHeader ? 1 : 0);
    // A type whose device carries no items takes its header alone.
    if (records.size() != expected || (chosen.isEmpty() && itemCount > 0))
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

namespace {
constexpr int kAlarmInputsByte = 168;
constexpr int kFeatureByte230 = 230;
constexpr int kFeatureWord416 = 416;
constexpr int kFeatureWord432 = 432;

bool alarmTypeOffered(const uint8_t *info)
{
    const int inputs = info[kAlarmInputsByte];
    const int kind = info[5] & 0x0F; // bits 40 to 43 of the type word
    return (inputs >= 1 && inputs <= 16) || (kind == 4 && (info[kFeatureByte230] & 0x40));
}
} // namespace

uint8_t recordScheduleBits(const uint8_t *info, int size)
{
    if (!info || size < kFeatureWord432 + 4)
        return 0xFF;
    uint8_t bits = 0x03;
    if (alarmTypeOffered(info))
        bits |= 0x04;
    if (u32(reinterpret_cast<const char *>(info) + kFeatureWord416) & 0x28)
        bits |= 0x08; // the analysis schedule paints bit 3
    if (u32(reinterpret_cast<const char *>(info) + kFeatureWord432) & 0x1000)
        bits |= 0x80;
    return bits;
}

uint8_t emailScheduleBits(const uint8_t *info, int size)
{
    if (!info || size < kFeatureWord432 + 4)
        return 0xFF;
    uint8_t bits = 0x05;
    if (alarmTypeOffered(info))
        bits |= 0x02;
    if ((info[kFeatureByte230] & 0x40) || (u32(reinterpret_cast<const char *>(info) + kFeatureWord416) & 0x28))
        bits |= 0x08;
    if (u32(reinterpret_cast<const char *>(info) + kFeatureWord432) & 0x1000)
        bits |= 0x20; // type 7 lives in bit 5 of the e-mail cells
    return bits;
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
    if (p.alarmInputs)
        info[kAlarmInputsByte] = *p.alarmInputs;
    if (p.alarmOutputs)
        info[kAlarmInputsByte + 1] = *p.alarmOutputs;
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
    info[233] = uint8_t(qBound(0, p.poePorts, 255));
    const uint32_t mask = p.ipcProtocolMask.value_or(0x1Fu);
    std::memcpy(info + 236, &mask, 4);
    if (p.customProtocols)
        info[244] |= 0x20;
    if (p.searchCondition)
        std::memcpy(info + 160, &*p.searchCondition, 4);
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

int privacyZoneMax(const DeviceProfile &p)
{
    int announced = 0;
    for (const auto &[offset, value] : p.bytes)
        if (offset == kPrivacyZoneMaxByte)
            announced = value;
    return announced == 0 ? kZoneSlots : announced;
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
