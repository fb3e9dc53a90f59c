#pragma once
// A little-endian 16-bit field of a stream record.
#include "remoteconfig/channel/channelparams.h"
#include <QByteArray>

inline void setU16(QByteArray &r, int offset, int value)
{
    ChannelParams::setByte(r, offset, value & 0xFF);
    ChannelParams::setByte(r, offset + 1, (value >> 8) & 0xFF);
}
