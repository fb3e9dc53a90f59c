/*
 * Owns the device objects read from the device table and runs login and logout across all of them.
 * Loading replaces the whole list, and both loading and destruction log the devices out before
 * deleting them. The first object created answers instance() until it is destroyed.
 */
#include "zkstoreddevices.h"

#include "zkdevice.h"

#include "db/zkdevicetable.h"
#include "db/zkvirtualchannel.h"

#include <QDebug>

namespace {
ZKStoredDevices *g_instance = nullptr;
}

ZKStoredDevices::ZKStoredDevices(QObject *parent)
    : QObject(parent)
{
    if (!g_instance)
        g_instance = this;
}

ZKStoredDevices::~ZKStoredDevices()
{
    logoutAll();
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        ZKDevice *d = m_devices.at(i);
        // Emitted before the delete, so directly connected slots still get a complete object.
        emit d->destroyedRequest(d);
        delete d;
    }
    m_devices.clear();
    if (g_instance == this)
        g_instance = nullptr;
}

ZKStoredDevices *ZKStoredDevices::instance()
{
    return g_instance;
}

void ZKStoredDevices::prepareDeviceTable()
{
    ZKDeviceTable table;
    table.reencodePasswords();
}

void ZKStoredDevices::load()
{
    // On a repeated load the old sessions must end while their objects still exist; on the first
    // load the list is empty.
    logoutAll();
    qDeleteAll(m_devices);
    {
        ZKDeviceTable table;
        m_devices = table.loadDevices();
    }
    // Deleting a child also removes it from its QObject parent, so the explicit deletes do not
    // lead to a second one.
    for (ZKDevice *d : std::as_const(m_devices))
        d->setParent(this);
    // Real devices first, so that virtual channels find them.
    for (ZKDevice *d : std::as_const(m_devices)) {
        if (d->IsVirtualDevice)
            d->loadVirtualChannels();
    }
    qDebug() << "stored devices loaded:" << m_devices.size();
}

void ZKStoredDevices::loginAll()
{
    for (ZKDevice *d : std::as_const(m_devices))
        d->login();
}

void ZKStoredDevices::logoutAll()
{
    for (ZKDevice *d : std::as_const(m_devices))
        d->logout(0);
}

ZKDevice *ZKStoredDevices::deviceById(qint64 id) const
{
    for (ZKDevice *d : m_devices) {
        if (d->ID == id)
            return d;
    }
    return nullptr;
}
