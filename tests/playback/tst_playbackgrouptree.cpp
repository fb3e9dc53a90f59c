// The check-box channel tree: propagation over groups, devices and channels with disabled
// channels, the context menu on groups only, and drags only when allowed.
#include "common/uitexttable.h"
#include "testwait.h"
#include "playback/widget_playback_grouptree.h"
#include "programdir.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

// Neither flag set contains Qt's auto-tristate flag, so Qt itself moves no state between parent
// and child. Whatever spreads in these cases is the widget's own work.
constexpr Qt::ItemFlags kEnabled = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags kDisabled = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

QTreeWidgetItem *item(QTreeWidgetItem *parent, const QString &name, bool enabled = true)
{
    auto *i = new QTreeWidgetItem(parent, {name});
    i->setFlags(enabled ? kEnabled : kDisabled);
    i->setCheckState(0, Qt::Unchecked);
    return i;
}

// Group "Hall": device A with channels given by their enabled flags, device B with two channels.
struct Tree {
    // Owns every item below; the pointers beside it become invalid with the tree and are not
    // deleted here.
    Widget_Playback_GroupTree tree;
    QTreeWidgetItem *group, *a, *b;
    QList<QTreeWidgetItem *> aChannels, bChannels;

    explicit Tree(const QList<bool> &aEnabled)
    {
        // Each setCheckState would otherwise emit itemChanged on a half-built tree and could let
        // the widget recompute states before all children exist.
        const QSignalBlocker quiet(&tree);
        group = new QTreeWidgetItem(&tree, {QStringLiteral("Hall")});
        group->setFlags(kEnabled);
        group->setCheckState(0, Qt::Unchecked);
        a = item(group, QStringLiteral("A"));
        b = item(group, QStringLiteral("B"));
        for (int i = 0; i < aEnabled.size(); ++i)
            aChannels << item(a, QStringLiteral("A%1").arg(i + 1), aEnabled[i]);
        for (int i = 0; i < 2; ++i)
            bChannels << item(b, QStringLiteral("B%1").arg(i + 1));
        tree.expandAll();
    }
};

// Gives 0 for unchecked, 1 for partial and 2 for checked, in the order of the given items.
QList<int> states(const QList<QTreeWidgetItem *> &items)
{
    QList<int> out;
    for (const QTreeWidgetItem *i : items)
        out << int(i->checkState(0));
    return out;
}

} // namespace

class TestPlaybackGroupTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))); }
    void checkingADeviceChecksOnlyItsEnabledChannels();
    void channelChangesRecomputeParents_data();
    void channelChangesRecomputeParents();
    void checkingTheGroupReachesEveryEnabledChannel();
    void contextMenuOnlyOnGroups();
    void dragsOnlyChannelsAndOnlyWhenAllowed();
};

void TestPlaybackGroupTree::checkingADeviceChecksOnlyItsEnabledChannels()
{
    Tree t({true, false, true});
    // A1 and A3 turn 2 while A2 keeps 0. Only enabled children count towards the parent, so A
    // still reads fully checked, and the group is partial because B stays unchecked.
    t.a->setCheckState(0, Qt::Checked);
    QCOMPARE(states(t.aChannels), (QList<int>{2, 0, 2}));
    QCOMPARE(t.a->checkState(0), Qt::Checked); // the disabled channel cannot be granted
    QCOMPARE(t.group->checkState(0), Qt::PartiallyChecked);
    t.a->setCheckState(0, Qt::Unchecked);
    QCOMPARE(states(t.aChannels), (QList<int>{0, 0, 0}));
    QCOMPARE(t.group->checkState(0), Qt::Unchecked);
}

// The device and group columns hold Qt::CheckState as numbers. Device B is not touched, so the
// group reaches at most 1 here, even in the rows where A is 2.
void TestPlaybackGroupTree::channelChangesRecomputeParents_data()
{
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QList<int>>("checkedChannels");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("group");
    QTest::newRow("two of three enabled checked") << QList<bool>{true, true, true} << QList<int>{0, 1} << 1 << 1;
    QTest::newRow("all three checked") << QList<bool>{true, true, true} << QList<int>{0, 1, 2} << 2 << 1;
    QTest::newRow("only enabled channel checked") << QList<bool>{false, true, false} << QList<int>{1} << 2 << 1;
    QTest::newRow("nothing checked beside disabled") << QList<bool>{false, true} << QList<int>{} << 0 << 0;
}

