#pragma once

#include "settingitem.h"

#include <QSize>
#include <QString>
#include <QVariantList>

#include <array>

class QSettings;

// The one configuration object: the per-edition flags chosen by the company name in
// "default.ini", and every client setting as a typed item on the per-user INI file.
class AppConfig
{
public:
    static constexpr int kFirstFlag = 8;
    static constexpr int kLastFlag = 68;

    // Created on the first call (which creates the data folders); null after release().
    static AppConfig *instance();
    // The instance when one was made, without making it: the start's splash paints before the
    // database check, which comes before anything creates a folder or file.
    static AppConfig *existingInstance();
    // Deletes the instance and the settings object; called once at process end.
    static void release();

    // The process-wide settings object on the per-user INI file.
    static QSettings *settings();
    static QString settingsFileName();
    // The per-user database: the settings file with every ".ini" replaced by ".db".
    static QString databaseFileName();
    static void sync();

    void applyCompanyProfile(const QString &companyName, const QString &version, bool alarmSound);

    bool flag(int n) const;
    // The instance's flag, or false where no configuration exists (widgets built in tests).
    static bool editionFlag(int n);
    void setFlag(int n, bool on); // run-time marks (flag 68) and tests

    SettingItem<bool> alarmSound;

    QString companyName;
    QString version;
    QString pendingInstaller;
    int editionValue = 0;

    SettingItem<bool> twoLevelPermission;
    SettingItem<bool> autoCreateSuper;
    SettingItem<uint> languageMask;
    SettingItem<uint> languageCurrent;
    SettingItem<bool> fullScreen;
    SettingItem<QSize> windowSize;
    SettingItem<int> logKeepingTime;
    SettingItem<bool> autoLogin;
    SettingItem<QString> autoLoginUserName;
    SettingItem<bool> enableMultiSound;
    SettingItem<bool> autoOpenSound;
    SettingItem<bool> liveViewStatus;
    SettingItem<bool> autoLive;
    SettingItem<QString> picturePath;
    SettingItem<QString> videoPath;
    SettingItem<QString> reportPath;
    SettingItem<int> diskFree;
    SettingItem<int> recordType;
    SettingItem<bool> isSetDiskFree;
    SettingItem<QString> logPath;
    SettingItem<QString> soundMotionDetection;
    SettingItem<QString> soundVideoException;
    SettingItem<QString> soundAlarmInput;
    SettingItem<QString> soundDeviceException;
    SettingItem<int> screenAutoSwitchInterval;
    SettingItem<bool> screenAutoSwitchForceSync;
    SettingItem<bool> screenAutoSwitchIsOn;
    SettingItem<bool> localRecordSaveIsCover;
    SettingItem<bool> localRecordAutoCover;
    SettingItem<int> localRecordDurationDays;
    SettingItem<QVariantList> alarmSubscribedDevices;

    // Absolute folders inside the data folder.
    QString dataFolder;
    QString configFolder;
    QString alarmConfigFolder;

private:
    AppConfig();
    std::array<bool, kLastFlag + 1> m_flags{};
};

// One edition profile row: an exact company name with the flags it turns on.
struct EditionProfile {
    const char *companyName;
    std::array<int, 2> flags; // 0 = unused slot
    bool withFlag15;
};

// The fixed profile table, in the order rows are tried.
const EditionProfile *editionProfiles(int *count);
