/*
 * Turns a camera record into editable fields and typed values back into a record. The constructor
 * builds the fields and fills the protocol list before loadRecord selects from it. On OK the typed
 * texts pass through the two IpcForm checks into a copy of the record, and only a fully accepted
 * copy replaces the stored one and leaves with doneRequest. A refused value shows a message and
 * keeps the form open. The form itself sends nothing to the device; IPCamera does that with the
 * record it receives.
 */
#include "ipcedit.h"

#include "ipcrecords.h"

#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"
#include "device/session/zksubsystemhooks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
constexpr int kChannelText = 1489;
constexpr int kAliasText = 189;
constexpr int kAliasPositionText = 190;
// The order matters: the list index is the position value stored in the record.
constexpr int kAliasPositions[] = {197, 198, 199, 200, 201};
constexpr int kIPCEditAddressText = 175;
constexpr int kNetmaskText = 181;
constexpr int kPortText = 176;
constexpr int kIPCEditProtocolText = 184;
constexpr int kUserText = 45;
constexpr int kPasswordText = 46;
constexpr int kOkText = 1495;
constexpr int kCancelText = 1496;
constexpr int kIPCEditDuplicateText = 1768;
constexpr int kKeepPasswordText = 4142;
constexpr int kBadAddressText = 4143;
constexpr int kBadNetmaskText = 4144;
constexpr int kBadPortText = 4145;
constexpr int kTooLongText = 4146;
// Limits the characters typed; whether a text fits its record field is tested separately in
// takeCredentials.
constexpr int kMaxTextChars = 35;

void refuse(int text)
{
    subsystemHooks()->toast(uiText(text));
}
} // namespace

