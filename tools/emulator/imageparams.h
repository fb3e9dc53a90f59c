#pragma once
// Picture settings (ImageParam per channel or device-wide, ImageBasicParam device-wide on older
// cameras) and the on-screen labels of newer recorders (NvrLiveParam per channel): factory
// records and the checks a device makes of what is written.
#include "emulator.h"
#include "paramtypes.h"

#include <QByteArray>

namespace orvadex::emu::image {

QByteArray imageRecord(int channel);
bool imageValid(const QByteArray &record);
bool imageKeeps(const QByteArray &written, const QByteArray &stored);
// 587 is one record per channel on IP recorders (kind 3) and recorders with IP channels, one
// device-wide record otherwise.
int imageItems(const ParamDims &dims);

QByteArray liveLabelRecord(int channel);
bool liveLabelValid(const QByteArray &record);
bool liveLabelKeeps(const QByteArray &written, const QByteArray &stored);

// The devices of the three picture-settings forms: an IP recorder (per channel), a camera
// (device-wide, newer record) and an older camera (device-wide, older record).
enum class ImageForm { PerChannel, DeviceWideNewer, DeviceWideOlder };
DeviceSpec imageFormSpec(ImageForm form);

} // namespace orvadex::emu::image
