// A switch of user with every feature page open: the super user opens them all, then an
// operator without module, device or channel rights logs in. Every page he may not open is
// closed, and every page that stays shows his rights as it does when he opens it himself; a
// button that a stale state left enabled still does nothing for him.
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
void openKind(Window_Main &window, const QString &kind)
{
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

QWidget *pageOf(Window_Main &window, const QString &kind)
{
    for (QWidget *page : window.pageList())
        if (page && page->objectName() == kind)
            return page;
    return nullptr;
}

// Every kind the console registers, in view-type order.
QStringList allKinds()
{
    QStringList kinds;
    for (int type = FeaturePages::MainView; type <= FeaturePages::DeviceInfo; ++type)
        if (FeaturePages::kindOfViewType(type))
            kinds << FeaturePages::objectNameOf(type);
    return kinds;
}

// What a user can touch on a page: each control with its enabled state, in the page's order.
QStringList controlStates(QWidget *page)
{
    QStringList states;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w)
            && !qobject_cast<QAbstractSpinBox *>(w))
            continue;
        states << QStringLiteral("%1 %2 %3")
                      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                           w->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    return states;
}

Widget_local_record_RunningInfo *runningInfo(QWidget *page)
{
    auto *frame = qobject_cast<Widhet_Local_record_ScheAndMng *>(page);
    return frame ? frame->runningInfoPage() : nullptr;
}

// The controls of the rights table, by page kind and name.
QWidget *control(QWidget *page, const QString &name)
{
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
    return controls.contains(name) ? controls.value(name)() : nullptr;
}

} // namespace

class TestAccountSwitchPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void operatorLacksTheControlsOfOpenPages_data();
    void operatorLacksTheControlsOfOpenPages();
    void openPagesShowTheRightsOfAFreshPage();
    void pageTheOperatorMayNotOpenIsClosed();
    void staleStopRecordStopsNothing();
    void ownModifyDialogShowsLackedPrivilegesDisabled();
    void ownModifyDialogGrantsNothingByDefault();
    void privilegeNoChannelBoundsIsDisabled_data();
    void privilegeNoChannelBoundsIsDisabled();
    void staleGroupSortReordersNothing();
    void mediaFilesFollowTheChannelRights_data();
    void mediaFilesFollowTheChannelRights();
    void filesOfRemovedChannelsAreTheSuperUsers_data();
    void filesOfRemovedChannelsAreTheSuperUsers();
    void alarmPopupShowsOnlyAWatchableChannel_data();
    void alarmPopupShowsOnlyAWatchableChannel();
    void alarmRowOfAnUnwatchableChannelSaysSo();
    void filePlayerDropsRecordingsTheUserMayNotPlay_data();
    void filePlayerDropsRecordingsTheUserMayNotPlay();
    void fileViewersRefuseWhatTheUserMayNotSee_data();
    void fileViewersRefuseWhatTheUserMayNotSee();

private:
    void openAllAsSuper();
    void switchToOperator();

    Widget_FileManagement *filePage();
    QString mediaFile(ZKGroupChannel *channel, bool recording);
    QString mediaFileLacking(ZKGroupChannel *channel, int lacking, bool recording);

    std::unique_ptr<AccountRightsFixture> m_fixture;
    std::unique_ptr<Window_Main> m_window;
    QTemporaryDir m_media;
};

void TestAccountSwitchPages::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    m_fixture = std::make_unique<AccountRightsFixture>(2, 2);
    // op1: an operator without a module right and without any device or channel right.
    DbFixture::sql(QStringLiteral("UPDATE TUser SET DeviceOP=0, GroupOP=0, LogOP=0, EmapOP=0, LocalRecordSchuOP=0, "
                                  "AlarmConfig=0, GetReportOP=0 WHERE Name = ?"),
                   {QStringLiteral("op1")});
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
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    QVERIFY(m_media.isValid());
    AppConfig::instance()->picturePath.setValue(m_media.filePath(QStringLiteral("pictures")));
    AppConfig::instance()->videoPath.setValue(m_media.filePath(QStringLiteral("videos")));
    AppConfig::instance()->recordType.setValue(0);
}

void TestAccountSwitchPages::cleanupTestCase()
{
    Window_Main::setExitQuestionHandler({});
    FeaturePages::clear();
    m_fixture.reset();
}

