/*
 * Lets the operator tick maps in a table and give each one a region name and a colour; it makes no
 * region itself. The constructor builds one row per entry of m_maps, so row n and map n stay
 * paired. A click on a name or colour cell puts an editor over it, moving to another cell writes
 * the editor's value back into the item and removes the editor, and chosenRegions() reads the
 * ticked rows, open editors included. The buttons only emit doneRequest(), so the receiver fetches
 * the choice from the dialog itself.
 */
#include "widget_emap_addhotregion.h"

#include "zkemap.h"
#include "zkemapcolors.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 480;
constexpr int kHeight = 300;
constexpr int kEmapAddHotRegionYesText = 1498;
constexpr int kEmapAddHotRegionCancelText = 1496;
constexpr int kHeaderTexts[] = {1223, 1224, 1225};
// Together 459 pixels, which fits in the dialog's fixed width of 480.
constexpr int kColumnWidths[] = {150, 150, 159};
constexpr int kNameColumn = 1;
constexpr int kColourColumn = 2;
const char kDefaultColour[] = "green";
const Qt::Alignment kCellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
} // namespace

Widget_emap_addHotRegion::Widget_emap_addHotRegion(ZKPicLable *picLable, const QList<ZKEmap *> &maps, QWidget *parent)
    : Widget_DialogBase(parent), m_picLable(picLable), m_maps(maps)
{
    setObjectName(QStringLiteral("Widget_emap_addHotRegion"));
    setWindowTitle(QStringLiteral("Form"));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, 0);
    setMaximumWidth(kWidth);
    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    m_pMapsList = new QTableWidget(this);
    m_pMapsList->setObjectName(QStringLiteral("m_pMapsList"));
    vertical->addWidget(m_pMapsList);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(268, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pYes = new QPushButton(uiText(kEmapAddHotRegionYesText), this);
    m_pYes->setObjectName(QStringLiteral("m_pYes"));
    m_pCancel = new QPushButton(uiText(kEmapAddHotRegionCancelText), this);
    m_pCancel->setObjectName(QStringLiteral("m_pCancel"));
    buttons->addWidget(m_pYes);
    buttons->addWidget(m_pCancel);
    buttons->addItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(buttons);

    QTableWidget *t = m_pMapsList;
    t->setItemDelegate(new QItemDelegate(t));
    t->verticalHeader()->hide();
    t->horizontalHeader()->show();
    t->setShowGrid(false);
    t->setFocusPolicy(Qt::NoFocus);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setColumnCount(3);
    for (int c = 0; c < 3; ++c) {
        auto *header = new QTableWidgetItem(uiText(kHeaderTexts[c]));
        header->setTextAlignment(kCellAlignment);
        header->setBackground(QColor(QStringLiteral("#DEDEDE")));
        if (c == 0)
            header->setCheckState(Qt::Unchecked);
        t->setHorizontalHeaderItem(c, header);
        t->setColumnWidth(c, kColumnWidths[c]);
    }
    t->setRowCount(int(m_maps.size()));
    for (int row = 0; row < m_maps.size(); ++row) {
        // A null map still gets a row, with an empty name, because chosenRegions() finds the map
        // by its row number; leaving the row out would shift the maps after it.
        const QString name = m_maps.at(row) ? m_maps.at(row)->Name : QString();
        auto *tick = new QTableWidgetItem(name);
        tick->setCheckState(Qt::Unchecked);
        tick->setTextAlignment(kCellAlignment);
        t->setItem(row, 0, tick);
        auto *regionName = new QTableWidgetItem(name);
        regionName->setTextAlignment(kCellAlignment);
        t->setItem(row, kNameColumn, regionName);
        auto *colour = new QTableWidgetItem;
        colour->setTextAlignment(kCellAlignment);
        // Goes through setColourOfItem() so that the key is stored too: a row whose colour is
        // never touched reports "green".
        setColourOfItem(colour, QString::fromLatin1(kDefaultColour));
        t->setItem(row, kColourColumn, colour);
    }

    connect(m_pYes, &QPushButton::clicked, this, &Widget_emap_addHotRegion::yes);
    connect(m_pCancel, &QPushButton::clicked, this, &Widget_emap_addHotRegion::cancel);
    connect(t, &QTableWidget::itemClicked, this, &Widget_emap_addHotRegion::clickItemResponse);
    // Qt changes the current item on the press and reports the click on the release, so the old
    // editor is written back before clickItemResponse() opens a new one.
    connect(t, &QTableWidget::currentItemChanged, this, &Widget_emap_addHotRegion::currentItemChangedResponse);
}

