/*
 * Builds file names for pictures and recordings, places them in per-day folders, and later finds
 * and describes the files by taking those names apart. On the writing side freeName repeats a step
 * in which nextStamp yields a fresh stamp, a day folder is chosen for it and the name is put
 * together, until nothing on disk has that path. On the reading side stemOf and takeLast strip a
 * name from the right, so parseName and the searches depend on the field order that baseName
 * writes; change them together. The changing state kept here is the last second and its counter,
 * both under g_stampMutex. Stamps read back are held as UTC-marked wall-clock times, so
 * comparisons do not depend on the PC's zone.
 */
#include "filesearch.h"
#include "localrecordhelpers.h"

#include "zktreemodel.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "play/zkplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace FileSearch {

namespace {

// These numbers are ids for uiText, not lengths or limits; kindText holds the ids 75 to 84 itself.
constexpr int kTextNoFolder = 74;
constexpr int kTextKindHeading = 86;
constexpr int kTextTimeHeading = 87;
constexpr int kTextFolderHeading = 88;
constexpr int kTextNameHeading = 89;
// Shown for a kind that has no entry of its own in kindText.
constexpr int kTextOtherKind = 85;
// A stamp carries 14 digits; a name shorter than this cannot hold one with its parts.
constexpr int kShortestName = 21;
constexpr int kStampLength = 14;
// Three digits are the limit because stemOf recognises a sequence by an underscore exactly four
// characters from the end of the stem.
constexpr int kLastSequence = 999;
// How far names may run ahead of the clock after more than a thousand names in one second.
constexpr qint64 kBorrowWindowSeconds = 60;
// Tries at a name not yet on disk before giving up.
constexpr int kNameTries = 2100;

// Used both to write and to read stamps. The fields run from year to second at fixed widths, so
// names that differ only in the stamp sort by time.
const QString kStampFormat = QStringLiteral("yyyyMMddhhmmss");

// The sequence: one lock over the whole step, so two threads never get one stamp.
QMutex g_stampMutex;
// The last sequence number given out within g_lastSecond; 0 means that only the bare stamp has
// been used. Read and written under g_stampMutex.
int g_counter = 0;
qint64 g_lastSecond = -1; // wall-clock seconds (fields of the date-time, no zone), -1 none

// Counts the seconds from the date and time fields alone, so the result is not an epoch time; it
// serves for comparing and for fromWallSeconds to turn back. Milliseconds are dropped:
// 00:01:40.900 on Julian day d gives d * 86400 + 100.
qint64 wallSeconds(const QDate &date, const QTime &time)
{
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

// The inverse of wallSeconds: the quotient by 86400 is the Julian day, the remainder the second of
// that day. One second past 23:59:59 therefore comes out as 00:00:00 of the next date. The
// remainder is at most 86399, so its milliseconds fit an int.
QDateTime fromWallSeconds(qint64 s, const QDateTime &like)
{
    QDateTime out = like; // keeps its time spec
    out.setDate(QDate::fromJulianDay(s / 86400));
    out.setTime(QTime::fromMSecsSinceStartOfDay(int(s % 86400) * 1000));
    return out;
}

// The stamp and the wall-clock time it stands for (the next second when one was borrowed).
QString nextStamp(const QDateTime &time, QDateTime *stampTime)
{
    qint64 t = wallSeconds(time.date(), time.time());
    int sequence = 0;
    {
        // The lock covers only the choice of second and sequence; both land in locals, so the
        // formatting below needs no lock.
        QMutexLocker lock(&g_stampMutex);
        // After borrowing, names keep running in the borrowed seconds until the clock catches up.
        if (g_lastSecond >= 0 && t < g_lastSecond && g_lastSecond - t <= kBorrowWindowSeconds)
            t = g_lastSecond;
        // Another name in the second already in use. At 12:00:00 the first call gives ...120000,
        // the next 999 give ...120000_001 to _999, and the call after that moves to ...120001
        // without a suffix. A further call while the clock still shows 12:00:00 is lifted to the
        // borrowed second above and gives ...120001_001.
        if (t == g_lastSecond) {
            if (g_counter >= kLastSequence) {
                ++t; // the date follows when this crosses midnight
                g_lastSecond = t;
                g_counter = 0;
            } else {
                sequence = ++g_counter;
            }
        } else {
            // Reached for a later second, and also when the clock has gone back by more than the
            // borrow window. In the second case stamps can repeat earlier ones, which is why
            // freeName also looks at the disk.
            g_counter = 0;
            g_lastSecond = t;
        }
    }
    // Can lie after the time passed in. Callers that pick a day folder must use this value, or the
    // name and its folder could disagree around midnight.
    const QDateTime when = fromWallSeconds(t, time);
    if (stampTime)
        *stampTime = when;
    QString text = when.toString(kStampFormat);
    if (sequence != 0)
        text += QStringLiteral("_%1").arg(sequence, 3, 10, QLatin1Char('0'));
    return text;
}

// Unlike localRecordDayFolder, this creates each missing folder along the path, the root included.
// A folder that already exists counts as success; a null result means it could not be made.
QString dayFolderBelow(QString root, const QDateTime &time)
{
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString folder = root + time.toString(QStringLiteral("yyyyMMdd"));
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

// Prefers the id of the linked group device and falls back to the one stored in the channel. The
// channel must not be null; baseName checks that before calling.
qint64 groupDeviceIdOf(const ZKGroupChannel *channel)
{
    const ZKGroupDevice *gd = groupDeviceOf(channel);
    return gd ? gd->ID : channel->GroupDeviceID;
}

// Tries the group device's name first, then the device's own. With neither, the result is null and
// the media name simply begins with "_CH".
QString deviceNameOf(const ZKGroupChannel *channel)
{
    if (const ZKGroupDevice *gd = groupDeviceOf(channel))
        return gd->Name;
    if (const ZKDevice *d = channel->device())
        return d->Name;
    return {};
}

// The nine characters a file name may not hold become "_"; "?" stays as it always has.
QString cleanFilePart(QString part)
{
    static const QString bad = QStringLiteral("/:\\*<>|\"\n");
    for (QChar &c : part)
        if (bad.contains(c))
            c = QLatin1Char('_');
    return part;
}

// Puts the whole path together except for the suffix. For kind 5, group device 12, channel 34 and
// NO 0 the media name is "{device}_CH1_5_12_34_{stamp}", while kind 131073 in the scheduled form
// gives "CH1-131073_12_34_{stamp}". A null channel or an invalid time returns before a stamp is
// used up.
QString baseName(const QDateTime &time, const ZKGroupChannel *channel, int kind, bool scheduled)
{
    if (!channel || !time.isValid())
        return {};
    QDateTime when;
    // The stamp has to come before the folder, because it may borrow the next second. The 1001st
    // name of 23:59:59 carries 000000 of the next day and so belongs in that day's folder.
    const QString stamp = nextStamp(time, &when);
    const QString folder = scheduled ? localRecordDayFolder(when) : mediaDayFolder(when, kind & 1);
    if (folder.isEmpty())
        return {};
    const QString ids = QStringLiteral("%1_%2_%3_%4").arg(kind).arg(groupDeviceIdOf(channel)).arg(channel->ID).arg(stamp);
    const QString part = scheduled ? QStringLiteral("CH%1-%2").arg(int(channel->NO) + 1).arg(ids)
                                   : QStringLiteral("%1_CH%2_%3").arg(deviceNameOf(channel)).arg(int(channel->NO) + 1).arg(ids);
    // Only the name part is cleaned; running the folder through as well would replace its slashes
    // and drive colon.
    return folder + QLatin1Char('/') + cleanFilePart(part);
}

// The parts add up: a device with FactoryType 1 and record type 2 gives ".rm.mp4", other devices
// just ".mp4". The channel is dereferenced without a check, so callers ask for a suffix only once
// they have a non-empty base name, which baseName never returns for a null channel.
QString recordSuffix(const ZKGroupChannel *channel)
{
    QString suffix;
    if (const ZKDevice *device = channel->device(); device && device->FactoryType == 1)
        suffix = QStringLiteral(".rm");
    const AppConfig *config = AppConfig::instance();
    // Without a configuration the type counts as 0, which gives ".rf".
    switch (config ? config->recordType.value() : 0) {
    case 0: suffix += QStringLiteral(".rf"); break;
    case 1: suffix += QStringLiteral(".avi"); break;
    case 2: suffix += QStringLiteral(".mp4"); break;
    default: break;
    }
    return suffix;
}

// Changes the path only where the platform separates folders with a backslash; elsewhere it comes
// back as it was.
QString nativePath(QString path)
{
    if (QDir::separator() == QLatin1Char('\\'))
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

// A name already on disk (a clock set back, another process) is never handed out again: the
// sequence moves on until the name is free.
template <typename Make>
QString freeName(Make make)
{
    // Relies on make() yielding a new name on each call, which holds because each one goes through
    // nextStamp. With a fixed time, 2100 tries run through the 1000 names of one second, then into
    // the borrowed seconds after it.
    for (int i = 0; i < kNameTries; ++i) {
        const QString path = make();
        // An empty path means that no name or folder could be had. It is returned at once, since
        // trying again would fail the same way and could notify the operator over and over.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Accepts ASCII digits only, where QChar::isDigit would also let through digits of other scripts.
// Empty text is refused.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// File name without extension and without a "_nnn" sequence suffix.
QString stemOf(const QString &fileName, int *sequence)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    // "a/Cam_CH1_5_12_34_20240105120000_001.rf" ends up as "Cam_CH1_5_12_34_20240105120000" with
    // sequence 1.
    QString stem = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        stem.truncate(dot);
    if (sequence)
        *sequence = 0;
    // The position of the underscore decides. A 14-digit stamp without a sequence has a digit in
    // that place, so it is left whole.
    if (stem.size() >= 4 && stem.at(stem.size() - 4) == QLatin1Char('_')) {
        if (sequence)
            *sequence = stem.right(3).toInt();
        stem.chop(4);
    }
    return stem;
}

// Takes the text behind the last "_" off the end; false when there is no "_".
bool takeLast(QString &rest, QString *part)
{
    // Names are read from the right because a device name in front may hold underscores of its
    // own. When there is none left, rest and part stay untouched, and callers such as
    // isVideoFileName and parseName build on that.
    const qsizetype underscore = rest.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return false;
    if (part)
        *part = rest.mid(underscore + 1);
    rest.truncate(underscore);
    return true;
}

// Compares the whole number, not single bits, so a kind such as 8192 or 131073 gets the general
// text.
QString kindText(qint64 kind)
{
    static const QList<QPair<qint64, int>> texts = {{2, 75},   {5, 76},   {8, 77},   {17, 78},   {32, 79}, {65, 80},
                                                     {129, 81}, {257, 82}, {512, 83}, {1025, 84}};
    for (const auto &t : texts)
        if (t.first == kind)
            return uiText(t.second);
    return uiText(kTextOtherKind);
}

// Every date of [from, to], to being today when null.
QList<QDate> datesOf(const QDateTime &from, const QDateTime &to)
{
    QList<QDate> dates;
    const QDate last = to.isValid() ? to.date() : QDate::currentDate();
    // An invalid start, or one after the last day, gives an empty list, and the searches then do
    // nothing. Otherwise the first entry is the start's own date.
    for (QDate d = from.date(); d.isValid() && d <= last; d = d.addDays(1))
        dates.append(d);
    return dates;
}

// AllEntries covers folders as well as files, so a subfolder whose name passes the filters is
// returned too. The order is by name without regard to case, and the searches append their hits in
// that order.
QFileInfoList entriesOf(const QString &folder, const QStringList &nameFilters)
{
    return QDir(folder).entryInfoList(nameFilters, QDir::AllEntries | QDir::NoDotAndDotDot,
                                      QDir::Name | QDir::IgnoreCase);
}

// The common first step of both searches: the stem, its stamp text and what is left in front.
bool splitEntry(const QString &fileName, QString *rest, QString *stamp)
{
    // The length is that of the full name with its extension. The length of the stamp is not
    // checked here: the channel search tests it itself, and the orphan search leaves it to the
    // date parser.
    if (fileName.size() < kShortestName || !fileName.contains(QLatin1Char('.')))
        return false;
    *rest = stemOf(fileName, nullptr);
    return takeLast(*rest, stamp) && allDigits(*stamp);
}

} // namespace

QString timeStamp(const QDateTime &time)
{
    return nextStamp(time, nullptr);
}

void resetTimeStamps()
{
    QMutexLocker lock(&g_stampMutex);
    // With -1 as the last second the next call takes the new-second branch and gives a bare stamp,
    // even for a second that was already used.
    g_counter = 0;
    g_lastSecond = -1;
}

QString mediaDayFolder(const QDateTime &time, int selector)
{
    const AppConfig *config = AppConfig::instance();
    // Selector 0 means pictures and any other value videos; baseName passes bit 0 of the kind. A
    // missing configuration is treated like an empty setting.
    const QString root = config ? (selector == 0 ? config->picturePath.value() : config->videoPath.value()) : QString();
    if (root.isEmpty()) {
        notify(uiText(kTextNoFolder));
        return {};
    }
    return dayFolderBelow(root, time);
}

QString localRecordDayFolder(const QDateTime &time)
{
    ZKTreeModel *model = ZKTreeModel::instance();
    const QString root = model ? model->currentSavePath() : QString();
    // A save path that is not there (its disk not mounted, an empty mount point) is not made
    // again on the disk beneath: what was recorded there would lie hidden under the volume once
    // it is back. Only the day folder is made, inside the save path's own folder.
    if (root.isEmpty() || !model->isSavePathPresent(root))
        return {};
    const QString day = time.toString(QStringLiteral("yyyyMMdd"));
    const QString folder = QDir(root).filePath(day);
    // mkdir makes a single level and fails when the folder is already there. The second isDir test
    // therefore accepts a folder that another thread or process made between the first test and
    // mkdir.
    if (!QFileInfo(folder).isDir() && !QDir(root).mkdir(day) && !QFileInfo(folder).isDir())
        return {};
    return folder;
}

QString mediaBaseNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    return baseName(time, channel, kind, false);
}

// Reads the clock on each call, so when freeName tries again the stamp follows the current time.
QString mediaBaseName(const ZKGroupChannel *channel, int kind)
{
    return mediaBaseNameAt(QDateTime::currentDateTime(), channel, kind);
}

QString localRecordBaseName(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    return baseName(time, channel, kind, true);
}

// The suffix is ".png" whatever flag 39 says; only makeCaptureFileName looks at that flag.
QString makeCaptureFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    return freeName([&] {
        const QString base = mediaBaseNameAt(time, channel, kind);
        return base.isEmpty() ? base : base + QStringLiteral(".png");
    });
}

QString makeCaptureFileName(const ZKGroupChannel *channel, int kind)
{
    const AppConfig *config = AppConfig::instance();
    const QString suffix = (config && config->flag(39)) ? QStringLiteral(".jpg") : QStringLiteral(".png");
    return freeName([&] {
        const QString base = mediaBaseName(channel, kind);
        return base.isEmpty() ? base : base + suffix;
    });
}

QString makeRecordFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    // The disk check sees the full path with its suffix, so a file with the same stem but another
    // extension does not block the name.
    return freeName([&] {
        const QString base = mediaBaseNameAt(time, channel, kind);
        return base.isEmpty() ? base : nativePath(base) + recordSuffix(channel);
    });
}

QString makeRecordFileName(const ZKGroupChannel *channel, int kind)
{
    return makeRecordFileNameAt(QDateTime::currentDateTime(), channel, kind);
}

// When the save path is absent the base name is null, so this returns null on the first try.
QString makeLocalRecordFileName(const QDateTime &time, const ZKGroupChannel *channel, int kind)
{
    return freeName([&] {
        const QString base = localRecordBaseName(time, channel, kind);
        return base.isEmpty() ? base : nativePath(base) + recordSuffix(channel);
    });
}

QString makeCaptureNameFromVideo(const QString &videoPath)
{
    NameParts parts;
    QString prefix;
    QString groupDeviceId = QStringLiteral("0");
    QString channelId = QStringLiteral("0");
    // The played file's prefix and ids carry over, with 512 as the kind and the current time as
    // the stamp: "Cam_CH1_5_12_34_{stamp}.rf" leads to "Cam_CH1_512_12_34_{now}.png". A file
    // called "holiday.mp4" does not parse and leads to "holiday_512_0_0_{now}.png", so the picture
    // still has all the fields.
    if (parseName(videoPath, &parts)) {
        prefix = parts.prefix;
        groupDeviceId = QString::number(parts.groupDeviceId);
        channelId = QString::number(parts.channelId);
    } else {
        // A file named otherwise (copied in, renamed) keeps its own name in front.
        prefix = stemOf(videoPath, nullptr);
    }
    return freeName([&] {
        QDateTime when;
        const QString stamp = nextStamp(QDateTime::currentDateTime(), &when);
        const QString folder = mediaDayFolder(when, 0);
        if (folder.isEmpty())
            return QString();
        return folder + QLatin1Char('/') + prefix + QStringLiteral("_512_") + groupDeviceId + QLatin1Char('_')
            + channelId + QLatin1Char('_') + stamp + QStringLiteral(".png");
    });
}

// The order matters to thumbnailOfVideo, which takes the first that exists: a ".jpg" wins over a
// ".png" beside it.
QStringList pictureSuffixes()
{
    return {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff")};
}

QStringList videoSuffixes()
{
    const AppConfig *config = AppConfig::instance();
    const bool avi = config && config->flag(39);
    return {avi ? QStringLiteral("avi") : QStringLiteral("rf"), QStringLiteral("avi"), QStringLiteral("264"),
            QStringLiteral("mp4")};
}

QStringList textSuffixes()
{
    return {QStringLiteral("txt"), QStringLiteral("xml")};
}

QString snapshotNameOfVideo(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of a suffix only after the last separator, so "/a.b/clip" becomes
    // "/a.b/clip.png". Both separators are looked for because nativePath may have written
    // backslashes.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString stem = (dot > slash) ? path.left(dot) : path;
    return stem + QStringLiteral(".png");
}

bool recordingPlays(const QString &path)
{
    char source[kPathBufferSize];
    if (!copyToBuffer(source, path, kPathBufferSize))
        return false;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    if (instance <= 0)
        return false;
    uint64_t start = 0, end = 0;
    // The time range is asked for only after the file has opened. A start of 0 counts as having no
    // time, while an end equal to the start is accepted. The result is kept in a variable so that
    // the instance is destroyed whether the checks pass or not.
    const bool plays = ZKPlayOpenPlayFile(instance, source) == ZKPLAY_OK
                       && ZKPlayGetPlayFileTimeRange(instance, &start, &end) == ZKPLAY_OK && start != 0
                       && end >= start;
    ZKPlayDestroyPlayInstance(instance);
    return plays;
}

// An existing picture is always preferred; a new one is made only when none of the suffixes is
// found and create is set.
QString thumbnailOfVideo(const QString &videoPath, bool create)
{
    const qsizetype dot = videoPath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= 0 ? videoPath.left(dot + 1) : videoPath + QLatin1Char('.');
    for (const QString &suffix : pictureSuffixes())
        if (QFileInfo(stem + suffix).isFile())
            return stem + suffix;
    return create ? createSnapshotOfVideo(videoPath) : QString();
}

QString createSnapshotOfVideo(const QString &videoPath)
{
    const QString picture = snapshotNameOfVideo(videoPath);
    char source[kPathBufferSize];
    char target[kPathBufferSize];
    // A path cut short would name another file.
    if (!copyToBuffer(source, videoPath, kPathBufferSize) || !copyToBuffer(target, picture, kPathBufferSize))
        return {};
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    if (instance > 0) {
        const ZKPlayPicRequest request{source, target};
        ZKPlayCreatePicbylocalFile(instance, &request);
        ZKPlayDestroyPlayInstance(instance);
    }
    // Success is judged by the picture being on disk, not by what the player call returns. A
    // picture that was there beforehand counts as well.
    return QFileInfo(picture).isFile() ? picture : QString();
}

// Works on a local copy, so *parts is left as it was on failure, and a null pointer can be passed
// just to test a name. From "Cam_CH1_5_12_34_20240105120000" it takes the stamp, channel 34, group
// device 12 and kind 5, which leaves "Cam_CH1" as the prefix.
bool parseName(const QString &fileNameOrPath, NameParts *parts)
{
    NameParts p;
    QString rest = stemOf(fileNameOrPath, &p.sequence);
    QString stamp, channelId, groupDeviceId;
    if (!takeLast(rest, &stamp) || stamp.size() != kStampLength || !allDigits(stamp))
        return false;
    // A stamp of the hour the clock skips is a device time all the same.
    p.stamp = deviceTimeFromText(stamp, kStampFormat);
    if (!p.stamp.isValid() || !takeLast(rest, &channelId) || !takeLast(rest, &groupDeviceId))
        return false;
    bool okChannel = false, okDevice = false;
    p.channelId = channelId.toLongLong(&okChannel);
    p.groupDeviceId = groupDeviceId.toLongLong(&okDevice);
    if (!okChannel || !okDevice)
        return false;
    QString kind;
    bool okKind = false;
    // In a scheduled name only "CH1-131073" is left by now. It has no underscore, so takeLast
    // fails without changing it, and the kind is read behind the hyphen while the prefix keeps the
    // whole text.
    if (takeLast(rest, &kind)) {
        p.kind = kind.toLongLong(&okKind);
        p.prefix = rest;
    } else {
        // Scheduled names: "CH{n}-{kind}".
        const qsizetype hyphen = rest.lastIndexOf(QLatin1Char('-'));
        if (hyphen >= 0)
            p.kind = rest.mid(hyphen + 1).toLongLong(&okKind);
        p.prefix = rest;
    }
    // Also refuses names with neither an underscore nor a hyphen left, since okKind was then never
    // set.
    if (!okKind)
        return false;
    if (parts)
        *parts = p;
    return true;
}

bool isVideoFileName(const QString &fileNameOrPath)
{
    QString rest = stemOf(fileNameOrPath, nullptr);
    // Drops the stamp, the channel id and the group device id, so that the kind is last.
    // "Cam_CH1_5" gives 5, whose bit 0 is set, hence a recording; kind 8 gives a picture. Text
    // that is not a number converts to 0.
    for (int i = 0; i < 3; ++i)
        takeLast(rest, nullptr);
    QString kind = rest;
    takeLast(rest, &kind);
    return (kind.toLongLong() & 1) != 0;
}

QString describePicture(const QString &filePath)
{
    const QFileInfo info(filePath);
    QString rest = stemOf(info.fileName(), nullptr);
    // Must be read before the loop below cuts the stamp off. stemOf has already removed any
    // sequence suffix, so the last 14 characters are the stamp.
    const QDateTime stamp = deviceTimeFromText(rest.right(kStampLength), kStampFormat);
    for (int i = 0; i < 3; ++i)
        takeLast(rest, nullptr);
    QString kind = rest;
    takeLast(rest, &kind);
    return uiText(kTextKindHeading) + kindText(kind.toLongLong()) + QLatin1Char('\n') + uiText(kTextTimeHeading)
        + QLocale().toString(stamp, QStringLiteral("yyyy/MM/dd dddd hh:mm:ss")) + QLatin1Char('\n')
        + uiText(kTextFolderHeading) + info.absolutePath() + QLatin1Char('\n') + uiText(kTextNameHeading)
        + info.fileName();
}

// Splits the span into one time window per day. From the 5th 22:00 to the 7th 03:00 the windows
// are 22:00:00 to 23:59:59, the full 6th, and 00:00:00 to 03:00:00. When both ends fall on one
// day, that day is first and last at once and gets both limits.
void searchChannelFiles(QStringList &result, const ZKGroupDevice *device, const ZKGroupChannel *channel,
                        int kindMask, const QStringList &roots, const QDateTime &from, const QDateTime &to,
                        const QStringList &nameFilters)
{
    const QList<QDate> dates = datesOf(from, to);
    const QTime dayStart(0, 0, 0);
    // Stamps hold whole seconds, so this end includes the last name of a day.
    const QTime dayEnd(23, 59, 59);
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == dates.size() - 1;
        const QTime start = first ? from.time() : dayStart;
        // A null `to` leaves the last day's end open (now).
        const QTime end = last ? (to.isValid() ? to.time() : QTime()) : dayEnd;
        for (const QString &root : roots) {
            const QString folder = QDir(root).filePath(dates.at(i).toString(QStringLiteral("yyyyMMdd")));
            if (QFileInfo(folder).isDir())
                searchChannelFilesInFolder(result, device, channel, kindMask, folder, start, end, nameFilters);
        }
    }
}

void searchChannelFilesInFolder(QStringList &result, const ZKGroupDevice *device, const ZKGroupChannel *channel,
                                int kindMask, const QString &dayFolder, const QTime &windowStart,
                                const QTime &windowEnd, const QStringList &nameFilters)
{
    // An invalid end stands for the current time, read once so that all entries of the folder meet
    // the same limit.
    const QTime end = windowEnd.isValid() ? windowEnd : QTime::currentTime();
    for (const QFileInfo &entry : entriesOf(dayFolder, nameFilters)) {
        QString rest, stamp;
        // The length test keeps the mid() calls below within the text. The date digits are not
        // compared, as the folder already stands for the day.
        if (!splitEntry(entry.fileName(), &rest, &stamp) || stamp.size() < kStampLength)
            continue;
        const int hour = stamp.mid(8, 2).toInt();
        const int minute = stamp.mid(10, 2).toInt();
        const int second = stamp.mid(12, 2).toInt();
        if (hour > 23 || minute > 59 || second > 59)
            continue;
        const QTime time(hour, minute, second);
        if (time < windowStart || time > end)
            continue;
        QString channelId, groupDeviceId, kind;
        // The field is taken off first even when a null channel matches everything; otherwise the
        // next takeLast would read the channel id as the group device id. The line for the device
        // works the same way.
        if (!takeLast(rest, &channelId) || (channel && channelId.toLongLong() != channel->ID))
            continue;
        if (!takeLast(rest, &groupDeviceId) || (device && groupDeviceId.toLongLong() != device->ID))
            continue;
        if (!takeLast(rest, &kind))
            continue; // scheduled names have no "_" in front of their kind
        // Bit 0 is cleared first, so being a recording is never enough for a match. Kind 5 becomes
        // 4 and matches a mask of 4 but not a mask of 1.
        if (kindMask != 0 && (kind.toLongLong() & ~qint64(1) & kindMask) == 0)
            continue;
        const QString path = entry.absoluteFilePath();
        if (!path.isEmpty())
            result.append(path);
    }
}

// Collects the known ids once, before walking the folders, so every file is held against the same
// lists.
void searchOrphanFiles(QStringList &result, const QStringList &roots, const QDateTime &from, const QDateTime &to,
                       const QStringList &nameFilters)
{
    QList<qint64> groupDeviceIds;
    QList<qint64> channelIds;
    if (const ZKGroupsModel *groups = Model_ServiceLocator::groupsModel()) {
        for (const ZKGroup *group : groups->groups())
            for (const ZKGroupDevice *gd : group->devices()) {
                groupDeviceIds.append(gd->ID);
                for (const ZKGroupChannel *ch : gd->channels())
                    channelIds.append(ch->ID);
            }
    }
    // Fixed once for the whole run, so a search that takes a while uses one "now" for all folders.
    const QDateTime end = to.isValid() ? to : QDateTime::currentDateTime();
    for (const QDate &date : datesOf(from, to))
        for (const QString &root : roots) {
            const QString folder = QDir(root).filePath(date.toString(QStringLiteral("yyyyMMdd")));
            if (QFileInfo(folder).isDir())
                searchOrphanFilesInFolder(result, folder, groupDeviceIds, channelIds, from, end, nameFilters);
        }
}

void searchOrphanFilesInFolder(QStringList &result, const QString &dayFolder, const QList<qint64> &groupDeviceIds,
                               const QList<qint64> &channelIds, const QDateTime &from, const QDateTime &to,
                               const QStringList &nameFilters)
{
    for (const QFileInfo &entry : entriesOf(dayFolder, nameFilters)) {
        QString rest, stamp;
        if (!splitEntry(entry.fileName(), &rest, &stamp))
            continue;
        // Compared as wall-clock texts: a stamp of the hour the clock skips or repeats is found.
        const QDateTime time = deviceTimeFromText(stamp, kStampFormat);
        // Compares full date-times, both ends included, so no window per day is needed. A stamp
        // that does not fit the format gives an invalid time and is skipped.
        if (!time.isValid() || time < asDeviceTime(from) || (to.isValid() && time > asDeviceTime(to)))
            continue;
        QString channelId, groupDeviceId;
        if (!takeLast(rest, &channelId) || !takeLast(rest, &groupDeviceId))
            continue;
        // One unknown id is enough: a file of a removed channel is listed even if its group device
        // still exists. The kind is never read, so scheduled recordings are found here too, unlike
        // in the channel search.
        if (!groupDeviceIds.contains(groupDeviceId.toLongLong()) || !channelIds.contains(channelId.toLongLong()))
            result.append(entry.absoluteFilePath());
    }
}

QDateTime microsecondsToDateTime(quint64 microseconds)
{
    // Adding half a second before the division rounds to the nearest second: 1499999 gives 1 and
    // 1500000 gives 2.
    const quint32 seconds = quint32((microseconds + 500000u) / 1000000u);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

qint64 dateTimeToMicroseconds(const QDateTime &time)
{
    // The fields are relabelled as UTC, not converted. Second 2 gives 1500000, which
    // microsecondsToDateTime turns back into 2; for second 0 the result is negative, hence the
    // signed type.
    const QDateTime utc(time.date(), time.time(), Qt::UTC);
    return utc.toSecsSinceEpoch() * 1000000 - 500000;
}

QDateTime asDeviceTime(const QDateTime &wallTime)
{
    if (!wallTime.isValid())
        return {};
    // Keeps the clock reading and changes only the spec: 12:00 local becomes 12:00 UTC, where
    // toUTC() would shift the hour.
    return QDateTime(wallTime.date(), wallTime.time(), Qt::UTC);
}

QDateTime deviceTimeFromText(const QString &text, const QString &format)
{
    if (text.isEmpty())
        return {};
    // Read as UTC: as local time a text of the hour the clock skips would be refused.
    return QDateTime::fromString(text + QStringLiteral(" Z"), format + QStringLiteral(" t"));
}

bool copyToBuffer(char *buffer, const QString &text, int size)
{
    if (!buffer || text.isEmpty() || size <= 0)
        return false;
    // Clearing the whole buffer supplies the terminating NUL, since at most size - 1 bytes are
    // copied afterwards.
    std::memset(buffer, 0, size_t(size));
    const QByteArray utf8 = text.toUtf8();
    qsizetype n = utf8.size();
    const bool fits = n <= size - 1;
    if (!fits) {
        // The byte at n is the first one left out; if it is a continuation byte (binary 10xxxxxx),
        // the cut falls inside a character. With size 5 and the bytes a b c C3 A9, n starts at 4
        // on A9, steps back to 3 on C3 and stops, so "abc" is copied.
        n = size - 1;
        // Never end on half a character: back off to the start of the one that was cut.
        while (n > 0 && (uchar(utf8.at(n)) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, utf8.constData(), size_t(n));
    return fits;
}

bool fitsBuffer(const QString &text, int size)
{
    // Same limit as in copyToBuffer, except that an empty text fits here while copyToBuffer
    // returns false for it.
    return text.toUtf8().size() <= size - 1;
}

} // namespace FileSearch
