/*
 * Shows the users model in a table and lets the logged-in user add, change or delete accounts. Two
 * things decide which buttons are enabled: the type of the current user and the selected rows. The
 * slots for a new selection and for a change of user work the state out again from these. Add and
 * Modify open the same editor widget, without or with a user, while Delete asks first and then
 * hands the selected users to the model.
 */
#include "widget_accountmanagement.h"

#include "widget_account_add.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktableview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kButtonHeight = 25;
constexpr int kIconSize = 18;
constexpr int kAccountManagementRowHeight = 28;
constexpr int kNumberColumnWidth = 40;

// Builds one button of the row above the table. The parent owns it, and the caller still has to
// place it in the layout.
QPushButton *pageButton(QWidget *parent, const char *icon, int textId)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("pushbutton"));
    button->setMinimumHeight(kButtonHeight);
    button->setMaximumHeight(kButtonHeight);
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setText(uiText(textId));
    return button;
}

} // namespace

Widget_AccountManagement::Widget_AccountManagement(QWidget *parent)
    : QFrame(parent)
    , m_baseWindow(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(6, 6, 6, 3);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_pBtnAdd = pageButton(this, "add", 771);
    m_pBtnModify = pageButton(this, "modify", 767);
    m_pBtnDelete = pageButton(this, "delete", 768);
    buttons->addWidget(m_pBtnAdd);
    buttons->addWidget(m_pBtnModify);
    buttons->addWidget(m_pBtnDelete);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);
    m_pTableUser = new ZkTableView(this);
    m_pTableUser->setObjectName(QStringLiteral("m_pTableUser"));
    layout->addWidget(m_pTableUser);

    // Must run before the connections below, because it fills m_selection. Without a users model
    // m_selection stays null and the selection signal isn't connected.
    setupTable();
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_AccountManagement::curuserChangeRes);
    connect(m_pBtnAdd, &QPushButton::clicked, this, &Widget_AccountManagement::addAccountResponse);
    connect(m_pBtnModify, &QPushButton::clicked, this, &Widget_AccountManagement::modifyAccountResponse);
    connect(m_pBtnDelete, &QPushButton::clicked, this, &Widget_AccountManagement::deleteAccountResponse);
    if (m_selection)
        connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                &Widget_AccountManagement::selectionChangedResponse);
    connect(m_pTableUser, &QAbstractItemView::doubleClicked, this, &Widget_AccountManagement::modifyAccountResponse);
    // Sets Delete by the user's type alone, so the two lines after it switch Modify and Delete off
    // until a row is selected.
    updateButtonRules();
    m_pBtnModify->setEnabled(false);
    m_pBtnDelete->setEnabled(false);
    setAutoFillBackground(true);
}

void Widget_AccountManagement::setupTable()
{
    m_pTableUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableUser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTableUser->horizontalHeader()->setHighlightSections(false);
    m_pTableUser->horizontalHeader()->setStretchLastSection(true);
    m_pTableUser->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pTableUser->verticalHeader()->hide();
    m_pTableUser->verticalHeader()->setHighlightSections(false);
    m_pTableUser->verticalHeader()->setDefaultSectionSize(kAccountManagementRowHeight);
    m_pTableUser->setShowGrid(false);
    // A view doesn't take ownership of its delegate, so the table is passed to it as parent.
    m_pTableUser->setItemDelegate(new QLineDelegate(m_pTableUser));
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel()) {
        m_pTableUser->setModel(users);
        // Fetched after setModel(), because the view creates a new selection model for each model
        // it is given. A later setModel() would leave this pointer on the old one, and the slots
        // would miss new selections.
        m_selection = m_pTableUser->selectionModel();
    }
    m_pTableUser->setColumnWidth(0, kNumberColumnWidth);
    m_pBtnAdd->setEnabled(addAllowed());
    m_pBtnDelete->setEnabled(false);
    m_pBtnModify->setEnabled(false);
}

bool Widget_AccountManagement::isOperator() const
{
    const ZKUser *current = Model_ServiceLocator::curUser();
    // With nobody logged in the answer is true as well, so the stricter rules apply and Add and
    // Delete stay off. A false result therefore also guarantees that curUser() isn't null.
    return !current || current->Type == ZKUser::Operator;
}

