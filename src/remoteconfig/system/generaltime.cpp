/*
 * Supplies the date conversion, the daylight saving check and the time zone and NTP server choices
 * for a device's time settings. The functions keep no changeable state: the calendar, captions and
 * host names are built on first use and then only read. Server choices take two steps, because the
 * rows offered depend on flags: serverList builds the rows, and serverIndex finds a device code in
 * that same list.
 */
#include "generaltime.h"

#include "protocol/systemparams.h"

#include <QCalendar>

namespace GeneralTime {

PersianDate toPersianDate(int year, int month, int day)
{
    // Qt's Jalali calendar follows the 33-year cycle, so years whose new year falls on
    // 20 March (2029, 2033) convert right too.
    static const QCalendar jalali(QCalendar::System::Jalali);
    const QDate date(year, month, day);
    // A date that does not exist, such as 31 April, gives a default PersianDate and never reaches
    // the calendar. A valid one such as 20 March 2024 gives 1403, 1, 1.
    if (!date.isValid())
        return {};
    const QCalendar::YearMonthDay parts = jalali.partsFromDate(date);
    return {parts.year, parts.month, parts.day};
}

bool dstPeriodAccepted(const QDateTime &start, const QDateTime &end)
{
    // Equal start and end pass, so a period of zero length is accepted; a start even slightly
    // later than the end is refused.
    return start.isValid() && end.isValid() && start <= end;
}

const QStringList &timeZoneCaptions()
{
    // Rows run from west to east, but half-hour and quarter-hour zones have their own rows, so a
    // row cannot be calculated from the offset: Greenwich is row 14, while GMT+5:30 is row 22.
    // Inserting a caption shifts every row after it.
    static const QStringList captions{
        QStringLiteral("(GMT-12:00) International Date Line West"),
        QStringLiteral("(GMT-11:00) Midway Island, Samoa"),
        QStringLiteral("(GMT-10:00) Hawaii"),
        QStringLiteral("(GMT-9:00) Alaska"),
        QStringLiteral("(GMT-8:00) Pacific Time(US and Canada)"),
        QStringLiteral("(GMT-7:00) Mountain Time (US and Canada)"),
        QStringLiteral("(GMT-6:00) Central Time (US and Canada)"),
        QStringLiteral("(GMT-5:00) Eastern Time (US and Canada)"),
        QStringLiteral("(GMT-4:30) Caracas"),
        QStringLiteral("(GMT-4:00) Atlantic Time (Canada)"),
        QStringLiteral("(GMT-03:30) Newfoundland and Labrador"),
        QStringLiteral("(GMT-3:00) Buenos Aires, Georgetown"),
        QStringLiteral("(GMT-2:00) Mid-Atlantic"),
        QStringLiteral("(GMT-1:00) Azores"),
        QStringLiteral("Greenwich Mean Time: Dublin, Edinburgh, London"),
        QStringLiteral("(GMT+1:00) Amsterdam, Berlin, Bern, Rome"),
        QStringLiteral("(GMT+2:00) Athens, Istanbul, Minsk"),
        QStringLiteral("(GMT+3:00) Baghdad, Kuwait, Moscow"),
        QStringLiteral("(GMT+03:30) Tehran"),
        QStringLiteral("(GMT+4:00) Abu Dhabi, Muscat"),
        QStringLiteral("(GMT+04:30) Kabul"),
        QStringLiteral("(GMT+5:00) Islamabad, Karahi, Tashkent"),
        QStringLiteral("(GMT+05:30) Madras, Calcutta, Mumbai, New Delhi"),
        QStringLiteral("(GMT+5:45) Kathmandu"),
        QStringLiteral("(GMT+6:00) Almaty, Novosibirsk"),
        QStringLiteral("(GMT+06:30) Yangon Rangoon"),
        QStringLiteral("(GMT+7:00) Bangkok, Hanoi, Djakarta"),
        QStringLiteral("(GMT+08:00) Beijing, Chongqing, Hong Kong"),
        QStringLiteral("(GMT+09:00) Seoul, Tokyo, Osaka, Sapporo"),
        QStringLiteral("(GMT+09:30) Adelaide"),
        QStringLiteral("(GMT+10:00) Canberra, Melbourne, Sydney"),
        QStringLiteral("(GMT+11:00) Magadan, Solomon Islands"),
        QStringLiteral("(GMT+12:00) Auckland, Wellington, Fiji Islands"),
        QStringLiteral("(GMT+13:00) Nukualofa"),
    };
    return captions;
}

ServerList serverList(bool flag10, bool flag11, bool userDefinedOffered)
{
    // Public NTP hosts behind codes 0 to 2; code 3 is the edition maker's own server.
    static const QStringList hosts{QStringLiteral("pool.ntp.org"), QStringLiteral("time.nist.gov"),
                                   QStringLiteral("time.google.com"), QStringLiteral("ntp.orvadex.net")};
    ServerList list;
    // This case returns early, so userDefinedOffered has no effect here. Codes start at 1, which
    // puts code 3 in row 2: row and code differ.
    if (flag10 && !flag11) {
        for (uint8_t code : {1, 2, 3}) {
            list.codes << code;
            list.names << hosts.at(code);
        }
        return list;
    }
    for (uint8_t code : {0, 1, 2}) {
        // Codes and names must grow together, since a row number is the only link between them.
        list.codes << code;
        list.names << hosts.at(code);
    }
    if (userDefinedOffered) {
        list.codes << orvadex::rec::GeneralParam::kUserNtpServer;
        list.names << QStringLiteral("User defined");
    }
    return list;
}

int serverIndex(const ServerList &list, uint8_t code)
{
    // Gives -1 when the list lacks the code, for example code 0 in the list that starts at 1.
    return int(list.codes.indexOf(code));
}

} // namespace GeneralTime
