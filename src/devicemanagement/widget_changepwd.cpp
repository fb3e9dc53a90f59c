/*
 * Replaces a device's password: the constructor takes a private copy of the device and builds the
 * form, and OK starts the chain in OnModifyPwd. That chain checks the two fields, reads the
 * accounts from the device, changes the first one and writes the set back. The steps pass their
 * results through members, so their order matters: validatePassword leaves the password in m_copy,
 * queryDeviceUsers fills m_accounts, and sendNewPassword needs both. The outcome leaves through
 * doneRequest, and only a success carries the copy with it.
 */
#include "widget_changepwd.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "net/zknet.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kTextMismatch = 864;
constexpr int kTextEmpty = 865;
constexpr int kTextFactory = 866;
constexpr int kTextNewPassword = 867;
constexpr int kTextInfo = 868;
constexpr int kTextConfirm = 869;
constexpr int kTextOk = 1495;
constexpr int kTextCancel = 1496;
constexpr int kTextWeak = 2962;

// Values for the copy's needsPasswordChange. OnModifyPwd sets Running before it talks to the
// device, then Changed or Failed, so a copy that is handed over carries 3.
enum PasswordChange { Asked = 1, Running = 2, Changed = 3, Failed = 4 };

// Six characters (up to the long field on long-password devices) that the device's field holds
// byte for byte, not one character repeated. Beyond ASCII a character takes two or more bytes
// of the field, and a cut password would not be the one the console keeps.
bool strongEnough(const QString &password, int maxLength)
{
    // kMaxLength is also the minimum here: with a maxLength of 6 exactly six characters pass, with
    // 32 anything from 6 to 32. The lower bound also guarantees that at(0) below has a character
    // to read.
    if (password.size() < Widget_ChangePwd::kMaxLength || password.size() > maxLength)
        return false;
    for (QChar c : password) {
        // The range starts after the space (0x20), so "ab 123" is refused although it has six
        // characters.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    // "111111" counts 6 of 6 and fails; "111112" counts 5 of 6 and passes.
    return password.count(password.at(0)) != password.size();
}

} // namespace

Widget_ChangePwd::Widget_ChangePwd(ZKDevice *device, QWidget *parent)
    : Widget_DialogBase(device, parent), m_copy(new ZKDevice)
{
    // With a null device the copy stays a default ZKDevice, and the flag and the change state
    // below fall back to false and 0.
    if (device)
        *m_copy = *device;
    // The copy does not carry the device-information record: the flag is read from the device.
    m_longPasswords = device && (device->devInfo.byte(kLongPasswordByte) & kLongPasswordBit);
    m_copy->needsPasswordChange = device ? device->needsPasswordChange : 0;

    setObjectName(QStringLiteral("Widget_ChangePwd"));
    resize(327, 180);
    setMinimumSize(327, 180);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_info = new QLabel(uiText(kTextInfo), this);
    m_info->setObjectName(QStringLiteral("m_Lable_Info"));
    m_info->setStyleSheet(QStringLiteral("color:red;"));
    m_info->setAlignment(Qt::AlignCenter);
    m_info->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *labelNew = new QLabel(uiText(kTextNewPassword), this);
    labelNew->setObjectName(QStringLiteral("label_2"));
    // validatePassword picks its limit by the same rule, so the fields cannot hold more than the
    // check accepts. Change both together.
    const int maxLength = longPasswords() ? kLongMaxLength : kMaxLength;
    m_editNew = new QLineEdit(this);
    m_editNew->setMaxLength(maxLength);
    m_editNew->setEchoMode(QLineEdit::Password);
    auto *labelConfirm = new QLabel(uiText(kTextConfirm), this);
    labelConfirm->setObjectName(QStringLiteral("label_3"));
    m_editConfirm = new QLineEdit(this);
    m_editConfirm->setMaxLength(maxLength);
    m_editConfirm->setEchoMode(QLineEdit::Password);
    grid->addWidget(labelNew, 0, 0);
    grid->addWidget(m_editNew, 0, 1);
    grid->addWidget(labelConfirm, 1, 0);
    grid->addWidget(m_editConfirm, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(15);
    buttons->setContentsMargins(0, 10, 0, 0);
    m_btnOk = new QPushButton(uiText(kTextOk), this);
    m_btnCancel = new QPushButton(uiText(kTextCancel), this);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The indexes count the spacers too: 0 and 3 are the spacers, 1 and 2 the buttons.
    buttons->setStretch(0, 1);
    buttons->setStretch(1, 2);
    buttons->setStretch(2, 2);
    buttons->setStretch(3, 1);

    layout->addWidget(m_info, 3);
    layout->addLayout(grid, 3);
    layout->addLayout(buttons, 2);

    connect(m_btnOk, &QPushButton::clicked, this, &Widget_ChangePwd::OnModifyPwd);
    connect(m_btnCancel, &QPushButton::clicked, this, &Widget_ChangePwd::OnCancel);
    // The style sheet's names for fields and buttons.
    m_editNew->setObjectName(QStringLiteral("lineedit"));
    m_editConfirm->setObjectName(QStringLiteral("lineedit"));
    m_btnOk->setObjectName(QStringLiteral("pushbutton"));
    m_btnCancel->setObjectName(QStringLiteral("pushbutton"));
}

Widget_ChangePwd::~Widget_ChangePwd()
{
    // Null after a successful change, when the receiver of doneRequest has the copy; deleting null
    // does nothing.
    delete m_copy;
}

void Widget_ChangePwd::setEditFocus()
{
    m_editNew->setFocus();
}

void Widget_ChangePwd::refuse(QLineEdit *field, int text)
{
    // The text is kept as well as shown because a tool tip disappears by itself, while
    // lastRefusal() can still be read afterwards.
    field->setFocus();
    m_lastRefusal = uiText(text);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), m_lastRefusal, field);
}

