// The playback pages' device tree: which moves start a channel drag, what the drag carries and
// who may read it, the expand and collapse menu and its check marks.
#include "widgettestsupport.h"

#include "widgets/zktreeview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include "testwait.h"

namespace {
// Records the drags instead of running them (a real drag cannot run on the offscreen platform).
class RecordingTreeView : public ZkTreeView
{
public:
    using ZkTreeView::ZkTreeView;
    // One entry per started drag, so an empty list means that no drag began.
    QList<QByteArray> payloads;
    QList<bool> pixmaps;

protected:
    // Called by the view in place of running the drag, which would block in its own loop. What the
    // tests need is copied out first, as the QDrag does not outlive the event handling.
    void execDrag(QDrag *drag) override
    {
        payloads << drag->mimeData()->data(QString::fromLatin1(kDragFormat));
        pixmaps << !drag->pixmap().isNull();
        // Nothing runs this drag, so it is disposed of here. The deferred deletion keeps it valid
        // until control is back in the event loop.
        drag->deleteLater();
    }
};

// Stores the id under the role from which the drag payload takes it. The item belongs to the model
// once it has been appended.
QStandardItem *row(const QString &text, qint64 id)
{
    auto *item = new QStandardItem(text);
    item->setData(id, ZkTreeView::kDragIdRole);
    return item;
}
} // namespace

// Each test gets a new model and a new, fully expanded view, so collapsed rows and recorded drags
// do not carry over to the next one.
class TestZkTreeView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init();
    void cleanup();

    void levelsOfRows();
    void dragNeedsTheStartDistance();
    void dragCarriesThePressedChannel();
    void onlyChannelRowsAreDragged_data();
    void onlyChannelRowsAreDragged();
    void payloadIsReadOnlyWhenMadeHere();
    void menuMarksFollowTheLastGroup();
    void deepRowsGetTheEmptyMenu();
    void expandGroupStopsAtDevices();

private:
    void press(const QModelIndex &index);
    void moveBy(const QModelIndex &index, int dx, int dy);
    // Only works for a row whose ancestors are all expanded; for others visualRect() is empty and
    // the events would miss the row.
    QPoint pointOf(const QModelIndex &index) const { return m_view->visualRect(index).center(); }
    void contextMenuAt(const QModelIndex &index);

    QStandardItemModel *m_model = nullptr;
    RecordingTreeView *m_view = nullptr;
};

void TestZkTreeView::init()
{
    // Lobby: Door (channels 11, 12), Hall (channel 21); Yard: Gate (channel 31).
    m_model = new QStandardItemModel;
    QStandardItem *lobby = row(QStringLiteral("Lobby"), 1);
    QStandardItem *door = row(QStringLiteral("Door"), 10);
    door->appendRow(row(QStringLiteral("Door 1"), 11));
    door->appendRow(row(QStringLiteral("Door 2"), 12));
    QStandardItem *hall = row(QStringLiteral("Hall"), 20);
    hall->appendRow(row(QStringLiteral("Hall 1"), 21));
    lobby->appendRow(door);
    lobby->appendRow(hall);
    QStandardItem *yard = row(QStringLiteral("Yard"), 2);
    QStandardItem *gate = row(QStringLiteral("Gate"), 30);
    gate->appendRow(row(QStringLiteral("Gate 1"), 31));
    yard->appendRow(gate);
    m_model->appendRow(lobby);
    m_model->appendRow(yard);
    m_view = new RecordingTreeView;
    m_view->setModel(m_model);
    // Without animation, expanding takes effect at once and the row positions used by pointOf are
    // final.
    m_view->setAnimated(false);
    m_view->expandAll();
    m_view->resize(300, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view, kEventWaitMs));
}

void TestZkTreeView::cleanup()
{
    // The view goes first because it still refers to the model, which it does not own.
    delete m_view;
    delete m_model;
}

// Sets the starting point of a possible drag. The moves that follow are measured from here, so
// moveBy should get the same index.
void TestZkTreeView::press(const QModelIndex &index)
{
    const QPoint p = pointOf(index);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), m_view->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(m_view->viewport(), &e);
}

// The offset counts from the centre of the row, not from the previous move, so repeated calls do
// not add up.
void TestZkTreeView::moveBy(const QModelIndex &index, int dx, int dy)
{
    const QPoint p = pointOf(index) + QPoint(dx, dy);
    // A move is caused by no button, hence NoButton, but the left one is reported as held, which
    // sets a drag apart from plain hovering.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), m_view->viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(m_view->viewport(), &e);
}

void TestZkTreeView::contextMenuAt(const QModelIndex &index)
{
    const QPoint p = pointOf(index);
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, m_view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(m_view->viewport(), &e);
}

