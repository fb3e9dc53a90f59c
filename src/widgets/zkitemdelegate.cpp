/*
 * Draws table, list and tree cells in several ways: icons, check boxes, a capture button, row
 * lines and drop marks. Each paint override first hands its Qt base class a copy of the option
 * without the focus state, and those that add a mark of their own draw it afterwards, on top of
 * the finished cell. Icons and check boxes kept in item roles enter through initStyleOption, which
 * the base class calls while it paints. The role check box runs the same initStyleOption for its
 * hit test, so the box that is clicked is the box that was drawn.
 */
#include "zkitemdelegate.h"

#include "common/model_servicelocator.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>

namespace {

// The option reaches paint as a const reference, so the focus flag is cleared in a copy and the
// caller's option keeps it.
QStyleOptionViewItem withoutFocus(const QStyleOptionViewItem &option)
{
    QStyleOptionViewItem copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    return copy;
}

// An option built without a view has no widget, and the application style stands in then. With a
// widget its own style is asked, because a style sheet set on the view is known only there.
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

// ---- ZkItemDelegate ----

ZkItemDelegate::ZkItemDelegate(QObject *parent, int iconRole)
    : QStyledItemDelegate(parent)
    , m_iconRole(iconRole)
{
}

void ZkItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, withoutFocus(option), index);
}

void ZkItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class fills the option from the standard roles first. Run after the code below, it
    // could replace the icon of m_iconRole with the item's Qt::DecorationRole.
    QStyledItemDelegate::initStyleOption(option, index);
    option->index = index;
    const QVariant value = index.data(m_iconRole);
    // Without a value in the role the item keeps whatever decoration the base class found.
    if (!value.isValid() || value.isNull())
        return;
    // The style makes room for an icon and draws it only with this flag, which the base class sets
    // only for items that have a standard decoration.
    option->features |= QStyleOptionViewItem::HasDecoration;
    switch (value.metaType().id()) {
    case QMetaType::QPixmap: {
        const QPixmap pixmap = value.value<QPixmap>();
        option->icon = QIcon(pixmap);
        // A picture is shown at its own size: a pixmap of 40 x 30 changes the decoration size to
        // 40 x 30, whatever the view asked for.
        option->decorationSize = pixmap.size();
        break;
    }
    case QMetaType::QColor: {
        // A colour has no size of its own, so it becomes a filled swatch of the decoration size
        // already in the option.
        QPixmap pixmap(option->decorationSize);
        pixmap.fill(value.value<QColor>());
        option->icon = QIcon(pixmap);
        break;
    }
    case QMetaType::QIcon: {
        option->icon = value.value<QIcon>();
        QIcon::Mode mode = QIcon::Normal;
        // Disabled is tested before selected, so a selected item that is disabled still gets the
        // disabled icon.
        if (!(option->state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (option->state & QStyle::State_Selected)
            mode = QIcon::Selected;
        const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        // An icon may have no picture as large as the one requested; taking the actual size for
        // this mode and state keeps the style from reserving more room than is drawn.
        option->decorationSize = option->icon.actualSize(option->decorationSize, mode, state);
        break;
    }
    case QMetaType::QImage: {
        const QImage image = value.value<QImage>();
        option->icon = QIcon(QPixmap::fromImage(image));
        option->decorationSize = image.size();
        break;
    }
    default:
        break;
    }
}

ZkItemDelegateForHotSpot::ZkItemDelegateForHotSpot(QObject *parent)
    : ZkItemDelegate(parent, ZkRoles::HotSpotIconRole)
{
}

// ---- ZkCheckedItemDelegate ----

ZkCheckedItemDelegate::ZkCheckedItemDelegate(QObject *parent)
    : QItemDelegate(parent)
    , m_styleTarget(new QCheckBox)
{
    m_styleTarget->hide();
}

ZkCheckedItemDelegate::~ZkCheckedItemDelegate()
{
    // The box has no parent that would delete it, so the delegate must.
    delete m_styleTarget;
}

// QItemDelegate is the base here because it paints check boxes through the virtual drawCheck,
// which gives this class its own box; QStyledItemDelegate has no such hook.
void ZkCheckedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QItemDelegate::paint(painter, withoutFocus(option), index);
}