void TestPlaybackGroupTree::channelChangesRecomputeParents()
{
    QFETCH(QList<bool>, enabled);
    QFETCH(QList<int>, checkedChannels);
    QFETCH(int, device);
    QFETCH(int, group);
    Tree t(enabled);
    // Start with every enabled channel checked, then uncheck the ones not listed.
    t.a->setCheckState(0, Qt::Checked);
    // In the first row all three channels start at 2, then index 2 is cleared, which leaves two of
    // three and the device at 1. Disabled channels are left alone because setCheckState does not
    // look at the enabled flag.
    for (int i = 0; i < t.aChannels.size(); ++i)
        if (!t.aChannels[i]->isDisabled() && !checkedChannels.contains(i))
            t.aChannels[i]->setCheckState(0, Qt::Unchecked);
    QCOMPARE(int(t.a->checkState(0)), device);
    QCOMPARE(int(t.group->checkState(0)), group);
}

void TestPlaybackGroupTree::checkingTheGroupReachesEveryEnabledChannel()
{
    Tree t({true, false});
    t.group->setCheckState(0, Qt::Checked);
    QCOMPARE(states(t.aChannels), (QList<int>{2, 0}));
    QCOMPARE(states(t.bChannels), (QList<int>{2, 2}));
    QCOMPARE(t.group->checkState(0), Qt::Checked);
    // One unchecked channel has to travel up two levels, to B and then to the group, without
    // disturbing A's branch.
    t.bChannels[0]->setCheckState(0, Qt::Unchecked);
    QCOMPARE(t.b->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(t.group->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(t.a->checkState(0), Qt::Checked);
}

void TestPlaybackGroupTree::contextMenuOnlyOnGroups()
{
    Tree t({true});
    t.tree.resize(300, 200);
    t.tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.tree, kEventWaitMs));
    for (QTreeWidgetItem *i : {t.aChannels[0], t.a}) {
        // visualItemRect answers in viewport coordinates, so the event goes to the viewport as
        // well, and the global point is mapped from the same spot. The geometry is dependable only
        // once the window is shown.
        const QPoint at = t.tree.visualItemRect(i).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, t.tree.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(t.tree.viewport(), &event);
        // sendEvent returns after the event was handled, so no waiting is needed. The accessor has
        // to yield a menu object even here, before one was opened.
        QVERIFY(!t.tree.contextMenu()->isVisible());
    }
    const QPoint at = t.tree.visualItemRect(t.group).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, t.tree.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(t.tree.viewport(), &event);
    QTRY_VERIFY_WITH_TIMEOUT(t.tree.contextMenu()->isVisible(), kEventWaitMs);
    QCOMPARE(t.tree.menuItem(), t.group);
    const QList<QAction *> actions = t.tree.contextMenu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), uiText(1625));
    QVERIFY(actions[0]->isChecked()); // the group is expanded
    t.tree.contextMenu()->hide();
    // No item is passed; the group the menu was opened on has to end up collapsed together with
    // the device below it.
    t.tree.collapseGroup();
    QVERIFY(!t.group->isExpanded());
    QVERIFY(!t.a->isExpanded());
}

void TestPlaybackGroupTree::dragsOnlyChannelsAndOnlyWhenAllowed()
{
    Tree t({true});
    // The user role holds a pointer-sized number. dragData writes it under the "Item" format as a
    // 64-bit value, which is read back below as the same 0x1234.
    t.aChannels[0]->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(0x1234)));
    QVERIFY(!Widget_Playback_GroupTree::dragData(t.a));
    std::unique_ptr<QMimeData> data(Widget_Playback_GroupTree::dragData(t.aChannels[0]));
    QVERIFY(data);
    QDataStream in(data->data(QStringLiteral("Item")));
    qint64 pointer = 0;
    in >> pointer;
    QCOMPARE(pointer, qint64(0x1234));
    QVERIFY(t.tree.itemsDraggable());
    QVERIFY(t.tree.dragEnabled());
    t.tree.setItemsDraggable(false);
    QVERIFY(!t.tree.dragEnabled());
    // With dragging off, a held button moving over a channel starts nothing (no drag loop runs).
    t.tree.resize(300, 200);
    t.tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.tree, kEventWaitMs));
    const QPoint from = t.tree.visualItemRect(t.aChannels[0]).center();
    QTest::mousePress(t.tree.viewport(), Qt::LeftButton, {}, from);
    // The changed button is none and the held button is the left one, as in a real move. Forty
    // pixels exceed Qt's default drag start distance of 10, so a short distance cannot be why no
    // drag starts.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 0)), t.tree.viewport()->mapToGlobal(QPointF(from + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(t.tree.viewport(), &move);
    QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, from + QPoint(40, 0));
    // A drag is a child of the widget that starts it, so a search of the children would find one.
    QVERIFY(!t.tree.findChild<QDrag *>());
}

QTEST_MAIN(TestPlaybackGroupTree)
#include "tst_playbackgrouptree.moc"
