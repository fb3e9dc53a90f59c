#include "imageparams.h"

#include "protocol/imageparams.h"

#include <cstring>

namespace orvadex::emu::image {

namespace {

namespace ip = rec::ImageParam;
namespace lp = rec::NvrLiveParam;

constexpr int kHybridNibbleByte = 244;
constexpr int kIpRecorderKind = 3;
constexpr uint32_t kSubtypedTypeCode = 0x5A4B0402;
constexpr int kOlderSubtype = 3;
// Status word 44 of a recorder's cameras: sub-stream preview (0x2), the emulator's usual
// abilities, on-screen labels (0x08) and picture settings (0x800).
constexpr uint32_t kCameraFunctions = 0x2 | 0x4 | 0x08 | 0x10 | 0x400 | 0x800;

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    const uint32_t s = uint32_t(size);
    std::memcpy(r.data(), &s, 4);
    return r;
}

uint8_t at(const QByteArray &r, int offset) { return offset < r.size() ? uint8_t(r.at(offset)) : 0; }

uint16_t u16(const QByteArray &r, int offset)
{
    uint16_t v = 0;
    if (offset + 2 <= r.size())
        std::memcpy(&v, r.constData() + offset, 2);
    return v;
}

int32_t i32(const QByteArray &r, int offset)
{
    int32_t v = 0;
    if (offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

bool within(const QByteArray &r, int offset, int low, int high)
{
    const int v = at(r, offset);
    return v >= low && v <= high;
}

bool sameBytes(const QByteArray &a, const QByteArray &b, int from, int count)
{
    return a.mid(from, count) == b.mid(from, count);
}

} // namespace

// Both picture-settings types: the choices at 8 to 35 (see the record's checks below); bytes 4-7,
// 10, 26-27, 32 and 36-103 are the device's.
QByteArray imageRecord(int)
{
    QByteArray r = sized(ip::kSize);
    r[ip::DelayTime] = 5;        // day/night switch delay
    r[ip::Option1805] = 1;       // sharpness: medium
    r[ip::Noise3D] = 1;          // noise reduction: auto
    r[ip::NoiseLevel] = 50;
    r[ip::WdrLevel] = 50;
    r[ip::RedLevel] = char(128);
    r[ip::GreenLevel] = char(128);
    r[ip::BlueLevel] = char(128);
    const int32_t shutter = 6; // 1/60
    std::memcpy(r.data() + ip::Shutter, &shutter, 4);
    r[ip::DeviceTail] = char(0x5A); // a device byte the pages must send back as it came
    return r;
}

bool imageValid(const QByteArray &r)
{
    const int32_t shutter = i32(r, ip::Shutter);
    return within(r, ip::Option1800, 0, 3) && within(r, ip::DelayTime, 1, 36) && within(r, ip::AngleFlip, 0, 1)
           && within(r, ip::LensFlip, 0, 1) && within(r, ip::AngleTrad, 0, 3) && within(r, ip::Option1804, 0, 1)
           && within(r, ip::Option1805, 0, 2) && within(r, ip::Noise3D, 0, 2) && within(r, ip::NoiseLevel, 1, 255)
           && within(r, ip::Wdr, 0, 1) && within(r, ip::WdrLevel, 1, 255) && within(r, ip::Option1809, 0, 3)
           && within(r, ip::WhiteBalance, 0, 2) && within(r, ip::RedLevel, 1, 255) && within(r, ip::GreenLevel, 1, 255)
           && within(r, ip::BlueLevel, 1, 255) && within(r, ip::Option1811, 0, 1) && shutter >= 0
           && shutter < ip::kShutterEntries && within(r, ip::DefogMode, 0, 2) && within(r, ip::Iris, 0, 1);
}

bool imageKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, ip::DeviceWord, 4)
           && at(written, ip::DeviceByte10) == at(stored, ip::DeviceByte10)
           && sameBytes(written, stored, ip::DeviceBytes26, ip::DeviceBytes26Width)
           && at(written, ip::DeviceByte32) == at(stored, ip::DeviceByte32)
           && sameBytes(written, stored, ip::DeviceTail, ip::kSize - ip::DeviceTail);
}