bool Widget_ChangePwd::validatePassword()
{
    // Cleared first, so that after a pass lastRefusal() is empty and after a refusal it belongs to
    // this attempt.
    m_lastRefusal.clear();
    const QString password = m_editNew->text();
    if (password.isEmpty()) {
        refuse(m_editNew, kTextEmpty);
        return false;
    }
    // Tested before the strength rule, so the factory password gets its own message even if it
    // would count as weak too.
    if (password == QLatin1String(ZKDevice::kFactoryDevicePassword)) {
        refuse(m_editNew, kTextFactory);
        return false;
    }
    if (!strongEnough(password, longPasswords() ? kLongMaxLength : kMaxLength)) {
        refuse(m_editNew, kTextWeak);
        return false;
    }
    // Compared last, once the new password itself is acceptable; the focus then goes to the second
    // field.
    if (m_editConfirm->text() != password) {
        refuse(m_editConfirm, kTextMismatch);
        return false;
    }
    // Reached when all checks have passed, so a refusal leaves the copy's password as it was.
    m_copy->Password = password;
    return true;
}

bool Widget_ChangePwd::longPasswords() const { return m_longPasswords; }

bool Widget_ChangePwd::queryDeviceUsers()
{
    // Records of an earlier attempt were wiped after writing. Emptying the list makes each attempt
    // start from what the device reports now.
    m_accounts.clear();
    m_header.clear();
    return DeviceUsers::query(m_copy->session(), false, &m_header, &m_accounts) == 0;
}

bool Widget_ChangePwd::sendNewPassword()
{
    // A query can succeed and still return no account, and first() must not be called on an empty
    // vector.
    if (m_accounts.isEmpty())
        return false;
    // The shared account record puts the password where this device checks it (the long field
    // on long-password devices); every other byte and account goes back as read.
    DeviceUserParam &first = m_accounts.first();
    first.setPassword(m_copy->Password, m_copy->Password, longPasswords());
    first.setPasswordOn(1);
    // The result is kept in a variable because the records may be wiped only after the write has
    // used them.
    const bool ok = DeviceUsers::write(m_copy->session(), m_accounts) == 0;
    // The password does not stay in memory longer than needed.
    for (DeviceUserParam &account : m_accounts)
        account.wipe();
    return ok;
}

void Widget_ChangePwd::OnModifyPwd()
{
    if (!validatePassword())
        return;
    m_copy->needsPasswordChange = Running;
    // The && stops at a failed read, so nothing is written to the device unless its accounts were
    // read just before.
    if (queryDeviceUsers() && sendNewPassword()) {
        m_copy->needsPasswordChange = Changed;
        // The member is set to null before the signal. If the receiver deletes this dialog while
        // handling it, the destructor no longer frees a copy that now belongs to the receiver.
        ZKDevice *copy = m_copy;
        m_copy = nullptr;
        emit doneRequest(ResultAccept, copy);
        return;
    }
    // The copy stays with the dialog here, and the destructor frees it.
    m_copy->needsPasswordChange = Failed;
    emit doneRequest(ResultDone, nullptr);
}

void Widget_ChangePwd::OnCancel()
{
    emit doneRequest(ResultCancel, nullptr);
}
