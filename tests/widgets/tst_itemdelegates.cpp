/*
 * Checks the item delegates by calling them directly, without a view: mouse and key events go to
 * editorEvent, and painting goes into off-screen images. The click and key tests share a one-row
 * fixture that asks the style where the check box lies, sends events there and reads the state
 * back from the model's role. The painting tests render the same cell twice, or against a blank
 * image, and compare the pixels. Style and style sheet belong to the application, so the
 * environment is set up once first, and the test that changes the sheet keeps the old one to put
 * back.
 */
#include "widgettestsupport.h"

#include "widgets/zkitemdelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

// Exposes the option the delegate builds, to find where its check box lies.
class Probe : public ZKGroupsModelDelege
{
public:
    using ZkRoleCheckDelegate::initStyleOption;
};

// A model with a single item, plus a delegate and an option standing in for what a view would
// pass. The row is 240 by 24 pixels, and the positions used by the tests are relative to that
// rectangle.
struct Fixture {
    QStandardItemModel model;
    Probe delegate;
    QStyleOptionViewItem option;
    QStandardItem *item;

    explicit Fixture(const QVariant &value, bool checkable = true)
        : item(new QStandardItem(QStringLiteral("Channel 1")))
    {
        // Only the flag: the check state lives in the delegate's role, not in Qt::CheckStateRole.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (checkable)
            flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        item->setData(value, ZkRoles::GroupCheckRole);
        // The model takes ownership here, so the raw pointer stays valid as long as the fixture
        // and must not be deleted.
        model.appendRow(item);
        option.rect = QRect(0, 0, 240, 24);
        option.state = QStyle::State_Enabled;
    }
    QModelIndex index() const { return model.index(0, 0); }
    QRect checkRect()
    {
        // The style places the indicator according to the option's features, so a copy is filled
        // by the delegate first. The shared option stays bare and is what editorEvent receives.
        QStyleOptionViewItem full(option);
        delegate.initStyleOption(&full, index());
        return QApplication::style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &full, nullptr);
    }
    // Returns what editorEvent returns, that is, whether the delegate consumed the event. The
    // button is given both as the one that caused the event and as the one held, for releases too.
    bool send(QEvent::Type type, Qt::MouseButton button, const QPoint &pos)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(pos), button, button, {});
        return delegate.editorEvent(&e, &model, option, index());
    }
};

} // namespace

class TestItemDelegates : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots.
    void initTestCase() { initWidgetTestEnvironment(); }

    void checkRoleClickTable_data();
    void checkRoleClickTable();
    void doubleClickLeavesStateAsItWas();
    void keysAreConsumedAndToggleNothing();
    void unShowCheckBoxHasNoIndicatorAndNeverChanges();
    void uncheckableItemIsLeftToTheView();
    void eachTreeDelegateUsesItsOwnRole();
    void captureButtonCentredAlsoInNarrowCells_data();
    void captureButtonCentredAlsoInNarrowCells();
    void captureButtonOnlyForCellsWithPath();
    void colourInIconRoleBecomesSwatch();
    void paintNeverShowsFocusFrame();
    void disabledItemsBoxLooksDisabledOnlyWhenAsked();
};

void TestItemDelegates::checkRoleClickTable_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("eventType");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("onBox");
    QTest::addColumn<QVariant>("after");
    QTest::addColumn<bool>("consumed");

    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;
    // The numbers are those of Qt::CheckState: 0 unchecked, 1 partially checked, 2 checked. A
    // press on 0 or 1 gives 2, and only 2 goes back to 0.
    QTest::newRow("unchecked press -> checked") << QVariant(0) << press << int(Qt::LeftButton) << true << QVariant(2) << true;
    QTest::newRow("partial press -> checked") << QVariant(1) << press << int(Qt::LeftButton) << true << QVariant(2) << true;
    QTest::newRow("checked press -> unchecked") << QVariant(2) << press << int(Qt::LeftButton) << true << QVariant(0) << true;
    // Values outside 0 to 2 are left alone, yet the press on the box is still consumed.
    QTest::newRow("3 never changes") << QVariant(3) << press << int(Qt::LeftButton) << true << QVariant(3) << true;
    QTest::newRow("-1 never changes") << QVariant(-1) << press << int(Qt::LeftButton) << true << QVariant(-1) << true;
    QTest::newRow("release changes nothing") << QVariant(0) << release << int(Qt::LeftButton) << true << QVariant(0) << true;
    // Both this and a press beside the box must return false, so that the event is left for others
    // to handle.
    QTest::newRow("right button") << QVariant(0) << press << int(Qt::RightButton) << true << QVariant(0) << false;
    QTest::newRow("off the box") << QVariant(0) << press << int(Qt::LeftButton) << false << QVariant(0) << false;
}

