/*
 * Reads and writes a user's module rights as columns of its TUser row and keeps them within what
 * the user's creator holds. One column list and two matching field lists let the SQL, the copying
 * and the comparison all run by position. A write first cuts the requested rights down to the
 * creator's, stores them, and then takes from each directly created user what is no longer held.
 * updateBaseRight expects the caller to hold a transaction, while saveBaseRight opens its own.
 */
#include "zkuserbaseright.h"

#include "zkrighttablecore.h"
#include "zkuser.h"

#include <QSqlError>

namespace {
// The order here must match fields() and values(): query column i is stored in field i, so a name
// moved in one list alone would swap two rights.
const char *const kUserBaseRightColumns[] = {"DeviceOP", "GroupOP", "LogOP", "EmapOP", "LocalRecordSchuOP", "AlarmConfig", "GetReportOP"};

QList<bool *> fields(ZKUserBaseRight &r)
{
    // The pointers lead into r, so the list is usable only while r exists.
    return {&r.DeviceOP, &r.GroupOP, &r.LogOP, &r.EmapOP, &r.LocalRecordSchuOP, &r.AlarmConfig, &r.GetReportOP};
}

QList<bool> values(const ZKUserBaseRight &r)
{
    return {r.DeviceOP, r.GroupOP, r.LogOP, r.EmapOP, r.LocalRecordSchuOP, r.AlarmConfig, r.GetReportOP};
}

QString selectList()
{
    QStringList names;
    for (const char *c : kUserBaseRightColumns)
        names << QLatin1String(c);
    return names.join(QStringLiteral(", "));
}

QString setList()
{
    // Gives "DeviceOP = ?, GroupOP = ?, ..." with one placeholder for each right, so callers bind
    // the rights first and the ID last.
    QStringList names;
    for (const char *c : kUserBaseRightColumns)
        names << QLatin1String(c) + QStringLiteral(" = ?");
    return names.join(QStringLiteral(", "));
}
} // namespace

ZKUserBaseRight::ZKUserBaseRight(QObject *parent)
    : QObject(parent)
{
}

ZKUserBaseRight::ZKUserBaseRight(const ZKUserBaseRight &other)
    : QObject(other.parent())
{
    *this = other;
}

ZKUserBaseRight::ZKUserBaseRight(const ZKUserBaseRight &other, QObject *parent)
    : QObject(parent)
{
    *this = other;
}

ZKUserBaseRight &ZKUserBaseRight::operator=(const ZKUserBaseRight &other)
{
    // Copies the flags only; the QObject parent of the target stays as it is.
    const QList<bool> v = values(other);
    const QList<bool *> f = fields(*this);
    for (int i = 0; i < f.size(); ++i)
        *f[i] = v[i];
    return *this;
}

void ZKUserBaseRight::setAll(bool on)
{
    for (bool *f : fields(*this))
        *f = on;
}

bool ZKUserBaseRight::operator==(const ZKUserBaseRight &other) const
{
    return values(*this) == values(other);
}

ZKUserBaseRightTable::ZKUserBaseRightTable()
    : ZKDatabase(false)
{
}

ZKUserBaseRight *ZKUserBaseRightTable::getBaseRight(const ZKUser *user, bool *ok)
{
    // *ok starts false, so an early return counts as a failure. Null with *ok true means that the
    // statement ran but the user has no row. A returned object belongs to the caller.
    if (ok)
        *ok = false;
    if (!user)
        return nullptr;
    // The super user's columns are not read: whatever its row holds, it has every right.
    if (user->Type == ZKUser::SuperUser) {
        auto *all = new ZKUserBaseRight;
        all->setAll(true);
        if (ok)
            *ok = true;
        return all;
    }
    if (!exec(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(selectList()), {user->ID},
              "ZKUserBaseRightTable::getBaseRight"))
        return nullptr;
    if (ok)
        *ok = true;
    if (!query.next())
        return nullptr;
    auto *rights = new ZKUserBaseRight;
    const QList<bool *> f = fields(*rights);
    for (int i = 0; i < f.size(); ++i)
        *f[i] = query.value(i).toInt() != 0;
    return rights;
}

bool ZKUserBaseRightTable::updateBaseRight(const ZKUser *user, const ZKUserBaseRight *rights)
{
    if (!user || !rights)
        return false;
    // Works on a copy, so the caller's rights object is not changed by the limits applied below.
    QList<bool> mine = values(*rights);
    ZKRightTableCore::ParentBound creator;
    if (!ZKRightTableCore::parentBound(*this, user->ID, &creator))
        return false;
    if (creator.limited) {
        // Nothing beyond what the creator holds; a creator without a row holds nothing.
        if (!exec(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(selectList()), {creator.parentId},
                  "ZKUserBaseRightTable::updateBaseRight"))
            return false;
        // Without a creator row, found is false and short-circuits before the query is read.
        // Requested 1, 1, 0 against a creator's 1, 0, 1 becomes 1, 0, 0.
        const bool found = query.next();
        for (int i = 0; i < mine.size(); ++i)
            mine[i] = mine[i] && found && query.value(i).toInt() != 0;
    }
    QVariantList bound;
    for (bool b : mine)
        bound << int(b);
    bound << user->ID;
    if (!exec(QStringLiteral("UPDATE TUser SET %1 WHERE ID = ?").arg(setList()), bound, "ZKUserBaseRightTable::updateBaseRight"))
        return false;
    // An UPDATE that matches no row still succeeds as a statement, so only the row count shows
    // that the user is missing.
    if (query.numRowsAffected() < 1) {
        qWarning("ZKUserBaseRightTable::updateBaseRight: no user with ID %lld", user->ID);
        return false;
    }
    if (!exec(QStringLiteral("SELECT ID FROM TUser WHERE ParentUserID = ?"), {user->ID}, "ZKUserBaseRightTable::updateBaseRight"))
        return false;
    // The IDs are collected before any child is changed, so the updates do not run while this
    // result is still being read.
    QList<qint64> children;
    while (query.next())
        children << query.value(0).toLongLong();
    for (qint64 child : std::as_const(children)) {
        QSqlQuery q = freshQuery();
        q.prepare(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(selectList()));
        q.addBindValue(child);
        if (!q.exec()) {
            qWarning("ZKUserBaseRightTable::updateBaseRight: %s", qPrintable(q.lastError().text()));
            return false;
        }
        if (!q.next())
            continue;
        QVariantList next;
        bool changed = false;
        for (int i = 0; i < mine.size(); ++i) {
            // A right survives only if the child has it and this user still does. Stored 1, 1, 0
            // with mine 1, 0, 1 gives 1, 0, 0: the second is taken away and the third is not
            // granted.
            const bool stored = q.value(i).toInt() != 0;
            const bool restricted = stored && mine[i];
            changed = changed || restricted != stored;
            next << int(restricted);
        }
        if (!changed)
            continue;
        // The new values are already in the list, because preparing q again discards the row it
        // was reading. The ID goes last for the WHERE clause.
        next << child;
        q.prepare(QStringLiteral("UPDATE TUser SET %1 WHERE ID = ?").arg(setList()));
        for (const QVariant &v : std::as_const(next))
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning("ZKUserBaseRightTable::updateBaseRight: %s", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return true;
}

bool ZKUserBaseRightTable::saveBaseRight(const ZKUser *user, const ZKUserBaseRight *rights)
{
    if (!beginTransaction())
        return false;
    if (updateBaseRight(user, rights))
        return endTransaction();
    // A failure halfway may already have changed the user's own row or some children, and the
    // rollback undoes these together.
    rollbackTransaction();
    return false;
}