void TestAccountSwitchPages::init()
{
    // A row starts without the operator's channel rights and media files that another left.
    DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ?"), {m_fixture->op1->ID});
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->admin->ID, c->ID);
    for (const QString &folder : {AppConfig::instance()->picturePath.value(), AppConfig::instance()->videoPath.value()})
        QDir(folder).removeRecursively();
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    // Each test starts with the home page alone, not with the pages the last one left.
    std::unique_ptr<QSettings> layout(SavedWindows::openStatusSettings());
    layout->clear();
    layout->sync();
    m_window = std::make_unique<Window_Main>();
    m_window->resize(1280, 800);
    m_window->show();
}

void TestAccountSwitchPages::cleanup()
{
    VideoSearchWidget::setFileOpener({});
    ZKAlarmPopupWindowHost::setContentFactory({});
    if (m_window)
        m_window->close();
    m_window.reset();
}

void TestAccountSwitchPages::openAllAsSuper()
{
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("super"));
    const QStringList kinds = allKinds();
    QCOMPARE(kinds.size(), FeaturePages::DeviceInfo); // every kind but the home page
    for (const QString &kind : kinds) {
        openKind(*m_window, kind);
        QVERIFY2(pageOf(*m_window, kind), qPrintable(kind));
    }
}

void TestAccountSwitchPages::switchToOperator()
{
    QVERIFY(AccountRightsFixture::login(QStringLiteral("op1")));
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("op1"));
    QVERIFY(!Model_ServiceLocator::curUserRight()->hasLocalRecordScheduleRight());
}

void TestAccountSwitchPages::operatorLacksTheControlsOfOpenPages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    const QString record = QStringLiteral("localrecordschedule");
    QTest::newRow("start record") << record << QStringLiteral("start record");
    QTest::newRow("stop record") << record << QStringLiteral("stop record");
    QTest::newRow("record settings save") << record << QStringLiteral("record settings save");
    QTest::newRow("loop recording") << record << QStringLiteral("loop recording");
    QTest::newRow("strategy save") << record << QStringLiteral("strategy save");
    QTest::newRow("strategy new") << record << QStringLiteral("strategy new");
    QTest::newRow("log search") << QStringLiteral("log") << QStringLiteral("log search");
    QTest::newRow("user add") << QStringLiteral("account") << QStringLiteral("user add");
    QTest::newRow("device add") << QStringLiteral("device") << QStringLiteral("device add");
    QTest::newRow("device search") << QStringLiteral("device") << QStringLiteral("device search");
    QTest::newRow("alarm strategy save") << QStringLiteral("alarmconfig") << QStringLiteral("alarm strategy save");
    QTest::newRow("alarm strategy new") << QStringLiteral("alarmconfig") << QStringLiteral("alarm strategy new");
    QTest::newRow("group sort") << QStringLiteral("import") << QStringLiteral("group sort");
}

void TestAccountSwitchPages::operatorLacksTheControlsOfOpenPages()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    openAllAsSuper();
    QWidget *page = pageOf(*m_window, kind);
    QVERIFY(page);
    QWidget *widget = ::control(page, control);
    QVERIFY(widget);
    QVERIFY(widget->isEnabled()); // the super user has it
    switchToOperator();
    QCOMPARE(pageOf(*m_window, kind), page);
    QVERIFY(!widget->isEnabled());
}

// Each page left open shows what the same page shows when the operator opens it himself.
void TestAccountSwitchPages::openPagesShowTheRightsOfAFreshPage()
{
    openAllAsSuper();
    switchToOperator();
    for (const QString &kind : allKinds()) {
        QWidget *page = pageOf(*m_window, kind);
        QVERIFY2(page, qPrintable(kind));
        const QStringList kept = controlStates(page);
        m_window->tabWidget()->closePage(page);
        QVERIFY2(!pageOf(*m_window, kind), qPrintable(kind));
        openKind(*m_window, kind);
        QWidget *fresh = pageOf(*m_window, kind);
        QVERIFY2(fresh, qPrintable(kind));
        const QStringList opened = controlStates(fresh);
        if (kept != opened)
            qWarning() << kind << "kept" << kept << "opened" << opened;
        QVERIFY2(kept == opened, qPrintable(kind));
    }
}

