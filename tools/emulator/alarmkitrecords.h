#pragma once
// The wireless alarm kit (595, one record per sensor), lens occlusion (592, per channel, a
// record with channel word -1 written to every channel), the alarm block (582) and the audio
// settings (581): factory records and the checks a device makes of what is written.
#include "paramtypes.h"

#include <QByteArray>
#include <QList>

namespace orvadex::emu::alarmkit {

// The demo kit: a door contact, a PIR detector, a remote control, a shock sensor and two sirens.
constexpr int kDemoSensors = 6;
QByteArray sensorRecord(int index);
bool sensorValid(const QByteArray &record);
// The sensor's identity, its type, the reserved bytes and the bytes its type does not use stay
// the device's; a siren's eighth schedule row too.
bool sensorKeeps(const QByteArray &written, const QByteArray &stored);
// A write brings every stored sensor, in order, each keeping what the device owns.
bool applySensors(const QList<QByteArray> &written, const ParamDims &dims, ParamRecords *stored);
// A sensor links only to a siren of the kit, or to none.
bool sirenLinksKnown(const ParamRecords &records, const ParamDims &dims);

QByteArray lensShadeRecord(int channel);
bool lensShadeValid(const QByteArray &record);
// Each record names its channel; -1 writes it to every channel.
bool applyLensShade(const QList<QByteArray> &written, const ParamDims &dims, ParamRecords *stored);

QByteArray alarmBlockRecord(int channel);
bool alarmBlockValid(const QByteArray &record);
bool alarmBlockKeeps(const QByteArray &written, const QByteArray &stored);

QByteArray audioRecord(int channel, const ParamDims &dims);
bool audioValid(const QByteArray &record);
bool audioKeeps(const QByteArray &written, const QByteArray &stored);
// The codec and its rate must be items of the device's lists.
bool audioCodecOffered(const ParamRecords &records, const ParamDims &dims);

} // namespace orvadex::emu::alarmkit