namespace IpcForm {

// Each entry carries its protocol code as item data, which loadRecord searches and
// takeNetworkValues writes back. The first entry is preselected, and an empty list gets index -1.
void fillProtocols(QComboBox *box, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols)
{
    box->clear();
    const bool custom = (info.byte(ZKDevInfoRecord::kAnalogNibble) & IpcRecords::kCustomProtocolBit) != 0;
    for (const auto &[name, code] : IpcRecords::protocolChoices(info.word(IpcRecords::kProtocolMask), custom, protocols))
        box->addItem(name, code);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// All checks come before the first write, which is what keeps the record unchanged on a refusal.
// The record must already have its full size, since the netmask and the protocol go to fixed
// offsets.
bool takeNetworkValues(QByteArray &record, const QString &address, const QString &netmask, const QString &port,
                       const QComboBox *protocol, const QStringList &otherAddresses)
{
    namespace P = IpcChannelParam;
    // The canonical form is used both for the duplicate test and for storing, so two spellings of
    // one address compare as equal. An empty result means the text is no usable address.
    const QString canonical = IpcRecords::canonicalAddress(address);
    if (canonical.isEmpty()) {
        refuse(kBadAddressText);
        return false;
    }
    // Another camera at this address, however it was typed.
    if (otherAddresses.contains(canonical)) {
        refuse(kIPCEditDuplicateText);
        return false;
    }
    uint8_t mask[4];
    if (!IpcRecords::parseNetmask(netmask, mask)) {
        refuse(kBadNetmaskText);
        return false;
    }
    const int portValue = IpcRecords::parsePort(port);
    // parsePort answers 0 for a refused text, so port 0 cannot be stored although the field's
    // validator lets it be typed.
    if (portValue == 0) {
        refuse(kBadPortText);
        return false;
    }
    IpcRecords::setText(record, P::kAddress, P::kAddressWidth, canonical);
    // data() detaches the byte array from other copies sharing its contents, so the caller's
    // original record is not touched.
    std::memcpy(record.data() + P::kNetmask, mask, 4);
    IpcRecords::setWord(record, P::kPort, uint32_t(portValue));
    // With an empty protocol list nothing is selected, and the record keeps the code it had.
    if (protocol && protocol->currentIndex() >= 0)
        record[P::kProtocol] = char(uint8_t(protocol->currentData().toInt()));
    return true;
}

// Both texts are measured before either is written, so a password that is too long does not leave
// a changed user name behind.
bool takeCredentials(QByteArray &record, const QString &user, const QString &password)
{
    namespace P = IpcChannelParam;
    if (!IpcRecords::fitsField(user, P::kCredentialWidth) || !IpcRecords::fitsField(password, P::kCredentialWidth)) {
        refuse(kTooLongText);
        return false;
    }
    IpcRecords::setText(record, P::kUser, P::kCredentialWidth, user);
    // An empty user name is written as such, but an empty password leaves the field as it is. For
    // the edit form that field was already blanked by IPCamera::tableReponse.
    if (!password.isEmpty())
        IpcRecords::setText(record, P::kPassword, P::kCredentialWidth, password);
    return true;
}

} // namespace IpcForm

IPCEdit::IPCEdit(const QByteArray &record, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols,
                 QWidget *parent)
    : Widget_DialogBase(parent)
    , m_record(record)
    , m_protocols(protocols)
{
    setObjectName(QStringLiteral("IPCEdit"));
    setFixedSize(358, 355);
    // Pads a short record with zeros and cuts a long one. The writes at fixed offsets need the
    // full length, and IPCamera::runRecordDialog accepts no other size.
    m_record.resize(IpcChannelParam::kSize, '\0');

    auto *form = new QFormLayout;
    form->setVerticalSpacing(10);
    auto label = [this](const char *name, int text) {
        auto *l = new QLabel(uiText(text), this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumSize(150, 23);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedSize(180, 23);
        return e;
    };
    m_pEditChannel = edit("m_pEditChannel");
    m_pEditChannel->setReadOnly(true);
    form->addRow(label("m_pLabChannel", kChannelText), m_pEditChannel);

    // The alias rows are kept, hidden, so that the alias goes back as loaded.
    auto *aliasLabel = label("m_pLabChAlias", kAliasText);
    // OnClickOk does not read the alias fields; the alias survives because the returned record
    // starts as a copy of the loaded one.
    m_pEditChAlias = edit("m_pEditChAlias");
    m_pEditChAlias->setMaxLength(kMaxTextChars);
    aliasLabel->hide();
    m_pEditChAlias->hide();
    auto *aliasPosLabel = label("m_pLabAliasPos", kAliasPositionText);
    m_pComAliasPos = new QComboBox(this);
    m_pComAliasPos->setObjectName(QStringLiteral("m_pComAliasPos"));
    for (int text : kAliasPositions)
        m_pComAliasPos->addItem(uiText(text));
    aliasPosLabel->hide();
    m_pComAliasPos->hide();

    m_pEditIP = edit("m_pEditIP");
    form->addRow(label("m_pLabIP", kIPCEditAddressText), m_pEditIP);
    m_pEditNetmask = edit("m_pEditNetmask");
    form->addRow(label("m_pLabNetmask", kNetmaskText), m_pEditNetmask);
    m_pEditPort = edit("m_pEditPort");
    // Bounds what can be typed but does not stop an empty field, so the text is parsed again on
    // OK.
    m_pEditPort->setValidator(new QIntValidator(0, 65535, m_pEditPort));
    form->addRow(label("m_pLabPort", kPortText), m_pEditPort);
    m_pComProtocol = new QComboBox(this);
    m_pComProtocol->setObjectName(QStringLiteral("m_pComProtocol"));
    m_pComProtocol->setFixedSize(180, 23);
    form->addRow(label("m_pLabProtocol", kIPCEditProtocolText), m_pComProtocol);
    m_pEditUser = edit("m_pEditUser");
    m_pEditUser->setMaxLength(kMaxTextChars);
    form->addRow(label("m_pLabName", kUserText), m_pEditUser);
    m_pEditPwd = edit("m_pEditPwd");
    m_pEditPwd->setMaxLength(kMaxTextChars);
    m_pEditPwd->setEchoMode(QLineEdit::Password);
    m_pEditPwd->setPlaceholderText(uiText(kKeepPasswordText));
    form->addRow(label("m_pLabPwd", kPasswordText), m_pEditPwd);

    m_pBtnOK = new QPushButton(uiText(kOkText), this);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnOK->setFixedSize(135, 23);
    m_pBtnCancel = new QPushButton(uiText(kCancelText), this);
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    m_pBtnCancel->setFixedSize(135, 23);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pBtnOK);
    buttons->addWidget(m_pBtnCancel);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);

