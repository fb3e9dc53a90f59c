#pragma once
// Parsers of what a device sends to the SDK: replies and unsolicited messages. Each takes the
// whole payload and refuses anything short, long or out of bounds.
#include "wire.h"

#include <QtCore/QByteArray>
#include <cstdint>
#include <vector>

namespace orvadex::proto {

constexpr uint32_t kMaxParamRecord = 1024 * 1024;
constexpr uint32_t kMaxParamItems = 4096;
constexpr int kDeviceInfoSize = 1232;

struct ParamAnswer
{
    QByteArray header;
    std::vector<QByteArray> items;
};

struct DeviceMessage
{
    uint32_t code = 0;
    QByteArray data;
};

struct RemoteTestReply
{
    uint16_t commandId = 0;
    QByteArray data;
};

struct UpgradeProgress
{
    uint32_t upgradeId = 0;
    int32_t code = 0;
    int32_t value = 0;
    uint8_t percent = 0;
    int8_t state = 0;
};

// The status word every reply starts with, and what follows it.
bool parseReplyStatus(const QByteArray &payload, uint32_t *status, QByteArray *rest);
bool parseParamAnswer(const QByteArray &body, ParamAnswer *out);
bool parseDeviceInfoAnswer(const QByteArray &body, QByteArray *record);
bool parseLogAnswer(const QByteArray &body, QByteArray *log);
bool parseUpgradeStarted(const QByteArray &body, uint32_t *upgradeId);
bool parseDeviceMessage(const QByteArray &payload, DeviceMessage *out);
bool parseRemoteTestReply(const QByteArray &payload, RemoteTestReply *out);
bool parseUpgradeProgress(const QByteArray &payload, UpgradeProgress *out);

} // namespace orvadex::proto
