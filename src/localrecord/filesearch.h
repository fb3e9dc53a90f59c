#pragma once

#include <QString>
#include <QStringList>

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

} // namespace FileSearch