void TestAccountSwitchPages::pageTheOperatorMayNotOpenIsClosed()
{
    // The file manager, for the test, only for users who are not operators.
    const QString kind = QStringLiteral("file");
    const FeaturePageKind registered = *FeaturePages::kind(kind);
    FeaturePageKind restricted = registered;
    restricted.mayOpen = [] {
        const ZKUser *user = Model_ServiceLocator::curUser();
        return user && user->Type != ZKUser::Operator;
    };
    QVERIFY(FeaturePages::registerKind(restricted));
    openAllAsSuper();
    QPointer<QWidget> page = pageOf(*m_window, kind);
    QVERIFY(page);
    switchToOperator();
    QVERIFY(!page);
    QVERIFY(!pageOf(*m_window, kind));
    QCOMPARE(m_window->tabWidget()->indexOf(page), -1);
    openKind(*m_window, kind);
    QVERIFY(!pageOf(*m_window, kind));
    // The other pages stay.
    QCOMPARE(m_window->pageList().size(), allKinds().size() - 1);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    openKind(*m_window, kind);
    QVERIFY(pageOf(*m_window, kind));
    QVERIFY(FeaturePages::registerKind(registered));
}

// A click that reaches the Stop button of a page left from the super user stops nothing.
void TestAccountSwitchPages::staleStopRecordStopsNothing()
{
    openKind(*m_window, QStringLiteral("localrecordschedule"));
    Widget_local_record_RunningInfo *info = runningInfo(pageOf(*m_window, QStringLiteral("localrecordschedule")));
    QVERIFY(info);
    ZKLocalRecordRunningInfoModel *model = info->model();
    ZKLocalRecordStrategy *strategy = ZKRecordScheModelManager::getInstance()->newStrategy(QStringLiteral("Strategy7"));
    QVERIFY(strategy);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    groups->setCurrentRecordStrategy(strategy);
    ZKGroupDevice *device = m_fixture->group->devices().first();
    QVERIFY(groups->setData(groups->indexOfGroupDevice(device), 2, ZKGroupsModel::RecordScheduleRole));
    groups->commitRecordBindingEdits(); // as the strategy page's Save does
    const QList<ZKGroupChannel *> channels = device->channels();
    for (ZKGroupChannel *c : channels)
        if (!model->rows().contains(c))
            model->localRecordStatusChanegeRes(c, new LocalRecordResults);
    QCOMPARE(model->rowCount(), channels.size());
    if (model->headerCheckState() != 1)
        info->onHeaderClicked(0);
    QCOMPARE(model->headerCheckState(), 1);
    info->OnStartCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(c->scheduleStarted);

    switchToOperator();
    info->OnStopCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(c->scheduleStarted);

    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    info->OnStopCheckedRecord();
    for (ZKGroupChannel *c : channels)
        QVERIFY(!c->scheduleStarted);
}

// The operator opens his own record in the account page the super user left open: every
// privilege he lacks is unchecked, and what cannot be granted there is shown disabled.
void TestAccountSwitchPages::ownModifyDialogShowsLackedPrivilegesDisabled()
{
    openKind(*m_window, QStringLiteral("account"));
    QVERIFY(pageOf(*m_window, QStringLiteral("account")));
    switchToOperator();
    Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    ZkRightListWidget *list = editor.privilegeList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem *item = list->item(r);
        if (item->isHidden())
            continue;
        list->setCurrentRow(r);
        const QString name = item->text();
        QVERIFY2(item->checkState() == Qt::Unchecked, qPrintable(name));
        if (editor.categoryOf(r) == Widget_Account_Add::ModuleCategory)
            QVERIFY2(!(item->flags() & Qt::ItemIsEnabled), qPrintable(name));
        for (ZKGroupChannel *c : m_fixture->channels()) {
            QTreeWidgetItem *channel = editor.channelItem(c);
            QVERIFY2(channel->isDisabled(), qPrintable(name));
            QVERIFY2(channel->data(0, Qt::ForegroundRole).isValid(), qPrintable(name)); // drawn grey
            QCOMPARE(channel->checkState(0), Qt::Unchecked);
        }
        for (ZKDevice *d : m_fixture->devices()) {
            QListWidgetItem *device = editor.deviceItem(d);
            QVERIFY2(!(device->flags() & Qt::ItemIsEnabled), qPrintable(name));
            QCOMPARE(device->checkState(), Qt::Unchecked);
        }
    }
}

