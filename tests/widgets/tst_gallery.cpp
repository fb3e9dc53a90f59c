/*
 * Builds the console's widgets, dialogs and pages over sample data, shows them in the available
 * skins and fails when a button is blank or cut, a label is clipped, a disabled control looks
 * enabled or the skin lacks an icon. entries() pairs a picture name with a factory and, for some,
 * a step to run after showing; TestGallery makes one data row per entry and skin and passes the
 * widget through factory, show, step and checks. The factories share process-wide state: one
 * sample database, the current user, the service locator's models and the application flags. The
 * first factory that needs the database or the models creates them, because a run may cover just a
 * part of the table. Device pages are bound to a hand-filled information block, to the information
 * of an emulator that is not started, or to a session with a running one.
 */
#include "testpart.h"
#include "deadport.h"
#include "gallery.h"
#include "galleryaudit.h"

#include "account/widget_account_add.h"
#include "account/widget_account_addsupper.h"
#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "account/widget_accountmanagement.h"
#include "account/widget_config.h"
#include "account/zkrightlistwidget.h"
#include "common/appconfig.h"
#include "common/iconrequests.h"
#include "common/passwordcipher.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkdatabase.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "playback/widget_playback_grouptree.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_playback_filedownload.h"
#include "widgets/zkdatetimeedit.h"
#include "device/session/sessiontestsupport.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "devicemanagement/widget_changepwd.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_devinfo.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "devicemanagement/widget_wizard.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emap/widget_addemap.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap.h"
#include "emap/widget_emap_modify_object.h"
#include "emap/widget_emap_object.h"
#include "emap/zkeditemapwidget.h"
#include "emap/zkemappreview.h"
#include "emap/zkemaptreeview.h"
#include "emap/zkpreviewvideoforemap.h"
#include "device/session/zkalarmrecord.h"
#include "emap/zkemap.h"
#include "emap/zkemapimagefiles.h"
#include "emap/zkemapobject.h"
#include "emap/zkemappreview.h"
#include "emap/zkemapshowwidget.h"
#include "emap/zkemapsmodel.h"
#include "emap/zkpiclable.h"
#include "net/zknet.h"
#include "protocol/records.h"
#include "localrecord/ui/widget_local_record_runninginfo.h"
#include "localrecord/ui/widget_local_record_schedule.h"
#include "localrecord/ui/widget_recordsche_time.h"
#include "localrecord/ui/widhet_local_record_scheandmng.h"
#include "localrecord/filemanagement/capturesearchwidget.h"
#include "localrecord/filemanagement/progressdialog.h"
#include "localrecord/filemanagement/widget_filemanagement.h"
#include "localrecord/filemanagement/zkpictureview.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "localrecord/zktreemodel.h"
#include "log/ui/widget_log.h"
#include "log/zklog.h"
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"

#include "remoteconfig/network/cloudemailpage.h"
#include "remoteconfig/network/cloudstorage_and_emailpage.h"
#include "remoteconfig/network/cloudstoragepage.h"
#include "remoteconfig/network/ddnspage.h"
#include "remoteconfig/network/email_and_emailschedulepage.h"
#include "remoteconfig/network/emailpage.h"
#include "remoteconfig/network/emailschedulepage.h"
#include "remoteconfig/network/ftppage.h"
#include "remoteconfig/network/gb28181.h"
#include "remoteconfig/network/ieeepage.h"
#include "remoteconfig/network/ipfilter.h"
#include "remoteconfig/network/mobilepage.h"
#include "remoteconfig/network/networkpage.h"
#include "remoteconfig/network/platformpage.h"
#include "remoteconfig/network/portconfigurationpage.h"
#include "remoteconfig/network/protocolpage.h"
#include "remoteconfig/network/rtsppage.h"
#include "remoteconfig/network/snmpbase.h"
#include "remoteconfig/system/generalpage.h"
#include "remoteconfig/system/infopage.h"
#include "remoteconfig/system/systemid.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/alarm/diskpage.h"
#include "remoteconfig/analytics/avdpage.h"
#include "remoteconfig/analytics/crossingstatistics.h"
#include "remoteconfig/analytics/facedetection.h"
#include "remoteconfig/analytics/intelligent.h"
#include "remoteconfig/analytics/linecrossing.h"
#include "remoteconfig/analytics/oscpage.h"
#include "remoteconfig/analytics/peapage.h"
#include "remoteconfig/analytics/pedestriandetection.h"
#include "remoteconfig/analytics/perimeterintrusion.h"
#include "remoteconfig/analytics/pirpage.h"
#include "remoteconfig/analytics/stationaryobject.h"
#include "remoteconfig/system/autoupgrade.h"
#include "remoteconfig/system/channelinfo.h"
#include "remoteconfig/system/devlog.h"
#include "remoteconfig/system/firmwareupdatepage.h"
#include "remoteconfig/system/loaddefaultpage.h"
#include "remoteconfig/system/maintainpage.h"
#include "remoteconfig/system/mvrpage.h"
#include "remoteconfig/system/netinfo3g.h"
#include "remoteconfig/system/newipcdevlog.h"
#include "remoteconfig/system/recordinfo.h"
#include "remoteconfig/system/userspage.h"
#include "remoteconfig/system/voicecontrol.h"
#include "remoteconfig/system/zerochannelpage.h"
#include "widgets/checkcurrentpassword.h"
#include "widgets/confirm_widget.h"
#include "widgets/contactus.h"
#include "widgets/founddeviceinfo.h"
#include "widgets/groupview.h"
#include "widgets/widget_device_group_input.h"
#include "widgets/widget_device_modify.h"
#include "widgets/zkcalendar.h"
#include "widgets/zkdatetimeedit.h"
#include "widgets/zktreeview.h"
#include "widgets/dialog_base.h"
#include "widgets/waitingdialog.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_searchbox.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktablemodel.h"
#include "widgets/zktableview.h"

#include "liveview/mainviewtree.h"
#include "liveview/widget_mainview_ptz.h"
#include "liveview/widget_mainview_layoutmenu.h"
#include "liveview/zkvideoscreen.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "localMultiPlayback/widget_local_playback.h"
#include "localMultiPlayback/widget_local_playback_videos.h"
#include "mainwindow/about.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_titlebar.h"
#include "remoteconfig/channel/livepage.h"
#include "remoteconfig/channel/pizpage.h"
#include "ipcameras.h"
#include "remoteconfig/channel/analogch.h"
#include "remoteconfig/channel/ipcadd.h"
#include "remoteconfig/channel/ipcaddquick.h"
#include "remoteconfig/channel/ipcamera.h"
#include "remoteconfig/channel/ipcedit.h"
#include "imageparams.h"
#include "remoteconfig/channel/imagecontrol.h"
#include "remoteconfig/channel/newnvrlivepage.h"
#include "remoteconfig/channel/privacyzonepage.h"
#include "remoteconfig/channel/videoroi.h"
#include "alarmkitrecords.h"
#include "pirdevices.h"
#include "protocol/pirparams.h"
#include "protocol/imageparams.h"
#include "protocol/detectionparams.h"
#include "remoteconfig/alarm/alarmblock.h"
#include "remoteconfig/alarm/alarmkit.h"
#include "remoteconfig/alarm/alarmpage.h"
#include "remoteconfig/alarm/lensshade.h"
#include "remoteconfig/alarm/eventspage.h"
#include "remoteconfig/alarm/motionpage.h"
#include "remoteconfig/analytics/pirdetection.h"
#include "remoteconfig/alarm/newipcalarmpage.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/listtreewidget.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/rubberwidget.h"
#include "remoteconfig/stream/recparapage.h"
#include "remoteconfig/stream/substreampage.h"
#include "remoteconfig/stream/mainstreampage.h"
#include "remoteconfig/stream/newnvrmainstreampage.h"
#include "remoteconfig/stream/newnvrmobilestreampage.h"
#include "remoteconfig/stream/newnvrsubstreampage.h"
#include "remoteconfig/widget_check_password.h"
#include "remoteconfig/stream/captureplan.h"
#include "remoteconfig/stream/captureset.h"
#include "remoteconfig/stream/newdvrscheduleframe.h"
#include "remoteconfig/stream/newdvrschedulepage.h"
#include "remoteconfig/stream/newnvrschedulepage.h"
#include "remoteconfig/stream/schedulepage.h"
#include "remoteconfig/recschedulebox.h"
#include "demofleet.h"
#include "emulator.h"
#include "pirdevices.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QTimeZone>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QListWidget>
#include <QTimeEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QTest>

#include <cstring>
#include <functional>
#include <QTreeView>
#include <QPainter>
#include <QVBoxLayout>
#include "testwait.h"

namespace {

// The frame has no parent, so the caller owns it, and with it the content. Steps that run after
// showing receive this frame and reach the content through contentWidget() or findChild().
QWidget *inFrame(QWidget *content, const QString &title)
{
    return new Dialog_Base(content, title);
}

// Fixed rows for the table picture. The hover colours come from the base class through
// hoverBackground() and hoverForeground(), so the row under the pointer differs from its
// neighbours without any state kept here.
class SampleTableModel : public ZkTableModel
{
public:
    int rowCount(const QModelIndex & = {}) const override { return 6; }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole)
            return hoverBackground(index.row());
        if (role == Qt::ForegroundRole)
            return hoverForeground(index.row());
        if (role == Qt::DisplayRole) {
            // The last column's text is a prefix completed with the row number: row 0 gives
            // 2026-01-01 and row 5 gives 2026-01-06. A tenth row would give 2026-01-010, so
            // rowCount() has to stay below ten.
            static const char *const columns[] = {"admin", "Super user", "2026-01-0"};
            return QString::fromLatin1(columns[index.column()]) + (index.column() == 2 ? QString::number(index.row() + 1) : QString());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringList{QStringLiteral("User"), QStringLiteral("Kind"), QStringLiteral("Last login")}.value(section);
        return {};
    }
};

QWidget *hoverTable()
{
    auto *view = new ZkTableView;
    auto *model = new SampleTableModel;
    // A view does not take ownership of the model set on it, so the model is made a child of the
    // view and goes away with it. The delegate below gets the view as its parent for the same
    // reason.
    model->setParent(view);
    view->setModel(model);
    view->setShowGrid(false);
    view->setItemDelegate(new QLineDelegate(view));
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
    view->resize(420, 220);
    return view;
}

// The pointer rests on the third row.
void hoverThirdRow(QWidget *widget)
{
    // The cast is unchecked: the widget must be a ZkTableView with at least three rows. The log
    // page entry passes its inner table here for the same effect.
    auto *view = static_cast<ZkTableView *>(widget);
    const QPoint pos = view->visualRect(view->model()->index(2, 1)).center();
    // The move is sent straight to the viewport with no button held, so the hover row follows
    // without moving the real pointer. The position is the centre of row 2, column 1, in viewport
    // coordinates.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), view->viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(view->viewport(), &move);
}

QWidget *checkTree()
{
    auto *view = new QTreeView;
    auto *model = new QStandardItemModel(view);
    auto *group = new QStandardItem(QStringLiteral("Lobby"));
    group->setFlags(group->flags() | Qt::ItemIsUserCheckable);
    // The check state is kept in GroupCheckRole and not in Qt's own check role. The numbers follow
    // Qt::CheckState: 0 unchecked, 1 partly checked, 2 checked. The group gets 1 by hand because
    // its channels are mixed (2, 0, 2) and a standard item model does not work out the parent's
    // state.
    group->setData(1, ZkRoles::GroupCheckRole);
    const int states[] = {2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        auto *ch = new QStandardItem(QStringLiteral("Channel %1").arg(i + 1));
        ch->setFlags(ch->flags() | Qt::ItemIsUserCheckable);
        ch->setData(states[i], ZkRoles::GroupCheckRole);
        group->appendRow(ch);
    }
    auto *plain = new QStandardItem(QStringLiteral("Device without box"));
    // The role holds a marker string instead of a number for this row, so the picture shows a
    // checkable tree with one row that has no box.
    plain->setData(QString::fromLatin1(kUnShowCheckBox), ZkRoles::GroupCheckRole);
    model->appendRow(group);
    model->appendRow(plain);
    view->setModel(model);
    view->setHeaderHidden(true);
    view->setItemDelegate(new ZKGroupsModelDelege(view));
    view->expandAll();
    view->resize(260, 160);
    return view;
}

QWidget *combos()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    auto *combo = new ZkComboBox(panel);
    combo->addItems({QStringLiteral("Main stream"), QStringLiteral("Sub stream"), QStringLiteral("Mobile stream")});
    auto *files = new ZkFileComboBox(panel);
    files->addItem(QStringLiteral("/home/operator/Videos/records"));
    layout->addWidget(combo);
    layout->addWidget(files);
    layout->addWidget(new Widget_SearchBox(panel));
    panel->resize(300, 130);
    return panel;
}

QWidget *markedCalendar()
{
    auto *calendar = new ZkCalendar(QDate(2024, 9, 10));
    for (int day : {3, 4, 12, 25})
        calendar->markDate(QDate(2024, 9, day));
    // A mark outside the month on view. 30 September 2024 is a Monday, so 2 October falls in the
    // same week and can appear among the trailing days.
    calendar->markDate(QDate(2024, 10, 2));
    return calendar;
}

// The edition with the Persian line and the teal skin.
QWidget *persianTealCalendar()
{
    // Both flags are on just while the calendar is constructed and are set to false right after.
    // The calendar therefore has to read them in its constructor, and calendars built by other
    // entries do not inherit this edition.
    AppConfig::instance()->setFlag(ZkCalendar::kPersianDateFlag, true);
    AppConfig::instance()->setFlag(ZkCalendar::kTealSkinFlag, true);
    auto *calendar = new ZkCalendar(QDate(2024, 3, 21));
    calendar->markDate(QDate(2024, 3, 8));
    AppConfig::instance()->setFlag(ZkCalendar::kPersianDateFlag, false);
    AppConfig::instance()->setFlag(ZkCalendar::kTealSkinFlag, false);
    return calendar;
}

QWidget *dateTimePopup()
{
    auto *popup = new ZkDateTimeEditPopup;
    popup->setDateTime(QDateTime(QDate(2024, 9, 10), QTime(14, 5, 42)));
    popup->timeList()->setCurrentRow(28);
    // The time is set again after a row of the time list has been chosen, so the editor shows
    // 14:05:42 whatever the choice of the row did to it.
    popup->timeEdit()->setTime(QTime(14, 5, 42));
    return popup;
}

QWidget *dateTimeEdit()
{
    auto *edit = new ZkDateTimeEdit;
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    edit->setCalendarPopup(true);
    edit->setDateTime(QDateTime(QDate(2024, 9, 10), QTime(14, 5, 42)));
    edit->resize(180, 24);
    return edit;
}

// A groups model on a database of its own, kept for the whole gallery run.
ZKGroupsModel *sampleGroups(QObject *parent)
{
    // The first call creates the database, a provisional current user, three groups and three
    // devices; later calls skip all that and return a new model over the same data. The model
    // belongs to the given parent, or to the caller when the parent is null. Code that changes the
    // data through one model changes it for the entries that follow.
    static std::unique_ptr<TestDatabase> database;
    if (!database) {
        database = std::make_unique<TestDatabase>();
        auto *user = new ZKUser;
        user->ID = 1;
        user->Name = QStringLiteral("admin");
        user->Type = qint8(ZKUser::SuperUser);
        // A current user is set before the groups model is created and filled. sampleAccounts()
        // later replaces it with the super user read from the user table.
        Model_ServiceLocator::setCurUser(user);
        auto *model = new ZKGroupsModel;
        const QStringList groups = {QStringLiteral("Lobby"), QStringLiteral("Parking"), QStringLiteral("Warehouse")};
        for (const QString &g : groups)
            model->addGroup(g);
        // The last column is the row of the group that receives the device: 0 is Lobby and 1 is
        // Parking. Warehouse gets none, so the trees also show an empty group. The channels add up
        // to six: three, two and one.
        const struct { const char *name; const char *address; int channels; int group; } rows[] = {
            {"Front door NVR", "10.0.0.11", 3, 0}, {"Reception", "10.0.0.12", 2, 0}, {"Gate camera", "10.0.0.21", 1, 1}};
        for (const auto &r : rows) {
            auto *device = new ZKDevice(qApp); // lives as long as the rows naming it
            device->Name = QString::fromLatin1(r.name);
            device->Address = QString::fromLatin1(r.address);
            device->Port = 6000;
            device->ChannelNum = unsigned(r.channels);
            // The channel count is stored twice, as ChannelNum and in the information record, and
            // the two are kept equal.
            device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(r.channels));
            ZKDeviceTable table;
            // The device goes into its own table before the group gets the row that names it; the
            // link needs a stored device to refer to.
            table.addDevice(device);
            model->addDeviceToGroup(device, model->index(r.group, 0));
        }
        // The model used for filling is dropped, so the first caller receives a freshly made model
        // over the stored rows, just as later callers do.
        delete model;
    }
    return new ZKGroupsModel(parent);
}

QWidget *groupTree()
{
    // The view wants the model in its constructor, so the model is made without a parent first and
    // handed to the view afterwards. From then on it is destroyed with the view.
    ZKGroupsModel *model = sampleGroups(nullptr);
    auto *shown = new GroupView(nullptr, model);
    model->setParent(shown);
    shown->expandAll();
    shown->resize(260, 300);
    return shown;
}

// A device row dragged over the lower half of Lobby: the line above its first device.
void showDropLine(QWidget *widget)
{
    auto *view = static_cast<GroupView *>(widget);
    ZKGroupsModel *model = view->groupsModel();
    // The drop state is written directly into the model instead of acting out a drag. The target
    // is the first device of group 0 with the line above it, and the current row is the first
    // device of Parking, as the row being dragged. Plain members do not trigger a repaint, hence
    // the update() at the end.
    model->m_dropIndex = model->index(0, 0, model->index(0, 0));
    model->m_bDropAbove = true;
    view->setCurrentIndex(model->index(0, 0, model->index(1, 0)));
    view->viewport()->update();
}

QWidget *playbackTree()
{
    auto *view = new ZkTreeView;
    // A plain item model takes the place of the groups model here, so this picture does not depend
    // on the sample database. It has the three levels group, device and channel, plus one device
    // without channels.
    auto *model = new QStandardItemModel(view);
    const QIcon group(QStringLiteral(":/icons/res/gray1/addgroup.png"));
    const QIcon device(QStringLiteral(":/icons/res/gray1/device.png"));
    const QIcon channel(QStringLiteral(":/icons/res/gray1/channel.png"));
    auto *lobby = new QStandardItem(group, QStringLiteral("Lobby"));
    auto *nvr = new QStandardItem(device, QStringLiteral("Front door NVR"));
    for (int i = 1; i <= 3; ++i)
        nvr->appendRow(new QStandardItem(channel, QStringLiteral("Channel %1").arg(i)));
    lobby->appendRow(nvr);
    auto *parking = new QStandardItem(group, QStringLiteral("Parking"));
    parking->appendRow(new QStandardItem(device, QStringLiteral("Gate camera")));
    model->appendRow(lobby);
    model->appendRow(parking);
    view->setModel(model);
    view->setChannelDragEnabled(true);
    view->expandAll();
    view->resize(240, 200);
    return view;
}