// The level is the number of steps up to the invalid root: 0 for the root, 1 for a group, 2 for a
// device, 3 for a channel.
void TestZkTreeView::levelsOfRows()
{
    QCOMPARE(ZkTreeView::rowLevel(QModelIndex()), 0);
    QCOMPARE(ZkTreeView::rowLevel(m_model->index(0, 0)), 1);
    QCOMPARE(ZkTreeView::rowLevel(m_model->index(0, 0, m_model->index(0, 0))), 2);
    QCOMPARE(ZkTreeView::rowLevel(m_model->index(1, 0, m_model->index(0, 0, m_model->index(0, 0)))), 3);
}

void TestZkTreeView::dragNeedsTheStartDistance()
{
    m_view->setChannelDragEnabled(true);
    const QModelIndex channel = m_model->item(0)->child(0)->child(1)->index();
    // With a distance of 10, the first move goes by (4, 5), a Manhattan length of 9, and starts
    // nothing. The second goes by (10, 0), exactly the distance, and starts one drag.
    const int distance = QApplication::startDragDistance();
    press(channel);
    // Manhattan length one short of the distance, split over both axes.
    moveBy(channel, (distance - 1) / 2, (distance - 1) - (distance - 1) / 2);
    QVERIFY(m_view->payloads.isEmpty());
    moveBy(channel, distance, 0);
    QCOMPARE(m_view->payloads.size(), 1);
}

// The pointer is already over another channel when the drag starts. The payload must still name
// the pressed one, id 12, and not id 31 under the pointer.
void TestZkTreeView::dragCarriesThePressedChannel()
{
    m_view->setChannelDragEnabled(true);
    const QModelIndex pressed = m_model->item(0)->child(0)->child(1)->index(); // Door 2
    const QModelIndex elsewhere = m_model->item(1)->child(0)->child(0)->index(); // Gate 1
    press(pressed);
    // Moves in a single step from the pressed row to Gate 1, far enough to start the drag at once.
    const QPoint delta = pointOf(elsewhere) - pointOf(pressed);
    moveBy(pressed, delta.x(), delta.y());
    QCOMPARE(m_view->payloads.size(), 1);
    QVERIFY(m_view->pixmaps.first());
    // Wraps the recorded bytes again, because the drag's own mime data goes away with the QDrag.
    QMimeData mime;
    mime.setData(QString::fromLatin1(ZkTreeView::kDragFormat), m_view->payloads.first());
    qint32 kind = 0;
    qint64 id = 0;
    QVERIFY(ZkTreeView::readDragData(&mime, kind, id));
    QCOMPARE(kind, 3);
    QCOMPARE(id, qint64(12));
    // Big-endian kind then ID come first, as the playback pages read them.
    QDataStream in(m_view->payloads.first());
    // The reader leaves the stream at its default byte order, so the writer must keep to
    // big-endian as well.
    QCOMPARE(in.byteOrder(), QDataStream::BigEndian);
    qint32 k = 0;
    qint64 i = 0;
    in >> k >> i;
    QCOMPARE(k, 3);
    QCOMPARE(i, qint64(12));
    // The kind 3 fills the first four bytes with the highest byte first; the eight bytes of the id
    // come next.
    QCOMPARE(m_view->payloads.first().left(4), QByteArray::fromHex("00000003"));
}

// Only level 3 with dragging switched on may start a drag; each other row changes one of the two
// conditions.
void TestZkTreeView::onlyChannelRowsAreDragged_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("drags");
    QTest::newRow("channel, dragging on") << 3 << true << true;
    QTest::newRow("channel, dragging off") << 3 << false << false;
    QTest::newRow("device, dragging on") << 2 << true << false;
    QTest::newRow("group, dragging on") << 1 << true << false;
}

void TestZkTreeView::onlyChannelRowsAreDragged()
{
    QFETCH(int, level);
    QFETCH(bool, enabled);
    QFETCH(bool, drags);
    m_view->setChannelDragEnabled(enabled);
    QCOMPARE(m_view->isChannelDragEnabled(), enabled);
    QStandardItem *item = m_model->item(0);
    // Takes the first child level - 1 times: level 1 stays at Lobby, level 2 gives Door, level 3
    // gives Door 1.
    for (int l = 1; l < level; ++l)
        item = item->child(0);
    press(item->index());
    // Two pixels beyond the start distance, so only the level and the switch decide whether a drag
    // begins.
    moveBy(item->index(), QApplication::startDragDistance() + 2, 0);
    QCOMPARE(m_view->payloads.size(), drags ? 1 : 0);
}

