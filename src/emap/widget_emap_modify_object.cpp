/*
 * Shows the name and colour of one map object for editing and passes each edit on as a signal,
 * without writing to the object. The constructor reads the object once and keeps no pointer to it,
 * so nothing here follows later changes to it. Typing sends objectNameChange(), a new colour row
 * sends textColorChange(), and the buttons send doneRequest(). On yes the receiver has to take the
 * result from editedName() and colorName(); on cancel any preview is the receiver's to undo.
 */
#include "widget_emap_modify_object.h"

#include "zkemapcolors.h"
#include "zkemapobject.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kEmapModifyObjectWidth = 400;
constexpr int kEmapModifyObjectHeight = 300;
constexpr int kEmapModifyObjectYesText = 1498;
constexpr int kEmapModifyObjectCancelText = 1499;
// Name, link and colour labels of a camera, then of a hot region.
constexpr int kCameraTexts[] = {1226, 1227, 1228};
constexpr int kHotRegionTexts[] = {1229, 1230, 1231};
// The rows of the colour box.
const char *const kRowKeys[] = {"red", "green", "gray", "black", "yellow", "blue", "white"};
constexpr int kListRowHeight = 20;
} // namespace

Widget_emap_modify_object::Widget_emap_modify_object(ZKEmapObject *object, QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_emap_modify_object"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(kEmapModifyObjectWidth, kEmapModifyObjectHeight);
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    m_objectNamelable = new QLabel(this);
    m_objectNamelable->setObjectName(QStringLiteral("m_objectNamelable"));
    m_objectname_edit = new QLineEdit(this);
    m_objectname_edit->setObjectName(QStringLiteral("m_objectname_edit"));
    form->addRow(m_objectNamelable, m_objectname_edit);
    m_linkLanle = new QLabel(this);
    m_linkLanle->setObjectName(QStringLiteral("m_linkLanle"));
    form->addRow(m_linkLanle);
    vertical->addLayout(form);
    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("listWidget"));
    vertical->addWidget(m_listWidget);
    auto *form2 = new QFormLayout;
    form2->setObjectName(QStringLiteral("formLayout_2"));
    m_colorLable = new QLabel(this);
    m_colorLable->setObjectName(QStringLiteral("m_colorLable"));
    m_comboBox = new QComboBox(this);
    m_comboBox->setObjectName(QStringLiteral("m_comboBox"));
    m_comboBox->setMinimumWidth(50);
    m_comboBox->setMaximumWidth(120);
    form2->addRow(m_colorLable, m_comboBox);
    vertical->addLayout(form2);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(158, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pushButton = new QPushButton(this);
    m_pushButton->setObjectName(QStringLiteral("pushButton"));
    m_pushButton->setFixedSize(75, 23);
    m_pushButton_2 = new QPushButton(this);
    m_pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    m_pushButton_2->setMaximumSize(75, 23);
    buttons->addWidget(m_pushButton);
    buttons->addWidget(m_pushButton_2);
    vertical->addLayout(buttons);

    // The rows show the colour in the current language and carry its key.
    for (const char *key : kRowKeys) {
        const QString k = QString::fromLatin1(key);
        // The key is stored as item data, so findData() and colorName() work on keys whatever
        // language the text is in.
        m_comboBox->addItem(QIcon(Model_ServiceLocator::iconPath(ZKEmapColors::iconName(k))), ZKEmapColors::text(k), k);
    }

    // Without an object the labels, the name and the list stay empty and the box stays on its
    // first row.
    if (object) {
        // A type other than these two gives a null pointer and leaves the three labels empty; the
        // test below prevents reading through it.
        const int *texts = object->Type == ZKEmapObject::ChannelObject ? kCameraTexts
                           : object->Type == ZKEmapObject::HotRegion   ? kHotRegionTexts
                                                                       : nullptr;
        if (texts) {
            m_objectNamelable->setText(uiText(texts[0]));
            m_linkLanle->setText(uiText(texts[1]));
            m_colorLable->setText(uiText(texts[2]));
        }
        m_objectname_edit->setText(object->Name);
        const int row = m_comboBox->findData(ZKEmapColors::keyOf(object->ColorName));
        // findData() gives -1 for a colour that has no row in the box. Row 0, "red", is then
        // chosen, and colorName() reports "red".
        m_comboBox->setCurrentIndex(row < 0 ? 0 : row);
        auto *item = new QListWidgetItem(object->Name, m_listWidget);
        // Setting the flags without Qt::ItemIsEditable keeps the text fixed: the name is changed
        // in the line edit, and this entry keeps the name the object had when the dialog opened.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
        item->setSizeHint(QSize(0, kListRowHeight));
    }

    // Connected after the box was filled and its row chosen, so opening the dialog sends no
    // textColorChange().
    connect(m_comboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { emit textColorChange(m_comboBox->itemData(index).toString()); });
    // textEdited fires for typing only; a setText() from code is not reported as a change.
    connect(m_objectname_edit, &QLineEdit::textEdited, this, &Widget_emap_modify_object::objectNameChange);
    connect(m_pushButton, &QPushButton::clicked, this, &Widget_emap_modify_object::yes);
    connect(m_pushButton_2, &QPushButton::clicked, this, &Widget_emap_modify_object::cancel);
    m_pushButton->setText(uiText(kEmapModifyObjectYesText));
    m_pushButton_2->setText(uiText(kEmapModifyObjectCancelText));
}

QString Widget_emap_modify_object::editedName() const
{
    return m_objectname_edit->text();
}

QString Widget_emap_modify_object::colorName() const
{
    return m_comboBox->currentData().toString();
}

void Widget_emap_modify_object::yes()
{
    // Unlike the dialog for adding hot regions, this one accepts with ResultDone, not
    // ResultAccept, so a receiver has to test for that code.
    emit doneRequest(ResultDone, nullptr);
}

void Widget_emap_modify_object::cancel()
{
    emit doneRequest(ResultCancel, nullptr);
}