// Default Privilege on his own record would tick rights that Save never stores: it is off, and
// a stale click changes nothing.
void TestAccountSwitchPages::ownModifyDialogGrantsNothingByDefault()
{
    ZKGroupChannel *channel = m_fixture->channels().first();
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, {true, false, false, false, false, false, false, false});
    switchToOperator();
    Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    QVERIFY(!editor.defaultButton()->isEnabled());
    const QList<bool> before = editor.workingRight(channel)->rights();
    ZkRightListWidget *list = editor.privilegeList();
    for (int r = 0; r < list->count(); ++r) {
        QListWidgetItem *item = list->item(r);
        if (item->isHidden())
            continue;
        QVERIFY2(!(item->flags() & Qt::ItemIsEnabled), qPrintable(item->text()));
        list->setCurrentRow(r);
        editor.defaultUserRight();
        QCOMPARE(editor.workingRight(channel)->rights(), before);
        // His own channel: shown with what he holds, drawn disabled, and its device and group too.
        if (editor.categoryOf(r) == Widget_Account_Add::ChannelCategory) {
            QTreeWidgetItem *own = editor.channelItem(channel);
            QVERIFY2(own->isDisabled(), qPrintable(item->text()));
            QVERIFY(own->parent()->isDisabled());
            QVERIFY(own->parent()->parent()->isDisabled());
            // Every item of the tree looks disabled, its text too.
            for (ZKGroupChannel *other : m_fixture->channels()) {
                for (QTreeWidgetItem *item = editor.channelItem(other); item; item = item->parent()) {
                    QVERIFY2(item->isDisabled(), qPrintable(item->text(0)));
                    QVERIFY2(item->data(0, Qt::ForegroundRole).isValid(), qPrintable(item->text(0)));
                }
            }
        }
    }
    QCOMPARE(editor.workingRight(channel)->rights(), before);
}

// A user editing another: a channel privilege that he holds on no channel is no offer.
void TestAccountSwitchPages::privilegeNoChannelBoundsIsDisabled_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("row");
    QTest::newRow("PTZ control") << 1 << 1;
    QTest::newRow("capture") << 2 << 2;
    QTest::newRow("local playback") << 7 << 7;
}

void TestAccountSwitchPages::privilegeNoChannelBoundsIsDisabled()
{
    QFETCH(int, flag);
    QFETCH(int, row);
    QList<bool> flags(8, true);
    flags[flag] = false;
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->admin->ID, c->ID, flags);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("admin1")));
    {
        Widget_Account_Add editor(AccountRightsFixture::listed(QStringLiteral("op1")));
        QVERIFY(!editor.rightsReadOnly());
        ZkRightListWidget *list = editor.privilegeList();
        for (int r = 1; r < 8; ++r)
            QCOMPARE(bool(list->item(r)->flags() & Qt::ItemIsEnabled), r != row);
        editor.defaultUserRight();
        for (ZKGroupChannel *c : m_fixture->channels())
            QVERIFY(!editor.workingRight(c)->rights().value(flag));
    }
}

// Sorting the groups reorders the one tree every user sees: a stale click without the group
// right leaves the order.
void TestAccountSwitchPages::staleGroupSortReordersNothing()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // Added last, sorted first.
    ZKGroup *alpha = groups->addGroup(QStringLiteral("Alpha"));
    QVERIFY(alpha);
    const QList<ZKGroup *> before = groups->groups();
    QCOMPARE(before.last(), alpha);
    openKind(*m_window, QStringLiteral("import"));
    auto *page = qobject_cast<Widget_Wizard_ImportGroup *>(pageOf(*m_window, QStringLiteral("import")));
    QVERIFY(page);
    switchToOperator();
    page->GroupSortClicked();
    QCOMPARE(groups->groups(), before);
    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    page->GroupSortClicked();
    QCOMPARE(groups->groups().first(), alpha);
    QCOMPARE(groups->deleteItem(groups->indexOfGroup(alpha)), 0);
}

Widget_FileManagement *TestAccountSwitchPages::filePage()
{
    openKind(*m_window, QStringLiteral("file"));
    return qobject_cast<Widget_FileManagement *>(pageOf(*m_window, QStringLiteral("file")));
}