// Keeps the key under kColourKeyRole beside the translated text, so the choice does not depend on
// the interface language.
void Widget_emap_addHotRegion::setColourOfItem(QTableWidgetItem *item, const QString &key)
{
    item->setData(kColourKeyRole, key);
    item->setText(ZKEmapColors::text(key));
    item->setIcon(QIcon(Model_ServiceLocator::iconPath(ZKEmapColors::iconName(key))));
}

void Widget_emap_addHotRegion::yes()
{
    // The second argument is null: the rows are not sent along, so the dialog must still exist
    // when chosenRegions() is called.
    emit doneRequest(ResultAccept, nullptr);
}

void Widget_emap_addHotRegion::cancel()
{
    emit doneRequest(ResultCancel, nullptr);
}

// Column 0 has no branch here, as Qt toggles its tick by itself. In the other columns the table
// takes ownership of the new widget, and setCellWidget() deletes one already in that cell.
void Widget_emap_addHotRegion::clickItemResponse(QTableWidgetItem *pItem)
{
    if (!pItem)
        return;
    const int row = pItem->row();
    if (pItem->column() == kNameColumn) {
        auto *editor = new QLineEdit(m_pMapsList);
        editor->setText(pItem->text());
        connect(editor, &QLineEdit::textEdited, this, &Widget_emap_addHotRegion::getHotRegionName);
        m_pMapsList->setCellWidget(row, kNameColumn, editor);
        pItem->setText(editor->text());
    } else if (pItem->column() == kColourColumn) {
        auto *box = new QComboBox(m_pMapsList);
        // The box is filled before the signal is connected: the first addItem() moves the index
        // from -1 to 0, which would otherwise call getHotRegionColor().
        for (const QString &key : ZKEmapColors::keys())
            box->addItem(QIcon(Model_ServiceLocator::iconPath(ZKEmapColors::iconName(key))), ZKEmapColors::text(key), key);
        connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
            getHotRegionColor(box->itemData(index).toString());
        });
        m_pMapsList->setCellWidget(row, kColourColumn, box);
        setColourOfItem(pItem, box->currentData().toString());
    }
}

void Widget_emap_addHotRegion::currentItemChangedResponse(QTableWidgetItem *current, QTableWidgetItem *previous)
{
    if (!previous || previous == current)
        return;
    QWidget *cell = m_pMapsList->cellWidget(previous->row(), previous->column());
    if (!cell || !cell->isVisible())
        return;
    if (previous->column() == kNameColumn) {
        if (auto *editor = qobject_cast<QLineEdit *>(cell)) {
            previous->setText(editor->text());
            m_pMapsList->removeCellWidget(previous->row(), previous->column());
        }
    } else if (previous->column() == kColourColumn) {
        if (auto *box = qobject_cast<QComboBox *>(cell)) {
            setColourOfItem(previous, box->currentData().toString());
            m_pMapsList->removeCellWidget(previous->row(), previous->column());
        }
    }
}

// The colour box reports its key; the cell shows the translated name.
void Widget_emap_addHotRegion::getHotRegionColor(const QString &text)
{
    // Accepts a key or a translated name: when keyOf() finds nothing, the text is taken as the key
    // itself.
    if (QTableWidgetItem *item = m_pMapsList->currentItem())
        setColourOfItem(item, ZKEmapColors::keyOf(text).isEmpty() ? text : ZKEmapColors::keyOf(text));
}

void Widget_emap_addHotRegion::getHotRegionName(const QString &text)
{
    if (QTableWidgetItem *item = m_pMapsList->currentItem())
        item->setText(text);
}

QList<Widget_emap_addHotRegion::Choice> Widget_emap_addHotRegion::chosenRegions() const
{
    QList<Choice> list;
    // Both bounds are checked because the row number indexes m_maps as well as the table.
    for (int row = 0; row < m_pMapsList->rowCount() && row < m_maps.size(); ++row) {
        const QTableWidgetItem *tick = m_pMapsList->item(row, 0);
        if (!tick || tick->checkState() != Qt::Checked)
            continue;
        Choice c;
        // This is null for a row made from a null map, so the caller has to check it.
        c.map = m_maps.at(row);
        QString name = m_pMapsList->item(row, kNameColumn)->text();
        // The button can be pressed while an editor is still open, before
        // currentItemChangedResponse() has stored its value; the editor then wins over the item.
        if (auto *editor = qobject_cast<QLineEdit *>(m_pMapsList->cellWidget(row, kNameColumn)))
            name = editor->text();
        QString key = m_pMapsList->item(row, kColourColumn)->data(kColourKeyRole).toString();
        if (auto *box = qobject_cast<QComboBox *>(m_pMapsList->cellWidget(row, kColourColumn)))
            key = box->currentData().toString();
        c.name = name;
        c.colorKey = key;
        list.append(c);
    }
    return list;
}
