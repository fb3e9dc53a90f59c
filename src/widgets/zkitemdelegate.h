#pragma once

#include <QItemDelegate>
#include <QPen>
#include <QStyledItemDelegate>

class QCheckBox;
class QTableView;

// Item roles the shared delegates read. The numbers are the system's own role numbers (counted
// from 32), not offsets from Qt::UserRole, which is 256 in this Qt.
namespace ZkRoles {
constexpr int CaptureRole = 32;       // path of a saved picture
constexpr int GroupCheckRole = 33;
constexpr int IconRole = 34;
constexpr int DropIndicatorRole = 35; // true: line on top, false: at the bottom
constexpr int HotSpotIconRole = 36;
constexpr int ScheduleCheckRole = 37;
constexpr int AlarmCheckRole = 40;
} // namespace ZkRoles

// The text an item puts in a check role to show no check box at all.
inline constexpr char kUnShowCheckBox[] = "UnShowCheckBox";

// Paints like QStyledItemDelegate but never draws the keyboard-focus frame, and takes the
// item's icon from a user role.
class ZkItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ZkItemDelegate(QObject *parent = nullptr, int iconRole = ZkRoles::IconRole);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_iconRole;
};

// The e-map hot-spot list: the icon comes from role 36.
class ZkItemDelegateForHotSpot : public ZkItemDelegate
{
    Q_OBJECT
public:
    explicit ZkItemDelegateForHotSpot(QObject *parent = nullptr);
};

// Check boxes drawn with the style sheet's QCheckBox indicator images.
class ZkCheckedItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ZkCheckedItemDelegate(QObject *parent = nullptr);
    ~ZkCheckedItemDelegate() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The box of a disabled item drawn disabled, where a disabled item means "not granted" (the
    // rights of the user editor); off by default: every box is drawn enabled.
    void setDisabledLook(bool on) { m_disabledLook = on; }

protected:
    void drawCheck(QPainter *painter, const QStyleOptionViewItem &option, const QRect &rect,
                   Qt::CheckState state) const override;

private:
    QCheckBox *m_styleTarget; // hidden, parentless: only tells the style which rules apply
    bool m_disabledLook = false;
};

// Draws a 24 x 24 capture button centred in cells whose role 32 holds a picture path.
class ZkButtonItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonSize = 24;
    explicit ZkButtonItemDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the button of a cell lies (it may stick out of cells narrower than the button).
    static QRect buttonRect(const QRect &cell);
};

// Ends every row with one horizontal line in the table's grid colour (the table's grid is off).
class QLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit QLineDelegate(QTableView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QPen pen() const { return m_pen; }

private:
    QPen m_pen;
    QTableView *m_view;
};

// Draws the drop position of a dragged item: a 2-pixel line on top (true) or bottom (false).
class QIndicatorLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit QIndicatorLineDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A check box kept in a user role of the model, toggled by a left click on the box:
// unchecked or partial become checked, checked becomes unchecked; other values stay.
class ZkRoleCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ZkRoleCheckDelegate(int role, QObject *parent);
    int checkRole() const { return m_role; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The value a click writes for a stored value, or an invalid variant when nothing changes.
    static QVariant toggled(const QVariant &value);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int m_role;
};

class ZKGroupsModelDelege : public ZkRoleCheckDelegate
{
    Q_OBJECT
public:
    explicit ZKGroupsModelDelege(QObject *parent = nullptr);
};

class ZKRecordScheludeDelege : public ZkRoleCheckDelegate
{
    Q_OBJECT
public:
    explicit ZKRecordScheludeDelege(QObject *parent = nullptr);
};

class ZKAlarmCionfigDelege : public ZkRoleCheckDelegate
{
    Q_OBJECT
public:
    explicit ZKAlarmCionfigDelege(QObject *parent = nullptr);
};
