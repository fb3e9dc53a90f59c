#pragma once

#include <QList>
#include <QObject>

class ZKDevice;

// The stored devices with their live sessions, loaded at start: every real device logs in after
// the main window exists and every device is logged out before the SDKs are released. Stands in
// for the devices model until that model takes over loading, login and lookup.
class ZKStoredDevices : public QObject
{
    Q_OBJECT
public:
    explicit ZKStoredDevices(QObject *parent = nullptr);
    // Logs every device out and deletes it.
    ~ZKStoredDevices() override;

    // The live instance, or null.
    static ZKStoredDevices *instance();

    // Runs the device-table migrations and re-stores old passwords; start-up calls it before login.
    static void prepareDeviceTable();

    // Reads TDevice (and the channels of virtual devices, bound to their real devices).
    void load();
    void loginAll();
    void logoutAll();

    const QList<ZKDevice *> &devices() const { return m_devices; }
    ZKDevice *deviceById(qint64 id) const;

private:
    QList<ZKDevice *> m_devices;
};
