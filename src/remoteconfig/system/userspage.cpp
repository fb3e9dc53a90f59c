/*
 * Edits the accounts stored in a device. load() reads them into m_users, and the page then works
 * in one of two forms: the classic form edits one listed account at a time with its rights and
 * channels, the other shows a table. In the classic form showAccount() copies an account into the
 * controls and storeAccount() copies it back, on a row change and before writeParam() sends the
 * whole list. m_curIndex names the account the controls belong to, so it has to change together
 * with them. initPage() must run before the first load, as it chooses the form.
 */
#include "userspage.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/checkcurrentpassword.h"
#include "widgets/dialog_base.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// Byte offsets and bit masks in the device's info block. They decide which name and password forms
// are used and whether the classic form is shown.
constexpr int kLongPasswordByte = 228;
constexpr uint8_t kLongPasswordBit = 0x08;
constexpr int kLongNameByte = 287;
constexpr uint8_t kLongNameBit = 0x20;
constexpr int kAccountEditorByte = 173;
constexpr int kTextOff = 1493, kTextOn = 1494;
const char kAdmin[] = "admin";

// A local static exists as soon as anyone asks for it, whatever the start-up order. While it is
// empty, notice() falls back to the message helper.
UsersPage::NoticeRunner &usersNoticeRunner()
{
    static UsersPage::NoticeRunner r;
    return r;
}

UsersPage::PromptRunner &promptRunner()
{
    static UsersPage::PromptRunner r;
    return r;
}

// The rights boxes: caption and the bit of UserSetRight each carries, in grid order.
struct RightCell
{
    // Text 0 stands for a caption that has no table entry. The bit, not the grid position, is the
    // index into m_rights: the first entry sits at row 0, column 0 and becomes m_rights[4].
    int row, column, text, bit;
};
constexpr RightCell kRightCells[] = {
    {0, 0, 726, 4}, {0, 1, 727, 0}, {0, 2, 728, 3}, {0, 3, 729, 5}, {0, 4, 0, 9},
    {1, 0, 730, 1}, {1, 1, 731, 2}, {1, 2, 732, 6}, {1, 3, 733, 7}, {2, 0, 2124, 8},
};

// The row of the single camera's preview right, beside right 8.
constexpr int kPreviewRightRow = 2;

// Channel rights in the page's order, with the caption and the slot of their box.
struct ChannelRow
{
    // The table's order decides the order on screen only; boxes and strips are stored by the value
    // of right.
    DeviceUserParam::Right right;
    int text;
    void (UsersPage::*slot)();
};
const ChannelRow kChannelRows[] = {
    {DeviceUserParam::Backup, 735, &UsersPage::OnBnClickedCheckBackup},
    {DeviceUserParam::Preview, 737, &UsersPage::OnBnClickedCheckPview},
    {DeviceUserParam::Playback, 738, &UsersPage::OnBnClickedCheckRecback},
    {DeviceUserParam::Ptz, 739, &UsersPage::OnBnClickedCheckPtz},
};

QLabel *fieldLabel(int text, QWidget *parent)
{
    auto *l = new QLabel(uiText(text), parent);
    l->setFixedHeight(23);
    return l;
}
} // namespace

void UsersPage::setNoticeRunner(NoticeRunner r) { usersNoticeRunner() = std::move(r); }
void UsersPage::setPromptRunner(PromptRunner r) { promptRunner() = std::move(r); }

