#include "imageparams.h"

#include <cstring>

namespace orvadex::emu::image {

namespace {

constexpr int kImageParamsDeviceWidth = 704;
constexpr int kImageParamsDeviceHeight = 576;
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

// 587 and 583: the choices at 8 to 35 (see the record's checks below); bytes 4-7, 10, 26-27, 32
// and 36-103 are the device's.
QByteArray imageRecord(int)
{
    QByteArray r = sized(kImageSize);
    r[9] = 5;     // day/night switch delay
    r[15] = 1;    // sharpness: medium
    r[16] = 1;    // noise reduction: auto
    r[17] = 50;
    r[19] = 50;
    r[22] = char(128);
    r[23] = char(128);
    r[24] = char(128);
    const int32_t shutter = 6; // 1/60
    std::memcpy(r.data() + 28, &shutter, 4);
    r[36] = char(0x5A); // a device byte the pages must send back as it came
    return r;
}

bool imageValid(const QByteArray &r)
{
    const int32_t shutter = i32(r, 28);
    return within(r, 8, 0, 3) && within(r, 9, 1, 36) && within(r, 11, 0, 1) && within(r, 12, 0, 1)
           && within(r, 13, 0, 3) && within(r, 14, 0, 1) && within(r, 15, 0, 2) && within(r, 16, 0, 2)
           && within(r, 17, 1, 255) && within(r, 18, 0, 1) && within(r, 19, 1, 255) && within(r, 20, 0, 3)
           && within(r, 21, 0, 2) && within(r, 22, 1, 255) && within(r, 23, 1, 255) && within(r, 24, 1, 255)
           && within(r, 25, 0, 1) && shutter >= 0 && shutter <= 26 && within(r, 33, 0, 2) && within(r, 35, 0, 1);
}

bool imageKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, 4, 4) && at(written, 10) == at(stored, 10) && sameBytes(written, stored, 26, 2)
           && at(written, 32) == at(stored, 32) && sameBytes(written, stored, 36, kImageSize - 36);
}

int imageItems(const ParamDims &dims)
{
    const bool perChannel = dims.kind == kIpRecorderKind
                            || (dims.info.size() > kHybridNibbleByte && (at(dims.info, kHybridNibbleByte) & 0x0F) != 0);
    return perChannel ? dims.channels : 1;
}

// 573: label positions (u16 at 8, 10, 12, 14) in the device space, the name (16, 32 bytes; or
// 72, 128 bytes when 65 is 0xA5), switches 56 and 57, date << 4 | time at 58, the choices 59
// (2: does not apply), 61 and 63, transparencies 60 and 62. Bytes 0-7, 64-71 and 200-255 are
// the device's.
QByteArray liveLabelRecord(int channel)
{
    QByteArray r = sized(kLiveLabelSize);
    const uint16_t pos[4] = {16, 16, 400, 32};
    std::memcpy(r.data() + 8, pos, sizeof pos);
    const QByteArray name = "CAM " + QByteArray::number(channel + 1);
    std::memcpy(r.data() + 16, name.constData(), size_t(name.size()));
    r[56] = 1;
    r[57] = 1;
    r[58] = 0x10; // year first, 24-hour clock
    r[60] = 64;
    r[61] = 1;
    r[62] = 64;
    r[64] = char(0x33);
    r[200] = char(0x44);
    return r;
}

bool liveLabelValid(const QByteArray &r)
{
    const uint8_t formats = at(r, 58);
    return u16(r, 8) <= kImageParamsDeviceWidth && u16(r, 10) <= kImageParamsDeviceHeight && u16(r, 12) <= kImageParamsDeviceWidth
           && u16(r, 14) <= kImageParamsDeviceHeight && within(r, 56, 0, 1) && within(r, 57, 0, 1) && (formats >> 4) <= 2
           && (formats & 0x0F) <= 1 && within(r, 59, 0, 2) && within(r, 60, 1, 128) && within(r, 61, 0, 1)
           && within(r, 62, 1, 128) && within(r, 63, 0, 1);
}

bool liveLabelKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, 0, 8) && sameBytes(written, stored, 64, 8)
           && sameBytes(written, stored, 200, kLiveLabelSize - 200);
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