// Draws the box as a whole check box control with m_styleTarget as the widget, so that the style
// resolves its rules for a QCheckBox and not for the item view.
void ZkCheckedItemDelegate::drawCheck(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                                      Qt::CheckState state) const
{
    QStyleOptionButton button;
    // With the disabled look on, a checked item that is not enabled ends up with State_On alone;
    // with it off, the same item gets State_Enabled and State_On.
    const bool disabled = m_disabledLook && !(option.state & QStyle::State_Enabled);
    button.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
    switch (state) {
    case Qt::Checked: button.state |= QStyle::State_On; break;
    case Qt::PartiallyChecked: button.state |= QStyle::State_NoChange; break;
    default: button.state |= QStyle::State_Off; break;
    }
    button.rect = rect;
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &button, painter, m_styleTarget);
}

// ---- ZkButtonItemDelegate ----

ZkButtonItemDelegate::ZkButtonItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Halves the space left over on both axes. A cell at (0, 0) of 100 x 30 puts the button at (38,
// 3); in a cell 20 wide the offset is (20 - 24) / 2 = -2, so it starts 2 pixels left of the cell.
QRect ZkButtonItemDelegate::buttonRect(const QRect &cell)
{
    return QRect(cell.left() + (cell.width() - kButtonSize) / 2, cell.top() + (cell.height() - kButtonSize) / 2,
                 kButtonSize, kButtonSize);
}

void ZkButtonItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, withoutFocus(option), index);
    if (!index.isValid() || !index.model())
        return;
    // An empty path leaves the cell as the base class painted it, without a button.
    const QString path = index.model()->data(index, ZkRoles::CaptureRole).toString();
    if (path.isEmpty())
        return;
    QStyleOptionToolButton button;
    // Neither a hover nor a pressed state is set, so the button looks the same wherever the
    // pointer is.
    button.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_HasFocus;
    button.rect = buttonRect(option.rect);
    button.icon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("playback-capture")));
    button.iconSize = QSize(kButtonSize, kButtonSize);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    button.subControls = QStyle::SC_ToolButton;
    QApplication::style()->drawComplexControl(QStyle::CC_ToolButton, &button, painter, nullptr);
}

// ---- QLineDelegate ----

QLineDelegate::QLineDelegate(QTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    QStyleOptionViewItem defaultOption;
    const QStyle *style = view ? view->style() : QApplication::style();
    const int gridHint = style->styleHint(QStyle::SH_Table_GridLineColor, &defaultOption, nullptr);
    // The style returns the colour as an int holding an ARGB value. fromRgba keeps its alpha,
    // which the QColor constructor taking a QRgb would ignore.
    const QColor color = QColor::fromRgba(static_cast<QRgb>(gridHint));
    // Width 0 makes a cosmetic pen, one pixel wide under any painter scaling. Colour and line
    // style are read once here, so a later change of the view's style or grid style does not reach
    // the pen.
    m_pen = QPen(QBrush(color, Qt::SolidPattern), 0, view ? view->gridStyle() : Qt::SolidLine,
                 Qt::SquareCap, Qt::BevelJoin);
}

// The line follows the cell's last pixel row, so neighbouring cells join into one line; a cell
// with top 0 and height 30 gets it at y = 29. It comes after the base class, whose background
// would cover it.
void QLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, withoutFocus(option), index);
    // The painter goes on to other cells, so its pen is put back after the line.
    const QPen previous = painter->pen();
    painter->setPen(m_pen);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->setPen(previous);
}

// ---- QIndicatorLineDelegate ----

