#pragma once
// The six analytics functions a device runs on its channels, and the rule that keeps them apart:
// on an IP channel the functions of one group (perimeter, line crossing, stationary object)
// never run beside those of the other (pedestrian, face, crossing count). Shared by the analytics
// pages, which check the device's channel-function records before a save, and by the dialog's
// Save all, which checks the pages it is about to write against each other.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

namespace Analytics {

// Function numbers: the capability bit of a channel and the bit of the function-switch word.
enum Function {
    Perimeter = 0,
    LineCrossing = 1,
    Stationary = 2,
    Pedestrian = 3,
    Face = 4,
    CrossingCount = 5,
};
constexpr int kFunctionCount = 6;
constexpr uint32_t kRuleGroup = 0x07;      // perimeter, line crossing, stationary object
constexpr uint32_t kDetectionGroup = 0x38; // pedestrian, face, crossing count

inline bool validFunction(int function) { return function >= 0 && function < kFunctionCount; }
// The group a function belongs to, and the group it must not run beside.
inline uint32_t groupOf(int function)
{
    return validFunction(function) ? ((1u << function) & kRuleGroup ? kRuleGroup : kDetectionGroup) : 0;
}
inline uint32_t otherGroup(int function)
{
    return validFunction(function) ? (groupOf(function) ^ (kRuleGroup | kDetectionGroup)) : 0;
}

// The function-switch word of a channel-function record (parameter 708); 0 for a short record.
uint32_t switchedFunctions(const QByteArray &channelFunctionRecord);
void setSwitchedFunctions(QByteArray &channelFunctionRecord, uint32_t functions);

// The first IP channel (firstIp .. total - 1) whose record switches the page's function on (the
// switch byte exactly 1) while the channel-function record of that channel has a function of
// the other group on; -1 when there is none. Channels without either record are skipped.
int conflictingChannel(int function, const QList<QByteArray> &records, int switchOffset,
                       const QVector<QByteArray> &channelFunctions, int firstIp, int total);

// What a page about to be written leaves switched on: its function on one channel.
struct PendingSwitch
{
    int function = -1;
    int channel = -1; // -1: the page leaves its function off everywhere
};

// Save all: true when two pending pages of different groups leave their functions on for the
// same IP channel.
bool pendingGroupsConflict(const QList<PendingSwitch> &pending, const std::function<bool(int)> &isIpChannel);

// The refusal of Save all.
QString saveAllConflictText();

} // namespace Analytics
