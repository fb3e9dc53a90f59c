/*
 * Prepares a console with its database, pages and media folders for tests in which the user
 * changes while pages are open. initTestCase builds the fixture and registers the page kinds, and
 * init then gives each case fresh rights rows, empty folders, a login as super and a new window. A
 * case can open the pages with openAllAsSuper, change the user with switchToOperator and examine
 * the result through pageOf, controlStates and control. cleanup takes the window down after each
 * case, before cleanupTestCase clears the page registry and drops the fixture.
 */
#pragma once
// The fixture of the account-switch tests: the super user opens feature pages, then an operator
// without module, device or channel rights logs in. Each test file holds a share of the cases,
// so that none runs long on a loaded machine.
#include "accounttestsupport.h"
#include "testwait.h"

#include "account/accountpages.h"
#include "account/widget_account_add.h"
#include "account/zkrightlistwidget.h"
#include "account/widget_accountmanagement.h"
#include "common/model_servicelocator.h"
#include "db/zkcuruserright.h"
#include "db/zkuser.h"
#include "device/alarmui/alarmpages.h"
#include "device/alarmui/widget_alarmconfig.h"
#include "device/alarmui/zkalarmpopuphost.h"
#include "device/session/zkalarmrecord.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emap/emappages.h"
#include "liveview/liveviewpages.h"
#include "localMultiPlayback/localplaybackpages.h"
#include "localMultiPlayback/localviewers.h"
#include "localMultiPlayback/widget_menu_openpicture.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "localrecord/filemanagement/capturesearchwidget.h"
#include "localrecord/filemanagement/filemanagementpages.h"
#include "localrecord/filemanagement/videosearchwidget.h"
#include "localrecord/filemanagement/widget_filemanagement.h"
#include "localrecord/filemanagement/zkpictureview.h"
#include "localrecord/filesearch.h"
#include "localrecord/ui/localrecordpages.h"
#include "localrecord/ui/widget_local_record_runninginfo.h"
#include "localrecord/ui/widget_local_record_schedule.h"
#include "localrecord/ui/widhet_local_record_scheandmng.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zkrecordschemodelmanager.h"
#include "log/ui/logpages.h"
#include "log/ui/widget_log.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/mainwindow_savedwindows.h"
#include "mainwindow/statusareahooks.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"
#include "playback/playbackpages.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QtTest>

#include <functional>

namespace {

using A = MainWindowMenu;

// Opens a page kind as the console does: from the menu, else from the home page.
inline void openKind(Window_Main &window, const QString &kind)
{
    // Kinds in this table are opened by triggering their menu action. The others are opened
    // further down by emitting the home page's request signals directly.
    const QHash<QString, A::Action> menu{
        {QStringLiteral("mainview"), A::LiveView}, {QStringLiteral("playback"), A::RemotePlayback},
        {QStringLiteral("import"), A::ImportGroup}, {QStringLiteral("account"), A::Account},
        {QStringLiteral("emap"), A::Emap}, {QStringLiteral("localplayback"), A::LocalPlayback},
        {QStringLiteral("localrecordschedule"), A::LocalRecordSchedule},
    };
    if (menu.contains(kind)) {
        window.mainMenu()->action(menu.value(kind))->trigger();
        return;
    }
    // An unknown kind ends in QFAIL, which records the failure but returns only from this
    // function. The caller goes on, so it still has to check that the page is there.
    Widget_ControlPanel *home = window.homePage();
    if (kind == QLatin1String("log"))
        emit home->logRequest();
    else if (kind == QLatin1String("device"))
        emit home->deviceRequest();
    else if (kind == QLatin1String("file"))
        emit home->fileRequest();
    else if (kind == QLatin1String("alarmconfig"))
        emit home->AlarmConfigReq();
    else if (kind == QLatin1String("deviceinfo"))
        emit home->GetDevInfoReq();
    else
        QFAIL(qPrintable(QStringLiteral("no way to open %1").arg(kind)));
}

// Finds an open page by its object name, skipping null entries in the list. A null result means
// that no such page is open.
inline QWidget *pageOf(Window_Main &window, const QString &kind)
{
    for (QWidget *page : window.pageList())
        if (page && page->objectName() == kind)
            return page;
    return nullptr;
}

// Every kind the console registers, in view-type order.
inline QStringList allKinds()
{
    QStringList kinds;
    // Both ends are included. A type without a kind is skipped, so a missing registration shows as
    // a shorter list, which openAllAsSuper notices by its size.
    for (int type = FeaturePages::MainView; type <= FeaturePages::DeviceInfo; ++type)
        if (FeaturePages::kindOfViewType(type))
            kinds << FeaturePages::objectNameOf(type);
    return kinds;
}

// What a user can touch on a page: each control with its enabled state, in the page's order.
inline QStringList controlStates(QWidget *page)
{
    // An entry reads like "QPushButton saveButton enabled". Since the order follows the page's
    // children, lists taken before and after a change of user can be compared directly.
    QStringList states;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // The casts accept subclasses too, so check boxes count as buttons. The search is
        // recursive, so the line edit inside a spin box gets an entry of its own.
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w)
            && !qobject_cast<QAbstractSpinBox *>(w))
            continue;
        // isEnabled is also false for a control whose parent is disabled, so locking a whole panel
        // shows in each of its entries. Visibility plays no part: hidden controls are listed as
        // well.
        states << QStringLiteral("%1 %2 %3")
                      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                           w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    return states;
}

