/*
 * Converts the channel rights of a user between database rows and ZKChannelRight objects. Loading
 * and storing go through ZKRightTableCore, which is told the table and columns by one constant
 * spec and deals in ZKRightRow records, with the flags as a plain list of bools. That list has no
 * names, so its order is the contract: the spec's columns, rights(), setRights() and the indexes
 * used by ZKCurUserRight's channel checks must change together.
 */
#include "zkchannelright.h"

#include "zkrighttablecore.h"
#include "zkuser.h"

namespace {
// Eight columns, in the order of rights(): position 0 is LiveView, position 4 is Playback.
const ZKRightTableSpec kChannelRightSpec{"TChannelRight", "GroupChannelID",
                             {"LiveView", "PTZControl", "Capture", "Record", "Playback", "DownloadRecord",
                              "RemoteRecord", "LocalPlayBack"}};

// Copies the objects into plain rows; null entries are skipped, and the objects stay with the
// caller.
QList<ZKRightRow> rows(const QList<ZKChannelRight *> &rights)
{
    QList<ZKRightRow> out;
    for (const ZKChannelRight *r : rights)
        if (r)
            out << ZKRightRow{r->UserID, r->GroupChannelID, r->rights()};
    return out;
}
} // namespace

ZKChannelRight::ZKChannelRight(QObject *parent)
    : QObject(parent)
{
}

// The copy joins the parent of the original, so that parent deletes it too; pass a parent
// explicitly to have it owned elsewhere.
ZKChannelRight::ZKChannelRight(const ZKChannelRight &other)
    : ZKChannelRight(other, other.parent())
{
}

ZKChannelRight::ZKChannelRight(const ZKChannelRight &other, QObject *parent)
    : QObject(parent)
    , UserID(other.UserID)
    , GroupChannelID(other.GroupChannelID)
{
    setRights(other.rights());
}

QList<bool> ZKChannelRight::rights() const
{
    return {LiveView, PTZControl, Capture, Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack};
}

// Writes the flags by position. A short list is accepted: value(i) yields false past the end, so a
// list of three sets the first three flags and clears the other five. Entries after the eighth are
// ignored.
void ZKChannelRight::setRights(const QList<bool> &v)
{
    bool *fields[] = {&LiveView, &PTZControl, &Capture, &Record, &Playback, &DownloadRecord, &RemoteRecord, &LocalPlayBack};
    for (int i = 0; i < 8; ++i)
        *fields[i] = v.value(i);
}

void ZKChannelRight::setAll(qint64 userId, qint64 groupChannelId)
{
    UserID = userId;
    GroupChannelID = groupChannelId;
    setRights(QList<bool>(8, true));
}

void ZKChannelRight::setNone(qint64 userId, qint64 groupChannelId)
{
    UserID = userId;
    GroupChannelID = groupChannelId;
    setRights(QList<bool>(8, false));
}

ZKChannelRightTable::ZKChannelRightTable()
    : ZKDatabase(false)
{
}

// The returned objects have no parent, so the caller must delete them. A null user gives an empty
// list with ok set to false; check ok to tell that from a user without entries.
QList<ZKChannelRight *> ZKChannelRightTable::getChannelRights(const ZKUser *user, bool *ok)
{
    QList<ZKChannelRight *> out;
    if (!user) {
        if (ok)
            *ok = false;
        return out;
    }
    for (const ZKRightRow &row : ZKRightTableCore::load(*this, kChannelRightSpec, user->ID, ok)) {
        auto *r = new ZKChannelRight;
        r->UserID = row.userId;
        r->GroupChannelID = row.objectId;
        r->setRights(row.rights);
        out << r;
    }
    return out;
}

// A null user returns false before the rows are built or the table is touched.
bool ZKChannelRightTable::updateChannelRights(const ZKUser *user, const QList<ZKChannelRight *> &rights)
{
    return user && ZKRightTableCore::update(*this, kChannelRightSpec, user->ID, rows(rights));
}

bool ZKChannelRightTable::saveChannelRights(const ZKUser *user, const QList<ZKChannelRight *> &rights)
{
    return user && ZKRightTableCore::save(*this, kChannelRightSpec, user->ID, rows(rights));
}