// Users in the sample database below its super user, and the service locator's models over it
// (kept for the whole gallery run).
void sampleAccounts()
{
    // Set at the end of the first call and tested at the start, so the users and rights are
    // inserted once however many entries ask for them. A second pass would add the same accounts
    // again.
    static Model_ServiceLocator *locator = nullptr;
    if (locator)
        return;
    // Called for its side effect: it makes sure that the database with its groups and devices
    // exists. The returned model is not needed and is deleted at once.
    delete sampleGroups(nullptr);
    // Lowered before the users are added, because each added user has a password to hash; four
    // slow hashes would delay whichever entry comes first.
    PasswordCipher::setHashIterations(1000);
    // parentRow is an index into the rows already inserted, so a parent must stand before its
    // children. For patrol it is 1, which gives the ID of front-desk; -1 means that there is no
    // parent.
    const struct { const char *name; int type; int parentRow; } rows[] = {
        {"admin", 0, -1}, {"front-desk", 1, 0}, {"night-shift", 2, 1}, {"patrol", 2, 1}};
    QList<qint64> ids;
    for (const auto &r : rows) {
        ZKUser user;
        user.Name = QString::fromLatin1(r.name);
        user.Type = qint8(r.type);
        user.ParentUserID = r.parentRow < 0 ? -1 : ids.at(r.parentRow);
        user.Password = QStringLiteral("secret1");
        ZKUserTable table;
        table.addUser(&user);
        // The ID is read after addUser(), which stores the row; the later rows and the rights
        // below refer to users by these IDs.
        ids << user.ID;
    }
    // front-desk may do everything but PTZ on every third channel and group editing; the
    // night shift sees the first channel of each device live.
    ZKDatabase db;
    // NO counts a device's channels from 0, and a comparison in the SELECT yields 1 or 0. NO <> 2
    // therefore gives PTZ to channels 0 and 1 and withholds it from channel 2, which of the sample
    // devices just the front door recorder has. The other seven rights are 1 for each channel row.
    db.exec(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
                           "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                           "SELECT ?, ID, 1, NO <> 2, 1, 1, 1, 1, 1, 1 FROM TGroupChannel"), {ids[1]}, "gallery");
    // NO = 0 grants live view and PTZ on a device's first channel. Playback and local playback are
    // granted on all channels, the remaining four rights on none.
    db.exec(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
                           "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                           "SELECT ?, ID, NO = 0, NO = 0, 0, 0, 1, 0, 0, 1 FROM TGroupChannel"), {ids[2]}, "gallery");
    // One row per device: front-desk may configure it but may not use two-way talk.
    db.exec(QStringLiteral("INSERT INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk) SELECT ?, ID, 1, 0 FROM TDevice"),
            {ids[1]}, "gallery");
    db.exec(QStringLiteral("UPDATE TUser SET DeviceOP = 1, LogOP = 1, EmapOP = 1, LocalRecordSchuOP = 1, AlarmConfig = 1 "
                           "WHERE ID = ?"), {ids[1]}, "gallery");
    db.exec(QStringLiteral("UPDATE TUser SET LogOP = 1 WHERE ID = ?"), {ids[2]}, "gallery");
    locator = new Model_ServiceLocator; // lives as long as the pictures need it
    // The order counts. The base models come first because usersModel() is used two lines on; then
    // the stored super user becomes the current user and the user list is read again; the
    // remaining models are created last, with that user in place.
    locator->createBaseModels();
    ZKUserTable table;
    Model_ServiceLocator::setCurUser(table.getUserById(ids.first()));
    Model_ServiceLocator::usersModel()->reload();
    locator->createModels();
}

QWidget *accountPage()
{
    sampleAccounts();
    auto *page = new Widget_AccountManagement;
    page->resize(520, 260);
    return page;
}

void selectThirdUser(QWidget *widget)
{
    auto *page = static_cast<Widget_AccountManagement *>(widget);
    // Row 2 counts from 0: admin and front-desk stand above it, in the order in which
    // sampleAccounts() stored them.
    page->table()->selectRow(2);
}

// The operator "night-shift" opened by the super user, on the PTZ row with one channel taken.
QWidget *userEditor()
{
    sampleAccounts();
    // value(2) gives null when the list holds fewer than three users, and the editor takes a null
    // user as a request for a new account, as newUserEditor() shows.
    ZKUser *user = Model_ServiceLocator::usersModel()->users().value(2);
    auto *editor = new Widget_Account_Add(user);
    // Choosing a row of the privilege list decides which right the channel tree shows, so it comes
    // before uncheckOneChannel() touches the tree.
    editor->privilegeList()->setCurrentRow(1);
    auto *frame = inFrame(editor, uiText(766));
    return frame;
}

// The operator is given PTZ on the second channel of the first device.
void uncheckOneChannel(QWidget *widget)
{
    // The widget handed over is the dialog frame, so the editor has to be looked up inside it.
    auto *editor = widget->findChild<Widget_Account_Add *>();
    QTreeWidgetItem *device = editor->groupTree()->topLevelItem(0)->child(0);
    // The device had its first of three channels granted. With the second one checked as well, two
    // of three are set, and the boxes of the device and its group have to show a partial state.
    // The change is made after showing, so it passes through the tree's own handling.
    device->child(1)->setCheckState(0, Qt::Checked);
}

QWidget *newUserEditor()
{
    sampleAccounts();
    // A null user opens the form for a new account.
    auto *editor = new Widget_Account_Add(nullptr);
    editor->privilegeList()->setCurrentRow(8);
    return inFrame(editor, uiText(770));
}

// The check-box tree alone: a device with a disabled channel, a fully granted one; the states
// are set after building, as a user would, so that they propagate.
QWidget *rightsTree()
{
    auto *tree = new Widget_Playback_GroupTree;
    const Qt::ItemFlags on = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    QList<QTreeWidgetItem *> toCheck;
    {
        // Signals are blocked while the items are built, so setting the first states does not set
        // off the tree's propagation on a half-built tree. The blocker ends with this block,
        // before the channels are checked.
        const QSignalBlocker quiet(tree);
        auto *group = new QTreeWidgetItem(tree, {QStringLiteral("Lobby")});
        group->setFlags(on);
        group->setCheckState(0, Qt::Unchecked);
        // Channel codes: 2 is to be checked, 0 stays unchecked and -1 is disabled and grey. The
        // first device mixes all three, the second has both its channels checked.
        const struct { const char *name; QList<int> channels; } devices[] = {{"Front door NVR", {2, 0, -1}}, {"Reception", {2, 2}}};
        for (const auto &d : devices) {
            auto *device = new QTreeWidgetItem(group, {QString::fromLatin1(d.name)});
            device->setFlags(on);
            device->setCheckState(0, Qt::Unchecked);
            for (int i = 0; i < d.channels.size(); ++i) {
                auto *channel = new QTreeWidgetItem(device, {QStringLiteral("Channel %1").arg(i + 1)});
                // A disabled channel lacks ItemIsEnabled but keeps its box, so the picture shows a
                // right that exists and cannot be changed.
                channel->setFlags(d.channels[i] < 0 ? Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : on);
                if (d.channels[i] < 0)
                    channel->setForeground(0, QColor(0x80, 0x80, 0x80));
                channel->setCheckState(0, Qt::Unchecked);
                if (d.channels[i] == 2)
                    toCheck << channel;
            }
        }
    }
    // Checked one at a time with signals on, as clicks would do it. Front door NVR ends with one
    // of its two enabled channels checked, Reception with both.
    for (QTreeWidgetItem *channel : toCheck)
        channel->setCheckState(0, Qt::Checked);
    tree->setItemDelegate(new ZkCheckedItemDelegate(tree));
    tree->expandAll();
    tree->resize(260, 200);
    return tree;
}

QWidget *foundDeviceForm()
{
    // The form keeps a pointer to the record, so the record must outlive this function. It is
    // refilled on each call, so the run in the second skin starts from the same values.
    static FoundDeviceInfo record;
    record.address = QStringLiteral("192.168.1.64");
    record.gateway = QStringLiteral("192.168.1.1");
    record.subnetMask = QStringLiteral("255.255.255.0");
    record.webPort = QStringLiteral("80");
    record.mediaPort = 6000;
    record.mode = 2;
    return inFrame(new widget_device_modify(nullptr, &record), uiText(937));
}

// Menus shown opened side by side, as the operator sees them one at a time.
QWidget *openedMenus(QWidget *holder, const QList<QMenu *> &menus, QWidget *above = nullptr)
{
    auto *column = new QVBoxLayout(holder);
    if (above)
        column->addWidget(above);
    auto *row = new QHBoxLayout;
    for (QMenu *menu : menus) {
        // A QMenu is a popup window by default; with the plain widget flag it becomes an ordinary
        // child that a layout can place. Changing the flags hides the widget, which is why show()
        // follows below.
        menu->setWindowFlags(Qt::Widget);
        // Fixed at the size the menu would open with; the layout could otherwise stretch or
        // squeeze it and alter how its items are drawn.
        menu->setFixedSize(menu->sizeHint());
        row->addWidget(menu, 0, Qt::AlignTop);
        menu->show();
    }
    row->addStretch();
    column->addLayout(row);
    return holder;
}

QWidget *mainWindowMenus()
{
    auto *holder = new QWidget;
    // The callback answers true whatever action it is asked about, so no action is turned away by
    // it.
    auto *menu = new MainWindowMenu(holder, AppConfig::instance(), [](MainWindowMenu::Action) { return true; }, {});
    QList<QMenu *> menus;
    // Goes by the enumeration up to MenuCount, so a menu added to it appears in the picture
    // without a change here.
    for (int m = 0; m < MainWindowMenu::MenuCount; ++m)
        menus.append(menu->menu(MainWindowMenu::Menu(m)));
    return openedMenus(holder, menus, menu->menuBar());
}

// The pane menu of the live grid and the group, device and channel menus of its tree, with
// nothing selected: the items that need a pane or a channel are disabled.
QWidget *liveMenus()
{
    auto *holder = new QWidget;
    auto *grid = new ZKVideoScreen(holder);
    grid->hide();
    // A right click on the grid with no pane selected sets the items as the operator sees them.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton, {});
    // The right press makes the grid prepare its menu and open it as a popup. The popup is closed
    // again on the next line, and openedMenus() later shows the same menu as a plain widget.
    QApplication::sendEvent(grid, &click);
    grid->contextMenu()->hide();
    auto *tree = new MainViewTree(holder);
    tree->hide();
    // The stream every channel of the row plays carries the check mark: a group on main, a
    // kind-3 device on mobile, a channel on sub.
    tree->action(MainViewTree::kMainStreamAll)->setChecked(true);
    tree->deviceAction(MainViewTree::kMobileStreamAll)->setChecked(true);
    tree->action(MainViewTree::kSubStream)->setChecked(true);
    return openedMenus(holder, {grid->contextMenu(), tree->groupMenu(), tree->deviceMenu(), tree->channelMenu()});
}

// The forced password change of a device that checks long passwords.
QWidget *forcedPasswordChange()
{
    // The dialog is given the address of this device, so the device is kept for the whole run. The
    // bit set in its information record selects the form with the long password rules.
    static ZKDevice device;
    device.Name = QStringLiteral("Front door");
    device.Address = QStringLiteral("192.168.1.64");
    device.devInfo.setByte(Widget_ChangePwd::kLongPasswordByte, Widget_ChangePwd::kLongPasswordBit);
    return new Widget_ChangePwd(&device);
}

// Controls of each kind disabled, as the skins draw them: a push button, an icon-only and a
// text-under-icon tool button, and a menu with one item disabled.
QWidget *disabledControls()
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout;
    auto *push = new QPushButton(QStringLiteral("Open All Channels"), holder);
    auto *iconOnly = new QToolButton(holder);
    iconOnly->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview-stop"))));
    iconOnly->setIconSize(QSize(32, 28));
    // The object names let style sheet rules written for controlbutton and toolbutton apply, so
    // the disabled look comes from the skin and not from the default style.
    iconOnly->setObjectName(QStringLiteral("controlbutton"));
    auto *underIcon = new QToolButton(holder);
    underIcon->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview-layout9"))));
    underIcon->setIconSize(QSize(24, 24));
    underIcon->setText(QStringLiteral("9"));
    underIcon->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    underIcon->setObjectName(QStringLiteral("toolbutton"));
    for (QWidget *w : {static_cast<QWidget *>(push), static_cast<QWidget *>(iconOnly), static_cast<QWidget *>(underIcon)}) {
        w->setEnabled(false);
        row->addWidget(w);
    }
    auto *menu = new QMenu(holder);
    menu->addAction(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("openvideo"))), QStringLiteral("Open video"));
    menu->addAction(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-capture"))), QStringLiteral("Snapshot"))->setEnabled(false);
    // openedMenus() installs a vertical layout on the holder, and just because of that the cast on
    // the next line holds. The row of buttons is then put at index 0, above the menu.
    openedMenus(holder, {menu});
    static_cast<QVBoxLayout *>(holder->layout())->insertLayout(0, row);
    return holder;
}

// The LAN search dialog after two answers and the end of the search, the first row chosen.
void showFoundDevices(QWidget *widget)
{
    auto *dialog = static_cast<Dialog_Base *>(widget);
    // The LAN search page sits inside the frame as its content; the events below go to the page
    // and not to the frame.
    auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget());
    namespace sr = orvadex::rec::search;
    const struct { const char *address; int port; const char *type; const char *mac; } rows[] = {
        {"192.168.1.64", 6000, "NVR", "02:4F:56:44:00:01"}, {"192.168.1.65", 6000, "IPC", "02:4F:56:44:00:02"}};
    for (const auto &row : rows) {
        // One search answer in the layout a device sends. The record is zeroed first, and the
        // texts are written with their field widths, so fields that are not filled read as empty
        // or 0.
        DevSearchRecord r{};
        orvadex::rec::setTextAt(r.bytes, sr::Address, sr::AddressWidth, row.address);
        orvadex::rec::setTextAt(r.bytes, sr::Netmask, sr::NetmaskWidth, "255.255.255.0");
        orvadex::rec::setTextAt(r.bytes, sr::Gateway, sr::GatewayWidth, "192.168.1.1");
        orvadex::rec::setU32At(r.bytes, sr::MediaPort, uint32_t(row.port));
        orvadex::rec::setU32At(r.bytes, sr::WebPort, 80);
        orvadex::rec::setTextAt(r.bytes, sr::Version, sr::VersionWidth, "V1.0.0 build 20260101");
        orvadex::rec::setTextAt(r.bytes, sr::DeviceType, sr::DeviceTypeWidth, row.type);
        orvadex::rec::setTextAt(r.bytes, sr::Mac, sr::MacWidth, row.mac);
        orvadex::rec::setU32At(r.bytes, sr::ChannelCount, 8);
        QDevDataEvent hit(ZKEvent::SearchHit, r.bytes, int(sizeof r.bytes), 0);
        // sendEvent() returns after the page has handled the event, so the record may live on the
        // stack for the length of one loop pass.
        QCoreApplication::sendEvent(search, &hit);
    }
    // An answer without data and with length 0 marks the end of the search.
    QDevDataEvent end(ZKEvent::SearchHit, nullptr, 0, 0);
    QCoreApplication::sendEvent(search, &end);
    search->table()->selectRow(0);
    // Selecting the row is followed by a direct call of the slot, so the parts of the page that
    // depend on the chosen device are brought up to date in the picture.
    search->selectionChangedResponse(search->table()->model()->index(0, 0));
}

// A configuration page stand-in that shows its menu text, so that the dialog's picture shows
// the menu of every page the rules offer.
class GalleryConfigPage : public ParamDlg
{
public:
    // The label comes from the base class through infoLabel(). It is placed at the top, with a
    // stretch below that takes up the rest of the page.
    explicit GalleryConfigPage(QWidget *parent) : ParamDlg(parent)
    {
        auto *layout = new QVBoxLayout(this);
        infoLabel()->setText(QStringLiteral("Settings of this page"));
        layout->addWidget(infoLabel());
        layout->addStretch();
    }
    // The read, default and write calls report 0 and do nothing, so opening the dialog needs no
    // session behind the page.
    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }
};

// A week painted in every snapshot type: timing on working days, motion in the evenings, alarm
// on Wednesday morning, intelligent around noon, two types overlapping on Friday evening.
uchar *sampleWeek()
{
    // Static because a pointer into it is returned. There is one such week: it is cleared and
    // painted again on each call, and a second call rewrites what the first caller was given.
    static CapturePlanParam week{};
    std::memset(week.schedule, 0, sizeof week.schedule);
    // Day 0 is Sunday, so days 1 to 5 are the working days. Taking a cell as half an hour, cells
    // 16 to 35 cover 08:00 to 18:00, and cells 36 to 45 in the next loop cover 18:00 to 23:00.
    for (int d = 1; d <= 5; ++d)
        for (int c = 16; c < 36; ++c)
            week.schedule[d][c] |= 0x01;
    for (int d = 0; d < 7; ++d)
        for (int c = 36; c < 46; ++c)
            week.schedule[d][c] |= 0x02;
    for (int c = 0; c < 12; ++c)
        week.schedule[3][c] |= 0x04;
    // The bits are added and not assigned, so a cell can carry more than one type: on working days
    // cells 22 to 27, that is 11:00 to 14:00, already hold 0x01 and end up as 0x81.
    for (int d = 0; d < 7; ++d)
        for (int c = 22; c < 28; ++c)
            week.schedule[d][c] |= 0x80;
    return &week.schedule[0][0];
}

// The snapshot schedule page of a recorder offering all four snapshot types.
QWidget *capturePlanPage()
{
    ZKDevInfoRecord info;
    // The two entries in the information record make the page offer the full set of types. They
    // must be set before the page is constructed, because the record is passed to the constructor.
    info.setByte(CapturePlan::kTypeSetByte, 4);
    info.setWord(CapturePlan::kTypeSetWord, CapturePlan::kType7Bit);
    auto *page = new CapturePlan(nullptr, info);
    // The channel count has to stand before initPage(), which builds the controls, and the
    // schedule can be set just after it, when the frame exists.
    page->channelCount = 8;
    page->initPage();
    page->scheduleFrame()->setScheduleData(sampleWeek());
    page->resize(640, 520);
    return page;
}

QWidget *analysisSchedulePage()
{
    // Takes the same steps in the same order as the snapshot page: channel count, initPage(), then
    // the week. It also uses the same painted week, so the two grids can be compared.
    auto *page = new NewDVRSchedulePage(nullptr);
    page->channelCount = 4;
    page->initPage();
    page->scheduleFrame()->setScheduleData(sampleWeek());
    page->resize(640, 520);
    return page;
}