UsersPage::UsersPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(716));

    m_accountGroup = new QGroupBox(uiText(724), this);
    m_accountGroup->setFixedHeight(150);
    m_listUser = new QListWidget(m_accountGroup);
    m_listUser->setFixedWidth(120);
    m_listUser->setMinimumHeight(118);
    QPalette grey = m_listUser->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        grey.setColor(group, QPalette::Window, QColor(192, 192, 192));
        grey.setColor(group, QPalette::WindowText, QColor(192, 192, 192));
    }
    m_listUser->setPalette(grey);

    // The limits given to the two password fields here are replaced in initPage() by the one from
    // passwordRule().
    m_editUsername = new LineEdit(m_accountGroup, 8);
    m_comboUsepsw = new ComboBox(m_accountGroup);
    m_comboUse = new ComboBox(m_accountGroup);
    m_editCurrentPassword = new QLineEdit(m_accountGroup);
    m_editPassword = new LineEdit(m_accountGroup, 13);
    m_editConfirm = new LineEdit(m_accountGroup, 8);
    for (QWidget *w : std::initializer_list<QWidget *>{m_editUsername, m_comboUsepsw, m_comboUse, m_editCurrentPassword,
                                                       m_editPassword, m_editConfirm})
        w->setFixedHeight(23);
    m_labelUsepsw = fieldLabel(718, m_accountGroup);
    m_labelUse = fieldLabel(719, m_accountGroup);
    m_labelCurrent = fieldLabel(1792, m_accountGroup);
    m_labelPassword = fieldLabel(720, m_accountGroup);
    m_labelConfirm = fieldLabel(721, m_accountGroup);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(10, 10, 10, 10);
    m_grid->setHorizontalSpacing(3);
    m_grid->setVerticalSpacing(2);
    m_grid->addWidget(fieldLabel(717, m_accountGroup), 0, 0);
    m_grid->addWidget(m_editUsername, 0, 1);
    m_grid->addWidget(m_labelUsepsw, 0, 2);
    m_grid->addWidget(m_comboUsepsw, 0, 3);
    m_grid->addWidget(m_labelUse, 1, 0);
    m_grid->addWidget(m_comboUse, 1, 1);
    m_grid->addWidget(m_labelCurrent, 1, 2);
    m_grid->addWidget(m_editCurrentPassword, 1, 3);
    m_grid->addWidget(m_labelPassword, 2, 2);
    m_grid->addWidget(m_editPassword, 2, 3);
    m_grid->addWidget(m_labelConfirm, 3, 2);
    m_grid->addWidget(m_editConfirm, 3, 3);
    // The choice is hidden but still read when an account is stored; initPage() sets it to on for
    // this edition.
    if (AppConfig::editionFlag(13)) {
        m_labelUsepsw->hide();
        m_comboUsepsw->hide();
    }
    auto *accountRow = new QHBoxLayout(m_accountGroup);
    accountRow->addWidget(m_listUser);
    accountRow->addLayout(m_grid);

    m_rightsGroup = new QGroupBox(uiText(725), this);
    m_rightsGroup->setFixedHeight(80);
    auto *rightsGrid = new QGridLayout(m_rightsGroup);
    for (const RightCell &cell : kRightCells) {
        auto *box = new CheckBox(m_rightsGroup);
        box->setText(cell.text ? uiText(cell.text) : QStringLiteral("Audio Right"));
        rightsGrid->addWidget(box, cell.row, cell.column);
        // Stored by bit number, so showAccount() and storeAccount() can loop over the bits without
        // knowing the grid.
        m_rights[size_t(cell.bit)] = box;
    }
    m_previewRight = new CheckBox(m_rightsGroup);
    m_previewRight->setText(uiText(615));
    rightsGrid->addWidget(m_previewRight, kPreviewRightRow, 1);
    // Both stay hidden until initPage() knows the device kind. A hidden box still carries its
    // right from load to store.
    m_rights[8]->hide();
    m_previewRight->hide();
    if (!AppConfig::editionFlag(41))
        m_rights[9]->hide();

    m_channelGroup = new QGroupBox(uiText(734), this);
    m_channelGroup->setFixedHeight(220);
    auto *channelColumn = new QVBoxLayout(m_channelGroup);
    channelColumn->setSpacing(3);
    channelColumn->addSpacing(8);
    for (const ChannelRow &row : kChannelRows) {
        auto *box = new CheckBox(m_channelGroup);
        box->setText(uiText(row.text));
        auto *line = new QHBoxLayout;
        line->addSpacing(9);
        line->addWidget(box);
        line->addStretch();
        auto *strip = new RecScheduleBox(m_channelGroup, 1, false);
        strip->setAllButtonText(uiText(682));
        strip->setAllButtonWidth(30);
        strip->setStartNumber(1);
        strip->setButtonSize(30, 20);
        // The skin pads push buttons wider than a channel button: the numbers need the room.
        strip->setButtonStyleSheet(QStringLiteral("QPushButton:checked{background-color:rgb(0,147,220);} QPushButton {padding: 0px;}"));
        channelColumn->addLayout(line);
        channelColumn->addWidget(strip);
        m_channelBoxes[size_t(row.right)] = box;
        m_strips[size_t(row.right)] = strip;
        // clicked comes from the user and not from setChecked(), so filling the form does not run
        // the slot; showAccount() calls updateControls() itself.
        connect(box, &QCheckBox::clicked, this, row.slot);
    }

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(5, 5, 5, 5);
    m_column->setSpacing(0);
    m_column->addSpacing(6);
    m_column->addWidget(infoLabel());
    m_column->addSpacing(5);
    m_column->addWidget(m_accountGroup);
    m_column->addSpacing(20);
    m_column->addWidget(m_rightsGroup);
    m_column->addSpacing(15);
    m_column->addWidget(m_channelGroup, 0, Qt::AlignLeft);
    m_column->addStretch();

    connect(m_editUsername, &QLineEdit::editingFinished, this, &UsersPage::OnEnKillfocusEditUsername);
    // Unlike clicked on the boxes, currentIndexChanged also fires when code sets the index, which
    // is why the filling code blocks these two combos.
    connect(m_comboUse, &QComboBox::currentIndexChanged, this, &UsersPage::OnCbnSelchangeComboUse);
    connect(m_comboUsepsw, &QComboBox::currentIndexChanged, this, &UsersPage::OnCbnSelchangeComboUsepsw);
}

