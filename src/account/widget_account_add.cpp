/*
 * Builds the user editor's form, loads the user being edited or the rights a new one starts from,
 * and checks and saves the input. Ticks in the privilege list and its scope views are moved by the
 * rights methods into working records, and save() hands those records to the users model. m_user
 * decides between editing and creating, and m_rightsReadOnly reduces an edit to a password change.
 * The form and its views must exist before loadUser() runs, because loading writes into them.
 */
#include "widget_account_add.h"
#include "widget_account_add_p.h"

#include "zkrightlistwidget.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkchannelright.h"
#include "db/zkdeviceright.h"
#include "db/zkuser.h"
#include "db/zkuserbaseright.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "playback/widget_playback_grouptree.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Combo texts of the user types.
constexpr int kSuperText = 780;
constexpr int kAdministratorText = 803;
constexpr int kOperatorText = 790;
constexpr int kTwoLevelSuperText = 804;
constexpr int kTwoLevelUserText = 778;

constexpr int kNameEmptyText = 773;
constexpr int kPasswordEmptyText = 788;
constexpr int kPasswordShortText = 787;
constexpr int kConfirmDiffersText = 794;
constexpr int kNameTakenText = 772;

// The length limit cuts typed and pasted input at 32 characters, so the checks in save() need no
// upper bound.
QLineEdit *lineEdit(QWidget *parent, const char *name, bool password)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumSize(150, 25);
    edit->setMaxLength(Widget_Account_Add::kFieldLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

Widget_Account_Add::Widget_Account_Add(ZKUser *user, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_user(user)
{
    // Order matters: createRightViews() looks up a layout made by buildForm(), and loadUser()
    // fills both. The signals are connected afterwards, so states set while loading do not run the
    // slots.
    buildForm();
    createRightViews();
    loadUser();

    connect(m_pBtnSave, &QPushButton::clicked, this, &Widget_Account_Add::save);
    connect(m_pListPrivilege, &ZkRightListWidget::itemStateChanged, this,
            qOverload<QListWidgetItem *>(&Widget_Account_Add::itemChangedResponse));
    connect(m_pListPrivilege, &QListWidget::currentItemChanged, this, &Widget_Account_Add::currentItemChangedResponse);
    connect(m_pTreeGroup, &QTreeWidget::itemChanged, this,
            qOverload<QTreeWidgetItem *, int>(&Widget_Account_Add::itemChangedResponse));
    connect(m_pDefault, &QPushButton::clicked, this, &Widget_Account_Add::defaultUserRight);
    connect(m_pEdtPassword, &QLineEdit::textChanged, this, &Widget_Account_Add::myselfPassChange);

    // These shared names replace the ones given in buildForm(); from here on the widgets can be
    // told apart through the member pointers, not by object name.
    m_pBtnSave->setObjectName(QStringLiteral("pushbutton"));
    m_pDefault->setObjectName(QStringLiteral("pushbutton"));
    for (QLineEdit *edit : {m_pEdtUserName, m_pEdtPassword, m_pEdtConfirm})
        edit->setObjectName(QStringLiteral("lineedit"));
    setTexts();
    // Row 0 became current while loading, before the connections: show its scope now.
    showPrivilege();
}

Widget_Account_Add::~Widget_Account_Add()
{
    // The views go after the entries their items point at: no slot may run meanwhile.
    disconnect(m_pTreeGroup, nullptr, this, nullptr);
    disconnect(m_pListPrivilege, nullptr, this, nullptr);
}

void Widget_Account_Add::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter save even while the Save button is disabled; with read-only
    // rights save() then asks for a password.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        save();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

void Widget_Account_Add::buildForm()
{
    setObjectName(QStringLiteral("Form"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(kFormWidth, kFormHeight);
    auto *outer = new QVBoxLayout(this);

    auto *head = new QHBoxLayout;
    auto *info = new QLabel(this);
    info->setObjectName(QStringLiteral("label"));
    head->addWidget(info);
    head->addStretch();
    outer->addLayout(head);

    auto *grid = new QGridLayout;
    auto *typeLabel = new QLabel(this);
    typeLabel->setObjectName(QStringLiteral("label_2"));
    m_pCbUserType = new ZkComboBox(this);
    m_pCbUserType->setObjectName(QStringLiteral("m_pCbUserType"));
    m_pCbUserType->setMinimumSize(150, 25);
    m_pCbUserType->setFrame(false);
    auto *nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("label_4"));
    m_pEdtUserName = lineEdit(this, "m_pEdtUserName", false);
    auto *passwordLabel = new QLabel(this);
    passwordLabel->setObjectName(QStringLiteral("label_3"));
    m_pEdtPassword = lineEdit(this, "m_pEdtPassword", true);
    auto *confirmLabel = new QLabel(this);
    confirmLabel->setObjectName(QStringLiteral("label_5"));
    m_pEdtConfirm = lineEdit(this, "m_pEdtConfirm", true);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(m_pCbUserType, 0, 1);
    grid->addWidget(nameLabel, 0, 2);
    grid->addWidget(m_pEdtUserName, 0, 3);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_pEdtPassword, 1, 1);
    grid->addWidget(confirmLabel, 1, 2);
    grid->addWidget(m_pEdtConfirm, 1, 3);
    outer->addLayout(grid);

    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    m_pBtnSave = new QPushButton(this);
    m_pBtnSave->setObjectName(QStringLiteral("m_pBtnSave"));
    saveRow->addWidget(m_pBtnSave);
    outer->addLayout(saveRow);

    auto *privilegeLabel = new QLabel(this);
    privilegeLabel->setObjectName(QStringLiteral("label_6"));
    // The caption over the scope column says which privilege the tree (or list) edits: the
    // tree alone looks like the whole of the user's rights.
    auto *captions = new QHBoxLayout;
    captions->addWidget(privilegeLabel, 1);
    m_pLabelScope = new QLabel(this);
    m_pLabelScope->setObjectName(QStringLiteral("label_scope"));
    QFont bold = m_pLabelScope->font();
    bold.setBold(true);
    m_pLabelScope->setFont(bold);
    captions->addWidget(m_pLabelScope, 1);
    outer->addLayout(captions);

    auto *scopes = new QHBoxLayout;
    // createRightViews() finds this layout by its name and appends the device list and the empty
    // list after the two widgets added here.
    scopes->setObjectName(QStringLiteral("horizontalLayout_needChange"));
    m_pListPrivilege = new ZkRightListWidget(this);
    m_pListPrivilege->setObjectName(QStringLiteral("m_pListPrivilege"));
    m_pTreeGroup = new Widget_Playback_GroupTree(this);
    m_pTreeGroup->setObjectName(QStringLiteral("m_pTreeGroup"));
    m_pTreeGroup->headerItem()->setText(0, QStringLiteral("1"));
    scopes->addWidget(m_pListPrivilege);
    scopes->addWidget(m_pTreeGroup);
    outer->addLayout(scopes, 1);

    auto *defaultRow = new QHBoxLayout;
    defaultRow->addStretch();
    m_pDefault = new QPushButton(this);
    m_pDefault->setObjectName(QStringLiteral("m_pDefault"));
    defaultRow->addWidget(m_pDefault);
    outer->addLayout(defaultRow);

    // setTexts() pairs these labels with its text IDs by position: the third label, nameLabel,
    // gets text 776. Adding or moving a label means changing both lists.
    m_labels = {info, typeLabel, nameLabel, passwordLabel, confirmLabel, privilegeLabel};
    setAutoFillBackground(true);
}

void Widget_Account_Add::setTexts()
{
    const int texts[] = {777, 774, 776, 789, 1633, 775};
    for (int i = 0; i < m_labels.size(); ++i)
        m_labels[i]->setText(uiText(texts[i]));
    m_pBtnSave->setText(uiText(781));
    m_pDefault->setText(uiText(800));
}

bool Widget_Account_Add::twoLevel() const
{
    const AppConfig *config = AppConfig::instance();
    return config && config->twoLevelPermission.value();
}

void Widget_Account_Add::focusFirstField()
{
    // Type and name are disabled for an existing user, so the password is the first field that can
    // take input.
    if (m_user)
        m_pEdtPassword->setFocus(Qt::OtherFocusReason);
    else
        m_pCbUserType->setFocus(Qt::OtherFocusReason);
}

void Widget_Account_Add::loadUser()
{
    m_rightsReadOnly = false;
    const ZKUser *current = Model_ServiceLocator::curUser();
    const bool twoLevelMode = twoLevel();
    if (m_user) {
        int text;
        if (twoLevelMode)
            text = m_user->Type == ZKUser::SuperUser ? kTwoLevelSuperText : kTwoLevelUserText;
        else
            text = m_user->Type == ZKUser::SuperUser ? kSuperText
                   : m_user->Type == ZKUser::Administrator ? kAdministratorText : kOperatorText;
        m_pCbUserType->addItem(uiText(text));
        // In two-level mode only a super user may change the rights of others.
        if (twoLevelMode && (!current || current->Type != ZKUser::SuperUser))
            m_rightsReadOnly = true;
        loadUserRights(m_user);
        // Tested after loadUserRights(), which also sets the flag when the user is the logged-in
        // one. myselfPassChange() enables the button again once a password is typed.
        if (m_rightsReadOnly)
            m_pBtnSave->setEnabled(false);
        m_pCbUserType->setEnabled(false);
        m_pEdtUserName->setText(m_user->Name);
        m_pEdtUserName->setEnabled(false);
        // Stored passwords are hashes: the fields start empty, and empty keeps the password.
    } else {
        // A new user starts with the creator's rights, which are also the most it can be given.
        if (current)
            loadRightsFromUser(current);
        const int type = current ? current->Type : ZKUser::Operator;
        if (twoLevelMode) {
            if (type == ZKUser::SuperUser)
                m_pCbUserType->addItem(uiText(kTwoLevelUserText));
        } else if (type == ZKUser::SuperUser) {
            // save() derives the type from the position in this box, so the order of these entries
            // is part of its logic: 0 is the administrator and 1 the operator.
            m_pCbUserType->addItem(uiText(kAdministratorText));
            m_pCbUserType->addItem(uiText(kOperatorText));
        } else if (type == ZKUser::Administrator) {
            m_pCbUserType->addItem(uiText(kOperatorText));
        }
    }
    // The rows read the limit and working module rights, so they are built after the rights are
    // loaded; the sync then needs the rows.
    buildPrivilegeRows();
    syncPrivilegeChecks();
}

void Widget_Account_Add::myselfPassChange(const QString &text)
{
    // Editing read-only rights: a typed password is the only thing to save.
    if (m_user && m_rightsReadOnly && !text.isEmpty())
        m_pBtnSave->setEnabled(true);
}

// Focus and tip can go to different fields: differing passwords put the tip at the confirmation
// but the cursor in the password field. The refusal is also kept for lastRefusal().
void Widget_Account_Add::refuse(QWidget *focusField, QWidget *tipField, int textId)
{
    m_lastRefusal = textId;
    m_lastRefusalField = tipField;
    focusField->setFocus();
    QToolTip::showText(tipField->mapToGlobal(QPoint(0, 0)), uiText(textId));
}

bool Widget_Account_Add::checkPasswordFields(bool required)
{
    const QString password = m_pEdtPassword->text();
    // Two empty fields mean that the password is kept; text in the confirmation alone is still
    // refused below as an empty password.
    if (!required && password.isEmpty() && m_pEdtConfirm->text().isEmpty())
        return true;
    if (password.isEmpty()) {
        refuse(m_pEdtPassword, m_pEdtPassword, kPasswordEmptyText);
        return false;
    }
    // Five characters are refused and six are accepted.
    if (password.size() < kMinPasswordLength) {
        refuse(m_pEdtPassword, m_pEdtPassword, kPasswordShortText);
        return false;
    }
    if (m_pEdtConfirm->text() != password) {
        refuse(m_pEdtPassword, m_pEdtConfirm, kConfirmDiffersText);
        return false;
    }
    return true;
}

void Widget_Account_Add::save()
{
    // Cleared first, so lastRefusal() tells about this attempt only; a return without a refusal
    // leaves it at 0.
    m_lastRefusal = 0;
    m_lastRefusalField = nullptr;
    if (m_pEdtUserName->text().isEmpty()) {
        refuse(m_pEdtUserName, m_pEdtUserName, kNameEmptyText);
        return;
    }
    // A new user and a read-only edit need a password; any other edit may keep the old one.
    if (!checkPasswordFields(!m_user || m_rightsReadOnly))
        return;
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    const ZKUser *current = Model_ServiceLocator::curUser();
    if (!users || !current)
        return;
    const bool twoLevelMode = twoLevel();

    if (m_user) {
        // The changes go into a copy, so m_user keeps its values if the model refuses them.
        ZKUser edited(*m_user);
        edited.Password = m_pEdtPassword->text();
        if (m_rightsReadOnly) {
            if (users->isNameTaken(&edited)) {
                refuse(m_pEdtUserName, m_pEdtUserName, kNameTakenText);
                return;
            }
            // Passed without rights, since none may change here.
            if (users->modifyUser(&edited) != 0) {
                refuse(m_pBtnSave, m_pBtnSave, kSaveFailedText);
                return;
            }
            emit doneRequest(ResultDone, nullptr);
            return;
        }
        // Ticks the operator sets reach the working rights only when the row is left, so the row
        // still open is stored by hand.
        if (QListWidgetItem *row = m_pListPrivilege->currentItem())
            storePrivilege(row);
        ZKUsersModel::UserRights rights;
        collectRights(m_user->ID, &rights.channels, &rights.devices);
        // Two-level mode has no rows for these two rights, so a value loaded with the record is
        // cleared and not saved unseen.
        if (twoLevelMode)
            m_workingBase->DeviceOP = m_workingBase->GroupOP = false;
        // Only borrowed: the editor still owns the records, so a failed save leaves them for
        // another try.
        rights.base = m_workingBase.get();
        if (users->modifyUser(&edited, &rights) != 0) {
            refuse(m_pBtnSave, m_pBtnSave, kSaveFailedText);
            return;
        }
        emit doneRequest(ResultDone, nullptr);
        return;
    }

    if (users->containsName(m_pEdtUserName->text())) {
        refuse(m_pEdtUserName, m_pEdtUserName, kNameTakenText);
        return;
    }
    int type;
    const int index = m_pCbUserType->currentIndex();
    if (twoLevelMode) {
        // An empty type box has index -1: this creator may not add a user, and nothing is saved.
        if (index != 0)
            return;
        type = ZKUser::Operator;
    } else if (index == 0) {
        // The first entry is the administrator for a super user, but the operator for an
        // administrator, who is offered nothing else.
        type = current->Type == ZKUser::SuperUser ? ZKUser::Administrator : ZKUser::Operator;
    } else if (index == 1) {
        type = ZKUser::Operator;
    } else {
        return;
    }
    if (QListWidgetItem *row = m_pListPrivilege->currentItem())
        storePrivilege(row);
    auto *user = new ZKUser;
    user->Name = m_pEdtUserName->text();
    user->Password = m_pEdtPassword->text();
    user->Type = qint8(type);
    user->ParentUserID = current->ID;
    if (twoLevelMode)
        m_workingBase->DeviceOP = m_workingBase->GroupOP = false;
    ZKUsersModel::UserRights rights;
    // The new user has no ID yet, so the records go out with 0.
    collectRights(0, &rights.channels, &rights.devices);
    rights.base = m_workingBase.get();
    // Copied now because user must not be touched after a failed addUser().
    const QString name = user->Name;
    if (users->addUser(user, &rights) != 0) {
        // The model discarded the user; a name another branch of users holds reads as taken.
        std::unique_ptr<ZKUser> existing;
        {
            ZKUserTable table;
            existing.reset(table.getUserByName(name));
        }
        if (existing)
            refuse(m_pEdtUserName, m_pEdtUserName, kNameTakenText);
        else
            refuse(m_pBtnSave, m_pBtnSave, kSaveFailedText);
        return;
    }
    emit doneRequest(ResultDone, nullptr);
}
