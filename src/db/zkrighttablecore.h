#pragma once

#include "zkdatabase.h"

#include <QList>

// The shared workings of the device and channel rights tables: one row per user and object with
// a fixed list of 0/1 rights columns.
struct ZKRightTableSpec {
    const char *table;
    const char *objectColumn;
    QList<const char *> rightColumns;
};

struct ZKRightRow {
    qint64 userId = -1;
    qint64 objectId = -1;
    QList<bool> rights;
};

namespace ZKRightTableCore {
// Whose rights bound what may be stored for a user: its creator's, unless the creator is the
// super user (or the user is the super user), which bounds nothing. False when the user's row
// cannot be read (nothing may be stored then).
struct ParentBound {
    bool limited = false;
    qint64 parentId = -1;
};
bool parentBound(ZKDatabase &db, qint64 userId, ParentBound *bound);
// The user's rows; *ok false when the statement failed.
QList<ZKRightRow> load(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, bool *ok);
// Updates or inserts one row per entry, each bounded by the creator's row for the same object
// (a creator without a row holds nothing there); an updated row restricts the same object's row
// of every user created directly by this one. No transaction of its own.
bool update(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, const QList<ZKRightRow> &entries);
bool save(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, const QList<ZKRightRow> &entries);
} // namespace ZKRightTableCore
