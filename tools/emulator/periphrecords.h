#pragma once
// The emulator's further device records: audio (581), the 3G connection (533), the zero channel
// (601), vehicle-recorder settings (538), video diagnosis per channel (567), and the read-only
// record and channel information (702, 701) that follow the device's own channels.
#include "paramtypes.h"

#include <QByteArray>
#include <QList>

namespace orvadex::emu::periph {


QByteArray net3gRecord(int channel);

// The zero channel is on in the factory record when the device announces one (byte 247 bit 1).
QByteArray zeroChannelRecord(int channel, const ParamDims &dims);
bool zeroChannelValid(const QByteArray &record);
bool zeroChannelKeeps(const QByteArray &written, const QByteArray &stored);
// Windows name channels the device has, each at most once.
bool zeroChannelWindowsOffered(const ParamRecords &records, const ParamDims &dims);
bool zeroChannelOn(const QByteArray &record);

QByteArray mvrRecord(int channel);
bool mvrValid(const QByteArray &record);
bool mvrKeeps(const QByteArray &written, const QByteArray &stored);

QByteArray avdRecord(int channel);
bool avdValid(const QByteArray &record);
bool avdKeeps(const QByteArray &written, const QByteArray &stored);

// Read-only records: every write is refused.
bool refuseWrite(const QByteArray &record);

// What the information records say of one channel.
struct ChannelFacts
{
    bool video = false; // an analog channel, or an IP channel holding a camera
    QByteArray name;
};
// 701: name, state and the main, sub and mobile streams the device serves for the channel.
QList<QByteArray> channelInfoRecords(const QList<ChannelFacts> &channels);
// 702: what the device records of each channel (its sub stream, around the clock).
QList<QByteArray> recordInfoRecords(const QList<ChannelFacts> &channels);
QByteArray channelInfoDefault(int channel);
QByteArray recordInfoDefault(int channel);

} // namespace orvadex::emu::periph