void TestItemDelegates::checkRoleClickTable()
{
    QFETCH(QVariant, stored);
    QFETCH(int, eventType);
    QFETCH(int, button);
    QFETCH(bool, onBox);
    QFETCH(QVariant, after);
    QFETCH(bool, consumed);
    Fixture f(stored);
    const QRect box = f.checkRect();
    QVERIFY(box.isValid());
    // The point (200, 12) lies inside the row but right of the box; the check below fails the test
    // if a style ever puts the box there.
    const QPoint pos = onBox ? box.center() : QPoint(200, 12);
    QVERIFY(onBox == box.contains(pos));
    QCOMPARE(f.send(static_cast<QEvent::Type>(eventType), static_cast<Qt::MouseButton>(button), pos), consumed);
    QCOMPARE(f.index().data(ZkRoles::GroupCheckRole).toInt(), after.toInt());
}

void TestItemDelegates::doubleClickLeavesStateAsItWas()
{
    Fixture f(QVariant(0));
    const QPoint pos = f.checkRect().center();
    // This press takes the state from 0 to 2, so the double click has to bring it back for the
    // final 0 to hold.
    f.send(QEvent::MouseButtonPress, Qt::LeftButton, pos);
    f.send(QEvent::MouseButtonRelease, Qt::LeftButton, pos);
    f.send(QEvent::MouseButtonDblClick, Qt::LeftButton, pos);
    f.send(QEvent::MouseButtonRelease, Qt::LeftButton, pos);
    QCOMPARE(f.index().data(ZkRoles::GroupCheckRole).toInt(), 0);
}

void TestItemDelegates::keysAreConsumedAndToggleNothing()
{
    Fixture f(QVariant(0));
    for (int key : {int(Qt::Key_Space), int(Qt::Key_A)}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QStringLiteral(" "));
        // A true result means the key was consumed, even though the state stays 0 afterwards.
        QVERIFY(f.delegate.editorEvent(&e, &f.model, f.option, f.index()));
    }
    QCOMPARE(f.index().data(ZkRoles::GroupCheckRole).toInt(), 0);
}

void TestItemDelegates::unShowCheckBoxHasNoIndicatorAndNeverChanges()
{
    // The role holds a text instead of a number here, and that text alone suppresses the box: the
    // item still has its checkable flag.
    Fixture f(QVariant(QString::fromLatin1(kUnShowCheckBox)));
    QStyleOptionViewItem full(f.option);
    f.delegate.initStyleOption(&full, f.index());
    QVERIFY(!(full.features & QStyleOptionViewItem::HasCheckIndicator));
    // Press everywhere along the row: the text stays.
    for (int x = 0; x < 240; x += 4)
        f.send(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, 12));
    QCOMPARE(f.index().data(ZkRoles::GroupCheckRole).toString(), QString::fromLatin1(kUnShowCheckBox));
}

void TestItemDelegates::uncheckableItemIsLeftToTheView()
{
    Fixture f(QVariant(0), false);
    QVERIFY(!f.send(QEvent::MouseButtonPress, Qt::LeftButton, f.checkRect().center()));
    QCOMPARE(f.index().data(ZkRoles::GroupCheckRole).toInt(), 0);
}

void TestItemDelegates::eachTreeDelegateUsesItsOwnRole()
{
    // Literal numbers pin the role values, so renumbering a role fails here even if all the code
    // using its name still agrees.
    QCOMPARE(ZKGroupsModelDelege().checkRole(), 33);
    QCOMPARE(ZKRecordScheludeDelege().checkRole(), 37);
    QCOMPARE(ZKAlarmCionfigDelege().checkRole(), 40);
}