UsersPage::~UsersPage()
{
    // Each account is wiped before the vector frees its memory, since the records can hold
    // passwords.
    for (DeviceUserParam &a : m_users)
        a.wipe();
}

bool UsersPage::longPasswords() const
{
    // Without a device block the answer is false, and callers then use the short password form.
    return deviceBlock() && (deviceBlock()->info.byte(kLongPasswordByte) & kLongPasswordBit);
}

bool UsersPage::longNames() const
{
    return deviceBlock() && (deviceBlock()->info.byte(kLongNameByte) & kLongNameBit);
}

QLineEdit *UsersPage::passwordEntry() const { return m_editPassword; }
QLineEdit *UsersPage::confirmationEntry() const { return m_editConfirm; }
QComboBox *UsersPage::passwordUseChoice() const { return m_comboUsepsw; }

// Gives the byte limit and the hint for both password fields. The tests run from top to bottom and
// the first match wins, so their order is part of the rule.
UsersPage::PasswordRule UsersPage::passwordRule() const
{
    const bool modelNew = modelCode == 2 || modelCode == 3;
    // Edition 15 both switches the longer rules on and takes them away again for kind 0 unless the
    // model code is 2 or 3. With edition 15, kind 0 and model code 1 the result is false and the
    // limit is 6; with model code 2 it is true and the tests below decide.
    const bool x = (modelNew || deviceKind == 3 || AppConfig::editionFlag(9) || AppConfig::editionFlag(14) || AppConfig::editionFlag(15))
                   && !(AppConfig::editionFlag(15) && deviceKind == 0 && !modelNew);
    if (!x)
        return {6, uiText(722)};
    if (AppConfig::editionFlag(47) || AppConfig::editionFlag(45))
        return {13, QStringLiteral("Input 8-13 characters")};
    if (AppConfig::editionFlag(48) || AppConfig::editionFlag(21))
        return {16, QStringLiteral("Input 8-16 characters")};
    if (AppConfig::editionFlag(13))
        return {16, QStringLiteral("Input 6-16 characters")};
    if (AppConfig::editionFlag(26))
        return {13, QStringLiteral("Input 6-13 characters")};
    if (AppConfig::editionFlag(18))
        return {20, QStringLiteral("Input 6-20 characters")};
    // Reached only when none of the editions above matched, so an edition 13 program keeps its
    // limit of 16 even on a device with long passwords. The empty hint leaves the fields without a
    // placeholder.
    if (longPasswords())
        return {32, QString()};
    if (AppConfig::editionFlag(37))
        return {8, QStringLiteral("Input 5-8 characters")};
    if (AppConfig::editionFlag(54))
        return {8, QStringLiteral("Input 6-8 characters")};
    return {8, uiText(723)};
}

// A right the device does not offer keeps no room: each row's shown boxes close up from the
// left, the hidden ones after them, where they take no space.
void UsersPage::packRights()
{
    auto *grid = qobject_cast<QGridLayout *>(m_rightsGroup->layout());
    if (!grid)
        return;
    struct Placed
    {
        int row;
        QWidget *box;
    };
    // Collected in the order of kRightCells, which is the order in which the boxes close up within
    // their row.
    QList<Placed> boxes;
    for (const RightCell &cell : kRightCells)
        boxes.append({cell.row, m_rights[size_t(cell.bit)]});
    boxes.append({kPreviewRightRow, m_previewRight});
    // removeWidget() only takes a box out of the layout; it keeps its parent, its check mark and
    // its hidden state.
    for (const Placed &p : boxes)
        grid->removeWidget(p.box);
    // A row that is not in the map yet starts at column 0.
    std::map<int, int> nextColumn;
    // Two passes, shown boxes first. isHidden() is asked because isVisible() is false for every
    // child while the page itself is not on screen. Row 0 holds bits 4, 0, 3, 5, 9; with 5 hidden
    // and 9 shown, bits 4, 0, 3, 9 take columns 0 to 3 and bit 5 gets column 4.
    for (bool shown : {true, false})
        for (const Placed &p : boxes)
            if (p.box->isHidden() != shown)
                grid->addWidget(p.box, p.row, nextColumn[p.row]++);
}