    // Must run before loadRecord, which looks up the camera's protocol among these entries.
    IpcForm::fillProtocols(m_pComProtocol, info, m_protocols);
    connect(m_pBtnOK, &QPushButton::clicked, this, &IPCEdit::OnClickOk);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &IPCEdit::OnClickCancel);
    loadRecord();
}

// Fills the fields from m_record; the password field is cleared, so its placeholder shows.
void IPCEdit::loadRecord()
{
    namespace P = IpcChannelParam;
    const uint32_t selector = IpcRecords::wordAt(m_record, P::kChannel);
    int n = 0;
    // The channel comes in two forms. With the upper 16 bits all set, the lower 16 are the index:
    // 0xFFFF0005 gives 5 and is shown as 6. Otherwise it is a bit mask whose lowest set bit
    // counts: 0x00000004 gives 2 and is shown as 3.
    if ((selector & 0xFFFF0000u) == 0xFFFF0000u) {
        n = int(selector & 0xFFFFu);
    } else {
        // The limit of 32 ends the search for an empty mask and avoids a shift by the full word
        // width, which is undefined. No bit found is treated as channel 0.
        while (n < 32 && !((selector >> n) & 1u))
            ++n;
        if (n == 32)
            n = 0;
    }
    m_pEditChannel->setText(uiText(1487) + QString::number(n + 1));
    m_pEditChAlias->setText(IpcRecords::textAt(m_record, P::kAlias, P::kTextWidth));
    // A position beyond the list falls back to the last entry; with five entries, a stored 9
    // selects index 4.
    m_pComAliasPos->setCurrentIndex(qMin(int(IpcRecords::byteAt(m_record, P::kAliasPosition)), m_pComAliasPos->count() - 1));
    m_pEditIP->setText(IpcRecords::textAt(m_record, P::kAddress, P::kAddressWidth));
    m_pEditNetmask->setText(IpcRecords::netmaskText(m_record, P::kNetmask));
    m_pEditPort->setText(QString::number(IpcRecords::wordAt(m_record, P::kPort)));
    const int at = m_pComProtocol->findData(int(IpcRecords::byteAt(m_record, P::kProtocol)));
    // A code missing from the list leaves the first entry selected, and OK then stores that
    // entry's code.
    if (at >= 0)
        m_pComProtocol->setCurrentIndex(at);
    m_pEditUser->setText(IpcRecords::textAt(m_record, P::kUser, P::kCredentialWidth));
    m_pEditPwd->clear();
}

// Edits a local copy because the second check can refuse after the first has already written;
// m_record then still holds the loaded values for the next try.
void IPCEdit::OnClickOk()
{
    QByteArray record = m_record;
    if (!IpcForm::takeNetworkValues(record, m_pEditIP->text(), m_pEditNetmask->text(), m_pEditPort->text(),
                                    m_pComProtocol, m_otherAddresses)
        || !IpcForm::takeCredentials(record, m_pEditUser->text(), m_pEditPwd->text()))
        return;
    m_record = record;
    // The result object has no parent, so the receiver must delete it, as
    // IPCamera::runRecordDialog does.
    emit doneRequest(ResultAccept, new IpcRecordResult(m_record));
}

void IPCEdit::OnClickCancel()
{
    emit doneRequest(ResultCancel, nullptr);
}