int imageItems(const ParamDims &dims)
{
    const bool perChannel = dims.kind == kIpRecorderKind
                            || (dims.info.size() > kHybridNibbleByte && (at(dims.info, kHybridNibbleByte) & 0x0F) != 0);
    return perChannel ? dims.channels : 1;
}

// On-screen labels: positions in the device space, the name (or the long name when the name form
// says so), two switches, date << 4 | time, the choices (1439 may say it does not apply) and two
// transparencies. Bytes 0-7, 64-71 and 200-255 are the device's.
QByteArray liveLabelRecord(int channel)
{
    QByteArray r = sized(lp::kSize);
    const uint16_t pos[4] = {16, 16, 400, 32}; // name x, y, time x, y
    std::memcpy(r.data() + lp::NameX, pos, sizeof pos);
    const QByteArray name = "CAM " + QByteArray::number(channel + 1);
    std::memcpy(r.data() + lp::Name, name.constData(), size_t(name.size()));
    r[lp::Switch1435] = 1;
    // The time is off as delivered: a picture with the time is made anew for every second shown.
    r[lp::Switch1436] = 0;
    r[lp::DateTimeFormat] = 0x10; // year first, 24-hour clock
    r[lp::Transparency] = 64;
    r[lp::Choice234] = 1;
    r[lp::Transparency2] = 64;
    r[lp::DeviceBytes64] = char(0x33);
    r[lp::DeviceTail] = char(0x44);
    return r;
}

bool liveLabelValid(const QByteArray &r)
{
    const uint8_t formats = at(r, lp::DateTimeFormat);
    return u16(r, lp::NameX) <= lp::kDeviceWidth && u16(r, lp::NameY) <= lp::kDeviceHeight
           && u16(r, lp::TimeX) <= lp::kDeviceWidth && u16(r, lp::TimeY) <= lp::kDeviceHeight
           && within(r, lp::Switch1435, 0, 1) && within(r, lp::Switch1436, 0, 1) && (formats >> 4) <= 2
           && (formats & 0x0F) <= 1 && within(r, lp::Choice1439, 0, lp::kDoesNotApply)
           && within(r, lp::Transparency, 1, 128) && within(r, lp::Choice234, 0, 1)
           && within(r, lp::Transparency2, 1, 128) && within(r, lp::Choice2132, 0, 1);
}

bool liveLabelKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, lp::Header, lp::HeaderWidth)
           && sameBytes(written, stored, lp::DeviceBytes64, lp::DeviceBytes64Width)
           && sameBytes(written, stored, lp::DeviceTail, lp::kSize - lp::DeviceTail);
}

DeviceSpec imageFormSpec(ImageForm form)
{
    switch (form) {
    case ImageForm::PerChannel: {
        // Every camera takes picture settings and on-screen labels; the first one also rotates
        // and defogs (camera type 2).
        DeviceSpec s = Emulator::demoSpec(1);
        s.channels = 8;
        for (int i = 0; i < s.channels; ++i)
            s.ipStatus << IpChannelStatus{.devType = uint8_t(i == 0 ? 2 : 0), .protocol = 0,
                                          .functions = kCameraFunctions};
        return s;
    }
    case ImageForm::DeviceWideNewer:
    case ImageForm::DeviceWideOlder: {
        // A camera that announces no IP channels keeps one record for the device.
        DeviceSpec s = Emulator::demoSpec(2);
        s.profile.bytes << qMakePair(kHybridNibbleByte, uint8_t(0));
        if (form == ImageForm::DeviceWideOlder) {
            s.profile.typeCode = kSubtypedTypeCode;
            s.profile.subtype = kOlderSubtype;
        }
        return s;
    }
    }
    return Emulator::demoSpec(2);
}

} // namespace orvadex::emu::image
