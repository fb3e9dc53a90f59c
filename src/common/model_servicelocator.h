#pragma once

#include <QObject>
#include <QString>

class AppConfig;
class DevMsgDistributor;
class Model_Alarms;
class Model_Events;
class Model_MsgHelper;
class QWidget;
class ZKEMapsModel;
class ZKGroupsModel;
class ZKLocalRecordFileInfosMng;
class ZKLogTimer;
class ZKCurUserRight;
class ZKDevicesModel;
class ZKOnlineDevicesModel;
class ZKUser;
class ZKUsersModel;

// Creates the application-wide singletons in two batches and hands them out, so views never
// create models themselves. main owns the one locator; the singletons are its children and are
// deleted with it.
class Model_ServiceLocator : public QObject
{
    Q_OBJECT
public:
    explicit Model_ServiceLocator(QObject *parent = nullptr);
    ~Model_ServiceLocator() override;

    // Before login: the services login needs.
    void createBaseModels();
    // After login: the models of devices, groups, alarms, maps and files.
    void createModels();
    void setMainWindow(QWidget *window);

    static Model_MsgHelper *msgHelper();
    static Model_MsgHelper *msgHelperInstance() { return msgHelper(); }
    static ZKLogTimer *logTimer();
    static ZKEMapsModel *emapsModel();
    static ZKGroupsModel *groupsModel();
    static Model_Alarms *alarmsModel();
    static Model_Events *eventsModel();
    static DevMsgDistributor *devMsgDistributor();
    static ZKDevicesModel *devicesModel();
    static ZKOnlineDevicesModel *onlineDevicesModel();
    // The online-devices model with its header texts rebuilt for the current language.
    static ZKOnlineDevicesModel *onlineDevicesModelRetranslated();
    static ZKLocalRecordFileInfosMng *localRecordFileInfosMng();
    static AppConfig *config();
    static ZKUsersModel *usersModel();
    // The logged-in user and its rights; null before login.
    static ZKUser *curUser();
    static ZKCurUserRight *curUserRight();
    // Replaces the current user (taking it over) and builds its rights; the previous user and
    // rights objects are deleted.
    static void setCurUser(ZKUser *user);

    static QString iconPath(const QString &name);
    static QString iconResourcePath(const QString &name);
};
