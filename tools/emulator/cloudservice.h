#pragma once
// The device's cloud service: its storage and e-mail records (by the device's cloud variant),
// the account activation (command 321) and the service upgrade (command 337).
#include "emucommands.h"
#include "paramtypes.h"

#include <QByteArray>

#include <mutex>
#include <optional>

namespace orvadex::emu::cloud {

// The records of a device whose cloud variant uses them: 551 and 552 on every variant but 3,
// 563 and 564 on variant 3.
bool plainOffered(const ParamDims &dims);
bool extendedOffered(const ParamDims &dims);
QByteArray storageRecord(int channel, const ParamDims &dims);
QByteArray storageExtRecord(int channel, const ParamDims &dims);
QByteArray emailRecord(int channel, const ParamDims &dims);
QByteArray emailExtRecord(int channel, const ParamDims &dims);
bool storageAcceptable(const QByteArray &record);
bool storageExtAcceptable(const QByteArray &record);
bool emailAcceptable(const QByteArray &record);
// No channel the device does not have, and a cloud type the device offers.
bool storageSetKept(const ParamRecords &records, const ParamDims &dims);

// How long the cloud takes to answer unless a script says otherwise.
constexpr int kAnswerDelayMs = 400;

// The answer to an activation: the scripted code (signed, byte 1) and text, or by default
// success with the address of a page on the device's own loopback port.
QByteArray activationReply(const std::optional<ScriptedReply> &scripted, uint16_t devicePort);

// The cloud service's upgrade: a check answers the configured status (an upgrade offered by
// default, none once one was done); an upgrade answers the configured status.
class UpgradeService
{
public:
    void configure(int checkStatus, int upgradeStatus, int delayMs);
    // A 32-byte request {1, sub-request 1 or 2, zeros}.
    static bool acceptable(const QByteArray &request);
    // The answer to a request; none for one that is not acceptable.
    std::optional<QByteArray> answer(const QByteArray &request);
    int delayMs() const;

private:
    mutable std::mutex m_mutex;
    std::optional<int> m_checkStatus;
    int m_upgradeStatus = 6;
    int m_delayMs = 0;
    bool m_upgraded = false;
};

} // namespace orvadex::emu::cloud