// The e-mail schedule grid of a recorder offering every type: normal on working days, motion
// in the evenings, exceptions on Wednesday morning, intelligent at noon, smart events (bit 5)
// on Friday afternoon.
QWidget *weekSchedulePage()
{
    ZKDevInfoRecord info;
    // The capability bits go into the local record first; the record is then copied into the block
    // and also passed to the constructor, so both see the same bits.
    info.setByte(NewNVRSchedulePage::kCapByte230, NewNVRSchedulePage::kCameraAnalysisBit);
    info.setWord(NewNVRSchedulePage::kType7Word, NewNVRSchedulePage::kType7Bit);
    // The page is given a pointer to this block, so it must outlive the function. The total of
    // four channels is written into the block's copy alone; the constructor receives the number 4
    // as an argument.
    static RemoteDeviceBlock block;
    block.info = info;
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, 4);
    auto *page = new NewNVRSchedulePage(nullptr, NewNVRSchedulePage::EmailMode, 4, info, 0);
    page->channelCount = 4;
    page->setDeviceInfo(&block);
    page->initPage();
    // One byte per half hour, the days in a row of 48 cells each. Day 3, cell 5 is byte 3 * 48 + 5
    // = 149. The array is static, so it is cleared on each call before painting.
    static uchar cells[NewNVRSchedulePage::kGridBytes];
    std::memset(cells, 0, sizeof cells);
    for (int d = 1; d <= 5; ++d)
        for (int c = 16; c < 36; ++c)
            cells[d * 48 + c] |= 0x01;
    for (int d = 0; d < 7; ++d)
        for (int c = 36; c < 46; ++c)
            cells[d * 48 + c] |= 0x02;
    for (int c = 0; c < 12; ++c)
        cells[3 * 48 + c] |= 0x04;
    for (int d = 0; d < 7; ++d)
        for (int c = 22; c < 28; ++c)
            cells[d * 48 + c] |= 0x08;
    // Bytes 5 * 48 + 28 = 268 to 273: Friday from 14:00 to 17:00. Those cells already hold the
    // normal type 0x01 and become 0x21, so the grid has to draw two types in one cell.
    for (int c = 28; c < 34; ++c)
        cells[5 * 48 + c] |= 0x20;
    page->scheduleFrame()->setScheduleData(cells);
    // Enabled by hand, because no answer of a device arrives here to do it.
    page->scheduleFrame()->setEnabled(true);
    page->resize(640, 560);
    return page;
}

// The hour strips of a classic recorder with alarm inputs: all day normal, motion at night,
// alarm in office hours.
QWidget *recordSchedulePage()
{
    // Kept for the whole run because the page holds a pointer to it. The alarm input count is
    // given before initPage(), where the page decides which strips to build.
    static RemoteDeviceBlock block;
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    block.info.setByte(SchedulePage::kAlarmInputs, 4);
    auto *page = new SchedulePage(nullptr);
    page->setDeviceInfo(&block);
    page->initPage();
    // One bit per hour, bit 0 being midnight to 01:00. 0x00FFFFFF is all 24 hours; 0x00C0003F sets
    // bits 0 to 5 and 22 to 23, so 22:00 to 06:00; 0x0003FF00 sets bits 8 to 17, so 08:00 to
    // 18:00.
    page->strip(0)->setCheckedMask(0x00FFFFFF);
    page->strip(1)->setCheckedMask(0x00C0003F);
    page->strip(2)->setCheckedMask(0x0003FF00);
    page->resize(820, 560);
    return page;
}

QWidget *captureSetPage()
{
    auto *page = new CaptureSet(nullptr);
    page->initPage();
    // The label counts channels from 1 while the item data counts from 0: the entry ending in 4
    // carries 3.
    for (int i = 1; i <= 4; ++i)
        page->channelBox()->addItem(uiText(1487) + QString::number(i), i - 1);
    page->resize(600, 360);
    return page;
}

// The configuration dialog for one of the emulator's demo devices (0 DVR, 1 NVR, 2 camera), or
// for a device of the given kind.
QWidget *remoteConfigDialog(int demo, const orvadex::emu::DeviceSpec *spec = nullptr)
{
    // Puts the sample page in the registry for each page number. The registry is shared, so the
    // entries remain after this call; registering again for the next dialog replaces them with the
    // same thing.
    for (int i = 0; i < RemoteConfig::kPageCount; ++i)
        RemoteConfig::registerPage(i, [](const RemoteConfig::PageContext &c) { return new GalleryConfigPage(c.shell); });
    orvadex::emu::Options options;
    options.devices = 3;
    // The emulator is not started. It serves to compose the information record of the chosen demo
    // device and may be destroyed on return, because the bytes are copied into the device below.
    orvadex::emu::Emulator emu(options);
    // A given kind of device replaces the demo one before its information is read; done later it
    // would have no effect on the record.
    if (spec)
        emu.setSpec(demo, *spec);
    const ZKDeviceInfo info = emu.deviceInfo(demo);
    auto *device = new ZKDevice;
    device->Name = QStringLiteral("Demo device");
    device->devInfo.assign(info.bytes, int(sizeof info.bytes));
    // The device's flag for the SD card page is set by hand, since no login takes place that could
    // set it.
    device->sdcardPageShow = 1;
    auto *dialog = new RemoteConfigDialogBase(device, nullptr);
    // The dialog needs the device in its constructor, so the device is created first and becomes
    // the dialog's child afterwards. Both then go away together.
    device->setParent(dialog);
    return dialog;
}

// The dialog of the newer analytics recorder with its analytics group open: the menu's longest
// names ("Pedestrian Detection", "Intelligent Statistics").
QWidget *remoteConfigAnalyticsDialog()
{
    orvadex::emu::DeviceSpec spec;
    // When the profile name is unknown the factory returns null, and the test fails at its check
    // of the widget instead of showing some other device.
    if (!orvadex::emu::namedProfile(QStringLiteral("newer-analytics"), &spec))
        return nullptr;
    return remoteConfigDialog(0, &spec);
}

void openAnalyticsGroup(QWidget *dialog)
{
    auto *base = qobject_cast<RemoteConfigDialogBase *>(dialog);
    // A failed cast or a dialog without a shell ends the step quietly. The picture then shows the
    // dialog as it opened.
    if (!base || !base->shell())
        return;
    QPushButton *header = base->shell()->menu()->headers[size_t(RemoteConfig::AnalysisGroup)];
    // The header is clicked just when the group is closed, because a click on the header of an
    // open group could fold it again.
    if (!base->shell()->menu()->containers[size_t(RemoteConfig::AnalysisGroup)]->isVisible())
        header->click();
    // Lets pending layout and paint events run, so the opened group has its final geometry before
    // the checks measure it.
    QCoreApplication::processEvents();
}

// A channel configuration page built for an emulated recorder (no device contacted: the lists
// show what the device offers, the values their first entries).
template <class Page>
class GalleryChannelPage : public QWidget
{
public:
    explicit GalleryChannelPage(const orvadex::emu::DeviceSpec &spec)
    {
        orvadex::emu::Options options;
        options.devices = 1;
        // The emulator lives for the length of the constructor and is not started. The information
        // record it composes is copied into m_block, and the page refers to that copy.
        orvadex::emu::Emulator emu(options);
        emu.setSpec(0, spec);
        const ZKDeviceInfo info = emu.deviceInfo(0);
        m_block.info.assign(info.bytes, int(sizeof info.bytes));
        m_page = new Page(this);
        // The device information and the channel count must be in place before initPage(), which
        // builds the lists from them.
        m_page->setDeviceInfo(&m_block);
        m_page->channelCount = m_block.info.totalChannels();
        m_page->initPage();
        m_page->show();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_page);
        // A default size. Factories that need more room resize the frame after construction, as
        // the IP camera and alarm kit pages do.
        resize(700, 440);
    }

private:
    RemoteDeviceBlock m_block;
    Page *m_page = nullptr;
};

// A recorder of 8 IP channels, 5 holding cameras, with custom stream protocols.
orvadex::emu::DeviceSpec galleryIpRecorder()
{
    // Starts from the demo recorder with number 1 and raises it to eight channels. The flag for
    // custom protocols goes with the protocol list that the edit and add dialogs are given.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(1);
    spec.channels = 8;
    spec.profile.customProtocols = true;
    return spec;
}

QWidget *ipCameraPage()
{
    auto *frame = new GalleryChannelPage<IPCamera>(galleryIpRecorder());
    // The frame is a plain widget around the page, so the page is looked up by its type.
    auto *page = frame->findChild<IPCamera *>();
    QList<QByteArray> records = orvadex::emu::ipcChannelDefaults(8, 0, 5);
    // Index 3 is the fourth channel, one of the first five that hold a camera, so the list shows a
    // configured camera that is not connected next to connected ones.
    records[3][IpcChannelParam::kLinkState] = 0; // one camera not connected
    page->showRecords(records);
    // Wider than the frame's default, to make room for the columns of the camera table.
    frame->resize(900, 480);
    return frame;
}

ZKDevInfoRecord galleryIpRecorderInfo()
{
    orvadex::emu::Options options;
    options.devices = 1;
    orvadex::emu::Emulator emu(options);
    // The record comes from the same specification as the camera page, so the dialogs opened on
    // their own see the same capabilities as those opened from the page.
    emu.setSpec(0, galleryIpRecorder());
    const ZKDeviceInfo info = emu.deviceInfo(0);
    ZKDevInfoRecord record;
    record.assign(info.bytes, int(sizeof info.bytes));
    return record;
}

QWidget *ipCameraEditDialog()
{
    // Index 2 is the third channel, which holds a camera. The byte array is copied out of the
    // list, so the temporary list may go away.
    QByteArray record = orvadex::emu::ipcChannelDefaults(8, 0, 5).at(2);
    auto *edit = new IPCEdit(record, galleryIpRecorderInfo(), orvadex::emu::streamProtocolDefaults());
    return inFrame(edit, uiText(202));
}

QWidget *ipCameraAddDialog()
{
    auto *add = new IPCAdd(nullptr, galleryIpRecorderInfo(), orvadex::emu::streamProtocolDefaults());
    // The fields are filled after construction, as typed text would be; nothing is sent to the
    // address shown.
    add->addressEdit()->setText(QStringLiteral("192.168.1.60"));
    add->portEdit()->setText(QStringLiteral("80"));
    add->userEdit()->setText(QStringLiteral("admin"));
    return inFrame(add, uiText(202));
}

QWidget *ipCameraQuickAddDialog()
{
    auto *quick = new IPCAddQuick(nullptr, nullptr);
    // One more camera is added to the emulator's default hits, so the table has an additional row.
    quick->showHits(orvadex::emu::defaultFoundCameras() + QList<QByteArray>{orvadex::emu::foundCamera(3)});
    // Selects the second row across columns 0 to 7. A selection made in code does not raise
    // cellClicked, so the signal is emitted by hand to run whatever the dialog does for a clicked
    // row.
    quick->table()->setRangeSelected(QTableWidgetSelectionRange(1, 0, 1, 7), true);
    emit quick->table()->cellClicked(1, 1);
    return inFrame(quick, uiText(180));
}

orvadex::emu::DeviceSpec galleryHybridRecorder()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    // Sixteen channels in all, of which eight are analogue; the other eight are left for IP
    // cameras, so the page has to tell the two kinds apart.
    spec.channels = 16;
    spec.analogChannels = 8;
    return spec;
}

// An emulated device, its records of one type given, logged in: where a page drawn over a live
// picture starts. Members end in this order: the session logs out before the device stops.
class GalleryLiveDevice : public QWidget
{
protected:
    // False when the emulator cannot start. ready says when the login has brought what the page
    // needs.
    bool start(const orvadex::emu::DeviceSpec &spec, int type, const QList<QByteArray> &records, const QString &name,
               const std::function<bool(const ZKDevice &)> &ready = {})
    {
        orvadex::emu::Options options;
        options.devices = 1;
        // Makes the emulator send a generated picture, so the pages below have something to draw
        // their zones and rules on.
        options.testPattern = true;
        m_emu = std::make_unique<orvadex::emu::Emulator>(options);
        // The specification is set before the start, the records after it. The port is also read
        // after the start, when the emulator has one to report.
        m_emu->setSpec(0, spec);
        QString error;
        // On failure start() leaves the device untouched and returns false; the callers then leave
        // their page pointer null.
        if (!m_emu->start(&error))
            return false;
        m_emu->setParamRecords(0, type, QByteArray(), records);
        m_device.Name = name;
        m_device.Address = QStringLiteral("127.0.0.1");
        m_device.Port = m_emu->port(0);
        m_device.User = QStringLiteral("admin");
        m_device.Password = QStringLiteral("admin123");
        // login() returns before the session is up, so the result is awaited. qWaitFor() keeps the
        // event loop running, which the login's answers need in order to arrive.
        m_device.login();
        // Being online is not enough for some pages: the optional ready test has to pass as well.
        // When none is given, the status alone decides. On a timeout false is returned.
        const bool online = QTest::qWaitFor(
            [&] { return m_device.status() == int(ZKDevice::Online) && (!ready || ready(m_device)); }, kEventWaitMs);
        // The handle and the information record are taken after the wait, because both are filled
        // by the login. Copied earlier, they would bind the page to a session that does not exist
        // yet.
        m_block.handle = m_device.session();
        m_block.info = m_device.devInfo;
        return online;
    }
    // As the dialog binds a page before it builds it.
    void bind(ParamDlg *page)
    {
        // Needs the block that start() filled, so it must come after start() and before the page's
        // initPage().
        page->setDeviceInfo(&m_block);
        page->handle = m_block.handle;
        page->channelCount = m_block.info.totalChannels();
    }
    // The page filling the frame, shown until a picture with its overlay has arrived and settleMs
    // more have passed.
    template <class Page> void showOverPicture(Page *page, QSize minimum, int settleMs)
    {
        // The page is shown inside a frame that is itself not shown yet. The waiting is done here,
        // in the factory, so the picture has already arrived when the test shows the frame.
        page->show();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        // The frame takes the size the layout asks for, but at least the given minimum in each
        // direction.
        resize(sizeHint().expandedTo(minimum));
        // A timeout yields a warning and not a failure: the entry goes on and shows the page
        // without a camera picture.
        if (!QTest::qWaitFor([&] { return !page->preview().surface()->picture().isNull(); }, kEventWaitMs))
            qWarning("gallery: no picture reached the page");
        QTest::qWait(settleMs);
    }
    ~GalleryLiveDevice() override
    {
        // The session is closed while the emulator still runs, so the logout has someone to talk
        // to. m_emu is null when start() was not called, hence the check.
        m_device.logout(0);
        if (m_emu)
            m_emu->stop();
    }

    std::unique_ptr<orvadex::emu::Emulator> m_emu;
    ZKDevice m_device;
    RemoteDeviceBlock m_block;
};

// A page drawn over a live picture: an emulated camera whose records already hold zones or a
// region, logged in, the page loaded and its preview playing until a picture with its overlay
// has arrived.
template <class Page>
class GalleryPreviewPage : public GalleryLiveDevice
{
public:
    GalleryPreviewPage(int type, const QList<QByteArray> &records,
                       const orvadex::emu::DeviceSpec &spec = orvadex::emu::Emulator::demoSpec(2))
    {
        // When the emulator or the login fails, the frame stays empty and m_page null, which the
        // destructor allows for.
        if (!start(spec, type, records, QStringLiteral("Camera")))
            return;
        m_page = new Page(this);
        bind(m_page);
        // initPage() creates the controls and readParam() asks the emulated camera for the records
        // given above. The preview is then awaited with the zones already loaded.
        m_page->initPage();
        m_page->readParam();
        // One more picture, so the overlay has been drawn on what shows.
        showOverPicture(m_page, QSize(700, 560), 300);
    }
    ~GalleryPreviewPage() override
    {
        // The destructor of the derived class runs before that of the base. The preview is thus
        // stopped and the page deleted while the session is still open; the logout and the stop of
        // the emulator follow. Left to the widget's own child cleanup, the page would outlive
        // both.
        if (m_page) {
            m_page->stopPreview();
            delete m_page;
        }
    }

private:
    Page *m_page = nullptr;
};

// An analytics rule page over the live picture of an emulated recorder whose channels offer every
// analytics function, its records given, then set up further (a rule selected, the rule panel
// shown) before the picture is taken.
template <class Page>
class GalleryAnalyticsPage : public GalleryLiveDevice
{
public:
    GalleryAnalyticsPage(int type, const QList<QByteArray> &records, const std::function<void(Page *)> &after = {})
    {
        orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
        spec.channels = 4;
        spec.analogChannels = 4;
        spec.profile.bytes << QPair<int, uint8_t>{416, 0x28} << QPair<int, uint8_t>{418, 0x10};
        // One mask per channel, each with its six lowest bits set. There are four entries because
        // the recorder was given four channels above.
        spec.analytics = {0x3F, 0x3F, 0x3F, 0x3F};
        if (!start(spec, type, records, QStringLiteral("Recorder"),
                   [](const ZKDevice &d) { return d.channelFunctions[0] != 0; }))
            return;
        // The constructor takes the channel count from the block, which start() has filled by now.
        m_page = new Page(this, m_block.info.totalChannels());
        bind(m_page);
        m_page->device = &m_device;
        m_page->initPage();
        m_page->readParam();
        // The additional setup runs after the read request and before the page is shown. It may
        // itself wait for events, as the entries that select a rule do.
        if (after)
            after(m_page);
        // Two more pictures: the labels are placed by the first drawing, the selection by the next.
        showOverPicture(m_page, QSize(720, 600), 400);
    }
    ~GalleryAnalyticsPage() override
    {
        // Same order as in the preview page: the page goes while the session is still open, the
        // session and the emulator after it.
        if (m_page) {
            m_page->stopPreview();
            delete m_page;
        }
    }

private:
    Page *m_page = nullptr;
};

// Records of a rule type for four channels: nothing switched on, no channel analysed; channel 1
// with its function on and the given rules (device corners, four per rule).
QList<QByteArray> galleryRuleRecords(int size, int analysisByte, int pointsAt, const QList<QList<QPoint>> &rules,
                                     uint8_t codes, int codesAt)
{
    // Builds one record per channel and then fills in the first one alone, so channels 2 to 4 stay
    // switched off and without rules.
    QList<QByteArray> out;
    for (int c = 0; c < 4; ++c) {
        QByteArray r(size, '\0');
        const int32_t word = size;
        // A record begins with its own size as a 32-bit number.
        std::memcpy(r.data(), &word, 4);
        // -1, stored as 0xFF, says that no channel is analysed. A function that must have one sets
        // the byte to 0 in its first record afterwards.
        r[analysisByte] = char(-1);
        out << r;
    }
    QByteArray &first = out[0];
    first[8] = 1;
    // One bit per rule, filled from the lowest: two rules give (1 << 2) - 1 = 3, so rules 1 and 2
    // are on.
    first[24] = char((1u << rules.size()) - 1);
    first[codesAt] = char(codes);
    for (int rule = 0; rule < rules.size(); ++rule)
        for (int k = 0; k < 4; ++k) {
            // A corner is two signed 16-bit numbers, x then y, so four corners take 16 bytes. Rule
            // index 1, corner 2 lies at pointsAt + 16 + 8 = pointsAt + 24. Each rule must bring at
            // least four corners, since four are read without a check.
            const int16_t xy[2] = {int16_t(rules[rule][k].x()), int16_t(rules[rule][k].y())};
            std::memcpy(first.data() + pointsAt + 16 * rule + 4 * k, xy, 4);
        }
    return out;
}

QWidget *perimeterRulesOverPicture()
{
    namespace pe = orvadex::rec::PerimeterParam;
    // Rule 1 crossed A->B, rule 2 both ways, rule 2 selected (red, with its tick).
    const QList<QByteArray> records = galleryRuleRecords(
        pe::kSize, pe::AnalysisChannel, pe::Points,
        {{{90, 80}, {330, 70}, {340, 260}, {100, 280}}, {{420, 300}, {640, 310}, {620, 520}, {400, 500}}},
        uint8_t(RuleOverlay::AToB | (RuleOverlay::Both << 2)), pe::Directions);
    return new GalleryAnalyticsPage<PerimeterIntrusion>(pe::kType, records, [](PerimeterIntrusion *page) {
        // The wait lets the answer to the read request come in first, so the rules exist when one
        // is selected. Index 1 is the second rule, because the overlay counts from 0.
        QTest::qWait(300);
        page->overlay().setSelected(1);
    });
}

