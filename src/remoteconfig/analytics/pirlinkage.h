#pragma once
// The linkage bytes of the PIR record (parameter 723) that the polygon page and the zones page
// store and show alike: the alarm outputs and the recorded channels. The output time is coded
// differently by the two pages and stays with each.
#include <array>

class CheckBox;
class QByteArray;
class QComboBox;
class RecScheduleBox;

namespace PirLinkage {

using ChannelBoxes = std::array<CheckBox *, 64>;

// One output or none: its list into both output bytes (a value with no entry stays as read).
// Several: the strip into the output bytes, the single-output byte kept as the device sent it.
void storeOutputs(QByteArray &record, int outputs, const QComboBox *single, RecScheduleBox *strip);
// The list shows the output byte on an IP recorder, the single-output byte elsewhere.
void showOutputs(const QByteArray &record, int outputs, bool ipRecorder, QComboBox *single, RecScheduleBox *strip);

// The boxes of channels 0 .. count - 1 as the recorded-channel masks (channels 1-32, 33-64).
void storeRecordChannels(QByteArray &record, const ChannelBoxes &boxes, int count);
// Checks those boxes from the masks, signals blocked; true when count > 0 and all are checked.
bool showRecordChannels(const QByteArray &record, const ChannelBoxes &boxes, int count);

} // namespace PirLinkage
