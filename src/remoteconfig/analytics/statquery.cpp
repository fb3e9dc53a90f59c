/*
 * Packs a statistics search into its fixed byte layout, reads it back, and turns a reply into one
 * count per row. Numbers wider than a byte are stored lowest byte first. rowLabels takes its
 * length from rowCount, so passing that same count to replyCounts keeps labels and counts in step.
 */
#include "statquery.h"

#include "common/uitexttable.h"

namespace StatQuery {

namespace {
constexpr int kFirstWeekday = 1532; // Sun, then Mon to Sat

// Bytes 01 02 00 00 give 0x0201, or 513. The offset is not checked here; both callers test the
// size first.
quint32 wordAt(const QByteArray &b, qsizetype offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(offset + i));
    return v;
}
} // namespace

QByteArray condition(const QDate &date, int option, int period, int countKind, qint32 channel)
{
    QByteArray c(kConditionSize, '\0');
    // An invalid date is sent as zeros, which parseCondition reads back as an invalid date. Year
    // 2024 is 0x07E8, stored as E8 07.
    const int year = date.isValid() ? date.year() : 0;
    c[0] = char(year & 0xFF);
    c[1] = char((year >> 8) & 0xFF);
    c[2] = char(date.isValid() ? date.month() : 0);
    c[3] = char(date.isValid() ? date.day() : 0);
    c[16] = char(option);
    c[17] = char(period);
    c[18] = char(countKind);
    // Going through quint32 keeps negative channels intact: -1 becomes four FF bytes and reads
    // back as -1.
    for (int i = 0; i < 4; ++i)
        c[20 + i] = char((quint32(channel) >> (8 * i)) & 0xFF);
    return c;
}

std::optional<Asked> parseCondition(const QByteArray &c)
{
    if (c.size() < kConditionSize)
        return std::nullopt;
    Asked a;
    a.date = QDate(quint8(c.at(0)) | (quint8(c.at(1)) << 8), quint8(c.at(2)), quint8(c.at(3)));
    a.option = quint8(c.at(16));
    a.period = quint8(c.at(17));
    a.countKind = quint8(c.at(18));
    a.channel = qint32(wordAt(c, 20));
    return a;
}

int rowCount(int period, const QDate &date)
{
    switch (period) {
    case Day:
        return 24;
    case Week:
        return 7;
    case Month:
        // February 2024 gives 29 rows; an invalid date gives none.
        return date.isValid() ? date.daysInMonth() : 0;
    case Year:
        return 12;
    default:
        return 0;
    }
}

QStringList rowLabels(int period, const QDate &date)
{
    QStringList labels;
    const int rows = rowCount(period, date);
    for (int i = 0; i < rows; ++i) {
        switch (period) {
        case Day:
            labels << QStringLiteral("%1:00-%2:00").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1, 2, 10, QLatin1Char('0'));
            break;
        case Week:
            labels << uiText(kFirstWeekday + i);
            break;
        default:
            labels << QString::number(i + 1);
            break;
        }
    }
    return labels;
}

QList<std::optional<qint32>> replyCounts(const QByteArray &reply, int rows)
{
    QList<std::optional<qint32>> counts;
    for (int k = 0; k < rows; ++k) {
        // Row 2 starts at 8 + 2 * 4 = 16, so it needs a reply of at least 20 bytes. A row not
        // fully there stays empty rather than counting as 0.
        const qsizetype offset = kReplyHead + qsizetype(k) * 4;
        if (offset + 4 <= reply.size())
            counts << qint32(wordAt(reply, offset));
        else
            counts << std::nullopt;
    }
    return counts;
}

} // namespace StatQuery
