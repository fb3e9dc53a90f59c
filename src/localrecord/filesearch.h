#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class ZKGroupChannel;
class ZKGroupDevice;

// The one place that names and places every picture and recording the console writes, reads
// such names back, and converts device times. Names are
//   {device}_CH{NO+1}_{kind}_{groupDeviceId}_{channelId}_{stamp}   pictures and view recordings
//   CH{NO+1}-{kind}_{groupDeviceId}_{channelId}_{stamp}            scheduled recordings
// in a folder per day ("yyyyMMdd"); {stamp} is "yyyyMMddhhmmss", with "_001".."_999" for further
// names of the same second. Bit 0 of the kind says recording (set) or picture (clear).
namespace FileSearch {

// Kinds written by the console.
enum MediaKind {
    KindLiveCapture = 2,
    KindLiveRecord = 5,
    KindPlaybackCapture = 8,
    KindPlaybackClip = 17,
    KindAlarmRecord = 129,
    KindDownload = 257,
    KindPlayedFileCapture = 512,
    KindScheduleSwitched = 1025,
    KindLocalPlaybackCapture = 8192,
    KindLocalPlaybackClip = 16385,
    KindScheduledRecord = 131073,
    KindAlarmCapture = 262144,
};

// Longest path, in bytes with its NUL, that the device-access records carry.
constexpr int kPathBufferSize = 260;

// The {stamp} of a new name at that time; advances the process-wide sequence. Safe from any
// thread: no two calls in one process return the same stamp for the same second.
QString timeStamp(const QDateTime &time);
// Forgets the sequence (tests).
void resetTimeStamps();

// Day folder below "file/picture" (selector 0) or "file/video" (1), made when missing; null when
// the setting is empty (the operator is told) or the folder cannot be made.
QString mediaDayFolder(const QDateTime &time, int selector);
// Day folder below the current save path of scheduled recording; null when there is none.
QString localRecordDayFolder(const QDateTime &time);

// Paths without extension.
QString mediaBaseNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind);
QString mediaBaseName(const ZKGroupChannel *channel, int kind);
QString localRecordBaseName(const QDateTime &time, const ZKGroupChannel *channel, int kind);

// Picture paths: ".png", or for now ".jpg" in the JPEG editions (flag 39).
QString makeCaptureFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind);
QString makeCaptureFileName(const ZKGroupChannel *channel, int kind);
// Recording paths: ".rm" for first-family devices, then the "file/RecordType" suffix
// (0 ".rf", 1 ".avi", 2 ".mp4", other values none).
QString makeRecordFileNameAt(const QDateTime &time, const ZKGroupChannel *channel, int kind);
QString makeRecordFileName(const ZKGroupChannel *channel, int kind);
QString makeLocalRecordFileName(const QDateTime &time, const ZKGroupChannel *channel, int kind);
// Picture (kind 512) of a file shown in the stand-alone player, named after the played file.
QString makeCaptureNameFromVideo(const QString &videoPath);

QStringList pictureSuffixes();
// "avi" first in the editions that record AVI (flag 39), otherwise "rf".
QStringList videoSuffixes();
QStringList textSuffixes();

// The record file's path with its suffix replaced by "png".
QString snapshotNameOfVideo(const QString &recordFilePath);
// True when the file player opens the record file with a span of time: a recording cut short
// (a full disk) that still plays.
bool recordingPlays(const QString &recordFilePath);
// A picture beside the video (first existing of the picture suffixes), or one made now when
// create is set; null when none.
QString thumbnailOfVideo(const QString &videoPath, bool create);
QString createSnapshotOfVideo(const QString &videoPath);

// Parts of a name read back from the right; false when the name does not follow the grammar.
struct NameParts {
    QString prefix;    // device name, "CH{n}-{kind}" for scheduled names, or the played file's prefix
    qint64 kind = 0;
    qint64 groupDeviceId = 0;
    qint64 channelId = 0;
    QDateTime stamp;   // wall-clock time of the stamp, held as a device time (asDeviceTime)
    int sequence = 0;  // 0 without a "_nnn" suffix
};
bool parseName(const QString &fileNameOrPath, NameParts *parts);

bool isVideoFileName(const QString &fileNameOrPath);
// Four lines for a thumbnail's tool tip: kind, time, folder, file name.
QString describePicture(const QString &filePath);

// Searches of the per-day folders below the roots; absolute paths are appended to result.
// A null device or channel matches every one; kindMask 0 matches every kind, otherwise a name
// matches when (kind & ~1 & kindMask) != 0. A null `to` means now.
void searchChannelFiles(QStringList &result, const ZKGroupDevice *device, const ZKGroupChannel *channel,
                        int kindMask, const QStringList &roots, const QDateTime &from, const QDateTime &to,
                        const QStringList &nameFilters);
void searchChannelFilesInFolder(QStringList &result, const ZKGroupDevice *device, const ZKGroupChannel *channel,
                                int kindMask, const QString &dayFolder, const QTime &windowStart,
                                const QTime &windowEnd, const QStringList &nameFilters);
// Files of group devices or channels the groups model no longer has.
void searchOrphanFiles(QStringList &result, const QStringList &roots, const QDateTime &from, const QDateTime &to,
                       const QStringList &nameFilters);
void searchOrphanFilesInFolder(QStringList &result, const QString &dayFolder, const QList<qint64> &groupDeviceIds,
                               const QList<qint64> &channelIds, const QDateTime &from, const QDateTime &to,
                               const QStringList &nameFilters);

// Device times: microseconds since 1970 taken as UTC wall-clock time, rounded to the second.
QDateTime microsecondsToDateTime(quint64 microseconds);
// The first microsecond that rounds to the given second (fields read as UTC).
qint64 dateTimeToMicroseconds(const QDateTime &time);
// A device's times are its wall clock, the same as the PC's local time; the console holds them
// as microsecondsToDateTime gives them: the wall-clock fields marked UTC, so that no hour is
// missing or repeated when they are compared, sorted or written as text. These give a wall
// time (of any spec) that form, and read a stored wall-clock text back into it.
QDateTime asDeviceTime(const QDateTime &wallTime);
QDateTime deviceTimeFromText(const QString &text, const QString &format);
// Zero-fills size bytes and copies the text's UTF-8 form, at most size - 1 bytes and never half
// a character. Nothing happens for a null buffer or an empty text. True when all of it fit.
bool copyToBuffer(char *buffer, const QString &text, int size);
// True when the text's UTF-8 form fits a buffer of that size with its NUL.
bool fitsBuffer(const QString &text, int size);

} // namespace FileSearch
