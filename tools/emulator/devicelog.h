#pragma once
// What an emulated device keeps of what happens to it (logins, record writes, reboots, disk
// formats, alarms), bounded in size, and the answers it gives from it: the log query of the
// camera form (24-byte condition, entries of 128 bytes), the recorder form (DevLogSearchParam,
// then the DevLogBlock of protocol/devlogparams.h) and the analytics statistics of command 710.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

namespace orvadex::emu {

struct DeviceLogEntry
{
    QDateTime time;
    uint8_t mainType = 0;   // 0 alarm, 1 exception, 2 operation, 3 information
    uint16_t subType = 0;   // the position in the main type's sub-type list
    uint16_t code = 0;      // the log code the entry carries
    uint32_t channel = 0;   // 0-based
    QByteArray user;        // who did it (operations), at most 11 bytes kept
    QByteArray address;     // where from, at most 63 bytes kept

    bool operator==(const DeviceLogEntry &) const = default;
};

// Main types, sub types and codes of what the emulator writes.
namespace devlog {
constexpr uint8_t Alarm = 0, Exception = 1, Operation = 2, Information = 3;
constexpr uint16_t SubIoAlarm = 0, SubMotion = 1, SubVideoLoss = 2;
constexpr uint16_t SubHddError = 1;
constexpr uint16_t SubRemoteLogin = 2, SubReboot = 3, SubConfiguration = 4, SubFormat = 8;
constexpr uint16_t CodeIoAlarm = 0, CodeMotion = 2, CodeVideoLoss = 4, CodeHddError = 9;
constexpr uint16_t CodeRemoteLogin = 20, CodeReboot = 22, CodeRemoteConfig = 25, CodeFormat = 34;
constexpr int kEntrySize = 128;
constexpr int kConditionSize = 24;
constexpr int kStatisticsCommand = 710;
constexpr int kStatisticsConditionSize = 24;
constexpr int kAllTypes = 255;
} // namespace devlog

class DeviceLog
{
public:
    static constexpr int kMaxEntries = 2000;

    // Keeps the newest kMaxEntries.
    void add(const DeviceLogEntry &entry);
    void clear() { m_entries.clear(); }
    QList<DeviceLogEntry> entries() const { return m_entries; }
    void setEntries(const QList<DeviceLogEntry> &entries);

    // In time order; mainType and subType 255 match every type.
    QList<DeviceLogEntry> find(const QDateTime &from, const QDateTime &to, int mainType, int subType) const;

    QByteArray serialize() const;
    bool deserialize(const QByteArray &bytes); // false (and nothing changes) on damaged bytes

private:
    QList<DeviceLogEntry> m_entries;
};

// One entry of the camera-form answer.
QByteArray cameraLogEntry(const DeviceLogEntry &entry);
// The camera-form condition: start, end, main type, sub type. Nothing when a time is no real
// time or the end comes before the start.
struct LogCondition
{
    QDateTime from;
    QDateTime to;
    int mainType = devlog::kAllTypes;
    int subType = devlog::kAllTypes;
};
std::optional<LogCondition> parseCameraCondition(const QByteArray &condition);
// The recorder-form condition (parameter 580); the log type 4 means every type.
std::optional<LogCondition> parseRecorderCondition(const QByteArray &condition);
// The recorder-form block (parameter 324) of the entries, the first 300 of them.
QByteArray recorderLogBlock(const QList<DeviceLogEntry> &entries);
// The first text of a recorder-form entry.
QByteArray recorderLogText(const DeviceLogEntry &entry);

// The analytics statistics a device answers to command 710: the 8-byte head and one count per
// hour, weekday, day or month; nothing for an impossible date, period or channel.
std::optional<QByteArray> statisticsReply(const QByteArray &condition, int channels);
// The fixed count of one hour of a day.
int32_t statisticsCount(int channel, int option, int countKind, const QDate &day, int hour);

} // namespace orvadex::emu
