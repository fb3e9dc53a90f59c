#include "gallery.h"

#include "account/widget_account_addsupper.h"
#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/sessiontestsupport.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "log/ui/widget_log.h"
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"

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

#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTimeEdit>
#include <memory>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QWidget *inFrame(QWidget *content, const QString &title)
{
    return new Dialog_Base(content, title);
}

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
    auto *view = static_cast<ZkTableView *>(widget);
    const QPoint pos = view->visualRect(view->model()->index(2, 1)).center();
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
    group->setData(1, ZkRoles::GroupCheckRole);
    const int states[] = {2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        auto *ch = new QStandardItem(QStringLiteral("Channel %1").arg(i + 1));
        ch->setFlags(ch->flags() | Qt::ItemIsUserCheckable);
        ch->setData(states[i], ZkRoles::GroupCheckRole);
        group->appendRow(ch);
    }
    auto *plain = new QStandardItem(QStringLiteral("Device without box"));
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
    calendar->markDate(QDate(2024, 10, 2));
    return calendar;
}

// The edition with the Persian line and the teal skin.
QWidget *persianTealCalendar()
{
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
    static std::unique_ptr<TestDatabase> database;
    if (!database) {
        database = std::make_unique<TestDatabase>();
        auto *user = new ZKUser;
        user->ID = 1;
        user->Name = QStringLiteral("admin");
        user->Type = qint8(ZKUser::SuperUser);
        Model_ServiceLocator::setCurUser(user);
        auto *model = new ZKGroupsModel;
        const QStringList groups = {QStringLiteral("Lobby"), QStringLiteral("Parking"), QStringLiteral("Warehouse")};
        for (const QString &g : groups)
            model->addGroup(g);
        const struct { const char *name; const char *address; int channels; int group; } rows[] = {
            {"Front door NVR", "10.0.0.11", 3, 0}, {"Reception", "10.0.0.12", 2, 0}, {"Gate camera", "10.0.0.21", 1, 1}};
        for (const auto &r : rows) {
            auto *device = new ZKDevice(qApp); // lives as long as the rows naming it
            device->Name = QString::fromLatin1(r.name);
            device->Address = QString::fromLatin1(r.address);
            device->Port = 6000;
            device->ChannelNum = unsigned(r.channels);
            device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(r.channels));
            ZKDeviceTable table;
            table.addDevice(device);
            model->addDeviceToGroup(device, model->index(r.group, 0));
        }
        delete model;
    }
    return new ZKGroupsModel(parent);
}

QWidget *groupTree()
{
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
    model->m_dropIndex = model->index(0, 0, model->index(0, 0));
    model->m_bDropAbove = true;
    view->setCurrentIndex(model->index(0, 0, model->index(1, 0)));
    view->viewport()->update();
}

QWidget *playbackTree()
{
    auto *view = new ZkTreeView;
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

QWidget *foundDeviceForm()
{
    static FoundDeviceInfo record;
    record.address = QStringLiteral("192.168.1.64");
    record.gateway = QStringLiteral("192.168.1.1");
    record.subnetMask = QStringLiteral("255.255.255.0");
    record.webPort = QStringLiteral("80");
    record.mediaPort = 6000;
    record.mode = 2;
    return inFrame(new widget_device_modify(nullptr, &record), uiText(937));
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
        r->GroupChannelName = i % 3 == 2 ? QStringLiteral("Channel%1").arg(i % 4 + 1) : QString();
        r->Type = uiText(1840 + i % 3);
        r->HappenTime = QStringLiteral("2026-03-14 09:%1:00").arg(i, 2, 10, QLatin1Char('0'));
        r->Content = uiText(2008 + i % 20);
        rows << r;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device-log.xml"));
    writeLogBackup(path, QList<const ZKLogStruct *>(rows.begin(), rows.end()));
    qDeleteAll(rows);
    page->importFrom(path);
    page->resize(1100, 640);
    return page;
}

// The gallery table: one line per widget or dialog.
const QList<GalleryEntry> &entries()
{
    static const QList<GalleryEntry> list = {
        {QStringLiteral("confirmbox"), [] { return inFrame(new Widget_ConfirmBox(QStringLiteral("Delete the selected group and its devices?"), nullptr, true, QStringLiteral("Do not ask again")), QStringLiteral("Confirm")); }},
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
        {QStringLiteral("group_name_input"), [] { return inFrame(new Widget_Device_Group_Input(QStringLiteral("Lobby")), uiText(159)); }},
        {QStringLiteral("log_page"), logPage, [](QWidget *w) { hoverThirdRow(static_cast<Widget_Log *>(w)->tableView()); }},
    };
    return list;
}

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareGallery(); }
    void rendersEveryEntry_data();
    void rendersEveryEntry();
};

void TestGallery::rendersEveryEntry_data()
{
    QTest::addColumn<int>("entry");
    for (int i = 0; i < entries().size(); ++i)
        QTest::newRow(qPrintable(entries().at(i).name)) << i;
}

void TestGallery::rendersEveryEntry()
{
    QFETCH(int, entry);
    const GalleryEntry &e = entries().at(entry);
    const QImage image = renderGalleryEntry(e);
    QVERIFY(galleryPictureHasContent(image));
    QVERIFY(QFileInfo::exists(galleryFolder() + QLatin1Char('/') + e.name + QStringLiteral(".png")));
}

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