void TestZkTreeView::payloadIsReadOnlyWhenMadeHere()
{
    const QModelIndex channel = m_model->item(0)->child(1)->child(0)->index();
    // The caller owns the returned mime data. It serves as the valid sample here and is cut short
    // further down.
    std::unique_ptr<QMimeData> own(ZkTreeView::makeDragData(channel));
    qint32 kind = 0;
    qint64 id = 0;
    QVERIFY(ZkTreeView::readDragData(own.get(), kind, id));
    QCOMPARE(id, qint64(21));

    // The same two fields without this process's token, as another program could offer them.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(3) << qint64(21);
    QMimeData bare;
    bare.setData(QString::fromLatin1(ZkTreeView::kDragFormat), bytes);
    // kind and id still hold values from the successful read, so only the return value tells
    // whether the data was accepted.
    QVERIFY(!ZkTreeView::readDragData(&bare, kind, id));
    QByteArray wrongToken;
    QDataStream out2(&wrongToken, QIODevice::WriteOnly);
    // This time a token field follows the id, but its content differs from the token of this
    // process, so its mere presence is not enough.
    out2 << qint32(3) << qint64(21) << QByteArray(16, 'x');
    bare.setData(QString::fromLatin1(ZkTreeView::kDragFormat), wrongToken);
    QVERIFY(!ZkTreeView::readDragData(&bare, kind, id));
    // Truncated and absent data.
    bare.setData(QString::fromLatin1(ZkTreeView::kDragFormat), own->data(QString::fromLatin1(ZkTreeView::kDragFormat)).left(10));
    // The kind takes 4 bytes and the id 8, so a cut after 10 bytes ends inside the id.
    QVERIFY(!ZkTreeView::readDragData(&bare, kind, id));
    QMimeData empty;
    QVERIFY(!ZkTreeView::readDragData(&empty, kind, id));
    // A null pointer is a permitted argument and counts as unreadable data.
    QVERIFY(!ZkTreeView::readDragData(nullptr, kind, id));
}

void TestZkTreeView::menuMarksFollowTheLastGroup()
{
    const QModelIndex lobby = m_model->index(0, 0);
    const QModelIndex yard = m_model->index(1, 0);
    // Yard is collapsed while Lobby stays expanded from init(), so the two groups must produce
    // opposite marks.
    m_view->collapse(yard);
    contextMenuAt(yard);
    QVERIFY(m_view->menu()->isVisible());
    QVERIFY(m_view->collapseAction()->isChecked());
    QVERIFY(!m_view->expandAction()->isChecked());
    m_view->menu()->hide();
    contextMenuAt(lobby);
    QVERIFY(m_view->expandAction()->isChecked());
    m_view->menu()->hide();
    // A device row shows the marks the last group left.
    const QModelIndex door = m_model->index(0, 0, lobby);
    // Door is collapsed on purpose: if the marks followed the device, collapse would be checked.
    // Expand stays checked, as Lobby left it.
    m_view->collapse(door);
    contextMenuAt(door);
    QVERIFY(m_view->menu()->isVisible());
    QVERIFY(m_view->expandAction()->isChecked());
    m_view->menu()->hide();
}

// On a channel row the expand and collapse menu must stay closed; the menu used in its place has
// no actions.
void TestZkTreeView::deepRowsGetTheEmptyMenu()
{
    const QModelIndex channel = m_model->item(0)->child(0)->child(0)->index();
    contextMenuAt(channel);
    QVERIFY(!m_view->menu()->isVisible());
    QVERIFY(m_view->emptyMenu()->actions().isEmpty());
}

void TestZkTreeView::expandGroupStopsAtDevices()
{
    // Closes everything first, so that whatever is open afterwards was opened by expandGroup().
    m_view->collapseAll();
    const QModelIndex lobby = m_model->index(0, 0);
    // Both group calls take no argument and work on the current row, so it has to be set before
    // them.
    m_view->setCurrentIndex(lobby);
    m_view->expandGroup();
    QVERIFY(m_view->isExpanded(lobby));
    QVERIFY(m_view->isExpanded(m_model->index(0, 0, lobby)));
    QVERIFY(m_view->isExpanded(m_model->index(1, 0, lobby)));
    m_view->collapseGroup();
    QVERIFY(!m_view->isExpanded(lobby));
    // The view remembers the expanded state of a row even under a collapsed parent, so these
    // checks show that the devices were collapsed too and not just hidden with the group.
    QVERIFY(!m_view->isExpanded(m_model->index(0, 0, lobby)));
    QVERIFY(!m_view->isExpanded(m_model->index(1, 0, lobby)));
}

QTEST_MAIN(TestZkTreeView)
#include "tst_zktreeview.moc"
