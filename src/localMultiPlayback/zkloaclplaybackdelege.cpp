/*
 * Adds a check box to an item view that reads and writes its state under kCheckRole instead of
 * Qt's own check role. initStyleOption turns the role's value into a check indicator, and both
 * painting and hit testing go through it, so the box reacts where it is drawn. editorEvent writes
 * the new state back to the model.
 */
#include "zkloaclplaybackdelege.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>

namespace {
// Compared as text: a valid, non-null role value other than this one gives the row a box.
const QString kNoCheckBox = QStringLiteral("UnShowCheckBox");
}

ZKLoaclPlayBackDelege::ZKLoaclPlayBackDelege(QObject *)
    : QStyledItemDelegate(nullptr)
{
}

void ZKLoaclPlayBackDelege::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    // Works on a copy because the option is const; without the flag the base draws no focus frame.
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
}

void ZKLoaclPlayBackDelege::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    option->index = index;
    const QVariant value = index.data(kCheckRole);
    if (value.isValid() && !value.isNull() && value.toString() != kNoCheckBox) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        // The number is a Qt::CheckState: 0 is empty, 1 partly checked, 2 checked.
        option->checkState = Qt::CheckState(value.toInt());
    }
    // The model gives no Qt::CheckStateRole, so the base leaves the indicator set here alone.
    QStyledItemDelegate::initStyleOption(option, index);
}

bool ZKLoaclPlayBackDelege::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (!event || !model)
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
        return false;
    const QVariant value = index.data(kCheckRole);
    if (!value.isValid())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return true; // keys and the rest: handled, nothing changes

    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !box.contains(mouse->position().toPoint()))
        return false;
    // The release is consumed but changes nothing, or one click would toggle twice.
    if (type == QEvent::MouseButtonRelease)
        return true;
    // Toggled on the press: a double click toggles once more.
    const int state = value.toInt();
    // A partly checked box becomes checked: 0 or 1 goes to 2, and 2 goes to 0.
    if (state == Qt::Unchecked || state == Qt::PartiallyChecked)
        model->setData(index, int(Qt::Checked), kCheckRole);
    else if (state == Qt::Checked)
        model->setData(index, int(Qt::Unchecked), kCheckRole);
    return true;
}