void TestItemDelegates::captureButtonCentredAlsoInNarrowCells_data()
{
    QTest::addColumn<QRect>("cell");
    QTest::addColumn<QRect>("button");
    // The button is 24 by 24: x is 100 + (80 - 24) / 2 = 128 and y is 40 + (30 - 24) / 2 = 43.
    QTest::newRow("wide") << QRect(100, 40, 80, 30) << QRect(128, 43, 24, 24);
    // The spare pixel is halved to 0, so the button sits at the top left.
    QTest::newRow("odd") << QRect(0, 0, 25, 25) << QRect(0, 0, 24, 24);
    // The cell is narrower than the button, so the offset is (20 - 24) / 2 = -2 and the button
    // overhangs by 2 pixels on both sides.
    QTest::newRow("narrow") << QRect(10, 0, 20, 30) << QRect(8, 3, 24, 24);
}

void TestItemDelegates::captureButtonCentredAlsoInNarrowCells()
{
    QFETCH(QRect, cell);
    QFETCH(QRect, button);
    QCOMPARE(ZkButtonItemDelegate::buttonRect(cell), button);
}

void TestItemDelegates::captureButtonOnlyForCellsWithPath()
{
    // Row 0 gets no path and must paint nothing at all; row 1 gets one and must leave some mark.
    QStandardItemModel model(2, 1);
    model.setData(model.index(1, 0), QStringLiteral("/tmp/a.jpg"), ZkRoles::CaptureRole);
    ZkButtonItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 30);
    option.state = QStyle::State_Enabled;
    auto render = [&](int row) {
        QImage image(60, 30, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it must be filled before images can be compared.
        image.fill(Qt::transparent);
        QPainter p(&image);
        delegate.paint(&p, option, model.index(row, 0));
        return image;
    };
    QImage empty(60, 30, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    QCOMPARE(render(0), empty);
    QVERIFY(render(1) != empty);
}

void TestItemDelegates::colourInIconRoleBecomesSwatch()
{
    // The using declaration makes the method callable from the test.
    struct Open : ZkItemDelegate {
        using ZkItemDelegate::initStyleOption;
    } delegate;
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QColor(Qt::red), ZkRoles::IconRole);
    QStyleOptionViewItem option;
    option.decorationSize = QSize(12, 12);
    delegate.initStyleOption(&option, model.index(0, 0));
    QVERIFY(option.features & QStyleOptionViewItem::HasDecoration);
    const QImage swatch = option.icon.pixmap(QSize(12, 12)).toImage();
    QCOMPARE(swatch.size(), QSize(12, 12));
    // Samples the middle of the swatch, away from any border. QColor built from a QRgb ignores
    // alpha, so only the colour is compared.
    QCOMPARE(QColor(swatch.pixel(6, 6)), QColor(Qt::red));
}

void TestItemDelegates::paintNeverShowsFocusFrame()
{
    // A focused item painted through the delegate looks exactly like the unfocused one.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("item"));
    ZkItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, 20);
    option.state = QStyle::State_Enabled;
    auto render = [&](bool focused) {
        // Each rendering works on its own copy, so the focus flag cannot leak into the other.
        QStyleOptionViewItem o(option);
        if (focused)
            o.state |= QStyle::State_HasFocus;
        QImage image(80, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        delegate.paint(&p, o, model.index(0, 0));
        return image;
    };
    QCOMPARE(render(true), render(false));
}

// The user editor's rights draw what cannot be granted disabled, box included; elsewhere a
// disabled item's box is drawn as an enabled one.
void TestItemDelegates::disabledItemsBoxLooksDisabledOnlyWhenAsked()
{
    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem;
    model.setItem(0, 0, item);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // This delegate is tested with the ordinary Qt check state, unlike the fixture's role.
    item->setCheckState(Qt::Checked);
    // The skin's box images, which have disabled forms.
    const QString plain = qApp->styleSheet();
    initWidgetTestEnvironment(true);
    QVERIFY(!qApp->styleSheet().isEmpty());
    ZkCheckedItemDelegate delegate(nullptr);
    auto render = [&](bool enabled) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 40, 20);
        // Only the option's state differs between the two renderings; the item itself keeps its
        // enabled flag.
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        delegate.paint(&p, option, model.index(0, 0));
        return image;
    };
    QCOMPARE(render(false), render(true));
    delegate.setDisabledLook(true);
    // QVERIFY leaves the function on failure, so the result is kept until the style sheet has been
    // put back.
    const bool differs = render(false) != render(true);
    qApp->setStyleSheet(plain);
    QVERIFY(differs);
}

// Supplies main() with the application object that the style calls need. The moc file follows
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestItemDelegates)
#include "tst_itemdelegates.moc"
