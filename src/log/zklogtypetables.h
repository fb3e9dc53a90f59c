#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Log kinds as the log page's kind filter numbers them.
enum LogKind { AlarmLogKind = 0, OperationLogKind = 1, SystemLogKind = 2, DeviceLogKind = 3 };

// Type codes that the log tables read as "every type of this table".
constexpr int kAllAlarmLogTypes = 13;
constexpr int kAllOperationLogTypes = 18;
constexpr int kAllSystemLogTypes = 5;

// Object filters a sub-type makes sense with.
enum LogFilterBit : quint8 { LogFilterGroup = 0x1, LogFilterGroupDevice = 0x2, LogFilterChannel = 0x4 };

struct LogTypeEntry {
    int code = 0;
    QString text;
    quint8 mask = 0;
};

// The sub-type lists behind the kind filters, row 0 standing for all types. Built once, in the
// language active at that moment.
class ZKLogTypeTables
{
public:
    static const ZKLogTypeTables &instance();

    QList<LogTypeEntry> alarmTypes;
    QList<LogTypeEntry> operationTypes;
    QList<LogTypeEntry> systemTypes;

    // Null for the device log and unknown kinds.
    const QList<LogTypeEntry> *table(int kind) const;

private:
    ZKLogTypeTables();
};

QStringList logTypeNames(int kind);
// 0 for an unknown kind or a row outside the kind's table.
quint8 logTypeFilterMask(int kind, int row);
// The type code a sub-type row searches for; -1 for an unknown kind or row.
int logTypeCode(int kind, int row);

// Texts of the stored type and content codes; empty for any code without a text.
namespace LogTexts {
QString systemTypeText(uint type);
QString systemTypeName(uint type);
QString operationTypeText(uint type);
QString operationContentText(uint type, uint content);
QString alarmTypeText(uint type);
QString alarmContentText(uint type);
QString deviceLogTypeText(int mainType);
} // namespace LogTexts