// Gives null for a null page or one of another class, so callers must know which page they pass.
inline Widget_local_record_RunningInfo *runningInfo(QWidget *page)
{
    auto *frame = qobject_cast<Widhet_Local_record_ScheAndMng *>(page);
    return frame ? frame->runningInfoPage() : nullptr;
}

// The controls of the rights table, by page kind and name.
inline QWidget *control(QWidget *page, const QString &name)
{
    // The entries are functions so that only the one asked for runs; calling all of them would
    // cast the page to classes it does not have. The cast results are used unchecked, so the page
    // must be the one that the name belongs to.
    const QHash<QString, std::function<QWidget *()>> controls{
        {QStringLiteral("start record"), [&] { return runningInfo(page)->startButton(); }},
        {QStringLiteral("stop record"), [&] { return runningInfo(page)->stopButton(); }},
        {QStringLiteral("record settings save"), [&] { return runningInfo(page)->saveButton(); }},
        {QStringLiteral("loop recording"), [&] { return runningInfo(page)->loopBox(); }},
        {QStringLiteral("strategy save"),
         [&] { return qobject_cast<Widhet_Local_record_ScheAndMng *>(page)->schedulePage()->saveButton(); }},
        {QStringLiteral("strategy new"),
         [&] { return qobject_cast<Widhet_Local_record_ScheAndMng *>(page)->schedulePage()->newButton(); }},
        {QStringLiteral("log search"), [&] { return qobject_cast<Widget_Log *>(page)->searchButton(); }},
        {QStringLiteral("user add"), [&] { return qobject_cast<Widget_AccountManagement *>(page)->addButton(); }},
        {QStringLiteral("device add"), [&] { return qobject_cast<Widget_DeviceManagement *>(page)->addButton(); }},
        {QStringLiteral("device search"), [&] { return qobject_cast<Widget_DeviceManagement *>(page)->searchButton(); }},
        {QStringLiteral("alarm strategy save"), [&] { return qobject_cast<Widget_AlarmConfig *>(page)->saveButton(); }},
        {QStringLiteral("alarm strategy new"), [&] { return qobject_cast<Widget_AlarmConfig *>(page)->newButton(); }},
        {QStringLiteral("group sort"),
         [&] { return qobject_cast<Widget_Wizard_ImportGroup *>(page)->button(QStringLiteral("SortGroup_Btn")); }},
    };
    // Looking up a missing name would return an empty std::function, and calling that throws, so
    // contains is asked first and an unknown name gives null.
    return controls.contains(name) ? controls.value(name)() : nullptr;
}

} // namespace

// The main window, the fixture's users and the media folders; the test classes derive from it
// and add their cases.
class AccountSwitchFixture : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these four slots by name: the first pair once around the whole class, init and
    // cleanup around every case and every data row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    void openAllAsSuper();
    void switchToOperator();

    Widget_FileManagement *filePage();
    QString mediaFile(ZKGroupChannel *channel, bool recording);
    QString mediaFileLacking(ZKGroupChannel *channel, int lacking, bool recording);

    // Members are destroyed in reverse order, so a window that is still there goes before the
    // database fixture declared above it.
    std::unique_ptr<AccountRightsFixture> m_fixture;
    std::unique_ptr<Window_Main> m_window;
    QTemporaryDir m_media;
};

inline void AccountSwitchFixture::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    m_fixture = std::make_unique<AccountRightsFixture>(2, 2);
    // op1: an operator without a module right and without any device or channel right.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET DeviceOP=0, GroupOP=0, LogOP=0, EmapOP=0, LocalRecordSchuOP=0, "
                                  "AlarmConfig=0, GetReportOP=0 WHERE Name = ?"),
                   {QStringLiteral("op1")});
    // The registrations are made once and serve all cases, as allKinds lists only types that have
    // a kind. They stay until cleanupTestCase clears them.
    registerLocalViewers();
    registerAlarmPages();
    registerAccountPages();
    registerLogPages();
    registerLocalRecordPages();
    registerFileManagementPages();
    registerLiveViewPages();
    registerEmapPages();
    registerPlaybackPages();
    registerDeviceManagementPages({});
    registerImportGroupPages();
    registerDeviceInfoPages();
    // cleanup closes a window after each case, and with this handler the exit question gets its
    // answer, 0, without a user.
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    // Without a temporary folder the paths below would point nowhere useful. A failed check in
    // initTestCase also keeps Qt Test from running the cases.
    QVERIFY(m_media.isValid());
    // Both paths must lie in the temporary folder, because init deletes the two folders with all
    // their contents before each case.
    AppConfig::instance()->picturePath.setValue(m_media.filePath(QStringLiteral("pictures")));
    AppConfig::instance()->videoPath.setValue(m_media.filePath(QStringLiteral("videos")));
    AppConfig::instance()->recordType.setValue(0);
}

