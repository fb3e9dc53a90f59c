#pragma once

#include <QDateTime>
#include <QFrame>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;
class QTreeView;
class QVBoxLayout;
class ZkComboBox;
class ZkDateTimeEdit;
class ZkTableView;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKLogsModel;
class ZKRemoteLog;

// The log page: searches the local alarm, operation and system logs or a device's own log,
// shows the result 30 rows at a time, backs it up to a file and shows a backup again.
class Widget_Log : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kRowsPerPage = 30;
    // The byte of the device-information record that is not 0 when the device keeps a log.
    static constexpr int kLogQuerySupportedByte = 286;

    explicit Widget_Log(QWidget *parent = nullptr);
    ~Widget_Log() override;

    QWidget *hostWindow() const { return m_hostWindow; }
    void setHostWindow(QWidget *window) { m_hostWindow = window; }

    // How long a device may take to answer a log query before the page gives up on it.
    static void setDeviceLogTimeout(int milliseconds);

    // Backup and View backup without their file dialogs: the file is given.
    void backupTo(const QString &chosenName);
    void importFrom(const QString &path);

    ZKLogsModel *logsModel() const { return m_model; }
    ZKRemoteLog *remoteLog() const { return m_remoteLog; }
    int currentPage() const { return m_curPage; }
    int pageCount() const { return m_pageCount; }
    ZKGroup *filterGroup() const;
    ZKGroupDevice *filterGroupDevice() const;
    ZKGroupChannel *filterChannel() const;

    ZkComboBox *userBox() const { return m_pCbUserName; }
    ZkComboBox *kindBox() const { return m_pCbLogType; }
    ZkComboBox *subTypeBox() const { return m_pCbMinorType; }
    ZkDateTimeEdit *startEdit() const { return m_pDateStart; }
    ZkDateTimeEdit *endEdit() const { return m_pDateEnd; }
    QPushButton *searchButton() const { return m_pBtnSerch; }
    QPushButton *backupButton() const { return m_pBtnBackup; }
    QPushButton *importButton() const { return m_pBtnImport; }
    QPushButton *firstButton() const { return m_pBtnFrist; }
    QPushButton *prevButton() const { return m_pBtnPrev; }
    QPushButton *nextButton() const { return m_pBtnNext; }
    QPushButton *lastButton() const { return m_pBtnLast; }
    QLabel *itemsLabel() const { return m_pLabItems; }
    QLabel *pageLabel() const { return m_pLabPage; }
    QLineEdit *pageEdit() const { return m_pEditPage; }
    QTreeView *groupTree() const { return m_pTreeView; }
    ZkTableView *tableView() const { return m_tableView; }
    QPushButton *showOrHideButton() const { return m_pBtnShowOrHide; }
    QWidget *groupTreePanel() const { return m_pGroupTreeWidget; }

signals:
    void searchremote_start();
    void updatePageText();

public slots:
    void logTypeCurrentIndexChangedRes(int kind);
    void searchBtnOnClicked();
    void backupBtnOnClicked();
    void importBtnOnClicked();
    void curuserChangeRes();
    void searchLogs();
    void m_pBtnShowOrHide_clicked();
    void doTreeItemClicked(const QModelIndex &index);
    void showRemoteLog(ZKGroupDevice *device);
    void firstPage();
    void prevPage();
    void nextPage();
    void lastPage();
    void pageChange();
    void turntoPage();
    void searchremote_stop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupUi();
    void fillSelectors();
    void applyRights();
    void searchDeviceLog();
    void remoteQueryNotSent(ZKGroupDevice *device, bool offline);
    void remoteQueryTimedOut();
    void showResult(int count, bool setBackup);
    void fitContentColumn();
    void goToPage(int page);
    // A chosen item that was deleted takes the rest of the choice with it: the tree no longer
    // shows it selected, and its parents alone would widen the search unasked.
    void forgetDeletedChoice();
    void clearChoice();

    QWidget *m_hostWindow = nullptr;
    ZKLogsModel *m_model = nullptr;
    ZKRemoteLog *m_remoteLog = nullptr;
    QThread *m_thread = nullptr;
    QTimer *m_remoteTimer = nullptr;
    QStringList m_deviceLogTexts;
    // The operator's choice in the tree. Held as QPointer: the group, device or channel may be
    // deleted on another page before the next Search.
    QPointer<ZKGroup> m_group;
    QPointer<ZKGroupDevice> m_groupDevice;
    QPointer<ZKGroupChannel> m_channel;
    // The kind of the item chosen last (ZKGroupsModel::OBJECT_TYPE_E).
    int m_chosenKind = 0;
    // The device of the device log query under way.
    QPointer<ZKGroupDevice> m_remoteDevice;
    // A search of this user is on show: a new log entry runs it again. Off after a switch of
    // user, until he searches himself.
    bool m_searchShown = true;
    int m_curPage = 1;
    int m_pageCount = 0;

    QFrame *m_pGroupTreeWidget = nullptr;
    QVBoxLayout *m_pGroupLayout = nullptr;
    QTreeView *m_pTreeView = nullptr;
    QPushButton *m_pBtnShowOrHide = nullptr;
    ZkComboBox *m_pCbUserName = nullptr;
    ZkComboBox *m_pCbLogType = nullptr;
    ZkComboBox *m_pCbMinorType = nullptr;
    ZkDateTimeEdit *m_pDateStart = nullptr;
    ZkDateTimeEdit *m_pDateEnd = nullptr;
    QPushButton *m_pBtnSerch = nullptr;
    QPushButton *m_pBtnBackup = nullptr;
    QPushButton *m_pBtnImport = nullptr;
    ZkTableView *m_tableView = nullptr;
    QLabel *m_pLabItems = nullptr;
    QPushButton *m_pBtnFrist = nullptr;
    QPushButton *m_pBtnPrev = nullptr;
    QPushButton *m_pBtnNext = nullptr;
    QPushButton *m_pBtnLast = nullptr;
    QLabel *m_pLabPage = nullptr;
    QLineEdit *m_pEditPage = nullptr;
};
