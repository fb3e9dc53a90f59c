#pragma once
// Emulated devices with PIR detection in each of the console's three page variants: the display
// model (model byte "2"), the polygon device (device-information byte 461 = 1), and the zones
// devices by area format (byte 221), among them a kind-3 recorder whose odd channels hold the
// rectangle layout.
#include "emulator.h"
#include "pirrecords.h"

namespace orvadex::emu::pir {

constexpr int kPirWordByte = 433;   // bit 12 of the word at 432
constexpr uint8_t kPirBit = 0x10;
constexpr int kPolygonByte = 461;
constexpr uint8_t kDisplayModel = '2';

inline DeviceSpec withPir(DeviceSpec spec)
{
    spec.profile.bytes << QPair<int, uint8_t>{kPirWordByte, kPirBit};
    return spec;
}

// A recorder of kind 0 whose model byte is "2": the alarm menu's PIR page without the area, and
// the display menu's PIR page with it.
inline DeviceSpec displayDevice(int channels = 4)
{
    DeviceSpec spec = Emulator::demoSpec(0);
    spec.channels = channels;
    spec.analogChannels = channels;
    spec.profile.model = kDisplayModel;
    return withPir(spec);
}

// A recorder of kind 0 with the six-corner PIR area (byte 461 = 1).
inline DeviceSpec polygonDevice(int channels = 4, uint8_t alarmOutputs = 1)
{
    DeviceSpec spec = Emulator::demoSpec(0);
    spec.channels = channels;
    spec.analogChannels = channels;
    spec.profile.alarmOutputs = alarmOutputs;
    spec.profile.bytes << QPair<int, uint8_t>{kPolygonByte, 1};
    return withPir(spec);
}

// A device with PIR zones of the area format (0, 1, 2) and kind (0 recorder, 3 network
// recorder, 4 camera).
inline DeviceSpec zonesDevice(uint8_t areaFormat, int kind = 0)
{
    DeviceSpec spec = Emulator::demoSpec(kind == 3 ? 1 : (kind == 4 ? 2 : 0));
    if (kind == 3) {
        spec.channels = 4;
        spec.analogChannels = 0;
    } else if (kind != 4) {
        spec.kind = kind;
        spec.channels = 4;
        spec.analogChannels = 4;
    }
    spec.profile.alarmOutputs = 1;
    spec.profile.bytes << QPair<int, uint8_t>{pir::kAreaFormatByte, areaFormat};
    return withPir(spec);
}

// The kind-3 recorder of area format 2: channels 1 and 3 in the rectangle layout.
inline DeviceSpec rectangleRecorder()
{
    return zonesDevice(2, 3);
}

} // namespace orvadex::emu::pir