bool Widget_AccountManagement::addAllowed() const
{
    if (isOperator())
        return false;
    const AppConfig *config = AppConfig::instance();
    // With this setting on, only a SuperUser may add accounts; with it off, every type but
    // Operator may. curUser() is used without a null test because isOperator() has already ruled
    // null out.
    if (config && config->twoLevelPermission.value())
        return Model_ServiceLocator::curUser()->Type == ZKUser::SuperUser;
    return true;
}

// Applies the rules that depend on the user only. Delete may come out enabled with nothing
// selected, so callers correct it afterwards.
void Widget_AccountManagement::updateButtonRules()
{
    m_pBtnAdd->setEnabled(addAllowed());
    m_pBtnDelete->setEnabled(!isOperator());
}

// The two arguments hold only what changed, so they are ignored and the whole selection is read
// again.
void Widget_AccountManagement::selectionChangedResponse(const QItemSelection &, const QItemSelection &)
{
    const QModelIndexList rows = m_selection ? m_selection->selectedRows() : QModelIndexList();
    const ZKUser *current = Model_ServiceLocator::curUser();
    bool ownRow = false;
    for (const QModelIndex &row : rows) {
        const auto *user = static_cast<const ZKUser *>(row.internalPointer());
        // Compares IDs rather than pointers, so the own row is found even if the model and
        // curUser() hold different objects for the same user.
        ownRow = ownRow || (current && user && user->ID == current->ID);
    }
    m_pBtnAdd->setEnabled(addAllowed());
    // One own row among the selected ones blocks Delete for all of them. With the own row and
    // another selected, both Delete and Modify are off; with the own row alone, Modify is on.
    m_pBtnDelete->setEnabled(!isOperator() && !rows.isEmpty() && !ownRow);
    m_pBtnModify->setEnabled(rows.size() == 1);
}

// The selection may belong to the previous user, so Modify and Delete go off until a new selection
// is made. Only Add follows the new user's type at once.
void Widget_AccountManagement::curuserChangeRes()
{
    updateButtonRules();
    m_pBtnModify->setEnabled(false);
    m_pBtnDelete->setEnabled(false);
}

void Widget_AccountManagement::addAccountResponse()
{
    auto *editor = new Widget_Account_Add(nullptr, nullptr);
    Dialog_Base dialog(editor, uiText(770), nullptr, true);
    dialog.raise();
    dialog.activateWindow();
    editor->focusFirstField();
    dialog.exec();
}

// Reached from the button and from a double click in the table, so it checks the selection itself
// instead of relying on the button's state. The first selected row is the one edited.
void Widget_AccountManagement::modifyAccountResponse()
{
    const QModelIndexList rows = m_selection ? m_selection->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return;
    auto *user = static_cast<ZKUser *>(rows.first().internalPointer());
    if (!user)
        return;
    auto *editor = new Widget_Account_Add(user, nullptr);
    Dialog_Base dialog(editor, uiText(766), nullptr, true);
    dialog.raise();
    dialog.activateWindow();
    editor->focusFirstField();
    dialog.exec();
}

void Widget_AccountManagement::deleteAccountResponse()
{
    // Only decides whether the question is asked at all. These indexes aren't used for the
    // deletion, which reads the selection again after the answer.
    const QModelIndexList rows = m_selection ? m_selection->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return;
    Dialog_Base dialog(new Widget_ConfirmBox(uiText(769)), uiText(1633), nullptr, true);
    dialog.activateWindow();
    // Anything but ResultDone, closing the box included, leaves the accounts alone.
    if (dialog.exec() != ResultDone)
        return;
    QList<ZKUser *> users;
    // Rows in selection order; the model may have changed while the question was open.
    for (const QModelIndex &row : m_selection->selectedRows())
        if (auto *user = static_cast<ZKUser *>(row.internalPointer()))
            users << user;
    ZKUsersModel *model = Model_ServiceLocator::usersModel();
    if (!model || users.isEmpty())
        return;
    // A result other than 0 means failure. The message is shown only if a message helper exists.
    if (model->deleteUsers(users) != 0)
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(uiText(kDeleteFailedText));
}
