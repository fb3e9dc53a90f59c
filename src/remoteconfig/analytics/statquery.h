#pragma once
// The analytics statistics search: the 24-byte condition of command 710 and the rows its reply
// fills, one count per hour of a day, day of a week or month, or month of a year. The reply is
// outside input: a short one leaves the rows it does not reach blank.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace StatQuery {

constexpr int kCommand = 710;
constexpr int kConditionSize = 24;
constexpr int kTimeoutMs = 120000;
constexpr int kReplyHead = 8;

enum Period { Day = 0, Week = 1, Month = 2, Year = 3 };

QByteArray condition(const QDate &date, int option, int period, int countKind, qint32 channel);

// What a condition asked for, read back from its bytes.
struct Asked
{
    QDate date;   // invalid when the condition names no real day
    int option = 0;
    int period = Day;
    int countKind = 0;
    qint32 channel = 0;
};
std::optional<Asked> parseCondition(const QByteArray &condition);

// Rows of a period: 24, 7, the days of the date's month, or 12.
int rowCount(int period, const QDate &date);
// Row labels: "00:00-01:00" and on for a day, weekday names for a week, day and month numbers.
QStringList rowLabels(int period, const QDate &date);
// The counts of the reply for the rows; rows beyond the reply's end have none.
QList<std::optional<qint32>> replyCounts(const QByteArray &reply, int rows);

} // namespace StatQuery
