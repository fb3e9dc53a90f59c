#include "gallery.h"

#include "account/widget_account_addsupper.h"
#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "common/uitexttable.h"

#include "widgets/checkcurrentpassword.h"
#include "widgets/confirm_widget.h"
#include "widgets/contactus.h"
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
#include <QMouseEvent>
#include <QStandardItemModel>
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
