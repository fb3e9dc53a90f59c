#pragma once

#include <QList>
#include <QString>

class QIODevice;
class ZKLogStruct;

// The log backup file: an XML document with the root "Logs" and one "Log" per record, each
// holding the seven display fields. The log page writes it and shows it again; the device
// information panel uses the same format.

// Backups larger than this are not read.
constexpr qint64 kMaxLogBackupBytes = 64 * 1024 * 1024;

enum class LogBackupResult {
    Ok,
    CannotOpen,  // the file cannot be opened or created
    WriteFailed, // writing or committing failed; an earlier file of that name is kept
    TooLarge,    // larger than kMaxLogBackupBytes
    NotXml,      // not well-formed, or carries a document type declaration
    WrongRoot,   // the root element is not "Logs"
};

// The name a backup is written under: ".xml" added unless the name already ends in it.
QString logBackupFileName(const QString &chosen);

// The whole document for the records, in their order.
QByteArray logBackupDocument(const QList<const ZKLogStruct *> &records);
// Writes the document; the file appears whole or not at all.
LogBackupResult writeLogBackup(const QString &path, const QList<const ZKLogStruct *> &records);

// Reads records from a backup. On any result but Ok nothing is returned.
LogBackupResult readLogBackup(const QString &path, QList<ZKLogStruct *> *records);
LogBackupResult readLogBackup(QIODevice *device, QList<ZKLogStruct *> *records);
