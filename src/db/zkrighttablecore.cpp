/*
 * Reads and writes per-user rights rows for whichever table a ZKRightTableSpec describes. A save
 * runs update inside one transaction: update finds whose rights cap the user, loads that creator's
 * rows, then masks each entry, writes it, and narrows the rows of the users directly below. Table
 * and column names from the spec are pasted into the SQL text, while values are bound by position.
 * The order of rightColumns is therefore what ties column lists, placeholders and
 * ZKRightRow::rights together.
 */
#include "zkrighttablecore.h"

#include <QHash>
#include <QSqlError>

namespace {

// Keeps the spec's order, because readers pick each right out of the result by its index.
QString columns(const ZKRightTableSpec &spec)
{
    QStringList names;
    for (const char *c : spec.rightColumns)
        names << QLatin1String(c);
    return names.join(QStringLiteral(", "));
}

// Two columns A and B give "A = ?, B = ?". The WHERE placeholders come after these, so callers
// bind the rights first, then the user and object IDs.
QString assignments(const ZKRightTableSpec &spec)
{
    QStringList names;
    for (const char *c : spec.rightColumns)
        names << QLatin1String(c) + QStringLiteral(" = ?");
    return names.join(QStringLiteral(", "));
}

// On success q stands before the first row, so callers still have to call next(). The table
// argument only labels the warning.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values, const char *table)
{
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s rights: %s", table, qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

QVariantList asInts(const QList<bool> &rights)
{
    QVariantList out;
    for (bool b : rights)
        out << int(b);
    return out;
}

} // namespace

namespace ZKRightTableCore {

bool parentBound(ZKDatabase &db, qint64 userId, ParentBound *bound)
{
    *bound = {};
    QSqlQuery q = db.freshQuery();
    if (!db.isConnected() || !run(q, QStringLiteral("SELECT Type, ParentUserID FROM TUser WHERE ID = ?"), {userId}, "TUser"))
        return false;
    if (!q.next()) {
        qWarning("rights: no user with ID %lld", userId);
        return false;
    }
    // Type 0 is the super user; such a user, or one with no creator recorded, stays unlimited.
    if (q.value(0).toInt() == 0 || q.value(1).isNull())
        return true;
    // Copied out first, since the next statement reuses q and discards this row.
    const qint64 parent = q.value(1).toLongLong();
    if (!run(q, QStringLiteral("SELECT Type FROM TUser WHERE ID = ?"), {parent}, "TUser"))
        return false;
    // A creator that no longer exists grants nothing.
    bound->limited = !q.next() || q.value(0).toInt() != 0;
    bound->parentId = parent;
    return true;
}

// A failed statement and a user without rows both return an empty list; only *ok tells them apart.
// ok may be null.
QList<ZKRightRow> load(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, bool *ok)
{
    QList<ZKRightRow> rows;
    QSqlQuery q = db.freshQuery();
    const bool ran = db.isConnected()
                     && run(q, QStringLiteral("SELECT UserID, %1, %2 FROM %3 WHERE UserID = ?")
                                   .arg(QLatin1String(spec.objectColumn), columns(spec), QLatin1String(spec.table)),
                            {userId}, spec.table);
    if (ok)
        *ok = ran;
    while (ran && q.next()) {
        ZKRightRow row;
        row.userId = q.value(0).toLongLong();
        row.objectId = q.value(1).toLongLong();
        // Result columns 0 and 1 hold the user and object IDs, so right i sits at 2 + i.
        for (int i = 0; i < spec.rightColumns.size(); ++i)
            row.rights << (q.value(2 + i).toInt() != 0);
        rows << row;
    }
    return rows;
}

bool update(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, const QList<ZKRightRow> &entries)
{
    if (!db.isConnected())
        return false;
    const QString table = QLatin1String(spec.table);
    const QString object = QLatin1String(spec.objectColumn);
    const QString updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE UserID = ? AND %3 = ?").arg(table, assignments(spec), object);
    ParentBound bound;
    if (!parentBound(db, userId, &bound))
        return false;
    QHash<qint64, QList<bool>> parentRows;
    if (bound.limited) {
        bool loaded = false;
        for (const ZKRightRow &row : load(db, spec, bound.parentId, &loaded))
            parentRows.insert(row.objectId, row.rights);
        // Going on with an empty map would look like a creator who holds nothing, and every right
        // would be saved as 0.
        if (!loaded)
            return false;
    }
    // A copy, so the masking below leaves the caller's list alone. Rows are written for the userId
    // parameter; entry.userId is not used.
    for (ZKRightRow entry : entries) {
        if (entry.rights.size() != spec.rightColumns.size())
            return false;
        if (bound.limited) {
            // Requested 1,1,0 against a creator's 1,0,1 is stored as 1,0,0.
            const QList<bool> allowed = parentRows.value(entry.objectId, QList<bool>(spec.rightColumns.size(), false));
            for (int i = 0; i < entry.rights.size(); ++i)
                entry.rights[i] = entry.rights[i] && allowed.value(i);
        }
        QSqlQuery q = db.freshQuery();
        // A failed existence check stops the save: counting it as "missing" would add a second row.
        if (!run(q, QStringLiteral("SELECT 1 FROM %1 WHERE UserID = ? AND %2 = ?").arg(table, object),
                 {userId, entry.objectId}, spec.table))
            return false;
        const bool exists = q.next();
        if (!exists) {
            QStringList marks;
            // Two extra marks for the user and object IDs: two rights columns need four.
            for (int i = 0; i < spec.rightColumns.size() + 2; ++i)
                marks << QStringLiteral("?");
            if (!run(q, QStringLiteral("INSERT INTO %1(UserID, %2, %3) VALUES(%4)")
                            .arg(table, object, columns(spec), marks.join(QStringLiteral(", "))),
                     QVariantList{userId, entry.objectId} + asInts(entry.rights), spec.table))
                return false;
            continue;
        }
        if (!run(q, updateSql, asInts(entry.rights) + QVariantList{userId, entry.objectId}, spec.table))
            return false;
        if (!run(q, QStringLiteral("SELECT ID FROM TUser WHERE ParentUserID = ?"), {userId}, spec.table))
            return false;
        QList<qint64> children;
        while (q.next())
            children << q.value(0).toLongLong();
        for (qint64 child : std::as_const(children)) {
            QSqlQuery c = db.freshQuery();
            if (!run(c, QStringLiteral("SELECT %1 FROM %2 WHERE UserID = ? AND %3 = ?").arg(columns(spec), table, object),
                     {child, entry.objectId}, spec.table))
                return false;
            if (!c.next())
                continue; // the cascade never creates a row
            QList<bool> next;
            bool changed = false;
            for (int i = 0; i < spec.rightColumns.size(); ++i) {
                const bool stored = c.value(i).toInt() != 0;
                // This can only take rights away: a child's 1,0,1 under a new 0,1,1 becomes 0,0,1,
                // and the second right is not handed down.
                next << (stored && entry.rights[i]);
                changed = changed || next.last() != stored;
            }
            if (changed && !run(c, updateSql, asInts(next) + QVariantList{child, entry.objectId}, spec.table))
                return false;
        }
    }
    return true;
}

bool save(ZKDatabase &db, const ZKRightTableSpec &spec, qint64 userId, const QList<ZKRightRow> &entries)
{
    if (!db.beginTransaction())
        return false;
    // A false from update may come after earlier entries were written, so the rollback below is
    // what makes the save all or nothing.
    if (update(db, spec, userId, entries))
        return db.endTransaction();
    db.rollbackTransaction();
    return false;
}

} // namespace ZKRightTableCore
