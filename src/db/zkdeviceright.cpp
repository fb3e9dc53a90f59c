/*
 * Moves a user's device rights between the database and ZKDeviceRight objects, by way of
 * ZKRightTableCore and a constant spec of table and columns. The two flags travel by position,
 * DeviceConfig first and Dualtalk second, so the spec, rows() and getDeviceRights() must keep the
 * same order.
 */
#include "zkdeviceright.h"

#include "zkrighttablecore.h"
#include "zkuser.h"

namespace {
const ZKRightTableSpec kSpec{"TDeviceRight", "DeviceID", {"DeviceConfig", "Dualtalk"}};

// Null entries are left out; the caller keeps its objects.
QList<ZKRightRow> rows(const QList<ZKDeviceRight *> &rights)
{
    QList<ZKRightRow> out;
    for (const ZKDeviceRight *r : rights)
        if (r)
            out << ZKRightRow{r->UserID, r->DeviceID, {r->DeviceConfig, r->Dualtalk}};
    return out;
}
} // namespace

ZKDeviceRight::ZKDeviceRight(QObject *parent)
    : QObject(parent)
{
}

// The copy gets no parent, unlike a copied ZKChannelRight, so whoever makes it must delete it.
ZKDeviceRight::ZKDeviceRight(const ZKDeviceRight &other)
    : ZKDeviceRight(other, nullptr)
{
}

ZKDeviceRight::ZKDeviceRight(const ZKDeviceRight &other, QObject *parent)
    : QObject(parent)
    , UserID(other.UserID)
    , DeviceID(other.DeviceID)
    , DeviceConfig(other.DeviceConfig)
    , Dualtalk(other.Dualtalk)
{
}

void ZKDeviceRight::setAll(qint64 userId, qint64 deviceId)
{
    UserID = userId;
    DeviceID = deviceId;
    DeviceConfig = Dualtalk = true;
}

void ZKDeviceRight::setNone(qint64 userId, qint64 deviceId)
{
    UserID = userId;
    DeviceID = deviceId;
    DeviceConfig = Dualtalk = false;
}

ZKDeviceRightTable::ZKDeviceRightTable()
    : ZKDatabase(false)
{
}

// The caller owns the returned objects. A null user reports false through ok, when given, with an
// empty list.
QList<ZKDeviceRight *> ZKDeviceRightTable::getDeviceRights(const ZKUser *user, bool *ok)
{
    QList<ZKDeviceRight *> out;
    if (!user) {
        if (ok)
            *ok = false;
        return out;
    }
    for (const ZKRightRow &row : ZKRightTableCore::load(*this, kSpec, user->ID, ok)) {
        auto *r = new ZKDeviceRight;
        r->UserID = row.userId;
        r->DeviceID = row.objectId;
        // value() reads a missing position as false, so a short row grants nothing extra.
        r->DeviceConfig = row.rights.value(0);
        r->Dualtalk = row.rights.value(1);
        out << r;
    }
    return out;
}

// A null user gives false without touching the table.
bool ZKDeviceRightTable::updateDeviceRights(const ZKUser *user, const QList<ZKDeviceRight *> &rights)
{
    return user && ZKRightTableCore::update(*this, kSpec, user->ID, rows(rights));
}

bool ZKDeviceRightTable::saveDeviceRights(const ZKUser *user, const QList<ZKDeviceRight *> &rights)
{
    return user && ZKRightTableCore::save(*this, kSpec, user->ID, rows(rights));
}
