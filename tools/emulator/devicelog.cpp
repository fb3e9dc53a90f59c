/*
 * Keeps an emulated device's log in memory and translates it to and from what the console
 * exchanges. Entries enter through DeviceLog::add, which enforces the text and count limits. A
 * camera or recorder condition is parsed into a LogCondition, whose fields suit find, and the
 * entries found are encoded by cameraLogEntry or recorderLogBlock. serialize and deserialize carry
 * the same list as a QDataStream. The statistics functions stand apart: they compute counts by
 * formula and read no log. Nothing here locks the entries, so use from several threads needs a
 * lock outside.
 */
#include "devicelog.h"

#include "protocol/devlogparams.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

#include <algorithm>
#include <cstring>

namespace orvadex::emu {

namespace {

// Marks saved logs; deserialize refuses data that starts with any other value, so changing it
// makes existing logs unreadable.
constexpr quint32 kLogMagic = 0x4F564C47;
// One byte short of the tightest field: in an exception entry the user fills bytes 16 to 26, byte
// 27 stays zero and the channel starts at 28.
constexpr int kUserRoom = 11;
constexpr int kAddressRoom = 63;

void putU16(char *p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void putU32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

uint32_t getU32(const QByteArray &b, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(offset + i));
    return v;
}

// Writes a zero, then second, minute, hour, day, month and the year with its low byte first.
// 2024-03-05 14:30:09 becomes 00 09 1E 0E 05 03 E8 07.
void putTime(char *p, const QDateTime &t)
{
    p[0] = 0;
    p[1] = char(t.time().second());
    p[2] = char(t.time().minute());
    p[3] = char(t.time().hour());
    p[4] = char(t.date().day());
    p[5] = char(t.date().month());
    putU16(p + 6, uint16_t(t.date().year()));
}

// Reads the layout of putTime but skips the first byte. Impossible dates such as 31 February give
// no value instead of a shifted date.
std::optional<QDateTime> timeAt(const QByteArray &b, int offset)
{
    const auto u8 = [&](int i) { return int(uint8_t(b.at(offset + i))); };
    const QDate date(u8(6) | (u8(7) << 8), u8(5), u8(4));
    const QTime time(u8(3), u8(2), u8(1));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// Adds no terminator: the target must be zeroed beforehand, and room must leave out the byte that
// ends the text.
void putText(char *p, int room, const QByteArray &text)
{
    std::memcpy(p, text.constData(), size_t(std::min<qsizetype>(text.size(), room)));
}

} // namespace

void DeviceLog::add(const DeviceLogEntry &entry)
{
    DeviceLogEntry e = entry;
    e.user.truncate(kUserRoom);
    e.address.truncate(kAddressRoom);
    m_entries.append(e);
    // Drops from the front, so the entries added last are the ones kept.
    if (m_entries.size() > kMaxEntries)
        m_entries.remove(0, m_entries.size() - kMaxEntries);
}

// Goes through add so the same limits hold. The argument must not be the log's own list, since
// that is cleared first.
void DeviceLog::setEntries(const QList<DeviceLogEntry> &entries)
{
    m_entries.clear();
    for (const DeviceLogEntry &e : entries)
        add(e);
}

QList<DeviceLogEntry> DeviceLog::find(const QDateTime &from, const QDateTime &to, int mainType, int subType) const
{
    QList<DeviceLogEntry> found;
    for (const DeviceLogEntry &e : m_entries) {
        // Both ends of the span are included.
        if (e.time < from || e.time > to)
            continue;
        if (mainType != devlog::kAllTypes && e.mainType != mainType)
            continue;
        // A sub type narrows the search only together with a particular main type; with all main
        // types it is ignored.
        if (mainType != devlog::kAllTypes && subType != devlog::kAllTypes && e.subType != subType)
            continue;
        found << e;
    }
    // Entries may have been added out of time order; the stable sort keeps those with equal times
    // in the order they were added.
    std::stable_sort(found.begin(), found.end(),
                     [](const DeviceLogEntry &a, const DeviceLogEntry &b) { return a.time < b.time; });
    return found;
}

QByteArray DeviceLog::serialize() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Field order and widths must match deserialize exactly, as the stream carries no field names.
    // Times are saved in whole seconds, and the casts cut the main type to 8 bits and the sub type
    // and code to 16.
    out << kLogMagic << quint32(m_entries.size());
    for (const DeviceLogEntry &e : m_entries)
        out << e.time.toSecsSinceEpoch() << quint8(e.mainType) << quint16(e.subType) << quint16(e.code)
            << quint32(e.channel) << e.user << e.address;
    return bytes;
}

bool DeviceLog::deserialize(const QByteArray &bytes)
{
    QDataStream in(bytes);
    quint32 magic = 0, count = 0;
    in >> magic >> count;
    // The count is checked before the loop, so a damaged one cannot demand more than kMaxEntries
    // rounds.
    if (in.status() != QDataStream::Ok || magic != kLogMagic || count > quint32(kMaxEntries))
        return false;
    // Entries collect in a local list that replaces m_entries only after the last one was read, so
    // a failure halfway leaves the log as it was.
    QList<DeviceLogEntry> entries;
    for (quint32 i = 0; i < count; ++i) {
        qint64 secs = 0;
        quint8 mainType = 0;
        quint16 subType = 0, code = 0;
        quint32 channel = 0;
        DeviceLogEntry e;
        in >> secs >> mainType >> subType >> code >> channel >> e.user >> e.address;
        if (in.status() != QDataStream::Ok || e.user.size() > kUserRoom || e.address.size() > kAddressRoom)
            return false;
        e.time = QDateTime::fromSecsSinceEpoch(secs);
        e.mainType = mainType;
        e.subType = subType;
        e.code = code;
        e.channel = channel;
        entries << e;
    }
    m_entries = entries;
    return true;
}

// Time, main type and code sit at the same place in every entry; from byte 16 on the layout
// depends on the main type.
QByteArray cameraLogEntry(const DeviceLogEntry &e)
{
    QByteArray entry(devlog::kEntrySize, '\0');
    char *b = entry.data();
    putTime(b, e.time);
    b[9] = char(e.mainType);
    putU16(b + 12, e.code);
    switch (e.mainType) {
    // Channel in bytes 16 to 19, byte 20 left zero, user from 21.
    case devlog::Operation:
        // The channel, whether it has a record, then the user (read by the console's log page).
        putU32(b + 16, e.channel);
        putText(b + 21, kUserRoom, e.user);
        break;
    case devlog::Exception:
        putText(b + 16, kUserRoom, e.user);
        putU32(b + 28, e.channel);
        putText(b + 32, kAddressRoom, e.address);
        break;
    default:
        putText(b + 16, kUserRoom, e.user);
        putText(b + 44, kAddressRoom, e.address);
        break;
    }
    return entry;
}

// Longer conditions are accepted and the extra bytes ignored. An end equal to the start is
// allowed; an earlier one is refused.
std::optional<LogCondition> parseCameraCondition(const QByteArray &c)
{
    if (c.size() < devlog::kConditionSize)
        return std::nullopt;
    const auto from = timeAt(c, 0);
    const auto to = timeAt(c, 8);
    if (!from || !to || *to < *from)
        return std::nullopt;
    LogCondition out;
    out.from = *from;
    out.to = *to;
    out.mainType = int(getU32(c, 16));
    out.subType = uint8_t(c.at(20)) | (uint8_t(c.at(21)) << 8);
    return out;
}

std::optional<LogCondition> parseRecorderCondition(const QByteArray &c)
{
    namespace C = rec::DevLogSearchParam;
    if (c.size() < C::kSize || getU32(c, C::Size) != uint32_t(C::kSize))
        return std::nullopt;
    const auto s32 = [&](int at) { return int(int32_t(getU32(c, at))); };
    // Years count from 1900 but months start at 1, unlike in struct tm: 124, 3, 5 means 5 March
    // 2024.
    const QDate startDate(s32(C::Start) + 1900, s32(C::Start + 4), s32(C::Start + 8));
    const QTime startTime(s32(C::Start + 12), s32(C::Start + 16), s32(C::Start + 20));
    const QDate endDate(s32(C::End) + 1900, s32(C::End + 4), s32(C::End + 8));
    const QTime endTime(s32(C::End + 12), s32(C::End + 16), s32(C::End + 20));
    const int type = s32(C::LogType);
    if (!startDate.isValid() || !startTime.isValid() || !endDate.isValid() || !endTime.isValid() || type < 0
        || type >= C::kLogTypes)
        return std::nullopt;
    LogCondition out;
    out.from = QDateTime(startDate, startTime);
    out.to = QDateTime(endDate, endTime);
    if (out.to < out.from)
        return std::nullopt;
    // The recorder's own number for all types is translated to the one find understands; other
    // types pass through unchanged.
    out.mainType = type == C::kAllTypes ? devlog::kAllTypes : type;
    return out;
}

QByteArray recorderLogText(const DeviceLogEntry &e)
{
    QByteArray what;
    switch (e.code) {
    case devlog::CodeIoAlarm: what = "Alarm input"; break;
    case devlog::CodeMotion: what = "Motion detection"; break;
    case devlog::CodeVideoLoss: what = "Video loss"; break;
    case devlog::CodeHddError: what = "HDD error"; break;
    case devlog::CodeRemoteLogin: what = "Remote login"; break;
    case devlog::CodeReboot: what = "Reboot"; break;
    case devlog::CodeRemoteConfig: what = "Remote configuration"; break;
    case devlog::CodeFormat: what = "Format HDD"; break;
    default: what = "Log code " + QByteArray::number(e.code); break;
    }
    // Alarms and exceptions name the channel, counted from 1 for people, so channel 0 reads CH1.
    // Other entries name the user if there is one.
    if (e.mainType == devlog::Alarm || e.mainType == devlog::Exception)
        what += " CH" + QByteArray::number(e.channel + 1);
    else if (!e.user.isEmpty())
        what += " " + e.user;
    return what.left(rec::DevLogBlock::kTextSize - 1);
}

QByteArray recorderLogBlock(const QList<DeviceLogEntry> &entries)
{
    namespace B = rec::DevLogBlock;
    QByteArray block(B::kSize, '\0');
    putU32(block.data() + B::Size, uint32_t(B::kSize));
    // Entries beyond kEntries are dropped, so the caller splits longer lists into blocks. Unused
    // slots stay zero.
    const int n = std::min<int>(int(entries.size()), B::kEntries);
    for (int i = 0; i < n; ++i) {
        char *p = block.data() + B::entryAt(i);
        putText(p + B::EntryText, B::kTextSize - 1, recorderLogText(entries[i]));
        const QByteArray when = entries[i].time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1();
        putText(p + B::EntryTime, B::kTextSize - 1, when);
    }
    return block;
}

// The same arguments always give the same count, from 0 to 22, so repeated queries agree. Channel
// 0 on 2024-03-05 at hour 0, with option and kind 0, sums to 14323, and the remainder by 23 is 17;
// hour 1 adds 5 and gives 22.
int32_t statisticsCount(int channel, int option, int countKind, const QDate &day, int hour)
{
    return int32_t((uint32_t(channel + 1) * 31 + uint32_t(day.year()) * 7 + uint32_t(day.month()) * 13
                    + uint32_t(day.day()) * 17 + uint32_t(hour) * 5 + uint32_t(option) * 3
                    + uint32_t(countKind) * 11)
                   % 23);
}

std::optional<QByteArray> statisticsReply(const QByteArray &c, int channels)
{
    if (c.size() != devlog::kStatisticsConditionSize)
        return std::nullopt;
    const QDate date(uint8_t(c.at(0)) | (uint8_t(c.at(1)) << 8), uint8_t(c.at(2)), uint8_t(c.at(3)));
    const int option = uint8_t(c.at(16));
    const int period = uint8_t(c.at(17));
    const int countKind = uint8_t(c.at(18));
    const int channel = int(int32_t(getU32(c, 20)));
    if (!date.isValid() || option > 1 || countKind > 1 || period > 3 || channel < 0 || channel >= channels)
        return std::nullopt;
    const auto dayTotal = [&](const QDate &d) {
        int32_t sum = 0;
        for (int h = 0; h < 24; ++h)
            sum += statisticsCount(channel, option, countKind, d, h);
        return sum;
    };
    QList<int32_t> counts;
    // Period 0 gives 24 hours, 1 gives 7 days, 2 the days of the month and 3 twelve months. Days
    // and months add up the same hourly counts, so the views agree with each other.
    switch (period) {
    case 0:
        for (int h = 0; h < 24; ++h)
            counts << statisticsCount(channel, option, countKind, date, h);
        break;
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0. A Wednesday goes back 3
    // days, a Sunday none.
    case 1: {
        // Sunday to Saturday of the date's week.
        const QDate sunday = date.addDays(-(date.dayOfWeek() % 7));
        for (int d = 0; d < 7; ++d)
            counts << dayTotal(sunday.addDays(d));
        break;
    }
    case 2:
        for (int d = 1; d <= date.daysInMonth(); ++d)
            counts << dayTotal(QDate(date.year(), date.month(), d));
        break;
    default:
        for (int m = 1; m <= 12; ++m) {
            int32_t sum = 0;
            const QDate first(date.year(), m, 1);
            for (int d = 0; d < first.daysInMonth(); ++d)
                sum += dayTotal(first.addDays(d));
            counts << sum;
        }
        break;
    }
    // The period and the number of counts lead, then one word per count: a day's reply takes 8 +
    // 24 * 4 = 104 bytes.
    QByteArray reply(8, '\0');
    putU32(reply.data(), uint32_t(period));
    putU32(reply.data() + 4, uint32_t(counts.size()));
    for (int32_t v : counts) {
        char word[4];
        putU32(word, uint32_t(v));
        reply.append(word, 4);
    }
    return reply;
}

} // namespace orvadex::emu