QWidget *stationaryRulesOverPicture()
{
    namespace so = orvadex::rec::StationaryObjectParam;
    // One rule with a code byte of 0, which is written at the position of the object types here
    // and not at a direction field.
    const QList<QByteArray> records = galleryRuleRecords(so::kSize, so::AnalysisChannel, so::Points,
                                                         {{{120, 120}, {360, 100}, {380, 330}, {110, 340}}}, 0,
                                                         so::ObjectTypes);
    // The rule panel shows, with the rule being drawn after the loaded one.
    return new GalleryAnalyticsPage<StationaryObject>(so::kType, records,
                                                      [](StationaryObject *page) { page->ruleButton()->click(); });
}

// Records of a line page for four channels: channel 1 with its function on and the given lines
// (device start and end), 32 bytes apart from linesAt.
QList<QByteArray> galleryLineRecords(int size, int analysisByte, const QList<QList<QPoint>> &lines, uint8_t codes,
                                     int codesAt)
{
    // The counterpart of galleryRuleRecords() for pages that keep a line and not an area in each
    // rule slot.
    QList<QByteArray> out;
    for (int c = 0; c < 4; ++c) {
        QByteArray r(size, '\0');
        const int32_t word = size;
        std::memcpy(r.data(), &word, 4);
        // A negative position means that this record type has no such byte; the counting page
        // passes -1. Without the test the write would land before the start of the record.
        if (analysisByte >= 0)
            r[analysisByte] = char(-1);
        out << r;
    }
    QByteArray &first = out[0];
    first[8] = 1;
    // The mask of lines in use: three lines give (1 << 3) - 1 = 7.
    first[24] = char((1u << lines.size()) - 1);
    first[codesAt] = char(codes);
    for (int k = 0; k < lines.size(); ++k) {
        // Start x and y, then end x and y, together 8 bytes at the beginning of a 32-byte slot.
        // Slots start at 32, so line index 2 lies at 32 + 64 = 96; the other 24 bytes of the slot
        // stay 0.
        const int16_t xy[4] = {int16_t(lines[k][0].x()), int16_t(lines[k][0].y()), int16_t(lines[k][1].x()),
                               int16_t(lines[k][1].y())};
        std::memcpy(first.data() + 32 + 32 * k, xy, sizeof xy);
    }
    return out;
}

QWidget *lineCrossingOverPicture()
{
    // Line 1 A->B, line 2 both ways (selected), line 3 B->A and upright.
    const QList<QByteArray> records = galleryLineRecords(
        LineCrossing::kItemSize, 30, {{{60, 120}, {330, 100}}, {{380, 420}, {660, 380}}, {{520, 60}, {530, 300}}},
        uint8_t(RuleOverlay::AToB | (RuleOverlay::Both << 2) | (RuleOverlay::BToA << 4)), 29);
    return new GalleryAnalyticsPage<LineCrossing>(LineCrossing::kParamType, records, [](LineCrossing *page) {
        // The records have to be loaded before a line can be selected, so events run for a moment
        // first. Index 1 is the line that reports both directions.
        QTest::qWait(300);
        page->overlay().setSelected(1);
    });
}

// Older-generation records for four channels: every point and area unset (-1), channel 1 switched
// on; the caller fills channel 1's rules.
QList<QByteArray> galleryOlderRecords(int unsetFrom, int unsetBytes)
{
    QList<QByteArray> out;
    for (int c = 0; c < 4; ++c) {
        QByteArray r(328, '\0');
        const int32_t word = 328;
        std::memcpy(r.data(), &word, 4);
        // Bytes of 0xFF read as -1 in each 16-bit coordinate, which marks a point as unset. The
        // range must end within the 328 bytes: the callers use 32 + 256 = 288 and 40 + 256 = 296.
        std::memset(r.data() + unsetFrom, 0xFF, size_t(unsetBytes));
        out << r;
    }
    // Just the function switch of channel 1 is set. Its rule masks stay 0 until the caller writes
    // them.
    out[0][8] = 1;
    return out;
}

void putPoints(QByteArray &r, int at, const QList<QPoint> &points)
{
    // Writes the points one after another, 4 bytes each, over the unset marks. Slots the list does
    // not reach keep -1, so a line of two points in a slot for eight stays a line. The caller has
    // to keep the range inside the record.
    for (int k = 0; k < points.size(); ++k) {
        const int16_t xy[2] = {int16_t(points[k].x()), int16_t(points[k].y())};
        std::memcpy(r.data() + at + 4 * k, xy, 4);
    }
}

QWidget *olderPerimeterAndLinesOverPicture()
{
    // Rule 1 a two-way line, rule 2 a one-way line, rule 3 an eight-point perimeter; the rule
    // panel shows.
    QList<QByteArray> records = galleryOlderRecords(32, 256);
    // Byte 24 holds the rules in use (0x07, rules 1 to 3), byte 25 those that are perimeters
    // (0x04, rule 3) and byte 26 the two-way lines (0x01, rule 1). Each rule has room for eight
    // points of 4 bytes, so the rules start at 32, 64 and 96.
    QByteArray &r = records[0];
    r[24] = 0x07;
    r[25] = 0x04;
    r[26] = 0x01;
    putPoints(r, 32, {{80, 120}, {330, 90}});
    putPoints(r, 64, {{380, 450}, {640, 400}});
    putPoints(r, 96, {{420, 80}, {520, 60}, {640, 120}, {660, 220}, {600, 320}, {500, 330}, {430, 280}, {400, 180}});
    return new GalleryAnalyticsPage<PEAPage>(PEAPage::kParamType, records, [](PEAPage *page) { page->ruleButton()->click(); });
}

QWidget *olderAreasOverPicture()
{
    // Rule 1 with areas 1 and 2 in use and drawn, rule 2 with area 1; the rule panel shows rule 1,
    // whose rectangles are selected.
    QList<QByteArray> records = galleryOlderRecords(40, 256);
    // Byte 24 switches on rules 1 and 2, and bytes 32 and 33 hold the areas each of them uses:
    // 0x03 is areas 1 and 2, 0x01 is area 1.
    QByteArray &r = records[0];
    r[24] = 0x03;
    r[32] = 0x03;
    r[33] = 0x01;
    // An area is two opposite corners, 8 bytes, and a rule has 32 bytes for its areas. Rule 1
    // therefore has its areas at 40 and 48, and rule 2 starts at 40 + 32 = 72.
    putPoints(r, 40, {{60, 60}, {300, 240}});
    putPoints(r, 48, {{360, 80}, {560, 260}});
    putPoints(r, 72, {{200, 340}, {620, 540}});
    return new GalleryAnalyticsPage<OSCPage>(OSCPage::kParamType, records, [](OSCPage *page) {
        page->ruleButton()->click();
        // The handler is called directly with index 0, so rule 1 is loaded into the panel even if
        // the combo box already stood on it and would report no change.
        page->OnComboRuleNumberChanged(0);
    });
}

QWidget *crossingCountOverPicture()
{
    // A counting line of people, its arrow towards "B"; the rule panel shows.
    const QList<QByteArray> records =
        galleryLineRecords(CrossingStatistics::kItemSize, -1, {{{120, 400}, {600, 300}}}, 0x01, 27);
    // The step clicks the rule button, so the panel with the line's settings is open before the
    // preview is awaited.
    return new GalleryAnalyticsPage<CrossingStatistics>(CrossingStatistics::kParamType, records,
                                                        [](CrossingStatistics *page) { page->ruleButton()->click(); });
}

QWidget *pedestrianRuleOverPicture()
{
    // One area and the two boxes of the large person size at the top left.
    QList<QByteArray> records = galleryRuleRecords(PedestrianDetection::kItemSize, 29, 32,
                                                   {{{150, 150}, {560, 140}, {580, 500}, {130, 520}}}, 0, 28);
    // galleryRuleRecords() has set byte 29 to -1 in all four records. Setting it to 0 in the first
    // one makes channel index 0 the analysed channel, which these pages need to show their rule;
    // the other three stay without one.
    records[0][29] = 0;
    records[0][26] = 2;
    return new GalleryAnalyticsPage<PedestrianDetection>(PedestrianDetection::kParamType, records);
}

QWidget *faceRuleOverPicture()
{
    // One area, selected, and the square of the medium face size.
    QList<QByteArray> records = galleryRuleRecords(FaceDetection::kItemSize, 29, 32,
                                                   {{{200, 100}, {500, 110}, {520, 400}, {180, 420}}}, 0, 28);
    // As on the pedestrian page, byte 29 names channel index 0 as analysed. Byte 26 picks the face
    // size, here 1 for the medium one.
    records[0][29] = 0;
    records[0][26] = 1;
    return new GalleryAnalyticsPage<FaceDetection>(FaceDetection::kParamType, records, [](FaceDetection *page) {
        QTest::qWait(300);
        // There is one area, so its index is 0; it is selected after the wait that lets the record
        // load.
        page->overlay().setSelected(0);
    });
}

QWidget *privacyZonesOverPicture()
{
    // Built by hand for the single channel of the demo camera. The record starts with its size,
    // and the switch byte turns the masking on.
    QByteArray record(PrivacyZonePage::kItemSize, '\0');
    const int32_t size = PrivacyZonePage::kItemSize;
    std::memcpy(record.data(), &size, 4);
    record[MaskZoneEditor::kSwitchByte] = 1;
    const int32_t zones[4][4] = {{90, 72, 190, 144}, {420, 300, 150, 180}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int k = 0; k < MaskZoneEditor::kSlots; ++k) {
        // A slot is six 32-bit numbers: its own size, the flag for being in use and the four
        // numbers of the rectangle. The first two slots are in use; the others carry their size
        // but stay off. The table above has four rows, so kSlots must not be larger.
        const int32_t slot[6] = {MaskZoneEditor::kSlotSize, k < 2 ? 1 : 0, zones[k][0], zones[k][1], zones[k][2], zones[k][3]};
        std::memcpy(record.data() + MaskZoneEditor::kFirstSlot + k * MaskZoneEditor::kSlotSize, slot, sizeof slot);
    }
    return new GalleryPreviewPage<PrivacyZonePage>(PrivacyZonePage::kParamType, {record});
}

QWidget *regionsOverPicture()
{
    QList<QByteArray> records;
    // One record per stream, each with the same content, so the page shows the region whichever
    // stream it opens on.
    for (int stream = 0; stream < VideoRoi::kStreams; ++stream) {
        QByteArray record(VideoRoi::kItemSize, '\0');
        const int32_t size = VideoRoi::kItemSize;
        std::memcpy(record.data(), &size, 4);
        for (int r = 0; r < VideoRoi::kRegions; ++r) {
            const int at = VideoRoi::kFirstRegion + r * VideoRoi::kRegionSize;
            // The three settings are given to each region, but just the first one gets a rectangle
            // below. The others keep a rectangle of zeros and so have nothing to draw.
            record[at + VideoRoi::kChoice1] = 1;
            record[at + VideoRoi::kLevel] = 5;
            record[at + VideoRoi::kValue] = char(80);
        }
        const int32_t rect[4] = {180, 140, 300, 240};
        std::memcpy(record.data() + VideoRoi::kFirstRegion + VideoRoi::kRect, rect, sizeof rect);
        records << record;
    }
    return new GalleryPreviewPage<VideoRoi>(VideoRoi::kParamType, records);
}

// The image settings of a camera with manual white balance and noise reduction, so their rows
// show, beside its picture.
QWidget *imageSettingsOverPicture()
{
    namespace ImageParam = orvadex::rec::ImageParam;
    QByteArray record(ImageParam::kSize, '\0');
    const int32_t size = ImageParam::kSize;
    std::memcpy(record.data(), &size, 4);
    // The shutter is a 32-bit field and is copied in, whereas the fields below are single bytes
    // and can be assigned.
    const int32_t shutter = 6;
    std::memcpy(record.data() + ImageParam::Shutter, &shutter, 4);
    record[ImageParam::DelayTime] = 5;
    record[ImageParam::Noise3D] = 2;
    record[ImageParam::NoiseLevel] = char(60);
    record[ImageParam::WdrLevel] = 1;
    record[ImageParam::WhiteBalance] = 1;
    // 140 does not fit a signed char; the cast keeps its bit pattern, which reads back as 140 when
    // the byte is taken as unsigned.
    record[ImageParam::RedLevel] = char(140);
    record[ImageParam::GreenLevel] = char(128);
    record[ImageParam::BlueLevel] = char(110);
    record[ImageParam::AngleTrad] = 3;
    record[ImageParam::DefogMode] = 2;
    record[ImageParam::DefogStrength] = char(90);
    // The device specification comes from the emulator's image forms and not from the default
    // camera, because the record and the device have to be of the same form for the rows to show.
    return new GalleryPreviewPage<ImageControl>(ImageParam::kType, {record},
                                                orvadex::emu::image::imageFormSpec(orvadex::emu::image::ImageForm::DeviceWideNewer));
}

// A camera's name and time labels placed over its picture.
QWidget *liveLabelsOverPicture()
{
    namespace NvrLiveParam = orvadex::rec::NvrLiveParam;
    QByteArray record(NvrLiveParam::kSize, '\0');
    const int32_t size = NvrLiveParam::kSize;
    std::memcpy(record.data(), &size, 4);
    // Two positions, x and y of the name and then of the time, written in one copy starting at
    // NameX. This relies on the four 16-bit fields following each other in the record.
    const uint16_t positions[4] = {40, 40, 380, 500};
    std::memcpy(record.data() + NvrLiveParam::NameX, positions, sizeof positions);
    // The text is copied without its end mark; the record was filled with zeros, so the byte after
    // it already ends the string.
    std::memcpy(record.data() + NvrLiveParam::Name, "Lobby", 5);
    record[NvrLiveParam::Switch1435] = 1;
    record[NvrLiveParam::Switch1436] = 1;
    record[NvrLiveParam::DateTimeFormat] = 0x10;
    record[NvrLiveParam::Transparency] = 64;
    record[NvrLiveParam::Transparency2] = 64;
    return new GalleryPreviewPage<NewNVRLivePage>(NvrLiveParam::kType, {record});
}

// The PIR zones page of a recorder with the 44-column grid, detection on and a block of cells
// marked over the picture.
class GalleryPirZonesPage : public PirDetetion
{
public:
    // GalleryPreviewPage creates its page from a parent alone. This class fixes the mode and the
    // remaining argument, so that the page fits that call.
    explicit GalleryPirZonesPage(QWidget *parent) : PirDetetion(parent, PirDetetion::ZoneMode, nullptr) {}
};

QWidget *pirZonesOverPicture()
{
    namespace pr = orvadex::rec::PirParam;
    const orvadex::emu::DeviceSpec spec = orvadex::emu::pir::zonesDevice(1, 0);
    QList<QByteArray> records;
    // One record per channel of the emulated device, all alike, so the number of records matches
    // the channel count whatever zonesDevice() gives.
    for (int c = 0; c < spec.channels; ++c) {
        QByteArray record(pr::kSize, '\0');
        const int32_t size = pr::kSize;
        std::memcpy(record.data(), &size, 4);
        record[pr::Enable] = 1;
        record[pr::Available] = 1;
        record[pr::RecordEnable] = 1;
        record[pr::RecordMask] = 1;
        record[pr::Sensitivity] = 2;
        for (int row = 6; row < 18; ++row)
            for (int column = 12; column < 30; ++column) {
                // Cells are numbered row by row, 44 to a row, and stored one bit each, lowest bit
                // first. Row 6, column 12 is cell 276, which is byte 34, bit 4. The loops mark 12
                // rows of 18 cells, 216 in all.
                const int cell = row * 44 + column;
                record[pr::Area + cell / 8] = char(uint8_t(record.at(pr::Area + cell / 8)) | (1u << (cell % 8)));
            }
        records << record;
    }
    return new GalleryPreviewPage<GalleryPirZonesPage>(pr::kType, records, spec);
}

// The motion page of a camera under its enable switch, with part of its grid marked over the
// picture.
class GalleryMotionPage : public MotionPage
{
public:
    // Fixes the mode in which the page shows the complete motion settings, and leaves a
    // constructor that takes just the parent, as GalleryPreviewPage needs.
    explicit GalleryMotionPage(QWidget *parent) : MotionPage(parent, MotionPage::WholeMode) {}
};

QWidget *motionGridOverPicture()
{
    QByteArray record(MotionPage::kItemSize, '\0');
    const int32_t size = MotionPage::kItemSize;
    std::memcpy(record.data(), &size, 4);
    record[orvadex::rec::MotionParam::Enable] = 1;
    record[orvadex::rec::MotionParam::RecordEnable] = 1;
    record[orvadex::rec::MotionParam::RecordMask] = 1;
    record[orvadex::rec::MotionParam::DaySensitivity] = 3;
    // The gallery's camera has the 44 x 36 grid, its cells from offset 72.
    for (int row = 8; row < 20; ++row)
        for (int column = 10; column < 26; ++column) {
            // Same packing as for the PIR zones: row 8, column 10 is cell 8 * 44 + 10 = 362, which
            // is byte 45, bit 2 of the area. The row length of 44 has to match the grid of the
            // emulated camera, or the block would come out slanted.
            const int cell = row * 44 + column;
            record[orvadex::rec::MotionParam::Area + cell / 8] =
                char(uint8_t(record.at(orvadex::rec::MotionParam::Area + cell / 8)) | (1u << (cell % 8)));
        }
    return new GalleryPreviewPage<GalleryMotionPage>(MotionPage::kParamType, {record});
}

class GalleryPirPage : public PirPage
{
public:
    // Chooses the variant with a polygon area and passes an empty information record, again to
    // leave a constructor with the parent alone.
    explicit GalleryPirPage(QWidget *parent) : PirPage(parent, PirPage::PolygonVariant, ZKDevInfoRecord()) {}
};

// The PIR page of a recorder with the six-vertex area: channel 1 on, its area over the picture.
QWidget *pirAreaOverPicture()
{
    namespace rp = orvadex::rec::PirParam;
    QList<QByteArray> records;
    for (int c = 0; c < 4; ++c) {
        QByteArray r(PirPage::kItemSize, '\0');
        const int32_t size = PirPage::kItemSize;
        std::memcpy(r.data(), &size, 4);
        // Each channel reports the function as available, with a grid of 12 rows and 15 columns,
        // but just the first is switched on below.
        r[rp::Available] = 1;
        r[rp::GridRows] = 12;
        r[rp::GridColumns] = 15;
        records << r;
    }
    QByteArray &first = records[0];
    first[rp::Enable] = 1;
    first[rp::RecordEnable] = 1;
    first[rp::RecordMask] = 0x3;
    first[rp::Sensitivity] = 2;
    // Six corners of two unsigned 16-bit numbers, x then y, 24 bytes in all. They are listed in
    // order around the area, since the outline joins each corner to the next.
    const uint16_t hexagon[6][2] = {{110, 110}, {90, 400}, {330, 520}, {620, 430}, {600, 120}, {340, 60}};
    std::memcpy(first.data() + rp::Vertices, hexagon, sizeof hexagon);
    return new GalleryPreviewPage<GalleryPirPage>(PirPage::kParamType, records, orvadex::emu::pir::polygonDevice(4, 1));
}

