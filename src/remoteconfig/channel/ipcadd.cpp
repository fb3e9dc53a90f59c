/*
 * Builds a modal-style form for one camera and turns what was typed into a single camera record.
 * The constructor lays out the fields and fills the protocol list from the device information and
 * the protocol records it was given. OK passes the texts through the IpcForm checks into a fresh
 * record and sends it out with doneRequest; Cancel sends the same signal with no record. Nothing
 * is written to a device here, so acting on the result is up to whoever receives the signal.
 */
#include "ipcadd.h"

#include "ipcedit.h"
#include "ipcrecords.h"

#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kIPCAddAddressText = 175;
constexpr int kIPCAddPortText = 176;
constexpr int kIPCAddProtocolText = 184;
constexpr int kIPCAddUserText = 45;
constexpr int kIPCAddPasswordText = 46;
constexpr int kIPCAddNetmaskText = 181;
constexpr int kIPCAddOkText = 1495;
constexpr int kIPCAddCancelText = 1496;
// Limits typed characters, not encoded bytes, so takeCredentials still has the last word on OK.
constexpr int kIPCAddMaxTextChars = 35;
} // namespace

IPCAdd::IPCAdd(QWidget *parent, const ZKDevInfoRecord &info, const QList<QByteArray> &protocols)
    : Widget_DialogBase(parent)
    , m_protocols(protocols)
{
    setObjectName(QStringLiteral("IPCAdd"));
    setFixedSize(364, 230);
    auto *form = new QFormLayout;
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto label = [this](const char *name, int text) {
        auto *l = new QLabel(uiText(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_pEditIP = edit("m_pEditIP");
    form->addRow(label("m_pLabIP", kIPCAddAddressText), m_pEditIP);
    m_pEditPort = edit("m_pEditPort");
    form->addRow(label("m_pLabPort", kIPCAddPortText), m_pEditPort);
    m_pComProtocol = new QComboBox(this);
    m_pComProtocol->setObjectName(QStringLiteral("m_pComProtocol"));
    form->addRow(label("m_pLabProtocol", kIPCAddProtocolText), m_pComProtocol);
    m_pEditName = edit("m_pEditName");
    m_pEditName->setMaxLength(kIPCAddMaxTextChars);
    form->addRow(label("m_pLabName", kIPCAddUserText), m_pEditName);
    m_pEditPwd = edit("m_pEditPwd");
    m_pEditPwd->setMaxLength(kIPCAddMaxTextChars);
    m_pEditPwd->setEchoMode(QLineEdit::Password);
    form->addRow(label("m_pLabPwd", kIPCAddPasswordText), m_pEditPwd);
    m_pNetmask = edit("m_pNetmask");
    // Goes out with the record as it stands unless the operator edits it.
    m_pNetmask->setText(QStringLiteral("255.255.000.000"));
    form->addRow(label("m_pNetmasklab", kIPCAddNetmaskText), m_pNetmask);

    m_pBtnOK = new QPushButton(uiText(kIPCAddOkText), this);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnCancel = new QPushButton(uiText(kIPCAddCancelText), this);
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pBtnOK);
    buttons->addWidget(m_pBtnCancel);
    buttons->addStretch();
    auto *column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);

    IpcForm::fillProtocols(m_pComProtocol, info, m_protocols);
    connect(m_pBtnOK, &QPushButton::clicked, this, &IPCAdd::OnClickOk);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &IPCAdd::OnClickCancel);
}

// Emits a result only when both IpcForm steps accept the input. A refusal returns without a
// signal, so the typed values stay for correction.
void IPCAdd::OnClickOk()
{
    // Without an address or a user name OK does nothing.
    if (m_pEditIP->text().isEmpty() || m_pEditName->text().isEmpty())
        return;
    // Starts zero-filled at full size, so bytes neither step writes stay zero. The || chain stops
    // at the first refusal: credentials are not looked at when the network values fail, for
    // instance on an address check against m_otherAddresses.
    QByteArray record(IpcChannelParam::kSize, '\0');
    if (!IpcForm::takeNetworkValues(record, m_pEditIP->text(), m_pNetmask->text(), m_pEditPort->text(), m_pComProtocol,
                                    m_otherAddresses)
        || !IpcForm::takeCredentials(record, m_pEditName->text(), m_pEditPwd->text()))
        return;
    // The result is a new heap object and the form keeps no pointer to it.
    emit doneRequest(ResultAccept, new IpcRecordResult(record));
}

void IPCAdd::OnClickCancel()
{
    emit doneRequest(ResultCancel, nullptr);
}