QString TestAccountSwitchPages::mediaFile(ZKGroupChannel *channel, bool recording)
{
    const QDateTime at(QDate::currentDate(), QTime(10, 0));
    const int kind = recording ? FileSearch::KindLiveRecord : FileSearch::KindLiveCapture;
    const QString path = FileSearch::mediaBaseNameAt(at, channel, kind)
                         + (recording ? QStringLiteral(".rf") : QStringLiteral(".png"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (recording) {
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
QString TestAccountSwitchPages::mediaFileLacking(ZKGroupChannel *channel, int lacking, bool recording)
{
    QList<bool> flags(8, true);
    flags[lacking] = false;
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, flags);
    return mediaFile(channel, recording);
}

// For a recording and a picture of a channel, the operator lacking one right: what he may list,
// open and save elsewhere, and delete, on the file page he opened himself or the one the super
// user left open with the file on show. A forced action on a file he may not touch does nothing.
void TestAccountSwitchPages::mediaFilesFollowTheChannelRights_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("lacking"); // channel flag: 2 capture, 3 record, 7 local playback
    QTest::addColumn<bool>("leftOpen");
    QTest::addColumn<bool>("maySee");
    QTest::addColumn<bool>("mayDelete");
    for (bool leftOpen : {false, true}) {
        const char *how = leftOpen ? "left open" : "opened by him";
        QTest::addRow("recording, no local playback, %s", how) << true << 7 << leftOpen << false << false;
        QTest::addRow("recording, no record, %s", how) << true << 3 << leftOpen << true << false;
        QTest::addRow("recording, no capture, %s", how) << true << 2 << leftOpen << true << true;
        QTest::addRow("picture, no capture, %s", how) << false << 2 << leftOpen << false << false;
        QTest::addRow("picture, no local playback, %s", how) << false << 7 << leftOpen << true << true;
        QTest::addRow("picture, no record, %s", how) << false << 3 << leftOpen << true << true;
    }
}

void TestAccountSwitchPages::mediaFilesFollowTheChannelRights()
{
    QFETCH(bool, recording);
    QFETCH(int, lacking);
    QFETCH(bool, leftOpen);
    QFETCH(bool, maySee);
    QFETCH(bool, mayDelete);
    ZKGroupChannel *channel = m_fixture->channels().first();
    const QString path = mediaFileLacking(channel, lacking, recording);
    QVERIFY(!path.isEmpty());
    QString played;
    VideoSearchWidget::setFileOpener([&played](const QString &file) { played = file; });

    if (!leftOpen)
        switchToOperator();
    Widget_FileManagement *page = filePage();
    QVERIFY(page);
    FileSearchWidget *view = recording ? static_cast<FileSearchWidget *>(page->videoView()) : page->pictureView();
    page->tabWidget()->setCurrentWidget(view);
    view->doTreeItemClicked(Model_ServiceLocator::groupsModel()->indexOfChannel(channel));
    view->searchFiles();
    if (leftOpen) {
        QCOMPARE(view->resultView()->files(), QStringList{path}); // the super user's search
        switchToOperator();
    }
    QCOMPARE(view->resultView()->files().contains(path), maySee);
    view->searchFiles();
    QCOMPARE(view->resultView()->files().contains(path), maySee);

    // Forced: a double click, a click into an open viewer, Save As, Delete.
    view->openSelectedFile(path);
    if (recording) {
        QCOMPARE(played == path, maySee);
    } else {
        CaptureSearchWidget *pictures = page->pictureView();
        QCOMPARE(pictures->viewerDialog() && pictures->viewerDialog()->isVisible(), maySee);
        if (pictures->viewerDialog())
            pictures->viewerDialog()->hide();
    }
    if (!maySee) {
        const QString target = m_media.filePath(QStringLiteral("saved/") + QFileInfo(path).fileName());
        QVERIFY(!view->saveFilesAs({path}, target));
        QVERIFY(!QFile::exists(target));
    }
    const QStringList removed = view->removeFiles({path});
    QCOMPARE(removed.contains(path), mayDelete);
    QCOMPARE(!QFile::exists(path), mayDelete);

    VideoSearchWidget::setFileOpener({});
}

// A file whose channel is gone is the super user's: the operator with every right on every
// channel can neither search for such files nor delete one the super user left on show.
void TestAccountSwitchPages::filesOfRemovedChannelsAreTheSuperUsers_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("opened by him") << false;
    QTest::newRow("left open") << true;
}

void TestAccountSwitchPages::filesOfRemovedChannelsAreTheSuperUsers()
{
    QFETCH(bool, leftOpen);
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->op1->ID, c->ID);
    const QDateTime at(QDate::currentDate(), QTime(11, 0));
    const QString path = QDir(AppConfig::instance()->videoPath.value())
                             .filePath(at.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/Gone_CH1_5_9999_9998_")
                                       + at.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".rf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("gone");
    }
    if (!leftOpen)
        switchToOperator();
    Widget_FileManagement *page = filePage();
    QVERIFY(page);
    VideoSearchWidget *view = page->videoView();
    auto *options = qobject_cast<QStandardItemModel *>(view->searchOptionBox()->model());
    QVERIFY(options);
    if (leftOpen) {
        QVERIFY(options->item(FileSearchWidget::SearchOrphans)->isEnabled());
        view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
        view->searchFiles();
        QCOMPARE(view->resultView()->files(), QStringList{path});
        switchToOperator();
        QCOMPARE(view->searchOption(), int(FileSearchWidget::SearchTreeItem));
    }
    QVERIFY(!options->item(FileSearchWidget::SearchOrphans)->isEnabled());
    QVERIFY(view->resultView()->files().isEmpty());
    // Forced onto the option and searched anyway: nothing; deleted anyway: it stays.
    {
        const QSignalBlocker quiet(view->searchOptionBox());
        view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
    }
    view->searchFiles();
    QVERIFY(view->resultView()->files().isEmpty());
    QVERIFY(view->removeFiles({path}).isEmpty());
    QVERIFY(QFile::exists(path));

    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    QCOMPARE(view->removeFiles({path}), QStringList{path});
    QVERIFY(!QFile::exists(path));
}