inline void AccountSwitchFixture::cleanupTestCase()
{
    // The handler is static and outlives this object, so it is taken away again.
    Window_Main::setExitQuestionHandler({});
    FeaturePages::clear();
    m_fixture.reset();
}

inline void AccountSwitchFixture::init()
{
    // A row starts without the operator's channel rights and media files that another left.
    DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ?"), {m_fixture->op1->ID});
    // No flags are passed, so the admin's row for each channel gets the helper's default ones.
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->admin->ID, c->ID);
    // The folders need not exist yet, as on the first run; mediaFile creates them again when it
    // needs them.
    for (const QString &folder : {AppConfig::instance()->picturePath.value(), AppConfig::instance()->videoPath.value()})
        QDir(folder).removeRecursively();
    // The login comes before the window is made, so the window starts with super as the current
    // user. If it fails, init returns here and m_window stays null.
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    // Each test starts with the home page alone, not with the pages the last one left.
    std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
    layout->clear();
    // Writes the emptied settings out now, before the window below is constructed.
    layout->sync();
    m_window = std::make_unique<Window_Main>();
    m_window->resize(1280, 800);
    m_window->show();
}

inline void AccountSwitchFixture::cleanup()
{
    // A case may have installed these static hooks with functions that refer to its own local
    // variables. They are removed here, before the window closes, and this also happens after a
    // case that failed.
    VideoSearchWidget::setFileOpener({});
    ZKAlarmPopupWindowHost::setContentFactory({});
    // The pointer is null when init stopped at a failed check before making the window.
    if (m_window)
        m_window->close();
    m_window.reset();
}

inline void AccountSwitchFixture::openAllAsSuper()
{
    // A failed check leaves this helper only; the calling case continues with the failure
    // recorded.
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("super"));
    const QStringList kinds = allKinds();
    // allKinds can return at most DeviceInfo - MainView + 1 entries. With MainView numbered 1 that
    // is DeviceInfo itself, so a single missing kind fails the comparison.
    QCOMPARE(kinds.size(), FeaturePages::DeviceInfo); // every kind but the home page
    for (const QString &kind : kinds) {
        openKind(*m_window, kind);
        QVERIFY2(pageOf(*m_window, kind), qPrintable(kind));
    }
}

// The window is not made again, so the pages that super opened are still in place when the
// operator arrives.
inline void AccountSwitchFixture::switchToOperator()
{
    QVERIFY(AccountRightsFixture::login(QStringLiteral("op1")));
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("op1"));
    // Checks that the rights changed along with the name: initTestCase set op1's LocalRecordSchuOP
    // to 0.
    QVERIFY(!Model_ServiceLocator::curUserRight()->hasLocalRecordScheduleRight());
}

// Opens the page before looking it up, and gives null when it is not found or has another class.
inline Widget_FileManagement *AccountSwitchFixture::filePage()
{
    openKind(*m_window, QStringLiteral("file"));
    return qobject_cast<Widget_FileManagement *>(pageOf(*m_window, QStringLiteral("file")));
}

// Writes a file dated today at 10:00 and returns its path, or an empty string when a step fails.
// The time is fixed, so cases do not depend on the hour at which they run.
inline QString AccountSwitchFixture::mediaFile(ZKGroupChannel *channel, bool recording)
{
    const QDateTime at(QDate::currentDate(), QTime(10, 0));
    const int kind = recording ? FileSearch::KindLiveRecord : FileSearch::KindLiveCapture;
    const QString path = FileSearch::mediaBaseNameAt(at, channel, kind)
                         + (recording ? QStringLiteral(".rf") : QStringLiteral(".png"));
    // init removed the media folders, so the path down to the file has to be created first.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (recording) {
        // A recording is just 4096 bytes of the letter r, enough for a file to exist but not to
        // play. A capture is a real PNG of 40 x 30.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'r')) != 4096)
            return {};
    } else if (!QImage(40, 30, QImage::Format_RGB32).save(path)) {
        return {};
    }
    return path;
}

// A console file of the channel, whose channel row the first operator holds with every right but
// the one lacking.
inline QString AccountSwitchFixture::mediaFileLacking(ZKGroupChannel *channel, int lacking, bool recording)
{
    // lacking is an index from 0 to 7: a value of 2 clears the third flag and leaves the other
    // seven true. An index outside that range is not caught here.
    QList<bool> flags(8, true);
    flags[lacking] = false;
    // This row stays in the database after the case; the DELETE in init removes it before the next
    // one.
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, flags);
    return mediaFile(channel, recording);
}
