#pragma once

#include <QString>

class QSqlDatabase;

// Carrying the operator's settings and database over an update: the installer's caller copies
// both files into the backup folder; the next start creates fresh files from the shipped
// defaults and merges the backed-up copies into them.

// Merges the old INI file into the new one: keys the new file has keep the new value (the
// current language excepted, which is carried over when the new language mask allows it),
// keys only the old file has are copied. Always true.
bool mergeOldSettings(const QString &newFile, const QString &oldFile, bool removeOld);

// Copies the rows of every table of the old database that the new database also has (tables
// whose name contains "old" in any letter case and SQLite's own tables excepted) in one
// transaction. New columns keep their defaults. False when the old database cannot be read or
// a table cannot be copied: nothing is written then and the old file is kept whatever
// removeOld says.
bool mergeOldDatabase(const QString &newFile, const QString &oldFile, bool removeOld);

// Copies the rows of one table, values as they are stored (NULLs, numbers, text and blobs).
// Every old column must exist in the new table. Runs inside the caller's transaction.
bool copyOldTable(QSqlDatabase &oldDb, QSqlDatabase &newDb, const QString &table);