// Needs the device kind, model code, channel count and device block to be set already. It must run
// once per page, because it appends combo entries and creates the table without looking for
// earlier ones.
void UsersPage::initPage()
{
    // A channel count of 0 still gives one button, and a count above kMaxButtons is cut to it.
    const int strips = qBound(1, channelCount, RecScheduleBox::kMaxButtons);
    for (RecScheduleBox *s : m_strips) {
        s->layoutButtons(strips);
        s->setStartNumber(1);
    }
    for (QLineEdit *e : {static_cast<QLineEdit *>(m_editPassword), static_cast<QLineEdit *>(m_editConfirm), m_editCurrentPassword})
        e->setEchoMode(QLineEdit::Password);
    {
        // Adding the first entry already moves the current index from -1 to 0; without the
        // blockers that would run the selection slots on a half-built page.
        const QSignalBlocker a(m_comboUse), b(m_comboUsepsw);
        m_comboUse->addItem(uiText(kTextOff));
        m_comboUse->addItem(uiText(kTextOn));
        m_comboUse->setCurrentIndex(0);
        m_comboUsepsw->addItem(uiText(kTextOff));
        m_comboUsepsw->addItem(uiText(kTextOn));
        m_comboUsepsw->setCurrentIndex(AppConfig::editionFlag(13) ? 1 : 0);
    }
    // Decides the form for the life of the page. Without a device block, or with a zero byte, the
    // table form is used.
    m_classic = deviceBlock() && deviceBlock()->info.byte(kAccountEditorByte) != 0;
    // The compact layout has no current-password field, so the password and confirmation move up
    // from grid rows 2 and 3 to rows 1 and 2.
    const bool compact = deviceKind == 0 || AppConfig::editionFlag(18) || (deviceKind == 3 && AppConfig::editionFlag(15)) || m_classic;
    if (compact) {
        m_labelCurrent->hide();
        m_editCurrentPassword->hide();
        m_grid->removeWidget(m_labelPassword);
        m_grid->removeWidget(m_editPassword);
        m_grid->removeWidget(m_labelConfirm);
        m_grid->removeWidget(m_editConfirm);
        m_grid->addWidget(m_labelPassword, 1, 2);
        m_grid->addWidget(m_editPassword, 1, 3);
        m_grid->addWidget(m_labelConfirm, 2, 2);
        m_grid->addWidget(m_editConfirm, 2, 3);
    }
    if (!m_classic) {
        m_channelGroup->hide();
        m_rightsGroup->hide();
        m_accountGroup->hide();
        m_tableUser = new QTableWidget(0, 4, this);
        m_tableUser->setHorizontalHeaderLabels({uiText(740), uiText(717), uiText(720), uiText(741)});
        m_tableUser->setFixedSize(450, 300);
        m_tableUser->horizontalHeader()->setStretchLastSection(true);
        m_tableUser->horizontalHeader()->show();
        m_tableUser->verticalHeader()->hide();
        m_tableUser->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tableUser->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The column ends in a stretch, so count() - 1 puts the table just above it. The
        // insertions below use the same position and therefore appear in the order they are made.
        m_column->insertWidget(m_column->count() - 1, m_tableUser);
        // In this case the login account's password can be changed below the table, so the
        // password controls are moved out of the hidden account group.
        if (deviceKind == 3 && !AppConfig::editionFlag(18) && !AppConfig::editionFlag(15)) {
            auto *first = new QHBoxLayout;
            first->addSpacing(5);
            first->addWidget(m_labelUsepsw);
            first->addSpacing(5);
            first->addWidget(m_comboUsepsw);
            first->addSpacing(450);
            auto *second = new QHBoxLayout;
            for (QWidget *w : std::initializer_list<QWidget *>{m_labelCurrent, m_editCurrentPassword, m_labelPassword,
                                                               m_editPassword, m_labelConfirm, m_editConfirm}) {
                second->addSpacing(5);
                // A child of a hidden group cannot appear, hence the new parent. setParent() hides
                // a widget, so show() has to follow it.
                w->setParent(this);
                second->addWidget(w);
                w->show();
            }
            m_labelUsepsw->setParent(this);
            m_comboUsepsw->setParent(this);
            m_labelUsepsw->show();
            m_comboUsepsw->show();
            m_column->insertLayout(m_column->count() - 1, first);
            m_column->insertSpacing(m_column->count() - 1, 10);
            m_column->insertLayout(m_column->count() - 1, second);
        }
    }
    const bool kindFromType = deviceKind == 3 && !AppConfig::editionFlag(18);
    m_rights[5]->setVisible(!kindFromType);
    m_rights[6]->setVisible(!kindFromType);
    // Right 8 is offered by edition 18 alone, and not for kind 4.
    m_rights[8]->setVisible(AppConfig::editionFlag(18) && deviceKind != 4);
    // Kind 4 keeps right 0 and the preview right, plus right 9 where edition 41 shows it. With the
    // channel group hidden, storeAccount() takes the preview right from m_previewRight.
    if (deviceKind == 4) {
        m_channelGroup->hide();
        for (int bit : {4, 3, 5, 1, 2, 6, 7})
            m_rights[size_t(bit)]->hide();
        m_previewRight->show();
    }
    if (AppConfig::editionFlag(18))
        m_rights[5]->hide();
    // Must come after the last change of visibility, because the packing goes by which boxes are
    // hidden at this moment.
    packRights();
    m_curIndex = 0;
    const PasswordRule rule = passwordRule();
    // Both fields get the same limit; otherwise a long password could not be repeated in the
    // confirmation.
    for (LineEdit *e : {m_editPassword, m_editConfirm}) {
        e->setMaxBytes(rule.limit);
        e->setPlaceholderText(rule.placeholder);
    }
}

