#pragma once
// What the date, time and general page computes without a widget: the Persian (Solar Hijri)
// date shown beside the device date, the order of a by-date DST period, the NTP server codes of
// the server list and the fixed time-zone captions.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace GeneralTime {

struct PersianDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};
// The Persian date of a Gregorian date (month 1 to 12); all zero for an invalid date.
PersianDate toPersianDate(int year, int month, int day);

// A by-date DST period is kept when its start is not after its end, years included: a period
// from October to March of the next year is a southern-hemisphere summer.
bool dstPeriodAccepted(const QDateTime &start, const QDateTime &end);

// The 34 captions of the time-zone list, index = the record's time-zone value.
const QStringList &timeZoneCaptions();

// The server list: the codes its entries stand for, in list order, and their host names.
struct ServerList
{
    QList<uint8_t> codes;
    QStringList names;
};
// Editions with flag 10 and not 11 list codes 1 to 3; the others codes 0 to 2 and, when the
// device takes a server of the operator's, "User defined" (code 255).
ServerList serverList(bool flag10, bool flag11, bool userDefinedOffered);
// The list entry of a code, -1 when the list has none.
int serverIndex(const ServerList &list, uint8_t code);

} // namespace GeneralTime