// Alarm pop-ups carry the channel's live picture: none opens for a channel the user may not
// watch, and one the super user had open goes when such a user logs in; a watchable one stays.
void TestAccountSwitchPages::alarmPopupShowsOnlyAWatchableChannel_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("opened for him") << false;
    QTest::newRow("left open") << true;
}

void TestAccountSwitchPages::alarmPopupShowsOnlyAWatchableChannel()
{
    QFETCH(bool, leftOpen);
    const QList<ZKGroupChannel *> channels = m_fixture->channels();
    ZKGroupChannel *hidden = channels.at(0);
    ZKGroupChannel *watched = channels.at(1);
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, watched->ID, {true, false, false, false, false, false, false, false});
    QList<ZKGroupChannel *> pictured;
    ZKAlarmPopupWindowHost::setContentFactory([&pictured](ZKGroupChannel *c) -> QWidget * {
        pictured << c;
        return nullptr;
    });
    ZKAlarmPopupWindowHost::install(Model_ServiceLocator::alarmsModel());
    ZKAlarmPopupWindowHost *host = ZKAlarmPopupWindowHost::instance();

    QPointer<QObject> hiddenPopup;
    QPointer<QObject> watchedPopup;
    if (leftOpen) {
        hiddenPopup = host->createPopup(hidden, QStringLiteral("hidden"));
        watchedPopup = host->createPopup(watched, QStringLiteral("watched"));
        QVERIFY(hiddenPopup && watchedPopup);
        host->show(hiddenPopup);
        host->show(watchedPopup);
        QCOMPARE(pictured, (QList<ZKGroupChannel *>{hidden, watched}));
        pictured.clear();
        switchToOperator();
        QTRY_VERIFY_WITH_TIMEOUT(!hiddenPopup || !host->isVisible(hiddenPopup), kEventWaitMs);
        QVERIFY(watchedPopup && host->isVisible(watchedPopup));
    } else {
        switchToOperator();
        QVERIFY(!host->createPopup(hidden, QStringLiteral("hidden")));
        watchedPopup = host->createPopup(watched, QStringLiteral("watched"));
        QVERIFY(watchedPopup);
        QCOMPARE(pictured, QList<ZKGroupChannel *>{watched});
    }
    if (watchedPopup)
        host->close(watchedPopup);
    if (hiddenPopup)
        host->close(hiddenPopup);
    ZKAlarmPopupWindowHost::setContentFactory({});
}

