#pragma once
// Tripwire lines (566), pedestrian and face detection (705, 706) and crossing counts (707), one
// record per channel: factory records and the point checks a device makes of what is written.
// Abilities, the two function groups and the channel-function record are checked for every
// analytics type alike (analyticsparams.h).
#include <QByteArray>

namespace orvadex::emu::detection {

QByteArray lineCrossingRecord(int channel); // no channel analysed (-1 at 30)
QByteArray humanDetectionRecord(int channel);
QByteArray crossingRecord(int channel);

// Line ends and rule corners inside 704 x 576; the rest of a line slot is not a point.
bool lineCrossingValid(const QByteArray &record);
bool humanDetectionValid(const QByteArray &record);
bool crossingValid(const QByteArray &record);

} // namespace orvadex::emu::detection