void UsersPage::connectUserList()
{
    // Disconnecting first leaves exactly one connection however often this is called; with two,
    // the slot would run twice for each row change.
    disconnect(m_listUser, &QListWidget::currentRowChanged, this, &UsersPage::OnLbnSelchangeListUser);
    connect(m_listUser, &QListWidget::currentRowChanged, this, &UsersPage::OnLbnSelchangeListUser);
}

// Reads the stored accounts, or the defaults, into m_users and fills the form. The old state is
// cleared before the query, so after a failure the page is empty and disabled, m_read is false and
// writeParam() refuses. Any query error is returned as 1.
int UsersPage::load(bool defaults)
{
    m_userCount = 0;
    for (DeviceUserParam &a : m_users)
        a.wipe();
    m_users.clear();
    m_read = false;
    // Clearing and filling the list changes its current row. With the slot disconnected, such a
    // change cannot store the form into an account during the load.
    disconnect(m_listUser, &QListWidget::currentRowChanged, this, &UsersPage::OnLbnSelchangeListUser);
    m_listUser->clear();
    if (m_tableUser)
        m_tableUser->setRowCount(0);
    m_curIndex = 0;
    RemoteConfig::FormFill fill;
    QVector<DeviceUserParam> accounts;
    const int rc = DeviceUsers::query(handle, defaults, &m_header, &accounts);
    if (rc != 0) {
        setEnabled(false);
        connectUserList();
        return 1;
    }
    // Every account is kept and written back; the list offers the first seven.
    m_users = accounts;
    const bool names = longNames();
    for (const DeviceUserParam &r : std::as_const(m_users)) {
        if (m_classic) {
            if (m_userCount >= kMaxListed)
                continue;
            // No account is skipped before the limit, so list row i always shows m_users[i]. The
            // code that uses a row as an index into m_users relies on this.
            auto *item = new QListWidgetItem(r.userName(names), m_listUser);
            item->setSizeHint(QSize(60, 18));
            ++m_userCount;
        } else if (deviceKind == 3) {
            // Kind 3 shows just the account the user logged in with. Both name forms are compared,
            // and the table is emptied first, so it never holds more than one row, numbered 1.
            const QString login = deviceBlock() ? deviceBlock()->user : QString();
            if (login == r.userName(false) || login == r.userName(true)) {
                m_tableUser->setRowCount(0);
                addTableRow(1, r);
                const QSignalBlocker b(m_comboUsepsw);
                m_comboUsepsw->setCurrentIndex(r.passwordOn() ? 1 : 0);
                m_editPassword->clear();
                m_editConfirm->clear();
                m_editPassword->setEnabled(r.passwordOn() != 0);
                m_editConfirm->setEnabled(r.passwordOn() != 0);
            }
        } else {
            // Accounts without a name and the one called user7 are left out of the table but stay
            // in m_users. Numbers follow the rows shown: of three accounts with the second
            // unnamed, the rows are 1 and 2.
            const QString name = r.userName(names);
            if (!name.isEmpty() && name != QLatin1String("user7"))
                addTableRow(m_tableUser->rowCount() + 1, r);
        }
    }
    // Remembers the password switches as the device had them. storeAccount() compares the admin's
    // choice with entry 0, and checkCurrentPassword() asks for nothing when m_firstPasswordOn is
    // 0.
    m_passwordOnAtLoad.fill(0);
    m_firstPasswordOn = m_users.isEmpty() ? 0 : m_users.first().passwordOn();
    for (int i = 0; i < qMin<int>(kMaxListed, int(m_users.size())); ++i)
        m_passwordOnAtLoad[size_t(i)] = m_users.at(i).passwordOn();
    if (m_classic && !m_users.isEmpty()) {
        // The row is selected first because showAccount() reads it to decide the first account's
        // lock. The list is still disconnected, so the account has to be shown by an explicit
        // call.
        m_listUser->setCurrentRow(0);
        showAccount(m_users.first());
    }
    m_read = true;
    fill.done();
    setEnabled(true);
    // The page reconnects its list itself, so a row chosen after Default stores into the
    // account it shows.
    connectUserList();
    return 0;
}

int UsersPage::loadDefaultParam()
{
    const int rc = load(true);
    // The defaults are only in the page so far; marking it modified shows that there is something
    // to write to the device.
    if (rc == 0)
        RemoteConfig::markModified(this);
    return rc;
}