// The alarm list's rows say whether their channel may be watched, which decides whether a
// click opens their picture or recording.
void TestAccountSwitchPages::alarmRowOfAnUnwatchableChannelSaysSo()
{
    const QList<ZKGroupChannel *> channels = m_fixture->channels();
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channels.at(1)->ID, {true, false, false, false, false, false, false, false});
    ZKGroupDevice *device = m_fixture->group->devices().first();
    auto block = [](int channel) {
        QByteArray bytes(104, '\0');
        bytes[0] = char(channel);
        bytes[4] = 1;
        return bytes;
    };
    Model_Alarm hidden(device, block(0), 0);
    Model_Alarm watched(device, block(1), 0);
    QCOMPARE(hidden.channel(), channels.at(0));
    QCOMPARE(watched.channel(), channels.at(1));
    StatusAlarmInfo info;
    QVERIFY(StatusAreaHooks::readAlarm(&hidden, info));
    QVERIFY(info.watchable); // the super user's
    switchToOperator();
    QVERIFY(StatusAreaHooks::readAlarm(&hidden, info));
    QVERIFY(!info.watchable);
    QVERIFY(StatusAreaHooks::readAlarm(&watched, info));
    QVERIFY(info.watchable);
}

// The file player the super user left with his recordings: after the switch those of a channel
// without the Local Playback right are gone from its list, and opening one again does nothing;
// a file that is no console recording stays.
void TestAccountSwitchPages::filePlayerDropsRecordingsTheUserMayNotPlay_data()
{
    QTest::addColumn<bool>("localPlayback");
    QTest::newRow("without local playback") << false;
    QTest::newRow("with local playback") << true;
}

void TestAccountSwitchPages::filePlayerDropsRecordingsTheUserMayNotPlay()
{
    QFETCH(bool, localPlayback);
    ZKGroupChannel *channel = m_fixture->channels().first();
    QList<bool> flags(8, true);
    flags[7] = localPlayback;
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, flags);
    const QString recording = mediaFile(channel, true);
    QVERIFY(!recording.isEmpty());
    const QString other = m_media.filePath(QStringLiteral("holiday.rf"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'h'));
    }
    Widget_Menu_OpenVideo player(nullptr, nullptr);
    player.openFile(recording, 0);
    player.openFile(other, 0);
    QCOMPARE(player.listWidget()->count(), 2);
    switchToOperator();
    QCOMPARE(player.listWidget()->count(), localPlayback ? 2 : 1);
    QCOMPARE(player.listWidget()->item(0)->toolTip() == QFileInfo(recording).absoluteFilePath(), localPlayback);
    player.openFile(recording, 0);
    QCOMPARE(player.listWidget()->count(), localPlayback ? 2 : 1);
}

// The picture viewer and the file player, opened from the File menu: a console picture or
// recording of a channel the user may not see is refused with the right it lacks, and one the
// super user left on show goes when such a user logs in.
void TestAccountSwitchPages::fileViewersRefuseWhatTheUserMayNotSee_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("lacking"); // channel flag: 2 capture, 7 local playback
    QTest::addColumn<int>("refusal");
    QTest::newRow("picture without capture") << false << 2 << 2973;
    QTest::newRow("recording without local playback") << true << 7 << 8700;
}

void TestAccountSwitchPages::fileViewersRefuseWhatTheUserMayNotSee()
{
    QFETCH(bool, recording);
    QFETCH(int, lacking);
    QFETCH(int, refusal);
    ZKGroupChannel *channel = m_fixture->channels().first();
    const QString path = mediaFileLacking(channel, lacking, recording);
    QVERIFY(!path.isEmpty());
    QStringList toasts;
    setToastHandler([&toasts](const QString &text) { toasts << text; });
    auto forget = qScopeGuard([] { setToastHandler(nullptr); });

    Widget_Menu_OpenPicture viewer(nullptr, nullptr);
    Widget_Menu_OpenVideo player(nullptr, nullptr);
    auto onShow = [&] {
        return recording ? player.listWidget()->count() == 1 && player.listWidget()->item(0)->toolTip() == QFileInfo(path).absoluteFilePath()
                         : viewer.fileComboBox()->currentText() == path && !viewer.pictureLabel()->pixmap().isNull();
    };
    auto open = [&] {
        if (recording)
            player.openFile(path, 0);
        else
            viewer.setPicturePath(path);
    };
    open();
    QVERIFY(onShow()); // the super user's
    QVERIFY(toasts.isEmpty());
    switchToOperator();
    QVERIFY(!onShow());
    QVERIFY(viewer.pictureLabel()->pixmap().isNull());
    open();
    QVERIFY(!onShow());
    QVERIFY(viewer.pictureLabel()->pixmap().isNull());
    QCOMPARE(toasts, QStringList{uiText(refusal)});
}

QTEST_MAIN(TestAccountSwitchPages)
#include "tst_accountswitchpages.moc"
