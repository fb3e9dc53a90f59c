#pragma once

#include <QString>

// Read-only checks of the per-user database made at start, before any upgrade step writes to it.
class ZKStartupCheck
{
public:
    // Every table the console keeps its devices, groups, users, rights and logs in, with the
    // columns it reads (columns that start-up adds to older files are not required). False with
    // a message naming the file when it is not a database, cannot be read or lacks any of them.
    static bool checkSchema(const QString &path, QString *error);

    // The stored device passwords against the installation's key file. Empty when they can be
    // opened (or none is stored); otherwise a message for the operator, and sealing stays held
    // so that nothing sealed is rewritten until the key file is restored.
    static QString checkDeviceSecrets(const QString &path);
};