// The number shown is separate from the row index, as the kind 3 table passes a fixed 1.
void UsersPage::addTableRow(int number, const DeviceUserParam &r)
{
    const int row = m_tableUser->rowCount();
    m_tableUser->insertRow(row);
    const QStringList cells = {QString::number(number), r.userName(longNames()), uiText(r.passwordOn() ? kTextOn : kTextOff),
                               uiText(r.accountOn() ? kTextOn : kTextOff)};
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells.at(c));
        item->setTextAlignment(Qt::AlignCenter);
        m_tableUser->setItem(row, c, item);
    }
}

// Copies an account into the controls. The caller must already have selected its list row, and
// must have stored the previous account if its edits are to be kept.
void UsersPage::showAccount(const DeviceUserParam &r)
{
    {
        const QSignalBlocker a(m_comboUse), b(m_comboUsepsw);
        m_comboUse->setCurrentIndex(r.accountOn() ? 1 : 0);
        m_comboUsepsw->setCurrentIndex(r.passwordOn() ? 1 : 0);
    }
    // Stored passwords are never put on screen: an empty field keeps them.
    m_editPassword->clear();
    m_editConfirm->clear();
    m_editUsername->setText(r.userName(longNames()));
    m_editCurrentPassword->clear();
    // One bit per box: a value of 0x11 checks boxes 0 and 4.
    const uint32_t bits = r.rights();
    for (int bit = 0; bit < kRightBoxes; ++bit)
        m_rights[size_t(bit)]->setChecked(bits & (1u << bit));
    m_previewRight->setChecked(r.rightOn(DeviceUserParam::Preview));
    // The four channel rights have the values 0 to 3 and index the boxes and the strips directly.
    for (int k = 0; k < 4; ++k) {
        const auto right = DeviceUserParam::Right(k);
        m_channelBoxes[size_t(k)]->setChecked(r.rightOn(right));
        ZKChannelMask mask = r.channels(right);
        // Up to 32 channels fit into the first 32-bit word, so whatever the record holds in the
        // later words is cleared and does not reach the strip.
        if (channelCount <= 32)
            std::fill(mask.begin() + 1, mask.end(), 0u);
        m_strips[size_t(k)]->setCheckedBits(mask.data());
    }
    // The first account's on/off choice, rights and channels are locked in the classic form, while
    // its name and password stay editable. Must be set before updateControls(), which applies it.
    m_firstAccountLocked = m_classic && m_listUser->currentRow() == 0;
    updateControls();
}

// Works out the enabled state from the current choices alone: first everything is enabled, then
// the exceptions are switched off. Later lines override earlier ones, so their order matters.
void UsersPage::updateControls()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_comboUsepsw, m_editCurrentPassword, m_editPassword, m_editConfirm})
        w->setEnabled(true);
    for (int bit = 0; bit < 8; ++bit)
        m_rights[size_t(bit)]->setEnabled(true);
    for (int k = 0; k < 4; ++k) {
        m_channelBoxes[size_t(k)]->setEnabled(true);
        m_strips[size_t(k)]->setEnabled(true);
    }
    if (m_comboUsepsw->currentIndex() == 0) {
        m_editPassword->setEnabled(false);
        m_editConfirm->setEnabled(false);
    } else {
        m_editCurrentPassword->setEnabled(m_editUsername->text() == QLatin1String(kAdmin));
    }
    // Overrides the admin test above: the table form has no account selected in the list, so the
    // field stays open there.
    if (!m_classic)
        m_editCurrentPassword->setEnabled(true);
    // A strip can be used only while the box of its right is checked.
    for (int k = 0; k < 4; ++k)
        m_strips[size_t(k)]->setEnabled(m_channelBoxes[size_t(k)]->isChecked());
    m_comboUse->setEnabled(!m_firstAccountLocked);
    m_rightsGroup->setEnabled(!m_firstAccountLocked);
    m_channelGroup->setEnabled(!m_firstAccountLocked);
}

// Compares exactly, including case, with the names in the list. The row being edited is skipped,
// or an unchanged name would count as taken.
bool UsersPage::nameTakenByOther(const QString &name) const
{
    for (int row = 0; row < m_listUser->count(); ++row)
        if (row != m_curIndex && m_listUser->item(row)->text() == name)
            return true;
    return false;
}

