/*
 * Reads and writes the word of function bits in a channel's record, and looks for functions of
 * opposing groups on one channel, either already switched on or among switches still pending.
 */
#include "analyticsfunctions.h"

#include "paramdlg.h"

#include <cstring>

namespace Analytics {

// A record too short for the word counts as having no functions on. memcpy copes with an offset
// that is not aligned for a 32-bit read.
uint32_t switchedFunctions(const QByteArray &record)
{
    const int at = ParamDlg::kFunctionSwitchOffset;
    if (record.size() < at + 4)
        return 0;
    uint32_t v;
    std::memcpy(&v, record.constData() + at, 4);
    return v;
}

void setSwitchedFunctions(QByteArray &record, uint32_t functions)
{
    const int at = ParamDlg::kFunctionSwitchOffset;
    if (record.size() < at + 4)
        return;
    std::memcpy(record.data() + at, &functions, 4);
}

int conflictingChannel(int function, const QList<QByteArray> &records, int switchOffset,
                       const QVector<QByteArray> &channelFunctions, int firstIp, int total)
{
    const uint32_t other = otherGroup(function);
    // Returns the first conflicting channel from firstIp on, and stops at the first one that
    // either list does not cover.
    for (int c = qMax(0, firstIp); c < total; ++c) {
        if (c >= records.size() || c >= channelFunctions.size())
            break;
        const QByteArray &r = records.at(c);
        if (switchOffset < 0 || switchOffset >= r.size() || uint8_t(r.at(switchOffset)) != 1)
            continue;
        if (switchedFunctions(channelFunctions.at(c)) & other)
            return c;
    }
    return -1;
}

bool pendingGroupsConflict(const QList<PendingSwitch> &pending, const std::function<bool(int)> &isIpChannel)
{
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const PendingSwitch &a = pending.at(i);
        // An empty isIpChannel lets all channels through.
        if (!validFunction(a.function) || a.channel < 0 || (isIpChannel && !isIpChannel(a.channel)))
            continue;
        for (qsizetype j = i + 1; j < pending.size(); ++j) {
            const PendingSwitch &b = pending.at(j);
            // b.function is checked before it is used as a shift count; function 5 tests bit 0x20
            // of the other group.
            if (b.channel == a.channel && validFunction(b.function) && (otherGroup(a.function) & (1u << b.function)))
                return true;
        }
    }
    return false;
}

QString saveAllConflictText()
{
    return QStringLiteral("Save All Failed, Please disable PD/DD/CC or disable PID/SOD/LCD first!");
}

} // namespace Analytics