// A recorder with four alarm inputs and four alarm outputs.
orvadex::emu::DeviceSpec galleryAlarmRecorder()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    // Four inputs and four outputs give the alarm pages lists to fill; the pages that need neither
    // use other recorders.
    spec.profile.alarmInputs = 4;
    spec.profile.alarmOutputs = 4;
    return spec;
}

// The alarm kit of the demo devices: the sensor list, or a sensor open in its panel (a door
// contact's settings, a siren's week).
QWidget *alarmKitPage(int sensor)
{
    auto *frame = new GalleryChannelPage<AlarmKit>(galleryAlarmRecorder());
    auto *page = frame->findChild<AlarmKit *>();
    QList<QByteArray> sensors;
    // The records of the demo sensors are handed to the page directly, without a session.
    for (int i = 0; i < orvadex::emu::alarmkit::kDemoSensors; ++i)
        sensors << orvadex::emu::alarmkit::sensorRecord(i);
    page->showRecords(sensors);
    // -1 keeps the plain list. Any other number acts like a click on column 4 of that sensor's row
    // and opens its panel; it must be below the number of demo sensors.
    if (sensor >= 0)
        page->OnCellClicked(sensor, 4);
    // Resized after the panel was opened, so the list and the panel share the larger height.
    frame->resize(720, 700);
    return frame;
}

orvadex::emu::DeviceSpec galleryRecorder()
{
    // The demo recorder changed to kind 1, with its coaxial setting at 2 and long names on.
    // Several stream and display entries share it, so a change here alters all their pictures.
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.kind = 1;
    spec.profile.coax = 2;
    spec.profile.longNames = true;
    return spec;
}

// The e-mail settings of a recorder with three receivers and an e-mail schedule: the settings
// tab filled in, or the schedule tab showing office hours.
QWidget *emailSettingsPage(bool scheduleTab)
{
    // On the heap because the page keeps a pointer to it. The destroyed signal is sent from the
    // QObject destructor, after the destructors of the page's own classes have run, so the block
    // is still there while they work. The other hand-bound pages below do the same.
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000000010000ull);
    block->info.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    block->info.setByte(EmailPage::kExtendedByte, EmailPage::kExtendedBit);
    // An alarm input count above 0 lets the schedule tab offer its alarm row, for which a mask is
    // set below.
    block->info.setByte(EmailSchedulePage::kAlarmInputsByte, 4);
    block->info.setByte(228, 0x80);
    block->info.setByte(229, 0x01);
    auto *page = new Email_And_EmailSchedulePage(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->channelCount = 8;
    page->initPage();
    EmailPage *mail = page->emailPage();
    // No answer of a device arrives here to enable the tab, so it is done by hand before the
    // fields are filled.
    mail->setEnabled(true);
    mail->modeBox()->setCurrentIndex(EmailPage::kModeOn);
    mail->encryptionBox()->setCurrentIndex(1);
    mail->portEdit()->setText(QStringLiteral("465"));
    // The addresses use the reserved top-level domain "invalid", which does not resolve, so the
    // sample values cannot name a real server or mailbox.
    mail->serverEdit()->setText(QStringLiteral("mail.example.invalid"));
    mail->userEdit()->setText(QStringLiteral("recorder"));
    mail->passwordEdit()->setText(QStringLiteral("secret12"));
    mail->senderEdit()->setText(QStringLiteral("recorder@example.invalid"));
    mail->receiverEdit(0)->setText(QStringLiteral("ops@example.invalid"));
    mail->receiverEdit(1)->setText(QStringLiteral("guard@example.invalid"));
    // schedulePage() may return another type of page; the masks are set just when it is the plain
    // hourly one. Bit 0 is the hour from midnight: 0x00FFFFFF is the full day, 0x00C0003F is 22:00
    // to 06:00, and 0x0003FE00 has bits 9 to 17, so 09:00 to 18:00.
    if (auto *schedule = qobject_cast<EmailSchedulePage *>(page->schedulePage())) {
        schedule->row(0)->setCheckedMask(0x00FFFFFF);
        schedule->row(1)->setCheckedMask(0x00C0003F);
        schedule->row(2)->setCheckedMask(0x0003FE00);
    }
    // The page opens on the settings tab, so the schedule needs an explicit switch.
    if (scheduleTab)
        page->emailPageSwitchEmailSchedule();
    page->resize(820, 620);
    return page;
}

// The cloud page of a recorder, switched on: the storage settings of a 16-channel recorder of
// the plain form (four channels chosen), of a 40-channel recorder of the extended form (with
// cloud types and channels beyond 32), or the cloud e-mail settings.
QWidget *cloudPage(int variant, bool mailTab)
{
    auto *block = new RemoteDeviceBlock;
    const int channels = variant == 3 ? 40 : 16;
    block->info.setTypeWord(0x5A4B000000010000ull);
    block->info.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    block->info.setByte(229, 0x80);
    // The form is kept from bit 1 upwards in this byte: variant 3 is stored as 6, variant 0 as 0.
    block->info.setByte(230, uint8_t(variant << 1));
    auto *page = new CloudStorage_And_EmailPage(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->channelCount = channels;
    page->initPage();
    CloudStoragePage *storage = page->storagePage();
    storage->enableBox()->setCurrentIndex(1);
    // One bit per channel, 32 channels to a word. 0x413 has bits 0, 1, 4 and 10, so channels 1, 2,
    // 5 and 11; 0x81 in the second word has bits 0 and 7, so channels 33 and 40. The plain form
    // takes 0x0F, channels 1 to 4. The six words not listed are 0.
    const uint32_t words[8] = {variant == 3 ? 0x00000413u : 0x0000000Fu, variant == 3 ? 0x81u : 0u};
    storage->channelBox()->setCheckedBits(words);
    if (variant != 3) {
        // The plain form allows four channels, and four are chosen. The limit is switched on
        // first, then applied to the all-button, and the state is worked out last, when the chosen
        // bits are already set, so the remaining buttons show that no more can be taken.
        storage->channelBox()->setLimitToFour(true);
        storage->channelBox()->applyLimitToAllButton();
        storage->channelBox()->updateLimitState(1);
    }
    storage->optionBox()->setCurrentIndex(2);
    storage->switchBox()->setCurrentIndex(1);
    storage->shortTextEdit()->setText(QStringLiteral("recordings"));
    storage->longTextEdit()->setText(QStringLiteral("owner@example.invalid"));
    CloudEmailPage *mail = page->emailPage();
    mail->enableBox()->setCurrentIndex(1);
    mail->encryptionBox()->setCurrentIndex(1);
    mail->portEdit()->setText(QStringLiteral("465"));
    mail->serverEdit()->setText(QStringLiteral("mail.example.invalid"));
    mail->senderEdit()->setText(QStringLiteral("cloud@example.invalid"));
    mail->passwordEdit()->setText(QStringLiteral("secret12"));
    mail->receiverEdit()->setText(QStringLiteral("owner@example.invalid"));
    // The button handler switches from the storage tab to the e-mail tab, as a click would. Both
    // tabs are filled in beforehand, so the entries differ just in which one shows.
    if (mailTab)
        page->OnBtnClickedButtonEmailAndReturn();
    // The extended form with its 40 channel buttons gets 100 pixels more in height.
    page->resize(820, variant == 3 ? 720 : 620);
    return page;
}

// A network page bound to a recorder's information record, as the dialog sets it up before
// the first read.
template <class Page> QWidget *networkConfigPage()
{
    // Heap block that is deleted when the page is destroyed. Factories that need further
    // capability bits fill a block of their own instead of calling this template, because the bits
    // have to be set before initPage().
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000300010000ull);
    auto *page = new Page(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->initPage();
    page->resize(560, 480);
    return page;
}

// The date and time page with a stopped clock, DST by date on and a user-defined NTP server.
QWidget *generalConfigPage()
{
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000300010000ull);
    // Sets bit 23 of the feature word before the page reads the record, since the controls that
    // depend on it are built in initPage().
    block->info.setWord(ZKDevInfoRecord::kFeatureWord416, 1u << 23);
    auto *page = new GeneralPage(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    // The clock is stopped before the date and time are set. A running one would move the time on
    // and make each picture differ from the last.
    page->clockTimer()->stop();
    page->setDeviceInfo(block);
    page->initPage();
    page->dateEdit()->setDate(QDate(2026, 12, 13));
    page->timeEdit()->setTime(QTime(18, 46, 24));
    page->timeFormatBox()->setCurrentIndex(1);
    page->info133Field()->setText(uiText(1577));
    page->info134Field()->setText(uiText(1484));
    // The group is switched on first and the mode chosen next, so the date editors belong to the
    // mode in use when they receive their values.
    page->dstGroup()->setChecked(true);
    page->dstModeBox()->setCurrentIndex(1);
    // The period runs from 4 October 2026 to 4 April 2027, across the end of the year, as in a
    // country of the southern hemisphere.
    page->periodDateEdit(0)->setDate(QDate(2026, 10, 4));
    page->periodTimeEdit(0)->setTime(QTime(2, 0));
    page->periodDateEdit(1)->setDate(QDate(2027, 4, 4));
    page->periodTimeEdit(1)->setTime(QTime(3, 0));
    page->ntpGroup()->setChecked(true);
    // Index 3 is the user-defined server, for which the name is typed into the field on the next
    // line.
    page->serverBox()->setCurrentIndex(3);
    page->serverNameEdit()->setText(QStringLiteral("ntp.example.org"));
    page->timeZoneBox()->setCurrentIndex(30);
    page->resize(640, 620);
    return page;
}

// The device information page with the values a recorder reports.
QWidget *infoConfigPage()
{
    auto *page = static_cast<InFoPage *>(networkConfigPage<InFoPage>());
    // Fifteen values in the order of the page's rows. at() asserts beyond the end, so kRows must
    // not be larger than this list.
    const QStringList values{QStringLiteral("000042"), QStringLiteral("Recorder"), QStringLiteral("NVR-16"),
                             QStringLiteral("HW-3.2"), QStringLiteral("V1.0.3"), QStringLiteral("00:11:22:33:44:55"),
                             QStringLiteral("192.168.1.10"), QStringLiteral("V2.4.1"), QStringLiteral("Encoder 1.7"),
                             QStringLiteral("2026-01-01"), uiText(1484), QStringLiteral("34567"), QStringLiteral("80"),
                             QStringLiteral("7"), QStringLiteral("NVR-0042-A7")};
    for (int row = 1; row <= InFoPage::kRows; ++row)
        page->field(row)->setText(values.at(row - 1));
    page->resize(560, 640);
    return page;
}

QWidget *systemIdConfigPage()
{
    // networkConfigPage() returns a plain QWidget pointer, but the object is of the type named in
    // the template argument, so the cast back is exact.
    auto *page = static_cast<SystemID *>(networkConfigPage<SystemID>());
    page->idEdit()->setText(QStringLiteral("517"));
    return page;
}

// The device users page of a recorder with the account editor: three accounts, the second shown.
QWidget *usersConfigPage()
{
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000300010000ull);
    block->info.setByte(173, 1);
    auto *page = new UsersPage(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->channelCount = 16;
    page->initPage();
    for (const char *name : {"admin", "operator", "guest"})
        page->userList()->addItem(QString::fromLatin1(name));
    // The row is chosen before the fields are filled, so that whatever the page does on a change
    // of row cannot overwrite the values below.
    page->userList()->setCurrentRow(1);
    page->userNameEdit()->setText(QStringLiteral("operator"));
    page->useChoice()->setCurrentIndex(1);
    page->passwordUseChoice()->setCurrentIndex(1);
    // The boxes are addressed by the number of their bit; bit 2 is left out, so checked and
    // unchecked boxes stand side by side.
    for (int bit : {0, 1, 3, 4})
        page->rightBox(bit)->setChecked(true);
    page->channelBox(DeviceUserParam::Preview)->setChecked(true);
    // One bit per channel: 0x00FF is channels 1 to 8, 0x000F is channels 1 to 4. Of the 16
    // channels on the page, part stays free in both strips.
    page->channelStrip(DeviceUserParam::Preview)->setCheckedMask(0x00FF);
    page->channelBox(DeviceUserParam::Playback)->setChecked(true);
    page->channelStrip(DeviceUserParam::Playback)->setCheckedMask(0x000F);
    // The handler is called once more at the end, so that the enabled state of the fields follows
    // the account's use setting after everything has been filled in.
    page->OnCbnSelchangeComboUse();
    page->resize(760, 640);
    return page;
}

// The disk page with two disks and a format on its way.
QWidget *diskConfigPage()
{
    namespace h = orvadex::rec::HddParam;
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000000010000ull);
    // An edition that formats disks from the console: the Format button shows.
    const bool formats = AppConfig::instance()->flag(54);
    AppConfig::instance()->setFlag(54, true);
    auto *page = new HDDPage(nullptr);
    AppConfig::instance()->setFlag(54, formats);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->initPage();
    for (int n = 0; n < 2; ++n) {
        QByteArray item(h::kItemSize, '\0');
        auto *b = reinterpret_cast<uint8_t *>(item.data());
        // The disk is named by one bit: 1 for the first, 2 for the second. The two get different
        // states, so both ways of showing them appear in the table.
        orvadex::rec::setU32At(b, h::DiskMask, 1u << n);
        orvadex::rec::setU64At(b, h::State, n == 0 ? 1 : 3);
        // Sizes are in KB, and 1048576 KB are one GB of 1024 steps. The first disk has the values
        // 1000 GB and 412 GB, the second 2000 GB for both.
        orvadex::rec::setU64At(b, h::SizeKb1, 1048576ull * (n == 0 ? 1000 : 2000));
        orvadex::rec::setU64At(b, h::SizeKb2, 1048576ull * (n == 0 ? 412 : 2000));
        orvadex::rec::setU64At(b, h::CountValue, n == 0 ? 1187 : 0);
        page->addDisk(item);
    }
    // The second disk is ticked, and the status text and the bar at 40 are set by hand to look
    // like a format under way; nothing is formatted.
    page->table()->item(1, 0)->setCheckState(Qt::Checked);
    page->formatStatus()->setText(QStringLiteral("No:2"));
    page->formatStatus()->show();
    page->progress()->setValue(40);
    page->progress()->show();
    page->resize(760, 600);
    return page;
}

QWidget *maintainConfigPage()
{
    auto *page = static_cast<MaintainPage *>(networkConfigPage<MaintainPage>());
    page->onOffCombo()->setCurrentIndex(1);
    page->periodCombo()->setCurrentIndex(1);
    // Shown explicitly, because the page is not read from a device that would tell it whether to
    // offer the button.
    page->rebootButton()->show();
    return page;
}

QWidget *loadDefaultConfigPage()
{
    auto *page = static_cast<LoadDefaultPage *>(networkConfigPage<LoadDefaultPage>());
    // Two of the sections are ticked, not next to each other, so the picture has checked and
    // unchecked boxes in turn.
    page->sectionBox(0)->setChecked(true);
    page->sectionBox(3)->setChecked(true);
    return page;
}

QWidget *firmwareConfigPage()
{
    auto *page = static_cast<FirmwareUpdatePage *>(networkConfigPage<FirmwareUpdatePage>());
    page->setDevicePath(QStringLiteral("/home/operator/firmware/nvr-3.2.sw"));
    page->deviceProgress()->setValue(57);
    page->deviceProgress()->show();
    // The status text gives way to the progress bar, which is shown at 57 as during a transfer.
    page->deviceStatus()->hide();
    return page;
}

QWidget *autoUpgradeConfigPage()
{
    auto *page = static_cast<AutoUpgrade *>(networkConfigPage<AutoUpgrade>());
    // Switched on before the box is ticked, in the order in which an operator would set the two.
    page->enableCombo()->setCurrentIndex(1);
    page->checkBox()->setChecked(true);
    return page;
}

// The IP-camera log page of a camera with an answer of three entries listed.
QWidget *ipcLogConfigPage()
{
    // The page is pointed at a folder of its own for reports. The folder is static, so the path
    // stays valid for the rest of the run, during which the setting is kept, and it is removed at
    // exit.
    static QTemporaryDir reports;
    AppConfig::instance()->reportPath.setValue(reports.path());
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B040300010000ull);
    auto *page = new NewIPCDevLog(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->initPage();
    page->mainTypeBox()->setCurrentIndex(2);
    page->startDate()->setDate(QDate(2026, 12, 13));
    page->endDate()->setDate(QDate(2026, 12, 13));
    QByteArray answer;
    // Copies the number as it lies in memory, which gives little-endian bytes on a little-endian
    // machine.
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    // The answer begins with the number of entries and the size of one: 3 and 64. With the entries
    // that makes 8 + 3 * 64 = 200 bytes.
    answer += le32(3) + le32(64);
    for (int i = 0; i < 3; ++i) {
        QByteArray e(64, '\0');
        // After a zero byte come second, minute, hour, day and month, then the year as two bytes,
        // low one first: 2026 is 0x07EA, so 0xEA and 0x07. The first entry is 13 December 2026,
        // 09:30:05, which lies on the day chosen in the form.
        const char time[8] = {0, char(5 + i), 30, 9, 13, 12, char(2026 & 0xFF), char(2026 >> 8)};
        e.replace(0, 8, QByteArray(time, 8));
        e[9] = 2;
        e[12] = char(20 + i);
        // Five bytes are replaced by five, so the entry keeps its 64 bytes and the next one starts
        // where it should.
        e.replace(21, 5, "admin");
        answer += e;
    }
    page->showLogTable(answer);
    page->resize(620, 620);
    return page;
}

// The recorder log page with its search form.
QWidget *recorderLogConfigPage()
{
    // The form is filled in and no answer is given, so the table stays empty; the camera log above
    // is the entry that shows rows.
    auto *page = static_cast<DevLog *>(networkConfigPage<DevLog>());
    page->startDate()->setDate(QDate(2026, 12, 13));
    page->endDate()->setDate(QDate(2026, 12, 13));
    page->resize(620, 620);
    return page;
}

// A device page bound to an eight-channel recorder of kind 0 with two alarm outputs.
template <class Page> Page *recorderConfigPage()
{
    // Unlike networkConfigPage(), this returns the page with its own type, so the callers need no
    // cast. The block again lives until the page is destroyed.
    auto *block = new RemoteDeviceBlock;
    block->info.setTypeWord(0x5A4B000000010000ull);
    block->info.setByte(ZKDevInfoRecord::kTotalChannels, 8);
    block->info.setByte(ZKDevInfoRecord::kAnalogChannels, 8);
    block->info.setByte(169, 2);
    auto *page = new Page(nullptr);
    QObject::connect(page, &QObject::destroyed, [block] { delete block; });
    page->setDeviceInfo(block);
    page->channelCount = 8;
    page->initPage();
    page->resize(760, 560);
    return page;
}

// The zero channel on, split "1*7" with channels in its first windows.
QWidget *zeroChannelConfigPage()
{
    auto *page = recorderConfigPage<ZeroChannelPage>();
    page->onOffBox()->setChecked(true);
    page->frameRateBox()->setCurrentIndex(2);
    page->bitrateBox()->setCurrentIndex(3);
    // The split is chosen before the windows are filled, because it decides which of the window
    // boxes are in use.
    page->splitBox()->setCurrentIndex(3);
    for (int w = 0; w < 8; ++w)
        page->windowBox(w)->setCurrentIndex(w + 1);
    page->resize(760, 480);
    return page;
}

