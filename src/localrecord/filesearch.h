#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class ZKGroupChannel;

// Naming helpers for saved pictures and recordings.
namespace FileSearch {

QStringList pictureSuffixes();
// "avi" first in the editions that record AVI, otherwise "rf".
QStringList videoSuffixes();
QStringList textSuffixes();

// The record file's path with its suffix replaced by the first picture suffix.
QString snapshotNameOfVideo(const QString &recordFilePath);

// Zero-fills size bytes and copies at most size - 1 bytes of the text's UTF-8 form.
void copyToBuffer(char *buffer, const QString &text, int size);

// Record file of the channel at that time in the per-date folder ("yyyyMMdd") of the video
// folder (the picture folder for even kinds), made when missing; the suffix follows
// "file/RecordType" (0 rf, 1 avi, 2 mp4). Empty when the folder cannot be made.
QString makeRecordFileNameAt(const QDateTime &time, ZKGroupChannel *channel, int kind);
QString makeRecordFileName(ZKGroupChannel *channel, int kind);
// Picture file of the channel now, in the per-date folder of the picture folder: ".jpg" with
// edition flag 39, else ".png". Empty when the folder cannot be made.
QString makeCaptureFileName(ZKGroupChannel *channel, int kind);

} // namespace FileSearch
