/*
 * Keeps the program's settings as typed items with a key and a default each, together with the
 * edition flags. The first call of instance() builds the object, creating the private data folders
 * and setting the defaults; settings() opens the INI file just as late. Both may be called from
 * several threads at once and agree on one object through an atomic exchange. Once release() has
 * run they return null, so callers have to test the result. applyCompanyProfile turns a company
 * name into flags and overrides a few settings.
 */
#include "appconfig.h"
#include "appidentity.h"
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <atomic>

namespace {

std::atomic<AppConfig *> g_config{nullptr};
std::atomic<QSettings *> g_settings{nullptr};
// Set once and not cleared again, so late calls at process end get null instead of building new
// objects.
std::atomic<bool> g_released{false};

// A static object's destructor runs at normal process end, which frees both objects even when no
// code calls release(); a second release() finds null pointers and deletes nothing.
struct ProcessEndRelease {
    ~ProcessEndRelease() { AppConfig::release(); }
} g_processEnd;

// The default's type fixes the item's type: 1u makes a uint item, 1 an int item.
template <typename T>
SettingItem<T> item(const char *key, T def)
{
    return SettingItem<T>{QString::fromLatin1(key), def};
}

// The company names are the project's own; each flag of 9..67 except 12, 15 and 16 belongs to
// exactly one row, 43 and 47 to the same one.
constexpr EditionProfile kProfiles[] = {
    {"Aldervane", {9, 0}, false},     {"Brisklund", {10, 0}, false},    {"Caldoria", {11, 0}, false},
    {"Dunmere", {13, 0}, true},       {"Elsworth", {14, 0}, false},     {"Fennick", {0, 0}, true},
    {"Galloway", {17, 0}, false},     {"Halvorsen", {18, 0}, false},    {"Ironvale", {19, 0}, false},
    {"Jessamine", {20, 0}, false},    {"Kestrel", {21, 0}, false},      {"Larchmont", {22, 0}, true},
    {"Marrowby", {23, 0}, true},      {"Norcastle", {24, 0}, false},    {"Oakhurst", {25, 0}, true},
    {"Pellmark", {26, 0}, true},      {"Quenby", {27, 0}, true},        {"Redwick", {28, 0}, true},
    {"Sablecrest", {29, 0}, true},    {"Tarnwood", {30, 0}, true},      {"Umberly", {31, 0}, true},
    {"Valcourt", {32, 0}, true},      {"Westerholm", {33, 0}, true},    {"Yarrowfield", {34, 0}, true},
    {"Zelmont", {35, 0}, true},       {"Ashgrove", {36, 0}, true},      {"Birchden", {37, 0}, true},
    {"Coldharbor", {38, 0}, true},    {"Dovecote", {39, 0}, true},      {"Eastmere", {40, 0}, true},
    {"Foxbury", {41, 0}, true},       {"Greystone", {42, 0}, true},     {"Hollins", {43, 47}, true},
    {"Inglewood", {44, 0}, false},    {"Juniper", {45, 0}, true},       {"Kingsmoor", {46, 0}, true},
    {"Lindqvist", {48, 0}, true},     {"Millbrook", {49, 0}, true},     {"Northam", {50, 0}, true},
    {"Orland", {51, 0}, true},        {"Pinecroft", {52, 0}, true},     {"Quarry Hill", {53, 0}, true},
    {"Rosslyn", {54, 0}, true},       {"Stavely", {55, 0}, true},       {"Thornbury", {56, 0}, true},
    {"Underwood", {57, 0}, true},     {"Vantmoor", {58, 0}, true},      {"Whitlow", {59, 0}, true},
    {"Yelverton", {60, 0}, true},     {"Zennor", {61, 0}, true},        {"Arkwright", {62, 0}, true},
    {"Blackfen", {63, 0}, true},      {"Cresswell", {64, 0}, true},     {"Dunholm", {65, 0}, true},
    {"Everleigh", {66, 0}, true},     {"Fairhaven", {67, 0}, true},     {"Glenrock", {0, 0}, true},
};
// Stops the build when a row is added or lost without changing this count.
static_assert(sizeof kProfiles / sizeof kProfiles[0] == 57);

} // namespace

const EditionProfile *editionProfiles(int *count)
{
    if (count)
        *count = int(sizeof kProfiles / sizeof kProfiles[0]);
    return kProfiles;
}

QSettings *appSettings()
{
    return AppConfig::settings();
}