QWidget *voiceConfigPage()
{
    auto *page = recorderConfigPage<VoiceControl>();
    page->enableBox()->setChecked(true);
    // The codec and the two levels are given different indexes away from 0, so the picture shows
    // set values and not first entries.
    page->codecList()->setCurrentIndex(2);
    page->primaryLevel()->setCurrentIndex(6);
    page->secondaryLevel()->setCurrentIndex(4);
    return page;
}

QWidget *mvrConfigPage()
{
    auto *page = recorderConfigPage<MvrPage>();
    page->choice(3)->setCurrentIndex(1);
    page->textEdit()->setText(QStringLiteral("BUS-0451"));
    page->numberEdit()->setText(QStringLiteral("120"));
    return page;
}

QWidget *net3gConfigPage()
{
    auto *page = recorderConfigPage<NetInfo3G>();
    // The largest unsigned 32-bit number, ten digits long, so the picture tells whether the field
    // is wide enough for it.
    page->valueField()->setText(QStringLiteral("4294967295"));
    page->nameField()->setText(QStringLiteral("Orvadex Mobile"));
    page->addressField()->setText(QStringLiteral("10.64.0.2"));
    return page;
}

// Video diagnosis on channel 1: three kinds, output 2 and channels 1 and 3 recorded.
QWidget *avdConfigPage()
{
    auto *page = recorderConfigPage<AVDPage>();
    page->sensitivity()->setValue(3);
    for (int bit : {0, 2, 3})
        page->kindBox(bit)->setChecked(true);
    // The linkage group is switched on before the boxes and strips inside it, as a checkable group
    // keeps its children disabled while it is off.
    page->linkageGroup()->setChecked(true);
    page->flagBox(1469)->setChecked(true);
    // One bit per button: 0x02 is output 2, and 0x05 below is channels 1 and 3.
    page->outputStrip()->setCheckedMask(0x02);
    page->recordStrip()->setCheckedMask(0x05);
    page->resize(760, 640);
    return page;
}

// The statistics search with a day's counts.
QWidget *statisticsConfigPage()
{
    auto *page = static_cast<Intelligent *>(networkConfigPage<Intelligent>());
    page->dateEdit()->setDate(QDate(2026, 12, 13));
    // The search is started first, as by its button, so the page expects an answer when the event
    // below arrives.
    page->OnBtnSearchClicked();
    QByteArray reply(8, '\0');
    // Eight zero bytes, then one 32-bit count per hour: 8 + 24 * 4 = 104 bytes. The counts are
    // made by (h * 7) % 19 and stay between 0 and 18; hour 3 gives 21 % 19 = 2. The bars come out
    // uneven but equal in each run.
    for (qint32 h = 0; h < 24; ++h) {
        const qint32 v = (h * 7) % 19;
        reply.append(reinterpret_cast<const char *>(&v), 4);
    }
    // The event carries the page's own address, by which an answer can be matched to the page that
    // asked. It is handled within sendEvent(), so the local reply lives long enough.
    QAlaramEvent event(1010, 710, qintptr(page), reply.constData(), int(reply.size()));
    QCoreApplication::sendEvent(page, &event);
    page->resize(720, 560);
    return page;
}

// The IP filter page with two addresses, the first one switched on and chosen.
QWidget *ipFilterPage()
{
    auto *page = static_cast<IPFilter *>(networkConfigPage<IPFilter>());
    for (const char *address : {"192.168.001.005", "010.000.000.007"}) {
        // A click adds an empty row at the end, so the address goes into row rowCount() - 1, read
        // after the click.
        page->addButton()->click();
        page->table()->item(page->rowCount() - 1, 1)->setText(QString::fromLatin1(address));
    }
    // Column 2 holds the switch of a row. Just the first address gets it, so both states can be
    // seen.
    page->table()->item(0, 2)->setCheckState(Qt::Checked);
    page->table()->selectRow(0);
    return page;
}

// The DDNS page switched on at a service with a domain suffix, or at a service that registers
// devices by ID (with the get-ID button of the editions that offer it).
QWidget *ddnsPage(bool idMode)
{
    // The flag is set before the page is built, so the ID button is decided with it, and it goes
    // back to false at the end, whichever mode was asked for.
    AppConfig::instance()->setFlag(9, idMode);
    auto *page = static_cast<DDNSPage *>(networkConfigPage<DDNSPage>());
    // The list is replaced by three fixed services, so the picture does not depend on what the
    // page offers by itself. The number stored with each item is what tells the page which kind of
    // service it is: 4, 8 or 18.
    page->serverBox()->clear();
    page->serverBox()->addItem(QStringLiteral("DYNDNS"), 4);
    page->serverBox()->addItem(QStringLiteral("DDNS_SERVICE_08"), 8);
    page->serverBox()->addItem(QStringLiteral("DDNS_ID_18"), 18);
    page->ddnsGroup()->setChecked(true);
    // setChecked() in code does not run a handler tied to clicks, so the handler is called to
    // enable the fields.
    page->OnBnClickedCheckDdns();
    page->serverBox()->setCurrentIndex(1);
    page->hostEdit()->setText(QStringLiteral("front-gate"));
    page->userEdit()->setText(QStringLiteral("owner"));
    page->passwordEdit()->setText(QStringLiteral("secret12"));
    // The ID mode goes through the ordinary service first and then changes to the third entry, so
    // the picture also shows how the page looks after such a change. The host is written again,
    // because it now holds an ID.
    if (idMode) {
        page->serverBox()->setCurrentIndex(2);
        page->hostEdit()->setText(QStringLiteral("A1B2C3D4E5"));
    }
    AppConfig::instance()->setFlag(9, false);
    return page;
}

// The FTP page switched on, with a loopback server and an account.
QWidget *ftpPage()
{
    // The server is the loopback address and nothing starts a connection; the fields are there to
    // be drawn.
    auto *page = static_cast<FTPPage *>(networkConfigPage<FTPPage>());
    page->enableBox()->setCurrentIndex(1);
    page->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    page->portEdit()->setText(QStringLiteral("21"));
    page->userEdit()->setText(QStringLiteral("uploader"));
    page->passwordEdit()->setText(QStringLiteral("secret12"));
    page->textEdit()->setText(QStringLiteral("/recorder"));
    return page;
}

// The 802.1X page with a CA certificate picked and nothing installed yet.
QWidget *ieeePage()
{
    auto *page = static_cast<IEEEPage *>(networkConfigPage<IEEEPage>());
    page->setChosenPath(IEEEPage::CaSlot, QStringLiteral("/home/operator/ca.crt"));
    // A path is chosen for the CA slot alone, while the loop gives all slots the text for nothing
    // installed. With nothing to remove, each delete button is off.
    for (int slot = 0; slot < IEEEPage::kSlotCount; ++slot) {
        page->statusLabel(slot)->setText(uiText(IEEEPage::kTextNotInstalled));
        page->deleteButton(slot)->setEnabled(false);
    }
    return page;
}

QWidget *deviceManagementPage()
{
    auto *page = new Widget_DeviceManagement;
    page->resize(760, 360);
    return page;
}

// The device and group editor page over sample devices: the first one chosen and expanded, one
// offline, one virtual device made of channels of the first two.
QWidget *importGroupPage()
{
    auto *page = new Widget_Wizard_ImportGroup;
    // The model gets the page as its parent, and the devices made below do too, so the page's end
    // removes them all.
    ZKGroupsModel *groups = sampleGroups(page);
    page->groupView()->setModel(groups);
    page->groupView()->expandAll();
    auto device = [page](const char *name, const char *address, unsigned channels, int status) {
        auto *d = new ZKDevice(page);
        // The number follows from the items already on the page: 100, 101, 102. A device therefore
        // has to be added before the next one is made, or two would share an ID.
        d->ID = 100 + qint64(page->deviceItems()->items().size());
        d->Name = QString::fromLatin1(name);
        d->Address = QString::fromLatin1(address);
        d->Port = 6000;
        d->ChannelNum = channels;
        d->setStatus(status);
        return d;
    };
    ZKDevice *nvr = device("Front door NVR", "10.0.0.11", 4, ZKDevice::Online);
    page->deviceItems()->addItem(nvr);
    ZKDevice *gate = device("Gate camera", "10.0.0.21", 1, ZKDevice::Offline);
    page->deviceItems()->addItem(gate);
    page->deviceItems()->addItem(device("Reception", "10.0.0.12", 2, ZKDevice::NotConnected));
    auto *v = new ZKDevice(page);
    // 200 keeps the virtual device clear of the numbers that the lambda gives out.
    v->ID = 200;
    v->Name = QStringLiteral("Entrances");
    v->IsVirtualDevice = true;
    quint64 mask = 0;
    // The virtual device is made of the first channel of two devices, one online and one offline,
    // so its channels do not share one state.
    v->addVirtualChannels(nvr, 0, mask);
    v->addVirtualChannels(gate, 0, mask);
    page->deviceItems()->addItem(v);
    page->resize(1000, 560);
    return page;
}

// The device information page with two answers, the first opened.
QWidget *deviceInfoPage()
{
    auto *page = new Widget_DevInfo;
    // The first answer has two disks and three channels. The second channel reports nothing but
    // its video loss, so the page has to cope with an entry that lacks the stream values.
    page->addAnswer(R"({"deviceIp":"10.0.0.11","p2pHostName":"ORVX100000","deviceName":"Front door NVR","httpPort":80,
        "rtspPort":554,"HddNumbers":2,"HddInfo":[{"totalSize":1907729,"freeSize":524288,"freeTime":259200,"status":1},
        {"totalSize":953869,"freeSize":953869,"freeTime":0,"status":2}],"channel":[{"videoLoss":false,"record_status":true,
        "motion_status":true,"mainstream_fps":25,"mainstream_kbps":2048,"substream_fps":15,"substream_kbps":512},
        {"videoLoss":true},{"videoLoss":false,"record_status":false,"motion_status":false,"mainstream_fps":12,
        "mainstream_kbps":1024,"substream_fps":6,"substream_kbps":256}]})");
    // The other extreme: no disks, an empty channel list and no host name.
    page->addAnswer(R"({"deviceIp":"10.0.0.21","deviceName":"Gate camera","httpPort":80,"rtspPort":554,"HddNumbers":0,"channel":[]})");
    QTreeWidgetItem *first = page->tree()->topLevelItem(0);
    first->setExpanded(true);
    // child() returns null past the last row, so the first answer must produce at least seven rows
    // below the device.
    first->child(5)->setExpanded(true);
    first->child(6)->setExpanded(true);
    page->resize(900, 560);
    return page;
}

// The firmware-upgrade window with a waiting, a running, a finished and a failed device.
QWidget *ftpUpgradeTable()
{
    auto *table = new Widget_Ftp_Upgrade;
    const char *names[] = {"Front door NVR", "Gate camera", "Reception", "Car park"};
    for (int i = 0; i < 4; ++i) {
        auto *d = new ZKDevice(table);
        d->ID = 300 + i;
        d->Name = QString::fromLatin1(names[i]);
        d->Address = QStringLiteral("10.0.0.%1").arg(11 + i);
        d->Port = 6000;
        table->addDevice(d);
        // The first device gets no update and stays waiting. The others get status 1 with 42
        // percent, 2 with 100 and 3 with 100: running, finished and failed.
        if (i > 0)
            table->updateDevice(d, char(i == 1 ? 1 : i == 2 ? 2 : 3), uchar(i == 1 ? 42 : 100), false);
    }
    table->table()->item(1, 0)->setCheckState(Qt::Checked);
    return inFrame(table, uiText(1764));
}

QWidget *wizardAt(int step)
{
    auto *wizard = new Widget_Wizard;
    // The number of steps is the page: 0 stays on the welcome page, 1 opens the editor and 2 the
    // closing page.
    for (int i = 0; i < step; ++i)
        wizard->next();
    return inFrame(wizard, uiText(1345));
}

void chooseFirstDevice(QWidget *widget)
{
    auto *page = static_cast<Widget_Wizard_ImportGroup *>(widget);
    Widget_Device_Item *first = page->deviceItems()->items().at(0);
    // The first device is selected alone and opened before its second channel is chosen, so the
    // channel list exists in its visible form. The item at index 3 is the virtual device, the last
    // one added in importGroupPage().
    first->titleBar()->selectOnly();
    first->showDevice();
    first->channelList()->item(1)->setSelected(true);
    page->deviceItems()->items().at(3)->showDevice();
    // The buttons of a hovered title bar.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The title bar shows its buttons while the pointer is over it. The enter event is sent by
    // hand, because the real pointer may be anywhere.
    QCoreApplication::sendEvent(first->titleBar(), &enter);
}

// The log page over the sample groups, showing a device's log of 40 entries.
QWidget *logPage()
{
    ZKGroupsModel *groups = sampleGroups(nullptr);
    auto *page = new Widget_Log;
    groups->setParent(page);
    page->groupTree()->setModel(groups);
    page->groupTree()->expandAll();
    QList<ZKLogStruct *> rows;
    for (int i = 0; i < 40; ++i) {
        auto *r = new ZKLogStruct;
        r->GroupDeviceName = QStringLiteral("Front door NVR");
        // Each third row names a channel and the others leave the name empty, so entries of the
        // device and of its channels are mixed.
        r->GroupChannelName = i % 3 == 2 ? QStringLiteral("Channel%1").arg(i % 4 + 1) : QString();
        r->Type = uiText(1840 + i % 3);
        // The minute is padded to two digits: row 0 gives 09:00 and row 39 gives 09:39, so 40 rows
        // stay within the hour.
        r->HappenTime = QStringLiteral("2026-03-14 09:%1:00").arg(i, 2, 10, QLatin1Char('0'));
        r->Content = uiText(2008 + i % 20);
        rows << r;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device-log.xml"));
    // The rows reach the page through a backup file, written here and read back by importFrom().
    // The picture thus also exercises both sides of that format. The structures can be deleted as
    // soon as the file is written.
    writeLogBackup(path, QList<const ZKLogStruct *>(rows.begin(), rows.end()));
    qDeleteAll(rows);
    // The folder is removed when this function returns, so the file must be read completely within
    // this call.
    page->importFrom(path);
    page->resize(1100, 640);
    return page;
}

// A playback cell over its day ruler: the cell's bar narrow enough to fold tools into its menu,
// the ruler with an alarm among plain recordings and the cell's pointer.
QWidget *playbackCellAndRuler()
{
    auto *page = new QWidget;
    page->resize(760, 440);
    auto *ruler = new Widget_Playback_TimeCtrl(page, 4);
    ruler->setWindowCount(4);
    ruler->setGeometry(0, 306, 760, ruler->height());
    // The cells share one pointer to the current cell and are given its address, so it must live
    // longer than they do. It is set to null on each call, because the cell it named belonged to
    // the page of the previous run.
    static Widget_Playback_Video *current = nullptr;
    current = nullptr;
    for (int i = 0; i < 2; ++i) {
        auto *cell = new Widget_Playback_Video(page, &current, ruler);
        cell->setCellIndex(i);
        cell->setTitleText(QStringLiteral("%1 %2").arg(uiText(1096)).arg(i + 1, 2, 10, QLatin1Char('0')));
        // The first cell is 460 wide and the second 290, both 300 high, so the same bar is seen
        // with and without room for its tools.
        cell->setGeometry(i == 0 ? 0 : 470, 0, i == 0 ? 460 : 290, 300);
        cell->setHasRecords(true);
    }
    const QDate day(2026, 3, 14);
    // A recording each two hours, 1 hour 20 minutes long: 00:00 to 01:20, 02:00 to 03:20 and so on
    // to 22:00 to 23:20. The one at 08:00 has type 2 and is red. The second cell takes each other
    // one, where h is a multiple of 4.
    for (int h = 0; h < 24; h += 2) {
        RecordSegment s;
        s.entry.start = QDateTime(day, QTime(h, 0), Qt::UTC);
        s.entry.end = QDateTime(day, QTime(h + 1, 20), Qt::UTC);
        s.entry.recordType = h == 8 ? 2 : 1;
        s.colour = h == 8 ? 0xffff0000 : 0xff10aa10;
        ruler->addRecord(0, s);
        if (h % 4 == 0)
            ruler->addRecord(1, s);
    }
    ruler->setPlaying(0, true, false);
    // The pointer stands at 09:30:00, in the gap after the red recording, which ends at 09:20.
    ruler->setPlayTime(0, 9, 30, 0, false);
    return page;
}

// The record download dialog of a playback cell: the day's files with their sizes and states,
// two ticked, and on the second entry the by-time page of a device that downloads spans.
QWidget *playbackDownload(bool byTime)
{
    // Device, group device and channel are static because the cell and the dialog keep pointers to
    // them; they refer to one another and are built once.
    static ZKDevice device;
    device.ID = 77;
    device.Name = QStringLiteral("Recorder");
    static ZKGroupDevice groupDevice(&device, 0, nullptr);
    static auto *channel = new ZKGroupChannel(QStringLiteral("CH2"), ushort(1), 770, ushort(1), &groupDevice);
    channel->setDevice(&device);
    static Widget_Playback_FileDownload::DeviceCalls calls;
    calls.spanFlag = [] { return true; };
    // The dialog asks the device through these calls. They are in place while it is constructed
    // and taken away right after, so other entries are not answered by them.
    Widget_Playback_FileDownload::setDeviceCalls(&calls);
    auto *holder = new QWidget;
    auto *ruler = new Widget_Playback_TimeCtrl(holder, 4);
    static Widget_Playback_Video *current = nullptr;
    auto *cell = new Widget_Playback_Video(holder, &current, ruler);
    cell->setCellIndex(0);
    cell->setChannel(channel);
    const QDate day(2026, 3, 14);
    cell->setSearchDate(day);
    // The download state of each of the eight files, so the table shows the different ones next to
    // each other.
    const int states[] = {3, 3, 2, 1, 1, 0, 4, 0};
    for (int i = 0; i < 8; ++i) {
        RecordSegment s;
        s.entry.start = QDateTime(day, QTime(i * 2, 0), Qt::UTC);
        s.entry.end = QDateTime(day, QTime(i * 2, 20), Qt::UTC);
        // 39321600 bytes are 37.5 MB, and each file is 1 MB larger than the one before, so no two
        // rows show the same size.
        s.entry.size = quint32(39321600 + i * 1048576);
        s.entry.startFlag = i == 7 ? 1 : 0;
        s.downloadState = states[i];
        ruler->addRecord(0, s);
    }
    auto *dialog = new Widget_Playback_FileDownload(channel, 0, cell);
    Widget_Playback_FileDownload::setDeviceCalls(nullptr);
    auto *shell = new Dialog_Base(dialog, uiText(1155), nullptr, false);
    // The dialog works with the cell and its ruler, which would otherwise have no owner. As a
    // hidden child of the frame they last as long as the dialog and do not appear in the picture.
    holder->setParent(shell);
    holder->hide();
    dialog->fileTable()->item(5, 0)->setCheckState(Qt::Checked);
    dialog->fileTable()->item(2, 4)->setText(QStringLiteral("42%"));
    if (byTime) {
        dialog->spanButton()->click();
        dialog->spanBox()->click();
        // From 04:10 to 06:10. The files start each second hour and last 20 minutes, so the span
        // ends inside the file from 04:00 and the one from 06:00; these are the two counted in the
        // label below.
        dialog->startEditor()->setDateTime(QDateTime(day, QTime(4, 10)));
        dialog->endEditor()->setDateTime(QDateTime(day, QTime(6, 10)));
        dialog->spanBar()->setValue(40);
        dialog->spanLabel()->setText(QStringLiteral("2 / 2"));
    }
    return shell;
}

// The remote playback page after a day search: two cells with the day's recordings (one with
// an alarm among them), marked days in the calendar and the tree of sample devices.
QWidget *playbackPage()
{
    // The page takes its tree from the service locator's models, so those and the current user
    // must exist before it is built.
    sampleAccounts();
    auto *page = new Widget_Playback(nullptr);
    page->resize(1180, 760);
    const QDate day(2026, 3, 14);
    page->calendar()->setSelectedDate(day);
    for (int d : {2, 5, 9, 13, 14})
        page->calendar()->markDate(QDate(2026, 3, d));
    page->treeView()->expandAll();
    for (int row = 0; row < 2; ++row) {
        // The step is row + 1: the first cell has a recording in each hour, the second one in each
        // second hour. Hour 10 belongs to both series and has type 2.
        for (int h = 0; h < 24; h += row + 1) {
            RecordSegment s;
            s.entry.start = QDateTime(day, QTime(h, 0), Qt::UTC);
            s.entry.end = QDateTime(day, QTime(h, 40), Qt::UTC);
            s.entry.recordType = h == 10 ? 2 : 1;
            // The colour is taken from the page's own rule for the type, so the ruler looks as it
            // would after a real search.
            s.colour = Widget_Playback::segmentColour(s.entry.recordType);
            page->timeCtrl()->addRecord(row, s);
        }
        page->videos().at(row)->setHasRecords(true);
    }
    return page;
}

// The local playback page as it opens: the record tree, the calendar with marked days, the
// four panes of layout 1, the control strip and the ruler over the record bars.
QWidget *localPlaybackPage()
{
    sampleAccounts();
    // No recordings are loaded, so the panes and bars are empty; just the calendar gets marks.
    auto *page = new widget_local_playback(nullptr);
    page->resize(1180, 760);
    const QDate day(2026, 3, 14);
    page->calendar()->setSelectedDate(day);
    for (int d : {3, 9, 14})
        page->calendar()->markDate(QDate(2026, 3, d));
    return page;
}

// The chooser of the twelve local playback layouts.
QWidget *localPlaybackLayoutMenu()
{
    auto *menu = new Widget_local_playback_layoutMenu(nullptr);
    // Made an ordinary window, since a popup could close by itself when another window becomes
    // active.
    menu->setWindowFlags(Qt::Window);
    return menu;
}

void showPlaybackBars(QWidget *page)
{
    for (auto *cell : page->findChildren<Widget_Playback_Video *>()) {
        // The bars appear when the pointer enters a cell, so each cell is sent such an event. The
        // real pointer stays where it is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), cell->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(cell, &enter);
    }
    // value(0) gives null for an empty list, so a page without cells passes through without a
    // crash.
    if (auto *first = page->findChildren<Widget_Playback_Video *>().value(0))
        first->setSelected(true);
}

void showSettingsPage(QWidget *frame, int page)
{
    frame->findChild<Widget_Config *>()->pageList()->setCurrentRow(page);
}

// Three maps with drawn floor plans in the sample console's registry (made once).
QList<ZKEmap *> sampleMaps()
{
    sampleAccounts();
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    // The maps stay in the registry, so images and entries are made once and found again by later
    // entries and by the second skin.
    if (registry->mapList().isEmpty()) {
        // The folder may not exist in a new data directory, and saving an image does not create
        // it.
        QDir().mkpath(ZKEmapImageFiles::imageFolder());
        const struct { const char *name; QRgb floor; } plans[] = {
            {"Ground floor", qRgb(236, 228, 206)}, {"Parking", qRgb(214, 222, 230)}, {"Warehouse", qRgb(226, 236, 214)}};
        for (const auto &plan : plans) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(plan.floor);
            QPainter p(&image);
            p.setPen(QPen(QColor(70, 70, 70), 8));
            p.drawRect(20, 20, 600, 440);
            p.setPen(QPen(QColor(90, 90, 90), 4));
            p.drawLine(260, 20, 260, 300);
            p.drawLine(20, 300, 420, 300);
            p.drawLine(420, 200, 420, 460);
            // The painter must be finished before the image is saved, or the file could lack what
            // was drawn last.
            p.end();
            const QString path = ZKEmapImageFiles::imageFolder() + QString::fromLatin1(plan.name) + QStringLiteral(".png");
            image.save(path);
            registry->addMap(new ZKEmap(QString::fromLatin1(plan.name), path));
        }
    }
    return registry->mapList();
}