void UsersPage::notice(const QString &text)
{
    // Recorded before anything is shown, so the text is kept even when there is neither a runner
    // nor a message helper.
    m_lastNotice = text;
    if (usersNoticeRunner()) {
        usersNoticeRunner()(text);
        return;
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

QString UsersPage::expectedCurrentPassword() const
{
    // The device never hands passwords out; the login password stands in for the first
    // account's when the record holds none.
    if (!m_users.isEmpty() && m_users.first().hasPassword(longPasswords()))
        return m_users.first().password(longPasswords());
    return deviceBlock() ? deviceBlock()->password : QString();
}

// Copies the controls into an account. The tests that can refuse come before the first setter, so
// false means the record is unchanged, and callers then stay on this account. An empty or taken
// name is refused without a notice.
bool UsersPage::storeAccount(DeviceUserParam &r)
{
    const QString name = m_editUsername->text();
    if (name.isEmpty() || nameTakenByOther(name))
        return false;
    const QString password = m_editPassword->text();
    const QString confirmation = m_editConfirm->text();
    // A mismatch matters only while the password is switched on; with it off the two fields are
    // disabled.
    if (password != confirmation && m_comboUsepsw->currentIndex() == 1) {
        notice(uiText(656));
        return false;
    }
    if (deviceKind == 3 && !AppConfig::editionFlag(18) && !AppConfig::editionFlag(15)) {
        // Switching the admin's password on or off needs the current login password. The
        // comparison is with the state at load, so switching back to that state needs none.
        if (name == QLatin1String(kAdmin) && m_comboUsepsw->currentIndex() != m_passwordOnAtLoad[0]) {
            const QString login = deviceBlock() ? deviceBlock()->password : QString();
            if (m_editCurrentPassword->text() != login) {
                notice(uiText(1791));
                return false;
            }
        }
        // A password is asked for only where the account has none yet.
        if (m_comboUsepsw->currentIndex() == 1 && password.isEmpty() && !r.hasPassword(longPasswords())
            && !expectedCurrentPassword().isEmpty()) {
            notice(uiText(788));
            return false;
        }
        if (name != QLatin1String(kAdmin))
            m_editCurrentPassword->setEnabled(false);
    }
    r.setAccountOn(m_comboUse->currentIndex());
    r.setPasswordOn(m_comboUsepsw->currentIndex());
    r.setUserName(name, longNames());
    // Two empty fields mean no new password, and the stored one stays.
    if (!password.isEmpty() || !confirmation.isEmpty())
        r.setPassword(password, confirmation, longPasswords());
    // Boxes 0 and 9 checked give 1 + 512 = 513. Hidden boxes are counted too, which keeps rights
    // that this device or edition does not offer as they were loaded.
    uint32_t bits = 0;
    for (int bit = 0; bit < kRightBoxes; ++bit)
        if (m_rights[size_t(bit)]->isChecked())
            bits |= 1u << bit;
    r.setRights(bits);
    r.setRightOn(DeviceUserParam::Preview,
                 deviceKind == 4 ? m_previewRight->isChecked() : m_channelBoxes[DeviceUserParam::Preview]->isChecked());
    for (auto right : {DeviceUserParam::Playback, DeviceUserParam::Backup, DeviceUserParam::Ptz})
        r.setRightOn(right, m_channelBoxes[size_t(right)]->isChecked());
    for (int k = 0; k < 4; ++k) {
        ZKChannelMask mask{};
        const uint32_t *words = m_strips[size_t(k)]->checkedBits();
        // Copies as many words as the mask holds, so checkedBits() must point to at least that
        // many.
        std::copy(words, words + mask.size(), mask.begin());
        r.setChannels(DeviceUserParam::Right(k), mask, channelCount);
    }
    return true;
}

// The table form's counterpart of storeAccount() for kind 3: the typed password and the switch go
// into the login account, looked for among the first kMaxListed. The search stops at the first
// match, and without one nothing changes.
bool UsersPage::storeLoginPassword()
{
    const QString login = deviceBlock() ? deviceBlock()->user : QString();
    for (int i = 0; i < qMin<int>(kMaxListed, int(m_users.size())); ++i) {
        DeviceUserParam &r = m_users[i];
        if (r.userName(longNames()) != login)
            continue;
        if (!m_editPassword->text().isEmpty() || !m_editConfirm->text().isEmpty())
            r.setPassword(m_editPassword->text(), m_editConfirm->text(), longPasswords());
        r.setPasswordOn(m_comboUsepsw->currentIndex());
        break;
    }
    return true;
}

// Sends the complete account list, not just the edited entry. Returns 0 on success and 1 for a
// refused store or any write error.
int UsersPage::writeParam()
{
    // Nothing read, nothing to store into.
    if (!m_read || m_users.isEmpty())
        return 1;
    if (m_classic) {
        // Edits to the account on screen reach m_users here; those of accounts visited earlier
        // were stored when their row was left.
        if (m_curIndex < 0 || m_curIndex >= m_users.size() || !storeAccount(m_users[m_curIndex]))
            return 1;
    } else if (deviceKind == 3) {
        storeLoginPassword();
    }
    // Table mode elsewhere edits nothing: the accounts go back as read.
    const int rc = DeviceUsers::write(handle, m_users);
    // After a successful write the typed passwords are cleared, so the next write does not set
    // them again. After a failure they stay for another try.
    if (rc == 0) {
        m_editPassword->clear();
        m_editConfirm->clear();
        m_editCurrentPassword->clear();
    }
    return rc == 0 ? 0 : 1;
}

// Tells whether the user may leave the current account. It is true at once when the first account
// had no password at load; otherwise the expected password must be typed.
bool UsersPage::checkCurrentPassword()
{
    if (m_firstPasswordOn == 0)
        return true;
    if (m_curIndex >= 0 && m_curIndex < m_users.size()) {
        const DeviceUserParam &r = m_users.at(m_curIndex);
        const bool same = m_comboUse->currentIndex() == r.accountOn() && m_comboUsepsw->currentIndex() == r.passwordOn()
                          && m_editUsername->text() == r.userName(longNames());
        // An unchanged account with no new password needs no check.
        if (same && m_editPassword->text().isEmpty())
            return true;
    }
    // Keeps a cancelled prompt apart from an empty entry: cancelling refuses without a notice,
    // while an empty text is compared like any other.
    std::optional<QString> typed;
    if (promptRunner()) {
        typed = promptRunner()();
    } else {
        auto *prompt = new CheckCurrentPassword;
        Dialog_Base dialog(prompt, QStringLiteral("Password Verification"), this);
        if (dialog.exec() == ResultAccept)
            typed = prompt->passwordEdit()->text();
    }
    if (!typed)
        return false;
    if (*typed == expectedCurrentPassword())
        return true;
    notice(QStringLiteral("There was an error with your current password. Please re-enter your password."));
    return false;
}

// Moves the form to another account: check, store the old one, then show the new one. If the check
// or the store refuses, the selection goes back, so the list and the controls keep naming the same
// account.
void UsersPage::OnLbnSelchangeListUser()
{
    const int row = m_listUser->currentRow();
    if (row < 0 || row >= m_users.size() || row == m_curIndex)
        return;
    // Without the blocker, putting the row back would send another row change from within this
    // one.
    auto back = [this] {
        const QSignalBlocker b(m_listUser);
        m_listUser->setCurrentRow(m_curIndex);
    };
    if ((AppConfig::editionFlag(18) || AppConfig::editionFlag(15)) && !checkCurrentPassword()) {
        back();
        return;
    }
    // With row 2 being edited and row 4 chosen, m_users[2] is stored first and m_curIndex becomes
    // 4 only if that succeeds. With differing passwords the list returns to row 2 and the typed
    // text stays.
    if (m_curIndex >= 0 && m_curIndex < m_users.size() && storeAccount(m_users[m_curIndex])) {
        m_curIndex = row;
        RemoteConfig::FormFill fill;
        showAccount(m_users.at(row));
        fill.done();
        return;
    }
    back();
}

void UsersPage::OnEnKillfocusEditUsername()
{
    if (m_curIndex < 0 || m_curIndex >= m_users.size())
        return;
    const QString name = m_editUsername->text();
    // One ASCII letter, digit or underscore anywhere in the name is enough: "a-b" passes and "--"
    // does not.
    const bool wordChar = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    });
    if (wordChar && !nameTakenByOther(name))
        return;
    // Empty is tested first because an empty name has no word character either and would otherwise
    // get the message for that case.
    const int text = name.isEmpty() ? 742 : !wordChar ? 743 : 744;
    m_lastNotice = uiText(text);
    const bool yes = NetworkPages::showMessage(this, uiText(text), uiText(1631));
    // The stored name returns whatever the answer was; the answer only decides whether the field
    // gets the focus again.
    m_editUsername->setText(m_users.at(m_curIndex).userName(longNames()));
    if (yes)
        m_editUsername->setFocus();
}

void UsersPage::OnCbnSelchangeComboUsepsw()
{
    // The notice appears for the admin account of kind 3 when exactly kMaxListed accounts were
    // read and the choice differs from the stored one. It only informs: the new choice stands and
    // the controls are updated either way.
    const int row = m_listUser->currentRow();
    if (deviceKind == 3 && m_users.size() == kMaxListed && !AppConfig::editionFlag(18) && !AppConfig::editionFlag(15) && row >= 0 && row < m_users.size()
        && m_comboUsepsw->currentIndex() != m_users.at(row).passwordOn() && m_editUsername->text() == QLatin1String(kAdmin))
        notice(uiText(1830));
    updateControls();
}

// This slot and the four below only refresh what is enabled; the choices themselves are read from
// the controls in storeAccount().
void UsersPage::OnCbnSelchangeComboUse() { updateControls(); }
void UsersPage::OnBnClickedCheckRecback() { updateControls(); }
void UsersPage::OnBnClickedCheckBackup() { updateControls(); }
void UsersPage::OnBnClickedCheckPtz() { updateControls(); }
void UsersPage::OnBnClickedCheckPview() { updateControls(); }

void UsersPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
