/*
 * Edits a found device's settings directly in the record the caller passed in. The constructor
 * copies the record into the fields; Modify checks the fields, writes them back and emits
 * ModifyClicked with the same pointer. A failed check only shows a message and leaves the form
 * open for correction. A successful Modify does not send doneRequest either, so the receiver of
 * ModifyClicked decides when the form ends; only cancel() ends it from here.
 */
#include "widget_device_modify.h"

#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "founddeviceinfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
constexpr int kAddressLabel = 948;
constexpr int kGatewayLabel = 357;
constexpr int kNetMaskLabel = 356;
constexpr int kWebPortLabel = 354;
constexpr int kMediaPortLabel = 353;
constexpr int kNameLabel = 950;
constexpr int kPasswordLabel = 951;
constexpr int kModifyText = 1628;
constexpr int kDeviceModifyCancelText = 1496;
constexpr int kBadAddress = 1779;
constexpr int kBadGateway = 1780;
constexpr int kBadNetMask = 1781;
constexpr int kBadPort = 2461;
constexpr int kDeviceModifyWidth = 288;
constexpr int kDeviceModifyHeight = 341;
} // namespace

// The cast from void* is unchecked: record must be null or really point to a FoundDeviceInfo. The
// pointer is kept, so the record has to stay alive as long as the form can be used. With null the
// fields stay empty and Modify does nothing.
widget_device_modify::widget_device_modify(QWidget *parent, void *record)
    : Widget_DialogBase(parent)
    , m_record(static_cast<FoundDeviceInfo *>(record))
{
    setObjectName(QStringLiteral("widget_device_modify"));
    resize(kDeviceModifyWidth, kDeviceModifyHeight);
    setMinimumSize(kDeviceModifyWidth, kDeviceModifyHeight);

    auto *verticalLayout_4 = new QVBoxLayout(this);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(20);
    QMargins margins = form->contentsMargins();
    margins.setTop(5);
    form->setContentsMargins(margins);

    m_EditIP = addRow(form, 0, "m_LabelIP", kAddressLabel, "m_EditIP");
    m_EditGateWay = addRow(form, 1, "m_LabelGateWay", kGatewayLabel, "m_EditGateWay");
    m_EditNetMask = addRow(form, 2, "m_LableNetMask", kNetMaskLabel, "m_EditNetMask");
    m_EditWebPort = addRow(form, 3, "m_LabelWebPort", kWebPortLabel, "m_EditWebPort");
    m_EditMediaPort = addRow(form, 4, "m_LabelMediaPort", kMediaPortLabel, "m_EditMediaPort");
    m_EditName = addRow(form, 5, "m_LabelName", kNameLabel, "m_EditName");
    m_EditPwd = addRow(form, 6, "m_LabelPwd", kPasswordLabel, "m_EditPwd");
    // Masks only what is displayed; text() still returns the typed password, which Modify stores.
    m_EditPwd->setEchoMode(QLineEdit::Password);
    verticalLayout_4->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnModify = new QPushButton(uiText(kModifyText), this);
    m_btnModify->setObjectName(QStringLiteral("m_btnModify"));
    m_btnModify->setMinimumSize(80, 20);
    m_btnCancel = new QPushButton(uiText(kDeviceModifyCancelText), this);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setMinimumSize(80, 20);
    buttons->addWidget(m_btnModify);
    buttons->addWidget(m_btnCancel);
    verticalLayout_4->addLayout(buttons);

    // The name and password fields are not filled from the record, so Modify later stores exactly
    // what was typed there, even if that is nothing.
    if (m_record) {
        m_EditIP->setText(m_record->address);
        m_EditGateWay->setText(m_record->gateway);
        m_EditNetMask->setText(m_record->subnetMask);
        m_EditWebPort->setText(m_record->webPort);
        // The record keeps the media port as a number but the web port as text, so only this one
        // is converted, here and again in Modify.
        m_EditMediaPort->setText(QString::number(m_record->mediaPort));
        // The address can be edited only if the record's mode is 2; otherwise it is shown greyed
        // out.
        m_EditIP->setEnabled(m_record->mode == kAddressMode);
    } else {
        m_EditIP->setEnabled(false);
    }
    // Shown for information, yet Modify still checks both and writes them back, so the values that
    // came with the record must be valid addresses for the form to go through.
    m_EditGateWay->setEnabled(false);
    m_EditNetMask->setEnabled(false);

    connect(m_btnModify, &QPushButton::clicked, this, &widget_device_modify::Modify);
    connect(m_btnCancel, &QPushButton::clicked, this, &widget_device_modify::cancel);
}

// The widgets go into an explicit row, so the number sets the position from top to bottom and must
// not be used twice: QFormLayout does not put a second widget into an occupied cell.
QLineEdit *widget_device_modify::addRow(QFormLayout *form, int row, const char *labelName, int textId,
                                        const char *editName)
{
    auto *label = new QLabel(uiText(textId), this);
    label->setObjectName(QString::fromLatin1(labelName));
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(editName));
    form->setWidget(row, QFormLayout::LabelRole, label);
    form->setWidget(row, QFormLayout::FieldRole, edit);
    return edit;
}

bool widget_device_modify::isAddress(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])")));
    return pattern.match(text).hasMatch();
}

bool widget_device_modify::isPort(const QString &text)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    // toInt() alone would also take a sign or surrounding spaces, as in "+80". Five digits are at
    // most 99999, so the conversion below cannot overflow.
    if (!digits.match(text).hasMatch())
        return false;
    const int port = text.toInt();
    // "65536" and "0" pass the digit test and are turned down here, while "00080" counts as 80.
    return port >= 1 && port <= 65535;
}

void widget_device_modify::refuse(int textId)
{
    // Reaches the message helper's notification through the toast handler start-up installs.
    subsystemHooks()->toast(uiText(textId));
}

// The checks run from top to bottom and stop at the first failure, so the user sees one message at
// a time. Both ports share a message, which therefore does not say which of them is wrong.
void widget_device_modify::Modify()
{
    if (!m_record)
        return;
    // Everything is checked before anything is written: a refused form leaves the record as the
    // search found it, and a device is never sent a port it cannot use.
    if (!isAddress(m_EditIP->text()))
        return refuse(kBadAddress);
    if (!isAddress(m_EditGateWay->text()))
        return refuse(kBadGateway);
    if (!isAddress(m_EditNetMask->text()))
        return refuse(kBadNetMask);
    if (!isPort(m_EditWebPort->text()) || !isPort(m_EditMediaPort->text()))
        return refuse(kBadPort);

    m_record->address = m_EditIP->text();
    m_record->gateway = m_EditGateWay->text();
    m_record->subnetMask = m_EditNetMask->text();
    // Stored as typed, leading zeros included: "00080" stays "00080" here, while the same entry
    // for the media port becomes 80.
    m_record->webPort = m_EditWebPort->text();
    // isPort has already limited the value to 65535, the largest a quint16 holds, so the narrowing
    // loses nothing.
    m_record->mediaPort = quint16(m_EditMediaPort->text().toUInt());
    m_record->userName = m_EditName->text();
    m_record->password = m_EditPwd->text();
    // The receiver gets the form's own record as void*, already updated, and has to cast it back
    // to FoundDeviceInfo.
    emit ModifyClicked(m_record);
}

void widget_device_modify::cancel()
{
    // Writes nothing to the record, but does not undo what an earlier Modify stored in it.
    emit doneRequest(ResultCancel, nullptr);
}