QWidget *emapThumbnails()
{
    sampleMaps();
    auto *grid = new ZKEmapPreview;
    grid->resize(700, 520);
    // The second map is selected.
    grid->setSelection(grid->thumbnails().value(1));
    if (grid->selection())
        grid->selection()->setHighlighted(true);
    return grid;
}

QWidget *emapModifyMap()
{
    // The picture label of the first map, kept for the whole run; the dialog only reads it.
    static ZKPicLable *label = new ZKPicLable(sampleMaps().value(0), nullptr);
    return inFrame(new Widget_AddEmap(label), uiText(1373));
}

QWidget *emapHotRegions()
{
    const QList<ZKEmap *> maps = sampleMaps();
    // mid(1) leaves out the first map, so the list offers the other two as targets.
    return inFrame(new Widget_emap_addHotRegion(nullptr, maps.mid(1)), uiText(461));
}

// The dialog over a hot region coloured blue, with a longer name typed in.
QWidget *emapModifyObject()
{
    // The dialog holds a pointer to the object, so the object is kept for the whole run and its
    // values are set again on each call.
    static ZKEmapObject object;
    object.Type = ZKEmapObject::HotRegion;
    object.Name = QStringLiteral("To the parking");
    object.ColorName = QStringLiteral("blue");
    return inFrame(new Widget_emap_modify_object(&object), uiText(459));
}

// The e-map page in its map list.
QWidget *emapPageList()
{
    sampleMaps();
    auto *page = new widget_Emap;
    page->resize(1100, 640);
    return page;
}

// The e-map page with the ground floor open in edit mode: three cameras placed, one selected and
// one lit by a motion alarm, the tree opened on the front door NVR.
QWidget *emapPageMap()
{
    const QList<ZKEmap *> maps = sampleMaps();
    auto *page = new widget_Emap;
    page->resize(1100, 640);
    // The page is shown before the map is opened, so the canvas has its real size. The camera
    // positions below are computed from its target rectangle and zoom, which depend on that size.
    page->show();
    page->showMapById(int(maps.value(0)->ID));
    ZKEditEmapWidget *canvas = page->editor();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QList<ZKGroupChannel *> channels;
    // Gathers the channels of all groups in tree order. With the sample data, the first three
    // belong to the front door recorder.
    for (ZKGroup *g : groups->groups())
        for (ZKGroupDevice *gd : g->devices())
            channels << gd->channels();
    // Positions in the pixels of the floor plan. They are scaled by the zoom and moved to the
    // corner of the drawn plan: at zoom 0.5 the point 260, 170 lies 130, 85 from that corner.
    const QPointF points[] = {{260, 170}, {470, 250}, {140, 390}};
    for (int i = 0; i < 3 && i < channels.size(); ++i)
        if (!canvas->hasChannel(int(channels[i]->ID)))
            canvas->placeChannel(channels[i], canvas->targetRect().topLeft() + points[i] * canvas->zoomRate());
    // Static so that the alarm outlives a canvas that may keep a pointer to it. It goes to the
    // second channel, one of the three placed above.
    static Model_Alarm motion(nullptr, QByteArray(), 0);
    if (!channels.isEmpty())
        canvas->processArrivedAlarm(&motion, channels.value(1));
    page->tree()->expandAll();
    page->showMapEditButtons();
    return page;
}

// The live preview window of a camera with its bar shown (the device is not reached).
QWidget *emapPreviewWindow()
{
    sampleMaps();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // The chain of value(0) calls is followed without checks: the first group needs a device and
    // that device a channel, which the sample data provides with Lobby.
    ZKGroupChannel *channel = groups->groups().value(0)->devices().value(0)->channels().value(0);
    return inFrame(new ZKPreviewVideoForEmap(channel, nullptr), uiText(464));
}

// The local-record page over the sample groups with two save paths on a temporary folder; the
// strategy editor shows a working week drawn on its day bars.
QWidget *localRecordPage(bool editor)
{
    static QTemporaryDir volumes;
    // The lambda runs when the first call initialises the flag and not again, so the two overrides
    // are installed once. They stay in force for the rest of the run.
    static const bool once = [] {
        QList<Platform::DiskVolume> list;
        for (const char *name : {"d", "e"}) {
            Platform::DiskVolume volume;
            volume.rootPath = volumes.filePath(QLatin1String(name));
            QDir().mkpath(volume.rootPath);
            list << volume;
        }
        ZKTreeModel::setVolumeSource([list] { return list; });
        // Answers with fixed sizes whatever path is asked for, so the picture does not depend on
        // the disk of the machine. The numbers are widened to 64 bits before the shift: 953869 MB
        // are about 10^12 bytes, far beyond 32 bits.
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(
                Platform::DiskSpace{QStringLiteral("/"), quint64(953869) << 20, quint64(402653) << 20});
        });
        return true;
    }();
    Q_UNUSED(once);
    ZKGroupsModel *groups = sampleGroups(nullptr);
    auto *frame = new Widhet_Local_record_ScheAndMng;
    groups->setParent(frame);
    Widget_local_record_schedule *schedule = frame->schedulePage();
    schedule->treeView()->setModel(groups);
    schedule->treeView()->expandAll();
    if (editor) {
        frame->ReocrdSCheduleShow();
        // One bit per half hour. Bits 16 to 36 are 08:00 to 18:30 and, in the second array, bits
        // 18 to 24 are 09:00 to 12:30.
        QBitArray office(48);
        for (int i = 16; i < 37; ++i)
            office.setBit(i);
        QBitArray morning(48);
        for (int i = 18; i < 25; ++i)
            morning.setBit(i);
        // The editor is opened before this point, so the boxes and bars are set on the visible
        // page. Six boxes are ticked, with indexes 0 to 5, and six bars filled, with indexes 1 to
        // 6; the two lists are not addressed alike.
        for (int day = 0; day < 6; ++day)
            schedule->weekdayBoxes().at(day)->setChecked(true);
        for (int day = 1; day <= 5; ++day)
            schedule->dayBars().at(day)->setSchedule(office);
        schedule->dayBars().at(6)->setSchedule(morning);
    }
    frame->resize(1200, 760);
    return frame;
}

// Numbered button strips as the configuration pages use them: 24 hours with an all-button, and
// 16 channels in rows of eight under the four-button limit.
QWidget *buttonStrips()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("pageWidget"));
    auto *layout = new QVBoxLayout(w);
    auto *hours = new RecScheduleBox(w, 1, false);
    // The start number decides what bit 0 stands for: hour 0 in this strip, channel 1 in the next
    // one. The number, size and limit are set before layoutButtons(), which creates the buttons.
    hours->setStartNumber(0);
    hours->setButtonSize(24, 23);
    hours->setButtonStyleSheet(QStringLiteral("QPushButton {padding: 0px;} QPushButton:checked {background-color: green;}"));
    hours->layoutButtons(24);
    hours->setAllButtonText(uiText(40));
    hours->setAllButtonWidth(40);
    // Bits 4 to 7 and 16 to 23: the hours 4 to 7 and 16 to 23 are checked.
    hours->setCheckedMask(0x00FF00F0u);
    auto *channels = new RecScheduleBox(w, 1, true);
    channels->setStartNumber(1);
    channels->setButtonSize(24, 23);
    channels->setButtonStyleSheet(QStringLiteral("QPushButton {padding: 0px;}"));
    channels->setLimitToFour(true);
    channels->layoutButtons(16);
    channels->setAllButtonText(uiText(40));
    channels->setAllButtonWidth(40);
    channels->applyLimitToAllButton();
    // Bits 0, 2, 13 and 15: channels 1, 3, 14 and 16. That is exactly four, so updateLimitState(),
    // called afterwards, finds the limit reached and the strip shows how it treats the remaining
    // buttons.
    channels->setCheckedMask(0x0000A005u);
    channels->updateLimitState(1);
    layout->addWidget(hours);
    layout->addWidget(channels);
    layout->addStretch();
    w->resize(720, 120);
    return w;
}

// The cell-grid selector over a stand-in preview; the page paints the cells the bitmap holds.
class GridPreview : public QWidget
{
public:
    GridPreview()
    {
        resize(300, 240);
        m_grid = new RubberWidget(this, RubberWidget::kDefaultRows, RubberWidget::kDefaultColumns);
        m_grid->resize(size());
        // Cells are packed one bit each, row by row, lowest bit first. Row 3, column 4 is cell 3 *
        // 15 + 4 = 49, so byte 6, bit 1. The 15 written here must equal kDefaultColumns.
        uint8_t bits[200] = {};
        for (int row = 3; row < 8; ++row)
            for (int column = 4; column < 10; ++column)
                bits[(row * 15 + column) / 8] |= uint8_t(1u << ((row * 15 + column) % 8));
        m_grid->setAreaBits(bits, RubberWidget::kDefaultRows, RubberWidget::kDefaultColumns);
        // The grid reports a drag and this widget paints the cells, so each report has to cause a
        // repaint. qOverload picks the update() without arguments among its overloads.
        QObject::connect(m_grid, &RubberWidget::DragMouseMove, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 48, 56));
        const double cw = double(width()) / m_grid->columns();
        const double ch = double(height()) / m_grid->rows();
        // Turns the running cell number back into a place: with 15 columns, cell 49 is column 49 %
        // 15 = 4 and row 49 / 15 = 3. Cell sizes are fractions of pixels, so the last row and
        // column end at the edge.
        for (int c = 0; c < m_grid->rows() * m_grid->columns(); ++c)
            if (m_grid->cellSelected(c))
                p.fillRect(QRectF((c % m_grid->columns()) * cw, (c / m_grid->columns()) * ch, cw, ch), QColor(220, 60, 60, 140));
        p.setPen(QColor(200, 200, 200, 90));
        // Starts at 1 and stops before the count, so just the inner lines are drawn and the outer
        // border stays free.
        for (int i = 1; i < m_grid->columns(); ++i)
            p.drawLine(QPointF(i * cw, 0), QPointF(i * cw, height()));
        for (int i = 1; i < m_grid->rows(); ++i)
            p.drawLine(QPointF(0, i * ch), QPointF(width(), i * ch));
    }

private:
    RubberWidget *m_grid;
};

// The gallery table: one line per widget or dialog.
// The file page with a search's worth of pictures on its first tab, the second page chosen.
QWidget *fileManagementPage()
{
    // The pictures and their folder are made once and kept for the run, because the view loads the
    // files when a page of tiles is shown, after this function has returned.
    static QTemporaryDir folder;
    static QStringList pictures = [] {
        QStringList made;
        for (int i = 0; i < 30; ++i) {
            QImage image(320, 240, QImage::Format_RGB32);
            // The hue moves on by 37 degrees for each picture and wraps at 360, so the 30 tiles
            // have 30 different colours and a tile in the wrong place can be noticed.
            image.fill(QColor::fromHsv((i * 37) % 360, 90, 200));
            QPainter p(&image);
            p.setPen(QPen(Qt::white, 6));
            p.drawEllipse(QRect(110, 70, 100, 100));
            p.end();
            // The name has the form of a snapshot file, ending in a time whose last two digits
            // count from 00 to 29.
            const QString path = folder.filePath(QStringLiteral("Front door NVR_CH1_2_1_1_202603021000%1.png").arg(i, 2, 10, QLatin1Char('0')));
            image.save(path);
            made << path;
        }
        return made;
    }();
    auto *page = new Widget_FileManagement;
    page->resize(1100, 640);
    ZKGroupsModel *groups = sampleGroups(page);
    page->channelTree()->setModel(groups);
    page->channelTree()->expandAll();
    page->pictureView()->resultView()->addFiles(pictures);
    return page;
}

void showThumbnails(QWidget *widget)
{
    auto *page = static_cast<Widget_FileManagement *>(widget);
    ZKPictureView *grid = page->pictureView()->resultView();
    // Pages are counted from 0, so this is the second one.
    grid->setCurPage(1);
    (void)QTest::qWaitFor([grid] { return grid->loadedTiles() == grid->tilesOnPage(); }, kEventWaitMs);
    // The clicks come after the tiles have loaded. The first selects tile 1 alone; the second,
    // with the control key held, adds tile 4 to it, so two selected tiles show.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center());
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, grid->tileRect(4).center());
    page->channelTree()->setCurrentIndex(page->channelTree()->model()->index(0, 0));
}

QWidget *fileCopyDialog()
{
    auto *progress = new ProgressDialog({QStringLiteral("/v/a.rf"), QStringLiteral("/v/b.rf"), QStringLiteral("/v/c.rf")},
                                        QStringLiteral("/backup"));
    // The text has two places to fill, here "2" and "3" for the second of three files; the name
    // follows. The bar stands at 1 because one file is done. Nothing is copied: the paths do not
    // have to exist.
    progress->setStatus(uiText(429).arg(2).arg(3) + QStringLiteral("Front door NVR_CH1_5_1_1_20260302100000.rf"));
    progress->progressBar()->setValue(1);
    auto *frame = new Dialog_Base(progress, uiText(111));
    frame->setCloseButtonVisible(false);
    return frame;
}

