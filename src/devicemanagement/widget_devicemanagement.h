#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

class Dialog_Base;
class QItemSelection;
class QItemSelectionModel;
class QPushButton;
class ZkTableView;
class ZKDevice;

// The device list page: add by hand or from a LAN search, modify, delete and open remote
// configuration, following the current user's rights. The devices model stores, logs in and
// deletes; the page only asks it.
class Widget_DeviceManagement : public QFrame
{
    Q_OBJECT
public:
    using RemoteConfigRunner = std::function<void(ZKDevice *, QWidget *parent)>;
    // Runs one modal dialog and returns its result; tests replace it, the default is exec().
    using DialogRunner = std::function<int(Dialog_Base *)>;

    explicit Widget_DeviceManagement(QWidget *parent = nullptr);

    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }

    // Where remote configuration comes from: asked each time, so a runner installed later
    // still counts. Without a runner the button stays hidden.
    static void setRemoteConfigSource(std::function<RemoteConfigRunner()> source);
    static void setDialogRunner(DialogRunner runner);
    // Runs a dialog of the device pages through the installed runner (raised and activated).
    static int runModal(Dialog_Base *dialog) { return run(dialog); }
    // The remote configuration now installed, or none.
    static RemoteConfigRunner remoteConfigRunner();
    // LAN search, then the add dialog for the chosen devices, which the devices model stores.
    static void addFoundDevices(QWidget *parent, int searchTitle, int addTitle);

    ZkTableView *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *modifyButton() const { return m_modify; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *remoteConfigButton() const { return m_remoteConfig; }
    QString lastNotice() const { return m_lastNotice; }

private slots:
    void addDevice();
    void modifyDevice();
    void deleteDevice();
    void showOnlineDevice();
    void remoteConfiguration();
    void selectionChangedResponse(const QItemSelection &selected, const QItemSelection &deselected);
    void curuserChangeRes();
    void deviceLoginStatus(bool ok);

private:
    void applyUserRights();
    void updateButtons();
    void notify(int textId);
    void followLogin(ZKDevice *device);
    ZKDevice *currentDevice() const;
    static int run(Dialog_Base *dialog);

    ZkTableView *m_table;
    QItemSelectionModel *m_selection = nullptr;
    QPushButton *m_add;
    QPushButton *m_search;
    QPushButton *m_modify;
    QPushButton *m_delete;
    QPushButton *m_remoteConfig;
    QPointer<QWidget> m_parentWindow;
    QPointer<ZKDevice> m_followed;
    QString m_lastNotice;
};

// Registers the page kind "device" with the main window; remote configuration comes from source.
void registerDeviceManagementPages(std::function<Widget_DeviceManagement::RemoteConfigRunner()> source);