AppConfig::AppConfig()
{
    // The leading :: is needed: inside the class plain dataFolder is the member assigned below.
    const QString base = ::dataFolder();
    // Pictures, videos and logs of the cameras are the operator's alone.
    Startup::makePrivateFolder(base);
    dataFolder = base;
    const QDir data(base);
    const QString picture = data.absoluteFilePath(QStringLiteral("picture"));
    const QString video = data.absoluteFilePath(QStringLiteral("video"));
    const QString report = data.absoluteFilePath(QStringLiteral("report"));
    configFolder = data.absoluteFilePath(QStringLiteral("config"));
    const QString log = data.absoluteFilePath(QStringLiteral("log"));
    alarmConfigFolder = data.absoluteFilePath(QStringLiteral("alarmConfig"));
    for (const QString &f : {picture, video, configFolder, log, alarmConfigFolder})
        Startup::makePrivateFolder(f);

    QString program = QCoreApplication::applicationFilePath();
    // Keeps the path up to and including the last slash: /opt/app/client gives /opt/app/, and the
    // sound file is /opt/app/Alarm.WAV.
    program = program.left(program.lastIndexOf(QLatin1Char('/')) + 1);
    const QString sound = program + QStringLiteral("Alarm.WAV");

    // The strings are the keys of the stored settings; after renaming one, a value saved under the
    // old key is no longer found and the default applies.
    alarmSound = item("function-customize/AlarmSound", false);
    twoLevelPermission = item("function-customize/two_level_permission", false);
    autoCreateSuper = item("function-customize/auto_create_super", false);
    languageMask = item("function-customize/LanguageMask", 1u);
    languageCurrent = item("function-customize/LanguageCurrent", 1u);
    fullScreen = item("mainwindow/fullscreen", false);
    windowSize = item("mainwindow/size", QSize(1024, 768));
    logKeepingTime = item("gen/logkeepingtime", 0);
    autoLogin = item("gen/autologin", false);
    autoLoginUserName = item("autoLogin/username", QString());
    enableMultiSound = item("gen/enablemultisound", false);
    autoOpenSound = item("gen/autoopensound", false);
    liveViewStatus = item("gen/liveviewstatus", true);
    autoLive = item("gen/autolive", false);
    picturePath = item("file/picture", picture);
    videoPath = item("file/video", video);
    reportPath = item("file/report", report);
    diskFree = item("file/DiskFree", 600);
    recordType = item("file/RecordType", 0);
    isSetDiskFree = item("file/IsSetDiskFree", true);
    logPath = item("file/log", log);
    soundMotionDetection = item("sound/motiondetection", sound);
    soundVideoException = item("sound/videoexception", sound);
    soundAlarmInput = item("sound/alarminput", sound);
    soundDeviceException = item("sound/deviceexception", sound);
    screenAutoSwitchInterval = item("screenAutoSwitch/interval", 1);
    screenAutoSwitchForceSync = item("screenAutoSwitch/forceSync", false);
    screenAutoSwitchIsOn = item("screenAutoSwitch/isOn", false);
    localRecordSaveIsCover = item("localRecord/saveIsCover", true);
    localRecordAutoCover = item("localRecord/autoCover", true);
    localRecordDurationDays = item("localRecord/durationDays", 30);
    alarmSubscribedDevices = item("alarmSubscribedDevice/values", QVariantList());
}

AppConfig *AppConfig::instance()
{
    if (g_released.load())
        return nullptr;
    AppConfig *c = g_config.load();
    if (c)
        return c;
    auto *mine = new AppConfig;
    // Two threads may both get here and build an object. The exchange succeeds for one; for the
    // other it puts the winner's pointer in c, and the spare object is deleted, so the constructor
    // must bear running twice.
    if (!g_config.compare_exchange_strong(c, mine)) {
        delete mine;
        return c;
    }
    return mine;
}

AppConfig *AppConfig::existingInstance()
{
    // Creates nothing, unlike instance(), so it is null before the first use as well.
    return g_released.load() ? nullptr : g_config.load();
}

void AppConfig::release()
{
    // Set before the deletes, so that a call made from now on gets null and does not create a new
    // object. Pointers handed out earlier are no longer valid after this.
    g_released = true;
    delete g_settings.exchange(nullptr);
    delete g_config.exchange(nullptr);
}

QSettings *AppConfig::settings()
{
    if (g_released.load())
        return nullptr;
    QSettings *s = g_settings.load();
    if (s)
        return s;
    auto *mine = new QSettings(QSettings::IniFormat, QSettings::UserScope, appOrganizationName(),
                               appSettingsName());
    if (!g_settings.compare_exchange_strong(s, mine)) {
        delete mine;
        return s;
    }
    return mine;
}

QString AppConfig::settingsFileName()
{
    QSettings *s = settings();
    return s ? s->fileName() : QString();
}

QString AppConfig::databaseFileName()
{
    // For client.ini this gives client.db in the same folder; after release() the name is empty
    // and stays so.
    QString name = settingsFileName();
    return name.replace(QStringLiteral(".ini"), QStringLiteral(".db"), Qt::CaseSensitive);
}

void AppConfig::sync()
{
    if (QSettings *s = settings())
        s->sync();
}

bool AppConfig::flag(int n) const
{
    return n >= kFirstFlag && n <= kLastFlag && m_flags[size_t(n)];
}

bool AppConfig::editionFlag(int n)
{
    // May create the config on the first call; false after release().
    const AppConfig *c = instance();
    return c && c->flag(n);
}

void AppConfig::setFlag(int n, bool on)
{
    if (n >= kFirstFlag && n <= kLastFlag)
        m_flags[size_t(n)] = on;
}

// The name must match exactly, case included. Hollins sets flags 43, 47 and 15, Galloway sets 17
// but not 15, and an unlisted company gets 15. Apart from flag 8, flags set by an earlier call are
// kept.
void AppConfig::applyCompanyProfile(const QString &company, const QString &ver, bool alarm)
{
    editionValue = 15;
    const EditionProfile *match = nullptr;
    for (const EditionProfile &p : kProfiles) {
        if (company == QLatin1String(p.companyName)) {
            match = &p;
            break;
        }
    }
    if (match) {
        for (int f : match->flags)
            setFlag(f, true);
        if (match->withFlag15)
            setFlag(15, true);
        if (flag(18) && match->flags[0] == 18)
            enableMultiSound.setValue(true);
        // Widget_Config_General hides the live-view option under flag 31, so its value is switched
        // off here along with it.
        if (match->flags[0] == 31)
            liveViewStatus.setValue(false);
    } else {
        setFlag(15, true);
    }
    companyName = company;
    version = ver;
    alarmSound.setValue(alarm);
    setFlag(8, false);
}
