#pragma once
// A record search as the remote playback page asks the device for it.
#include "device/sdk/zkrequests.h"
#include "protocol/bytes.h"

#include <QDateTime>

// The 7-byte time of a search or of a record-file entry: year (little-endian), month, day, hour,
// minute, second.
inline void putRecordTime(uint8_t *p, const QDateTime &t)
{
    p[0] = uint8_t(t.date().year() & 0xFF);
    p[1] = uint8_t(t.date().year() >> 8);
    p[2] = uint8_t(t.date().month());
    p[3] = uint8_t(t.date().day());
    p[4] = uint8_t(t.time().hour());
    p[5] = uint8_t(t.time().minute());
    p[6] = uint8_t(t.time().second());
}

// The request as the page builds it (query bytes are request bytes 4 to 67).
inline RecordQueryRequest recordQuery(int type, uint32_t channelWord, const QDateTime &from, const QDateTime &to,
                                      int32_t mask, QObject *receiver, qintptr owner)
{
    RecordQueryRequest r;
    r.word0 = type;
    orvadex::proto::putU32(r.query, channelWord);
    putRecordTime(r.query + 4, from);
    putRecordTime(r.query + 12, to);
    orvadex::proto::putU32(r.query + 20, uint32_t(mask));
    r.userValue = owner;
    r.receiver = receiver;
    return r;
}
