#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ZKLogStruct;

// A device's own log as the device answers a log query: an item count and an item size, then
// the items. Everything here reads outside bytes, so each read is bounded by the reply.

// Larger replies are refused whole.
constexpr qsizetype kMaxDeviceLogReply = 10 * 1024 * 1024;
// The item fields read span offsets 0 to 20; the text starts at 21.
constexpr int kMinDeviceLogItemSize = 22;
constexpr int kDeviceLogItemTextOffset = 21;
constexpr int kDeviceLogConditionSize = 24;
// The sub-type codes that have a content text.
constexpr int kDeviceLogContentCount = 104;
// Main type of a query for every type.
constexpr quint32 kAllDeviceLogTypes = 255;
// The main type whose rows carry a channel text.
constexpr int kDeviceLogOperationType = 2;

// Sub-type codes whose rows get a channel or content rule of their own.
enum DeviceLogCode {
    DeviceLogIoAlarmBegin = 0,
    DeviceLogIoAlarmEnd = 1,
    DeviceLogIllegalLogin = 11,
    DeviceLogNetworkDisconnected = 12,
};

struct DeviceLogItem {
    quint16 year = 0;
    quint8 month = 0;
    quint8 day = 0;
    quint8 hour = 0;
    quint8 minute = 0;
    quint8 second = 0;
    quint8 mainType = 0;
    quint16 subType = 0;
    quint32 channel = 0;
    QString text; // printable ASCII only
};

enum class DeviceLogReplyError {
    None,
    TooLarge,     // longer than kMaxDeviceLogReply
    ShortHeader,  // not empty, but shorter than the 8-byte header
    BadCount,     // a negative item count
    BadItemSize,  // items smaller than their fields
    CutShort,     // count times size runs past the reply's end
};

// Reads the reply. An empty reply or a count of 0 is a valid empty log. A damaged reply is
// refused whole: the items stay empty and the error says why.
DeviceLogReplyError parseDeviceLogReply(const QByteArray &reply, QList<DeviceLogItem> *items);

// The 24-byte query condition: start and end time (second, minute, hour, day, month, 16-bit
// year after a zero byte each), the main type at 16 and a zero word at 20.
QByteArray deviceLogCondition(const QDateTime &start, const QDateTime &end, quint32 mainType);
// The two times of a condition as numbers that order chronologically to the second.
quint64 deviceLogConditionStart(const QByteArray &condition);
quint64 deviceLogConditionEnd(const QByteArray &condition);

// Content texts of the sub-type codes 0 to 103, in the language loaded now.
QStringList deviceLogContentTexts();

// One log row per item, in reply order; the caller owns them.
QList<ZKLogStruct *> deviceLogRows(const QList<DeviceLogItem> &items, const QString &deviceName,
                                   const QStringList &contentTexts);
// The channel column of an operation row (main type 2).
QString deviceLogChannelText(const DeviceLogItem &item);
