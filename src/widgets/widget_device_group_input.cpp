/*
 * Builds a fixed-size form with one labelled name field and two buttons. The constructor lays out
 * the widgets, connects them through CreateConnection and then fills in the texts. The Yes button
 * and the Enter keys meet in yes(), which wraps the field's text in a new result object and sends
 * it with doneRequest; cancel() sends the same signal without an object. The form neither checks
 * the name nor closes itself, so both are left to the receiver.
 */
#include "widget_device_group_input.h"

#include "common/itemnames.h"
#include "common/uitexttable.h"
#include "common/skinfont.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kNameText = 976;
constexpr int kDeviceGroupInputYesText = 1498;
constexpr int kDeviceGroupInputCancelText = 1496;
constexpr int kRowHeight = 25;
constexpr int kButtonWidth = 75;
} // namespace

Widget_Device_Group_Input::Widget_Device_Group_Input(const QString &name, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_label(new QLabel(this))
    , m_edit(new QLineEdit(this))
    , m_yes(new QPushButton(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("Widget_Device_Group_Input"));
    setFixedSize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->addItem(new QSpacerItem(20, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *nameRow = new QHBoxLayout;
    nameRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    nameRow->addItem(new QSpacerItem(30, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    m_label->setObjectName(QStringLiteral("Namelabel"));
    QFont labelFont = m_label->font();
    labelFont.setFamily(SkinFont::family());
    m_label->setFont(labelFont);
    // Equal minimum and maximum heights pin the label and the field to 25 pixels, so they stay
    // level whatever the font asks for.
    for (QWidget *w : {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_edit)}) {
        w->setMinimumHeight(kRowHeight);
        w->setMaximumHeight(kRowHeight);
    }
    m_edit->setBaseSize(m_edit->baseSize().width(), kRowHeight);
    m_label->setBaseSize(m_label->baseSize().width(), kRowHeight);
    form->addRow(m_label, m_edit);
    nameRow->addLayout(form);
    nameRow->addItem(new QSpacerItem(30, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    layout->addLayout(nameRow);
    // This spacer and the one above the name row both expand, so the spare height is shared around
    // the row instead of stretching it.
    layout->addItem(new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    buttonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *buttons = new QFormLayout;
    buttons->setObjectName(QStringLiteral("formLayout_2"));
    m_yes->setFixedWidth(kButtonWidth);
    m_cancel->setFixedWidth(kButtonWidth);
    // A form row serves as a button pair here: Yes takes the label column and Cancel the field
    // column.
    buttons->addRow(m_yes, m_cancel);
    buttonRow->addLayout(buttons);
    layout->addLayout(buttonRow);

    CreateConnection();
    // Typed names stop at the limit the device-list file carries.
    m_edit->setMaxLength(kMaxItemNameLength);
    // The length limit set above applies to this call too, so a longer name passed in is cut.
    // textEdited reports only the user's edits, so filling the field here does not trigger the
    // slot connected before.
    m_edit->setText(name);
    m_edit->setObjectName(QStringLiteral("lineedit"));
    m_yes->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    m_label->setText(uiText(kNameText));
    m_yes->setText(uiText(kDeviceGroupInputYesText));
    m_cancel->setText(uiText(kDeviceGroupInputCancelText));
}

// As a public slot this can be called again after the constructor has done so. UniqueConnection
// makes a repeat harmless; without it, one click on Yes would send doneRequest twice and create
// two result objects.
void Widget_Device_Group_Input::CreateConnection()
{
    connect(m_yes, &QPushButton::clicked, this, &Widget_Device_Group_Input::yes, Qt::UniqueConnection);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_Device_Group_Input::cancel, Qt::UniqueConnection);
    connect(m_edit, &QLineEdit::textEdited, this, &Widget_Device_Group_Input::textEditedResponse, Qt::UniqueConnection);
}

void Widget_Device_Group_Input::setInputFocus()
{
    m_edit->setFocus();
}

void Widget_Device_Group_Input::yes()
{
    // The result object has no parent, so nothing in this form frees it; ownership goes out with
    // the signal. An empty field is accepted as well and gives an object with an empty text, so a
    // receiver must tell Yes from Cancel by the result code.
    emit doneRequest(ResultAccept, new ZkTextResult(m_edit->text()));
}

void Widget_Device_Group_Input::cancel()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Device_Group_Input::textEditedResponse(const QString &)
{
    // Whether a name may hold "_" is for the callers to decide.
}

void Widget_Device_Group_Input::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        yes();
        // Leaves the event unaccepted, so the parent widget gets to see Enter as well, after the
        // result has been sent.
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}