QIndicatorLineDelegate::QIndicatorLineDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void QIndicatorLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, withoutFocus(option), index);
    if (!index.isValid())
        return;
    const QVariant above = index.data(ZkRoles::DropIndicatorRole);
    // An invalid value means there is no mark on this item. False cannot say that, since it
    // already selects the bottom line.
    if (!above.isValid())
        return;
    const QPen previous = painter->pen();
    painter->setPen(QPen(Qt::black, 2));
    if (above.toBool())
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    else
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->setPen(previous);
}

// ---- check boxes kept in a user role ----

ZkRoleCheckDelegate::ZkRoleCheckDelegate(int role, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_role(role)
{
}

void ZkRoleCheckDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only the focus frame goes; the enabled state is left alone so the current item does not
    // look disabled.
    QStyledItemDelegate::paint(painter, withoutFocus(option), index);
}

void ZkRoleCheckDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    option->index = index;
    const QVariant value = index.data(m_role);
    QStyledItemDelegate::initStyleOption(option, index);
    // Three kinds of item get no box: those with an invalid value, a null one or the
    // kUnShowCheckBox text. For the others the number is the check state, so 0 still draws an
    // empty box.
    if (value.isValid() && !value.isNull() && value.toString() != QLatin1String(kUnShowCheckBox)) {
        option->features |= QStyleOptionViewItem::HasCheckIndicator;
        option->checkState = static_cast<Qt::CheckState>(value.toInt());
    }
}

// Traced by value: 0 and 1 give 2, 2 gives 0, and 7 gives an invalid variant. The kUnShowCheckBox
// text fails the number test, so a click never turns it into a state.
QVariant ZkRoleCheckDelegate::toggled(const QVariant &value)
{
    bool isNumber = false;
    const int v = value.toInt(&isNumber);
    if (!isNumber)
        return {};
    if (v == Qt::Unchecked || v == Qt::PartiallyChecked)
        return int(Qt::Checked);
    if (v == Qt::Checked)
        return int(Qt::Unchecked);
    return {};
}

// Returning true tells the view that the event is dealt with; false lets it go on with its own
// handling, such as starting an editor.
bool ZkRoleCheckDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (!model || !index.isValid())
        return false;
    const Qt::ItemFlags flags = model->flags(index);
    // The model's flags and the state of the option must both allow the change, so a disabled view
    // blocks it even for an enabled item.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) || !(option.state & QStyle::State_Enabled))
        return false;
    const QVariant value = index.data(m_role);
    if (!value.isValid())
        return false;
    const QEvent::Type type = event->type();
    // Other events, key presses among them, are reported as handled without a change, so the space
    // bar does not toggle the box.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return true;

    // The option passed in does not yet say that the item has a check box. Without initStyleOption
    // the style would find no indicator to measure.
    QStyleOptionViewItem full(option);
    initStyleOption(&full, index);
    const QRect box = styleOf(option)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &full, option.widget);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !box.contains(mouse->position().toPoint()))
        return false;
    // The toggle belongs to the press, and the release on the box is only consumed. A quick second
    // press arrives as a double click and passes on to the toggle too, so two fast clicks toggle
    // twice.
    if (type == QEvent::MouseButtonRelease)
        return true;
    const QVariant next = toggled(value);
    if (next.isValid())
        model->setData(index, next, m_role);
    return true;
}

ZKGroupsModelDelege::ZKGroupsModelDelege(QObject *parent)
    : ZkRoleCheckDelegate(ZkRoles::GroupCheckRole, parent)
{
}

ZKRecordScheludeDelege::ZKRecordScheludeDelege(QObject *parent)
    : ZkRoleCheckDelegate(ZkRoles::ScheduleCheckRole, parent)
{
}

ZKAlarmCionfigDelege::ZKAlarmCionfigDelege(QObject *parent)
    : ZkRoleCheckDelegate(ZkRoles::AlarmCheckRole, parent)
{
}