const QList<GalleryEntry> &entries()
{
    // Built on first use and kept, so the references the test takes stay valid and an index means
    // the same entry in the data function and in the test. The factories run once per skin, so
    // each must be able to run again and give a new widget.
    static const QList<GalleryEntry> list = {
        {QStringLiteral("confirmbox"), [] { return inFrame(new Widget_ConfirmBox(QStringLiteral("Delete the selected group and its devices?"), nullptr, true, QStringLiteral("Do not ask again")), QStringLiteral("Confirm")); }},
        // The longest exit question: live view running, and local recording that will stop.
        {QStringLiteral("exit_question"), [] { return inFrame(new Widget_ConfirmBox(uiText(8860) + QLatin1Char('\n') + uiText(8861) + QLatin1Char('\n') + uiText(4793)), uiText(1630)); }},
        {QStringLiteral("export_passwords_question"), [] {
             auto *box = new Widget_ConfirmBox(uiText(3725));
             box->setAnswers(uiText(3733), uiText(3734));
             return inFrame(box, uiText(3726));
         }},
        // A notice that only informs: one OK button.
        {QStringLiteral("notice_ok_only"), [] {
             auto *box = new Widget_ConfirmBox(uiText(7720));
             box->setInformOnly();
             return inFrame(box, uiText(1631));
         }},
        {QStringLiteral("confirm_widget"), [] { return inFrame(new Confirm_Widget(QStringLiteral("Apply the new settings to all channels?")), QStringLiteral("Confirm")); }},
        {QStringLiteral("checkcurrentpassword"), [] { return inFrame(new CheckCurrentPassword, QStringLiteral("Current password")); }},
        {QStringLiteral("contactus"), [] { return inFrame(new ContactUs, QStringLiteral("Contact us")); }},
        {QStringLiteral("waitingdialog"), [] { return new WaitingDialog(nullptr, false); }},
        {QStringLiteral("combos_searchbox"), combos},
        {QStringLiteral("tableview_hover"), hoverTable, hoverThirdRow},
        {QStringLiteral("checkbox_delegate_tree"), checkTree},
        {QStringLiteral("account_login"), [] { return inFrame(new Widget_Account_Login, uiText(884)); }},
        {QStringLiteral("account_register"), [] { return inFrame(new Widget_Account_AddSupper, uiText(885)); }},
        {QStringLiteral("account_lock"), [] { return inFrame(new Widget_Account_Lock, uiText(1303)); }},
        {QStringLiteral("calendar_marks"), markedCalendar},
        {QStringLiteral("calendar_persian_teal"), persianTealCalendar},
        {QStringLiteral("datetimeedit"), dateTimeEdit},
        {QStringLiteral("datetimeedit_popup"), dateTimePopup},
        {QStringLiteral("grouptree_dropline"), groupTree, showDropLine},
        {QStringLiteral("playback_tree"), playbackTree},
        {QStringLiteral("found_device_form"), foundDeviceForm},
        {QStringLiteral("account_page"), accountPage, selectThirdUser},
        {QStringLiteral("account_user_editor"), userEditor, uncheckOneChannel},
        {QStringLiteral("account_user_editor_add"), newUserEditor},
        {QStringLiteral("rights_tree"), rightsTree},
        {QStringLiteral("settings_general"), [] { return inFrame(new Widget_Config, uiText(1330)); }},
        {QStringLiteral("settings_file"), [] { return inFrame(new Widget_Config, uiText(1330)); }, [](QWidget *w) { showSettingsPage(w, Widget_Config::FilePage); }},
        {QStringLiteral("settings_alarmsound"), [] { return inFrame(new Widget_Config, uiText(1330)); }, [](QWidget *w) { showSettingsPage(w, Widget_Config::AlarmSoundPage); }},
        {QStringLiteral("group_name_input"), [] { return inFrame(new Widget_Device_Group_Input(QStringLiteral("Lobby")), uiText(159)); }},
        {QStringLiteral("layout_chooser"), [] { return new Widget_MainView_LayoutMenu; }},
        {QStringLiteral("record_file_player"), [] { auto *w = new Widget_Menu_OpenVideo(nullptr, nullptr); w->resize(640, 420); return w; }},
        {QStringLiteral("playback_cell_ruler"), playbackCellAndRuler, showPlaybackBars},
        {QStringLiteral("playback_page"), playbackPage},
        {QStringLiteral("playback_download_files"), [] { return playbackDownload(false); }},
        {QStringLiteral("playback_download_span"), [] { return playbackDownload(true); }},
        {QStringLiteral("local_playback_page"), localPlaybackPage},
        {QStringLiteral("local_playback_layouts"), localPlaybackLayoutMenu},
        {QStringLiteral("mainwindow_menus"), mainWindowMenus},
        {QStringLiteral("live_menus"), liveMenus},
        {QStringLiteral("live_ptz_panel"), [] { return static_cast<QWidget *>(new Widget_MainView_PTZ); }},
        {QStringLiteral("device_forced_password_change"), forcedPasswordChange},
        {QStringLiteral("window_titlebar"), [] { auto *w = new Widget_TitleBar; w->resize(600, w->sizeHint().height()); return w; }},
        {QStringLiteral("about"), [] { return inFrame(new About, uiText(1340)); }},
        {QStringLiteral("disabled_controls"), disabledControls},
        {QStringLiteral("device_add"), [] { return inFrame(new Widget_Device_Add(nullptr), uiText(957)); }},
        {QStringLiteral("device_add_found_batch"), [] {
             // The form for several found devices at once. Name, address and port are disabled,
             // since one value cannot fit 13 devices; the fields left open apply to all of them.
             auto *form = new Widget_Device_Add(nullptr, nullptr, 1);
             form->setBatchCount(13);
             form->disableName();
             form->disableAddress();
             form->disablePort();
             return inFrame(form, uiText(957)); }},
        {QStringLiteral("device_lan_search"), [] {
             ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 300); // the search it starts stays on loopback
             return inFrame(new Widget_Device_Online(0), uiText(944)); }, showFoundDevices},
        {QStringLiteral("device_management"), deviceManagementPage},
        {QStringLiteral("import_group_page"), importGroupPage, chooseFirstDevice},
        {QStringLiteral("device_info_page"), deviceInfoPage},
        {QStringLiteral("ftp_upgrade_table"), ftpUpgradeTable},
        {QStringLiteral("wizard_welcome"), [] { return wizardAt(0); }},
        {QStringLiteral("wizard_editor"), [] { return wizardAt(1); }},
        {QStringLiteral("wizard_closing"), [] { return wizardAt(2); }},
        {QStringLiteral("remote_button_strips"), buttonStrips},
        {QStringLiteral("remote_copy_dialog"), [] { return new CopyWidget(nullptr, 16, 0, ~uint64_t(0)); }},
        {QStringLiteral("remote_copy_dialog_40"), [] { return new CopyWidget(nullptr, 40, 0, 0xFFFFFFFFull); }},
        {QStringLiteral("remote_copy_weekdays"), [] { return new CopyWidget(nullptr, 0, 1, ~uint64_t(0)); }},
        {QStringLiteral("remote_grid_selector"), [] { return new GridPreview; }},
        {QStringLiteral("remote_capture_plan"), capturePlanPage},
        {QStringLiteral("remote_analysis_schedule"), analysisSchedulePage},
        {QStringLiteral("remote_week_schedule"), weekSchedulePage},
        {QStringLiteral("remote_record_schedule"), recordSchedulePage},
        {QStringLiteral("remote_capture_settings"), captureSetPage},
        {QStringLiteral("remote_config_dvr"), [] { return remoteConfigDialog(0); }},
        {QStringLiteral("remote_config_nvr"), [] { return remoteConfigDialog(1); }},
        {QStringLiteral("remote_config_camera"), [] { return remoteConfigDialog(2); }},
        {QStringLiteral("remote_config_analytics"), [] { return remoteConfigAnalyticsDialog(); }, openAnalyticsGroup},
        {QStringLiteral("remote_live_display_page"), [] { return new GalleryChannelPage<LivePage>(galleryRecorder()); }},
        {QStringLiteral("remote_ptz_serial_page"), [] { return new GalleryChannelPage<PIZPage>(galleryRecorder()); }},
        {QStringLiteral("remote_ip_camera_page"), ipCameraPage},
        {QStringLiteral("remote_ip_camera_edit_dialog"), ipCameraEditDialog},
        {QStringLiteral("remote_ip_camera_add_dialog"), ipCameraAddDialog},
        {QStringLiteral("remote_ip_camera_quick_add_dialog"), ipCameraQuickAddDialog},
        {QStringLiteral("remote_analog_channel_page"), [] { return new GalleryChannelPage<AnalogCh>(galleryHybridRecorder()); }},
        {QStringLiteral("remote_privacy_zone_page"), privacyZonesOverPicture},
        {QStringLiteral("remote_perimeter_page"), perimeterRulesOverPicture},
        {QStringLiteral("remote_stationary_object_page"), stationaryRulesOverPicture},
        {QStringLiteral("remote_line_crossing_page"), lineCrossingOverPicture},
        {QStringLiteral("remote_pedestrian_detection_page"), pedestrianRuleOverPicture},
        {QStringLiteral("remote_face_detection_page"), faceRuleOverPicture},
        {QStringLiteral("remote_crossing_statistics_page"), crossingCountOverPicture},
        {QStringLiteral("remote_pea_page"), olderPerimeterAndLinesOverPicture},
        {QStringLiteral("remote_osc_page"), olderAreasOverPicture},
        {QStringLiteral("remote_motion_page"), motionGridOverPicture},
        {QStringLiteral("remote_pir_page"), pirAreaOverPicture},
        {QStringLiteral("remote_alarm_page"), [] { return new GalleryChannelPage<AlarmPage>(galleryAlarmRecorder()); }},
        {QStringLiteral("remote_events_page"), [] { return new GalleryChannelPage<EventsPage>(galleryAlarmRecorder()); }},
        {QStringLiteral("remote_camera_alarm_page"),
         [] { return new GalleryChannelPage<NewIPCAlarmPage>(orvadex::emu::Emulator::demoSpec(2)); }},
        {QStringLiteral("remote_alarm_kit_page"), [] { return alarmKitPage(-1); }},
        {QStringLiteral("remote_alarm_kit_settings"), [] { return alarmKitPage(0); }},
        {QStringLiteral("remote_alarm_kit_siren"), [] { return alarmKitPage(4); }},
        {QStringLiteral("remote_lens_shade_page"), [] { return new GalleryChannelPage<LensShade>(galleryRecorder()); }},
        {QStringLiteral("remote_alarm_block_page"),
         [] { return new GalleryChannelPage<AlarmBlock>(orvadex::emu::Emulator::demoSpec(2)); }},
        {QStringLiteral("remote_region_of_interest_page"), regionsOverPicture},
        {QStringLiteral("remote_pir_zones_page"), pirZonesOverPicture},
        {QStringLiteral("remote_image_settings_page"), imageSettingsOverPicture},
        {QStringLiteral("remote_live_labels_page"), liveLabelsOverPicture},
        {QStringLiteral("remote_record_parameters_page"), [] { return new GalleryChannelPage<RecParaPage>(galleryRecorder()); }},
        {QStringLiteral("remote_sub_stream_page"), [] { return new GalleryChannelPage<SubStreamPage>(galleryRecorder()); }},
        {QStringLiteral("remote_main_stream_page"), [] {
             orvadex::emu::DeviceSpec spec = galleryRecorder();
             spec.profile.mainResolution = 5; // with the resolution-mode row
             spec.profile.bytes << qMakePair(ZKDevInfoRecord::kCapFlags231, uint8_t(0x20));
             return new GalleryChannelPage<MainStreamPage>(spec);
         }},
        {QStringLiteral("remote_main_stream_page_newer"), [] {
             orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
             // The three newer stream pages start from the demo recorder with number 0 and change
             // its kind and channel counts: kind 4 with one channel for the main and sub streams,
             // kind 3 with four channels for the mobile one. None of them has analogue channels.
             spec.kind = 4;
             spec.channels = 1;
             spec.analogChannels = 0;
             return new GalleryChannelPage<NewNVRMainStreamPage>(spec);
         }},
        {QStringLiteral("remote_sub_stream_page_newer"), [] {
             orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
             spec.kind = 4;
             spec.channels = 1;
             spec.analogChannels = 0;
             return new GalleryChannelPage<NewNVRSubStreamPage>(spec);
         }},
        {QStringLiteral("remote_mobile_stream_page"), [] {
             orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
             spec.kind = 3;
             spec.channels = 4;
             spec.analogChannels = 0;
             return new GalleryChannelPage<NewNVRMobileStreamPage>(spec);
         }},
        {QStringLiteral("remote_network_page"), [] { return networkConfigPage<NetworkPage>(); }},
        {QStringLiteral("remote_rtsp_page"), [] { return networkConfigPage<RTSPPage>(); }},
        {QStringLiteral("remote_port_page"), [] { return networkConfigPage<PortConfigurationPage>(); }},
        {QStringLiteral("remote_general_page"), generalConfigPage},
        {QStringLiteral("remote_info_page"), infoConfigPage},
        {QStringLiteral("remote_system_id_page"), systemIdConfigPage},
        {QStringLiteral("remote_users_page"), usersConfigPage},
        {QStringLiteral("remote_disk_page"), diskConfigPage},
        {QStringLiteral("remote_maintain_page"), maintainConfigPage},
        {QStringLiteral("remote_load_default_page"), loadDefaultConfigPage},
        {QStringLiteral("remote_firmware_page"), firmwareConfigPage},
        {QStringLiteral("remote_auto_upgrade_page"), autoUpgradeConfigPage},
        {QStringLiteral("remote_ipc_log_page"), ipcLogConfigPage},
        {QStringLiteral("remote_recorder_log_page"), recorderLogConfigPage},
        {QStringLiteral("remote_statistics_page"), statisticsConfigPage},
        {QStringLiteral("remote_zero_channel_page"), zeroChannelConfigPage},
        {QStringLiteral("remote_voice_page"), voiceConfigPage},
        {QStringLiteral("remote_mvr_page"), mvrConfigPage},
        {QStringLiteral("remote_3g_page"), net3gConfigPage},
        {QStringLiteral("remote_record_info_page"), [] { return recorderConfigPage<RecordInfo>(); }},
        {QStringLiteral("remote_channel_info_page"), [] { return recorderConfigPage<ChannelInfo>(); }},
        {QStringLiteral("remote_video_diagnosis_page"), avdConfigPage},
        {QStringLiteral("remote_stream_protocol_page"), [] { return networkConfigPage<ProtocolPage>(); }},
        {QStringLiteral("remote_mobile_page"), [] { return networkConfigPage<MobilePage>(); }},
        {QStringLiteral("remote_ip_filter_page"), ipFilterPage},
        {QStringLiteral("remote_snmp_page"), [] { return networkConfigPage<SnmpBase>(); }},
        {QStringLiteral("remote_platform_page"), [] { return networkConfigPage<PlatformPage>(); }},
        {QStringLiteral("remote_gb28181_page"), [] { return networkConfigPage<GB28181>(); }},
        {QStringLiteral("remote_ieee8021x_page"), ieeePage},
        {QStringLiteral("remote_ddns_page"), [] { return ddnsPage(false); }},
        {QStringLiteral("remote_ddns_id_page"), [] { return ddnsPage(true); }},
        {QStringLiteral("remote_ftp_page"), ftpPage},
        {QStringLiteral("remote_email_page"), [] { return emailSettingsPage(false); }},
        {QStringLiteral("remote_email_schedule_page"), [] { return emailSettingsPage(true); }},
        {QStringLiteral("remote_cloud_storage_page"), [] { return cloudPage(0, false); }},
        {QStringLiteral("remote_cloud_storage_extended_page"), [] { return cloudPage(3, false); }},
        {QStringLiteral("remote_cloud_email_page"), [] { return cloudPage(3, true); }},
        {QStringLiteral("remote_password_check"), [] { return inFrame(new Widget_Check_Password(QStringLiteral("admin123")), QString()); }},
        {QStringLiteral("log_page"), logPage, [](QWidget *w) { hoverThirdRow(static_cast<Widget_Log *>(w)->tableView()); }},
        {QStringLiteral("emap_add_map"), [] { return inFrame(new Widget_AddEmap, uiText(468)); }},
        {QStringLiteral("emap_modify_map"), emapModifyMap},
        {QStringLiteral("emap_thumbnails"), emapThumbnails},
        {QStringLiteral("emap_hot_regions"), emapHotRegions},
        {QStringLiteral("emap_modify_object"), emapModifyObject},
        {QStringLiteral("emap_page_list"), emapPageList},
        {QStringLiteral("emap_page_map"), emapPageMap},
        {QStringLiteral("emap_preview_window"), emapPreviewWindow, [](QWidget *w) {
             // The control bar is shown by hand, as it is hidden while no pointer is over the
             // window.
             if (auto *window = w->findChild<ZKPreviewVideoForEmap *>())
                 window->controlBar()->show();
         }},
        {QStringLiteral("local_record_page"), [] { return localRecordPage(false); }},
        {QStringLiteral("local_record_strategy_editor"), [] { return localRecordPage(true); }},
        {QStringLiteral("file_management_page"), fileManagementPage, showThumbnails},
        {QStringLiteral("file_copy_dialog"), fileCopyDialog},
        {QStringLiteral("home_page"), [] {
             auto *home = new Widget_ControlPanel;
             home->resize(1000, 700);
             return static_cast<QWidget *>(home);
         }},
    };
    return list;
}

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareGallery(); }
    // The LAN search page starts a search; its thread ends with the SDK.
    void cleanupTestCase()
    {
        // The search thread is ended before the log writer is stopped, so that nothing can still
        // add a log entry after the writer has gone.
        QZKAdapterRelease();
        stopLogWriter(); // its entries go into the gallery's database while that is there
    }
    // Every control shows what it is, in both skins; the first skin's picture is the entry's
    // gallery file.
    void everyControlShowsWhatItIs_data();
    void everyControlShowsWhatItIs();
};

void TestGallery::everyControlShowsWhatItIs_data()
{
    // The rows hold indexes and not pointers: entry indexes into entries(), skin into the array
    // returned by gallerySkins().
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("skin");
    // CTest runs the gallery in parts side by side.
    const TestPart part = testPart();
    int skins = 0;
    const GallerySkin *skin = gallerySkins(&skins);
    for (int s = 0; s < skins; ++s)
        for (int i = part.first; i < entries().size(); i += part.step)
            QTest::addRow("%s %s", qPrintable(entries().at(i).name), skin[s].name) << i << s;
}

void TestGallery::everyControlShowsWhatItIs()
{
    QFETCH(int, entry);
    QFETCH(int, skin);
    int skins = 0;
    // The skin is applied before the widget is made, because icons and sizes may be taken in
    // constructors.
    applyGallerySkin(gallerySkins(&skins)[skin]);
    const GalleryEntry &e = entries().at(entry);
    // The log starts before the factory runs, so icons asked for during construction are counted
    // too.
    startIconRequestLog();
    std::unique_ptr<QWidget> widget(e.make());
    QVERIFY(widget);
    // Checks and pictures need a top-level window; a widget that was made with other flags is
    // turned into one before it is shown.
    if (!widget->isWindow())
        widget->setWindowFlags(Qt::Window);
    // The smart pointer owns the widget. If closing deleted it as well, it would be freed twice.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get(), kEventWaitMs));
    // Runs after the window is on screen, because the steps use tile and row positions, which are
    // settled just then. Most entries have no such step.
    if (e.afterShow)
        e.afterShow(widget.get());
    // Gives the repaints caused by the step a moment to take place before the picture is taken.
    QTest::qWait(20);
    // The picture is saved in the first skin alone; the checks below run in each skin.
    if (skin == 0) {
        const QImage picture = saveGalleryPicture(e, widget.get());
        QVERIFY(galleryPictureHasContent(picture));
    }
    // The findings are gathered into lists first and judged at the end. A failing QVERIFY2 leaves
    // the function at once, so the widget, the icon observer and the skin have to be dealt with
    // before the first of them.
    const QStringList blank = blankButtons(widget.get());
    const QStringList cut = cutButtons(widget.get());
    const QStringList clipped = clippedLabels(widget.get());
    const QStringList alike = disabledLikeEnabled(widget.get());
    const QStringList missing = missingSkinIcons();
    setIconRequestObserver(nullptr);
    widget.reset();
    // Puts the first skin back, so that a test that follows does not start in the one used here.
    applyGallerySkin(gallerySkins(&skins)[0]);
    QVERIFY2(blank.isEmpty(), qPrintable(QStringLiteral("buttons showing nothing: ") + blank.join(QStringLiteral(", "))));
    QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("labels cut off: ") + clipped.join(QStringLiteral(", "))));
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("buttons drawn cut: ") + cut.join(QStringLiteral(", "))));
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("icons the skin lacks: ") + missing.join(QStringLiteral(", "))));
    QVERIFY2(alike.isEmpty(), qPrintable(QStringLiteral("disabled drawn like enabled: ") + alike.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
