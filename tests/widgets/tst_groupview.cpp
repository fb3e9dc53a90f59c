// The editable group tree: where a dragged row lands (the drop line), which drags are taken,
// deleting only after the question and under the recording-schedule lock, renaming devices, the
// context menu and double clicks.
#include "device/session/sessiontestsupport.h"
#include "widgettestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "widgets/dialog_base.h"
#include "widgets/groupview.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_device_group_input.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktreeview.h"

#include <QApplication>
#include <QDataStream>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include "testwait.h"

using Path = QList<int>;
// A Path is a list of row numbers from the root down, so {0, 1} is the second device of the first
// group and {0, 1, 0} that device's first channel. The declaration lets the data tables store a
// Path in a column and fetch it again.
Q_DECLARE_METATYPE(Path)

namespace {
// The view with its drag handlers reachable and the drag's origin chosen by the test (a real
// drag cannot run on the offscreen platform).
class DragGroupView : public GroupView
{
public:
    using GroupView::GroupView;
    // What dragSource reports for each event. init() points it at the view itself, so drags count
    // as the view's own until a test sets another widget. The pointer is not owned.
    QObject *origin = nullptr;
    void move(QDragMoveEvent *e) { dragMoveEvent(e); }
    void drop(QDropEvent *e) { dropEvent(e); }
    void leave()
    {
        QDragLeaveEvent e;
        dragLeaveEvent(&e);
    }

protected:
    // A hand-built event has no running drag behind it that could name a source, so the answer
    // comes from origin.
    QObject *dragSource(const QDropEvent *) const override { return origin; }
};

// Hooks that note whether the schedule registry's lock is held while rows are removed.
class LockWatchHooks : public RecordingHooks
{
public:
    // Counts the calls made as channels leave the tree. removalsUnlocked is the share of them that
    // found the lock free, so it means something only when removals is above zero.
    int removals = 0;
    int removalsUnlocked = 0;
    void stopChannelAlarmActions(ZKGroupChannel *) override
    {
        ++removals;
        QMutex *registry = recordRegistryMutex();
        // tryLock also fails when the calling thread itself holds a non-recursive mutex, so
        // success means that nobody holds it. The probe gives the lock back at once; keeping it
        // would block the next code that needs it.
        if (registry->tryLock()) {
            ++removalsUnlocked;
            registry->unlock();
        }
    }
};

// The device's name as a restarted process would read it.
QString storedName(qint64 id)
{
    return committedScalar(QStringLiteral("SELECT Name FROM TDevice WHERE ID = ?"), {id}).toString();
}

// Runs f on the next modal frame once it is shown.
void onModal(std::function<void(Dialog_Base *)> f)
{
    // Must be called before the action that opens the frame, because that action blocks in the
    // frame's own event loop. The zero timer fires inside that loop, and f then fills in and
    // closes the frame so that the blocked call can return. Locals captured by reference stay
    // alive meanwhile, since the test function is still waiting.
    QTimer::singleShot(0, [f] {
        // Polls up to 200 times at 5 ms, about one second, and handles a single frame. A test that
        // opens a second one has to call onModal again.
        for (int i = 0; i < 200; ++i) {
            if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget())) {
                f(frame);
                return;
            }
            QTest::qWait(5);
        }
        qWarning("no modal frame appeared");
    });
}
} // namespace

// Each test gets a fresh database, hooks, user, model and view from init(), and cleanup() takes
// them down again; Qt Test does this for every data row too. The drag tests build events by hand
// and send them through DragGroupView, then read the drop line from the model and the arrangement
// from the view. The tests that open a dialog queue the answer with onModal first, then call the
// blocking action and check the model, the hooks and the stored rows.
class TestGroupView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dropLine_data();
    void dropLine();
    void dropLineOnOddMiddleLineIsRefused();
    void dragsFromElsewhereAreRefused();
    void dropMovesGroupAndResetsArrangement();
    void dropOfDeviceIntoAnotherGroup();
    void dropWithoutPlaceMovesNothing();
    void groupDragLeavesUserExpansionAfterAnUndroppedDrag();
    void dragLeaveClearsTheLine();
    void deviceDropIntoAGroupRowRearrangesTheTree();
    void channelDragOverAnotherDeviceDoesNotScroll();
    void playbackTreeDragNamesTheChannelById();

    void deleteWithoutRowShowsNotice();
    void cancellingTheQuestionClosesAndDeletesNothing();
    void deleteAsksWithTheOpenStateText_data();
    void deleteAsksWithTheOpenStateText();
    void deleteHoldsTheScheduleLock();

    void renamingADeviceRenamesTheDevice();
    void refusedDeviceRowKeepsEveryName();
    void addGroupSelectsTheNewGroup();
    void contextMenuServesEveryKind();
    void doubleClickWithoutRightToggles();
    void doubleClickWithRightRenames();
    void refreshViewSortsByName();
    void expandGroupOpensItsDevices();

private:
    ZKDevice *makeDevice(const QString &name, const QString &address, int channels);
    // Resolves a path against the model as it is now. Tests call it again after a drop or
    // deletion, because the same path may then name another row.
    QModelIndex at(const Path &path) const;
    // Moves the dragged row over a target row's upper or lower half (or its middle line).
    bool dragOver(const Path &source, const Path &target, const QString &where, const QList<Path> &expand,
                  const QList<Path> &collapse = {});
    // The caller owns the returned data and has to keep it alive for as long as an event refers to
    // it.
    std::unique_ptr<QMimeData> dragData(const QModelIndex &source) const;
    // Gives a y coordinate in the viewport for "upper", "lower" or, with any other word, the
    // middle line.
    int pointIn(const QModelIndex &target, const QString &where) const;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<LockWatchHooks> m_hooks;
    std::unique_ptr<ZKGroupsModel> m_model;
    std::unique_ptr<DragGroupView> m_view;
    // The devices made by makeDevice, owned here. The hooks hold the same pointers by ID, so
    // cleanup() deletes the devices only after the view and the model are gone.
    QList<ZKDevice *> m_devices;
};

void TestGroupView::initTestCase()
{
    initWidgetTestEnvironment();
    // Lets QSignalSpy record the device list that the refresh signal carries as its first
    // argument.
    qRegisterMetaType<QList<ZKDevice *>>();
}

void TestGroupView::init()
{
    // The database comes first because the user, the groups and the devices below are stored in
    // it.
    m_db = std::make_unique<TestDatabase>();
    m_hooks = std::make_unique<LockWatchHooks>();
    auto *user = new ZKUser;
    user->ID = 7;
    user->Name = QStringLiteral("tester");
    // This type has the right to rename by double click. doubleClickWithoutRightToggles switches
    // to an Operator to lose it.
    user->Type = qint8(ZKUser::SuperUser);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    m_model = std::make_unique<ZKGroupsModel>();
    // A: D1 (2 channels), D2 (2 channels); B: D3 (1 channel); C: empty.
    m_model->addGroup(QStringLiteral("A"));
    m_model->addGroup(QStringLiteral("B"));
    m_model->addGroup(QStringLiteral("C"));
    // The fixture's paths follow from this order: D1 is {0, 0}, D2 is {0, 1}, D3 is {1, 0} and the
    // empty group C is {2}. The tests below rely on these numbers.
    QCOMPARE(m_model->addDeviceToGroup(makeDevice(QStringLiteral("D1"), QStringLiteral("10.0.0.1"), 2), at({0})), 1);
    QCOMPARE(m_model->addDeviceToGroup(makeDevice(QStringLiteral("D2"), QStringLiteral("10.0.0.2"), 2), at({0})), 1);
    QCOMPARE(m_model->addDeviceToGroup(makeDevice(QStringLiteral("D3"), QStringLiteral("10.0.0.3"), 1), at({1})), 1);
    // The view gets a plain pointer to the model and no parent, so the view has to be destroyed
    // before the model.
    m_view = std::make_unique<DragGroupView>(nullptr, m_model.get());
    m_view->origin = m_view.get();
    m_view->resize(320, 640);
    m_view->show();
    // The tests read row rectangles and send mouse events, which need a window that is shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), kEventWaitMs));
}

void TestGroupView::cleanup()
{
    // The callbacks are set on the class, not on one view, so they would outlive the test. Some
    // capture the test's local variables by reference, and those are gone by now.
    GroupView::setOpenChannels({});
    // Taken down from user to used: the view before its model, the model before the devices, and
    // the database last.
    m_view.reset();
    m_model.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    qDeleteAll(m_devices);
    m_devices.clear();
    m_hooks.reset();
    m_db.reset();
}

ZKDevice *TestGroupView::makeDevice(const QString &name, const QString &address, int channels)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = address;
    device->Port = 6000;
    device->ChannelNum = unsigned(channels);
    // The same count goes into the device information record as a single byte, so it has to fit in
    // 0 to 255.
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
    ZKDeviceTable table;
    // Zero means success. The device must be stored before it is entered in the hooks, since its
    // ID serves as the key there.
    if (table.addDevice(device) != 0)
        qWarning("addDevice failed");
    m_hooks->devices.insert(device->ID, device);
    m_devices.append(device);
    return device;
}

QModelIndex TestGroupView::at(const Path &path) const
{
    QModelIndex index;
    // Starts from the invalid root index and goes one level down per number. An empty path
    // therefore gives the root, whose children are the groups.
    for (int row : path)
        index = m_model->index(row, 0, index);
    return index;
}

std::unique_ptr<QMimeData> TestGroupView::dragData(const QModelIndex &source) const
{
    // mimeData hands over a new object, and the unique_ptr takes ownership of it.
    return std::unique_ptr<QMimeData>(m_model->mimeData({source}));
}

int TestGroupView::pointIn(const QModelIndex &target, const QString &where) const
{
    // QRect::bottom() is the last line inside the row. A row with top 50 and height 25 has bottom
    // 74, which gives 51 for "upper" and 73 for "lower".
    const QRect r = m_view->visualRect(target);
    if (where == QLatin1String("upper"))
        return r.top() + 1;
    if (where == QLatin1String("lower"))
        return r.bottom() - 1;
    // For that row this is 50 + 25 / 2 = 62, with 12 lines above it and 12 below. With an even
    // height of 24 the result is also 62, but there it is the first line of the lower half.
    return r.top() + (r.bottom() - r.top() + 1) / 2;
}

bool TestGroupView::dragOver(const Path &source, const Path &target, const QString &where,
                             const QList<Path> &expand, const QList<Path> &collapse)
{
    const QModelIndex s = at(source);
    m_view->setCurrentIndex(s);
    auto mime = dragData(s);
    // A first move applies the drag's tree arrangement; then the rows are opened as the case needs.
    QDragMoveEvent prime(QPoint(5, 2), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    // Without this first move, the one below would be the move that rearranges the tree, and it
    // would undo the rows opened or closed for the case.
    m_view->move(&prime);
    for (const Path &p : expand)
        m_view->expand(at(p));
    for (const Path &p : collapse)
        m_view->collapse(at(p));
    const QModelIndex t = at(target);
    // The rectangle is read after the expanding and collapsing, because these shift the rows below
    // them.
    const QPoint pos(m_view->visualRect(t).left() + 5, pointIn(t, where));
    QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->move(&move);
    // Tells whether the view took the move. The drop line itself stays in the model, where the
    // caller can inspect it, but the drag data ends here, so a following drop needs new data.
    return move.isAccepted();
}

// ---- the drop line ----

void TestGroupView::dropLine_data()
{
    QTest::addColumn<Path>("source");
    QTest::addColumn<Path>("target");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QList<Path>>("expand");
    QTest::addColumn<QList<Path>>("collapse");
    QTest::addColumn<Path>("reference"); // empty: no line, no drop
    QTest::addColumn<bool>("above");
    // The names follow the fixture: D1c2 is the second channel of D1, and D2c1 the first channel
    // of D2.
    const Path A{0}, D1{0, 0}, D1c1{0, 0, 0}, D1c2{0, 0, 1}, D2{0, 1}, D2c1{0, 1, 0}, B{1}, D3{1, 0}, D3c1{1, 0, 0}, C{2};
    // A typed empty list, because a data row accepts a value only if its type matches the column.
    const QList<Path> none;

    QTest::newRow("group over a group's upper half") << A << B << "upper" << none << none << B << true;
    QTest::newRow("group over a group's lower half") << A << C << "lower" << none << none << C << false;
    // A group can land only between groups, so the line goes under B although the pointer is on
    // one of B's devices. B has to be opened for the case, since a group drag closes the groups.
    QTest::newRow("group over a device of another group: under that group")
        << A << D3 << "upper" << QList<Path>{B} << none << B << false;
    QTest::newRow("group over a channel: under the group above its device")
        << A << D3c1 << "lower" << QList<Path>{B, D3} << none << B << false;
    // No group comes before A whose devices the dragged one could follow, so the upper half offers
    // no place.
    QTest::newRow("device over the first group's upper half: nowhere") << D3 << A << "upper" << none << none << Path{} << false;
    // Nothing is opened by hand here: the first move of a device drag has already opened A. The
    // line above D1 makes the dropped device the first one in A.
    QTest::newRow("device over an expanded group's lower half: above its first device")
        << D3 << A << "lower" << none << none << D1 << true;
    QTest::newRow("device over a collapsed group's lower half") << D3 << A << "lower" << none << QList<Path>{A} << A << false;
    // The upper half of B means the end of the group before it. A is open and its last device is
    // D2, so the line goes below D2.
    QTest::newRow("device over a group after an expanded group: under its last device")
        << D1 << B << "upper" << none << none << D2 << false;
    // With A closed, its last device is not on screen to carry the line, so B's own row carries it
    // on its upper edge.
    QTest::newRow("device over a group after a collapsed group") << D1 << B << "upper" << none << QList<Path>{A} << B << true;
    // C holds no device to draw the line above, so it goes below C's own row.
    // deviceDropIntoAGroupRowRearrangesTheTree shows that such a drop lands inside C.
    QTest::newRow("device over a group after a group without devices")
        << D1 << C << "lower" << none << none << C << false;
    QTest::newRow("device over a device's upper half") << D3 << D2 << "upper" << none << none << D2 << true;
    QTest::newRow("device over a device's lower half") << D3 << D1 << "lower" << none << none << D1 << false;
    // With D1 open, the row just above D2 is a channel of D1. The line therefore belongs to D1's
    // lower edge, which names the same place: after D1 and before D2.
    QTest::newRow("device over a device after an expanded device: under that device")
        << D3 << D2 << "upper" << QList<Path>{D1} << none << D1 << false;
    QTest::newRow("device over a channel: under its device") << D3 << D1c2 << "upper" << QList<Path>{D1} << none << D1 << false;
    QTest::newRow("channel over a channel of its device") << D1c1 << D1c2 << "lower" << QList<Path>{A, D1} << none << D1c2 << false;
    // A channel can move only within its own device, so the device's row stands for the place
    // before its first channel. The three cases that follow leave the device and are refused.
    QTest::newRow("channel over its own device: above the first channel")
        << D1c2 << D1 << "upper" << QList<Path>{A, D1} << none << D1c1 << true;
    QTest::newRow("channel over a channel of another device: nowhere")
        << D1c1 << D2c1 << "upper" << QList<Path>{A, D1, D2} << none << Path{} << false;
    QTest::newRow("channel over another device: nowhere") << D1c1 << D2 << "upper" << QList<Path>{A, D1} << none << Path{} << false;
    QTest::newRow("channel over a group: nowhere") << D1c1 << B << "lower" << QList<Path>{A, D1} << none << Path{} << false;
}

void TestGroupView::dropLine()
{
    QFETCH(Path, source);
    QFETCH(Path, target);
    QFETCH(QString, where);
    QFETCH(QList<Path>, expand);
    QFETCH(QList<Path>, collapse);
    QFETCH(Path, reference);
    QFETCH(bool, above);
    const bool accepted = dragOver(source, target, where, expand, collapse);
    QCOMPARE(accepted, !reference.isEmpty());
    if (reference.isEmpty()) {
        // A refusal must also leave no line behind, since the first move in dragOver may already
        // have set one.
        QVERIFY(!m_model->m_dropIndex.isValid());
        return;
    }
    QCOMPARE(QModelIndex(m_model->m_dropIndex), at(reference));
    QCOMPARE(m_model->m_bDropAbove, above);
    // The line is drawn from role 35 of that row only.
    QCOMPARE(m_model->data(at(reference), ZKGroupsModel::DropLineRole), QVariant(above));
    // Checks one other row: C as a rule, or A when C itself carries the line.
    QVERIFY(!m_model->data(at({2}) == at(reference) ? at({0}) : at({2}), ZKGroupsModel::DropLineRole).isValid());
}

void TestGroupView::dropLineOnOddMiddleLineIsRefused()
{
    // Rows of odd height have a middle line that belongs to neither half.
    struct OddRows : QIndicatorLineDelegate
    {
        using QIndicatorLineDelegate::QIndicatorLineDelegate;
        QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override
        {
            // With 25 lines, the one at top + 12 has 12 lines on each side.
            return QSize(QIndicatorLineDelegate::sizeHint(o, i).width(), 25);
        }
    };
    m_view->setItemDelegate(new OddRows(m_view.get()));
    // Lays the rows out again with the new height, so that the rectangles used below are already
    // 25 high.
    m_view->doItemsLayout();
    QCOMPARE(m_view->visualRect(at({0})).height(), 25);
    // D3 over D2 is accepted in either half in dropLine, so the refusal here comes from the middle
    // line alone.
    QVERIFY(!dragOver({1, 0}, {0, 1}, QStringLiteral("middle"), {}));
    QVERIFY(!m_model->m_dropIndex.isValid());
}

void TestGroupView::dragsFromElsewhereAreRefused()
{
    const QModelIndex s = at({0});
    m_view->setCurrentIndex(s);
    const QPoint pos(10, pointIn(at({1}), QStringLiteral("upper")));

    // Another widget of this process.
    QWidget other;
    // The data is genuine and the position valid, so the foreign origin is the only reason left to
    // refuse.
    m_view->origin = &other;
    auto mime = dragData(s);
    QDragMoveEvent fromOther(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->move(&fromOther);
    QVERIFY(!fromOther.isAccepted());
    QVERIFY(!m_model->m_dropIndex.isValid());

    // The view itself, but data naming another process.
    m_view->origin = m_view.get();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Written in the order of the drag data: process ID, kind, row ID. Kind 1 goes with a group
    // here, and ID and kind are real, so only the process ID is wrong.
    out << qint64(QCoreApplication::applicationPid() + 1) << qint32(1) << m_model->groups().first()->ID;
    QMimeData forged;
    forged.setData(QString::fromLatin1(ZKGroupsModel::kItemMimeType), bytes);
    QDropEvent drop(QPointF(pos), Qt::MoveAction, &forged, Qt::LeftButton, {});
    // Sent without a move before it, which shows that the drop checks the data itself and does not
    // rely on an earlier refusal.
    m_view->drop(&drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_model->groups().first()->Name, QStringLiteral("A"));

    // No drag data at all.
    QMimeData empty;
    QDragMoveEvent bare(pos, Qt::MoveAction, &empty, Qt::LeftButton, {});
    m_view->move(&bare);
    QVERIFY(!bare.isAccepted());
}

void TestGroupView::dropMovesGroupAndResetsArrangement()
{
    QVERIFY(dragOver({0}, {2}, QStringLiteral("lower"), {}));
    QCOMPARE(m_view->dragArrangement(), int(GroupView::GroupArrangement));
    // The data made inside dragOver is already gone. The tree has not changed yet, so {0} is still
    // A.
    auto mime = dragData(at({0}));
    QDropEvent drop(QPointF(10, pointIn(at({2}), QStringLiteral("lower"))), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->drop(&drop);
    QVERIFY(drop.isAccepted());
    QStringList names;
    for (ZKGroup *g : m_model->groups())
        names << g->Name;
    // A was dropped below C, the last group, so B and C each move up by one.
    QCOMPARE(names, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    // A finished drop ends the arrangement, so the next drag arranges the tree anew. A drag that
    // only leaves keeps it, as groupDragLeavesUserExpansionAfterAnUndroppedDrag shows.
    QCOMPARE(m_view->dragArrangement(), int(GroupView::NoArrangement));
    QVERIFY(!m_model->m_dropIndex.isValid());
}

void TestGroupView::dropOfDeviceIntoAnotherGroup()
{
    // D3 over the lower half of expanded A: it lands above D1, in A.
    QVERIFY(dragOver({1, 0}, {0}, QStringLiteral("lower"), {}));
    auto mime = dragData(at({1, 0}));
    QDropEvent drop(QPointF(10, pointIn(at({0}), QStringLiteral("lower"))), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->drop(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_model->rowCount(at({0})), 3);
    QCOMPARE(m_model->data(at({0, 0})).toString(), QStringLiteral("D3"));
    QCOMPARE(m_model->rowCount(at({1})), 0);
}

void TestGroupView::dropWithoutPlaceMovesNothing()
{
    // The channels of both devices have to be visible, as a row inside a closed parent has no
    // rectangle to aim at.
    m_view->expand(at({0}));
    m_view->expand(at({0, 0}));
    m_view->expand(at({0, 1}));
    m_view->setCurrentIndex(at({0, 0, 0}));
    auto mime = dragData(at({0, 0, 0}));
    const QModelIndex foreign = at({0, 1, 0});
    QDropEvent drop(QPointF(10, pointIn(foreign, QStringLiteral("upper"))), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    // No move came first, so the drop has to find out by itself that a channel of D1 has no place
    // in D2. Both devices keep their two channels.
    m_view->drop(&drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_model->rowCount(at({0, 0})), 2);
    QCOMPARE(m_model->rowCount(at({0, 1})), 2);
}

void TestGroupView::groupDragLeavesUserExpansionAfterAnUndroppedDrag()
{
    m_view->expand(at({0}));
    QVERIFY(dragOver({1}, {2}, QStringLiteral("upper"), {}));
    // The group drag closed A when it applied its arrangement.
    QVERIFY(!m_view->isExpanded(at({0})));
    // Leaving without a drop clears the line but keeps the group arrangement in force. That is why
    // the next group drag does not close A a second time.
    m_view->leave();
    // The operator opens A again; the next group drag keeps it open.
    m_view->expand(at({0}));
    QVERIFY(dragOver({1}, {2}, QStringLiteral("upper"), {}));
    QVERIFY(m_view->isExpanded(at({0})));
}

void TestGroupView::dragLeaveClearsTheLine()
{
    QVERIFY(dragOver({0}, {1}, QStringLiteral("upper"), {}));
    QVERIFY(m_model->m_dropIndex.isValid());
    m_view->leave();
    QVERIFY(!m_model->m_dropIndex.isValid());
}

void TestGroupView::deviceDropIntoAGroupRowRearrangesTheTree()
{
    // D1 over the lower half of the empty group C: it lands in C, under another parent than C's.
    QVERIFY(dragOver({0, 0}, {2}, QStringLiteral("lower"), {}));
    QCOMPARE(m_view->dragArrangement(), int(GroupView::DeviceArrangement));
    auto mime = dragData(at({0, 0}));
    QDropEvent drop(QPointF(10, pointIn(at({2}), QStringLiteral("lower"))), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->drop(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_model->rowCount(at({2})), 1);
    QCOMPARE(m_model->data(at({2, 0})).toString(), QStringLiteral("D1"));
    // The arrangement is already recorded as ended, although the rows it opened stay open.
    QCOMPARE(m_view->dragArrangement(), int(GroupView::NoArrangement));
    // The device arrangement was applied again: C, now holding a device, is open.
    QVERIFY(m_view->isExpanded(at({2})));
}

void TestGroupView::channelDragOverAnotherDeviceDoesNotScroll()
{
    // Low enough that the opened tree does not fit, which gives the scroll bar a range. Without
    // one, the comparison at the end could not fail.
    m_view->resize(320, 90);
    m_view->expandAll();
    QTest::qWait(20);
    QScrollBar *bar = m_view->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const QModelIndex s = at({0, 0, 0});
    m_view->setCurrentIndex(s);
    // Brings the foreign channel towards the top edge, where a drag would normally make an item
    // view scroll. The bar's value is read afterwards, so this scroll itself does not count.
    m_view->scrollTo(at({0, 1, 0}), QAbstractItemView::PositionAtTop);
    const int shown = bar->value();
    auto mime = dragData(s);
    const QModelIndex t = at({0, 1, 0});
    QDragMoveEvent move(QPoint(10, pointIn(t, QStringLiteral("upper"))), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    m_view->move(&move);
    QVERIFY(!move.isAccepted());
    QCOMPARE(bar->value(), shown);
}

void TestGroupView::playbackTreeDragNamesTheChannelById()
{
    ZkTreeView tree;
    tree.setModel(m_model.get());
    const QModelIndex channel = at({0, 1, 1});
    // A three-number path leads to a channel row, which is what makes this cast valid.
    const qint64 id = static_cast<ZKGroupChannel *>(channel.internalPointer())->ID;
    std::unique_ptr<QMimeData> mime(ZkTreeView::makeDragData(channel));
    qint32 kind = 0;
    qint64 read = 0;
    QVERIFY(ZkTreeView::readDragData(mime.get(), kind, read));
    QCOMPARE(kind, 3);
    QCOMPARE(read, id);
    // read starts at 0, so a positive ID proves that the value really came from the drag data.
    QVERIFY(id > 0);
}

// ---- deleting ----

void TestGroupView::deleteWithoutRowShowsNotice()
{
    m_view->setCurrentIndex(QModelIndex());
    // No answer is queued with onModal, because the notice has to appear without a question.
    // Comparing the whole list also shows that it is the only toast.
    m_view->deleteItem();
    QCOMPARE(m_hooks->toasts, QStringList{uiText(GroupView::kNoItemText)});
    QCOMPARE(m_model->groups().size(), 3);
}

void TestGroupView::cancellingTheQuestionClosesAndDeletesNothing()
{
    int closed = 0;
    GroupView::OpenChannels open;
    // The group reports itself as open, so closing would be due. The count of 0 shows that it
    // waits for the answer.
    open.isGroupOpen = [](ZKGroup *) { return true; };
    open.closeGroup = [&closed](ZKGroup *) { ++closed; };
    GroupView::setOpenChannels(open);
    m_view->setCurrentIndex(at({0}));
    onModal([](Dialog_Base *frame) {
        auto *box = qobject_cast<Widget_ConfirmBox *>(frame->contentWidget());
        QVERIFY(box);
        box->cancelButton()->click();
    });
    m_view->deleteItem();
    QCOMPARE(closed, 0);
    QCOMPARE(m_model->groups().size(), 3);
    QCOMPARE(m_model->rowCount(at({0})), 2);
}

void TestGroupView::deleteAsksWithTheOpenStateText_data()
{
    QTest::addColumn<Path>("row");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("text");
    // The last column is the text number passed to uiText: 156 for an open group or device, 157
    // for an open channel, and 158 for a closed row of whichever kind.
    QTest::newRow("open group") << Path{0} << true << 156;
    QTest::newRow("closed group") << Path{0} << false << 158;
    QTest::newRow("open device") << Path{0, 1} << true << 156;
    QTest::newRow("closed device") << Path{0, 1} << false << 158;
    QTest::newRow("open channel") << Path{0, 0, 1} << true << 157;
    QTest::newRow("closed channel") << Path{0, 0, 1} << false << 158;
}

void TestGroupView::deleteAsksWithTheOpenStateText()
{
    QFETCH(Path, row);
    QFETCH(bool, open);
    QFETCH(int, text);
    QStringList closed;
    GroupView::OpenChannels channels;
    channels.isGroupOpen = [open](ZKGroup *) { return open; };
    channels.isGroupDeviceOpen = [open](ZKGroupDevice *) { return open; };
    channels.isChannelOpen = [open](ZKGroupChannel *) { return open; };
    channels.closeGroup = [&closed](ZKGroup *g) { closed << g->Name; };
    channels.closeGroupDevice = [&closed](ZKGroupDevice *d) { closed << d->Name; };
    channels.closeChannel = [&closed](ZKGroupChannel *c) { closed << c->Name; };
    GroupView::setOpenChannels(channels);
    // The name and the row count are taken now, because the row no longer exists after the
    // deletion.
    const QString name = m_model->data(at(row)).toString();
    const int siblings = m_model->rowCount(at(row).parent());
    m_view->setCurrentIndex(at(row));
    QString asked;
    QString title;
    onModal([&asked, &title](Dialog_Base *frame) {
        auto *box = qobject_cast<Widget_ConfirmBox *>(frame->contentWidget());
        QVERIFY(box);
        // Text and title are read before the click, which ends the question.
        asked = box->findChild<QLabel *>(QStringLiteral("m_pMsg"))->text();
        title = frame->windowTitle();
        box->yesButton()->click();
    });
    m_view->deleteItem();
    QCOMPARE(asked, uiText(text));
    // Exactly one entry: closing is requested for the deleted row itself, not for its children one
    // by one, and also when the row reported itself as closed.
    QCOMPARE(closed, QStringList{name});
    // Cutting off the last number gives the parent's path. {0, 0, 1} becomes {0, 0}, where 2
    // channels turn into 1; {0} becomes the root, where 3 groups turn into 2.
    QCOMPARE(m_model->rowCount(at(row.mid(0, row.size() - 1))), siblings - 1);
}

void TestGroupView::deleteHoldsTheScheduleLock()
{
    m_view->setCurrentIndex(at({0}));
    onModal([](Dialog_Base *frame) {
        qobject_cast<Widget_ConfirmBox *>(frame->contentWidget())->yesButton()->click();
    });
    m_view->deleteItem();
    QCOMPARE(m_model->groups().size(), 2);
    // Four channels left the tree, every one while the lock was held; it is free afterwards.
    QCOMPARE(m_hooks->removals, 4);
    QCOMPARE(m_hooks->removalsUnlocked, 0);
    QVERIFY(m_hooks->recordRegistryMutex()->tryLock());
    m_hooks->recordRegistryMutex()->unlock();
}

// ---- renaming and adding ----

void TestGroupView::renamingADeviceRenamesTheDevice()
{
    QSignalSpy refreshed(m_view.get(), &GroupView::refresh);
    ZKDevice *device = m_devices.at(0);
    onModal([](Dialog_Base *frame) {
        auto *input = qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget());
        QVERIFY(input);
        // The input opens with the current name already filled in.
        QCOMPARE(input->lineEdit()->text(), QStringLiteral("D1"));
        input->lineEdit()->setText(QStringLiteral("Gate"));
        input->okButton()->click();
    });
    m_view->modifyItem(at({0, 0}));
    QCOMPARE(m_model->data(at({0, 0})).toString(), QStringLiteral("Gate"));
    // The row in the tree and the device object each hold a name, and both have to change.
    QCOMPARE(device->Name, QStringLiteral("Gate"));
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(refreshed.first().at(0).value<QList<ZKDevice *>>(), QList<ZKDevice *>{device});
    QCOMPARE(refreshed.first().at(1).toInt(), -2);
    // The stored row carries the new name.
    QCOMPARE(storedName(device->ID), QStringLiteral("Gate"));
}

void TestGroupView::refusedDeviceRowKeepsEveryName()
{
    // The device behind the row has no stored row: the write fails.
    ZKDevice ghost;
    ghost.ID = 987654;
    ghost.Name = QStringLiteral("D1");
    // The row keeps its ID, but looking that ID up now yields the ghost. It lives on this
    // function's stack, so the real device is put back at the end.
    m_hooks->devices.insert(m_devices.at(0)->ID, &ghost);
    QSignalSpy refreshed(m_view.get(), &GroupView::refresh);
    onModal([](Dialog_Base *frame) {
        auto *input = qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget());
        input->lineEdit()->setText(QStringLiteral("Gate"));
        input->okButton()->click();
    });
    m_view->modifyItem(at({0, 0}));
    QCOMPARE(ghost.Name, QStringLiteral("D1"));
    QCOMPARE(m_model->data(at({0, 0})).toString(), QStringLiteral("D1"));
    // The failed write stops the rename before the signal goes out, so nobody is told of a new
    // name.
    QCOMPARE(refreshed.count(), 0);
    QVERIFY(m_hooks->toasts.contains(uiText(GroupView::kDeviceNotSaved)));
    m_hooks->devices.insert(m_devices.at(0)->ID, m_devices.at(0));
}

void TestGroupView::addGroupSelectsTheNewGroup()
{
    onModal([](Dialog_Base *frame) {
        QCOMPARE(frame->windowTitle(), uiText(GroupView::kAddGroupTitle));
        auto *input = qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget());
        QVERIFY(input->lineEdit()->text().isEmpty());
        input->lineEdit()->setText(QStringLiteral("Parking"));
        input->okButton()->click();
    });
    m_view->addGroup();
    QCOMPARE(m_model->groups().size(), 4);
    // The new group is looked up by name, so the check does not depend on the position it was
    // given.
    QCOMPARE(m_view->currentIndex(), m_model->indexOfGroup(m_model->groupByName(QStringLiteral("Parking"))));
    // Cancelling adds nothing.
    onModal([](Dialog_Base *frame) {
        qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget())->cancelButton()->click();
    });
    m_view->addGroup();
    QCOMPARE(m_model->groups().size(), 4);
}

// ---- menu, double click, expanding ----

void TestGroupView::contextMenuServesEveryKind()
{
    const QList<QAction *> actions = m_view->contextMenu()->actions();
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions.at(0)->text(), uiText(1625));
    QCOMPARE(actions.at(1)->text(), uiText(1626));
    QVERIFY(actions.at(2)->isSeparator());
    QCOMPARE(actions.at(3)->text(), uiText(1628));
    QCOMPARE(actions.at(4)->text(), uiText(1629));
    for (const Path &row : {Path{0}, Path{0, 0}, Path{0, 0, 0}}) {
        m_view->expand(at({0}));
        m_view->expand(at({0, 0}));
        m_view->setCurrentIndex(at(row));
        // Calls the slot by its name, which works whatever its access level. It returns with the
        // menu still open, so the visibility can be checked next.
        QMetaObject::invokeMethod(m_view.get(), "slotCustomContextMenu", Q_ARG(QPoint, QPoint()));
        QVERIFY(m_view->contextMenu()->isVisible());
        // Hidden again so that the next round sees the menu opened for its own row and not left
        // over from this one.
        m_view->contextMenu()->hide();
    }
    m_view->setCurrentIndex(QModelIndex());
    QMetaObject::invokeMethod(m_view.get(), "slotCustomContextMenu", Q_ARG(QPoint, QPoint()));
    // Without a current row there is nothing to act on, and the menu stays closed.
    QVERIFY(!m_view->contextMenu()->isVisible());
}

void TestGroupView::doubleClickWithoutRightToggles()
{
    auto *user = new ZKUser;
    user->ID = 8;
    user->Name = QStringLiteral("viewer");
    user->Type = qint8(ZKUser::Operator);
    storeTestUserRow(user->ID, user->Name);
    Model_ServiceLocator::setCurUser(user);
    const QModelIndex group = at({0});
    // A is the first row, so opening it adds rows only below, and the same point still hits A at
    // the second double click.
    const QPoint text = m_view->visualRect(group).center();
    QVERIFY(!m_view->isExpanded(group));
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, text);
    QVERIFY(m_view->isExpanded(group));
    // No rename frame came up: without the right, the double click only opens or closes the row.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, text);
    QVERIFY(!m_view->isExpanded(group));
}

void TestGroupView::doubleClickWithRightRenames()
{
    const QModelIndex group = at({1});
    QString offered;
    onModal([&offered](Dialog_Base *frame) {
        auto *input = qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget());
        QVERIFY(input);
        offered = input->lineEdit()->text();
        input->lineEdit()->setText(QStringLiteral("Basement"));
        input->okButton()->click();
    });
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(group).center());
    QCOMPARE(offered, QStringLiteral("B"));
    QCOMPARE(m_model->data(at({1})).toString(), QStringLiteral("Basement"));
    // B holds D3 and could have been opened, so a closed B shows that renaming took the place of
    // toggling.
    QVERIFY(!m_view->isExpanded(group));
}

void TestGroupView::refreshViewSortsByName()
{
    QVERIFY(m_model->addGroup(QStringLiteral("0 Entrance")));
    // A new group is appended, so it stands fourth although its name sorts first. Only
    // refreshView() moves it ahead of A.
    QCOMPARE(m_model->data(at({3})).toString(), QStringLiteral("0 Entrance"));
    m_view->refreshView();
    QCOMPARE(m_model->data(at({0})).toString(), QStringLiteral("0 Entrance"));
    QCOMPARE(m_model->data(at({1})).toString(), QStringLiteral("A"));
}

void TestGroupView::expandGroupOpensItsDevices()
{
    m_view->setCurrentIndex(at({0}));
    // Works on the current row, which is why A is selected first.
    QMetaObject::invokeMethod(m_view.get(), "expandGroup");
    QVERIFY(m_view->isExpanded(at({0})));
    QVERIFY(m_view->isExpanded(at({0, 0})));
    QVERIFY(m_view->isExpanded(at({0, 1})));
    QMetaObject::invokeMethod(m_view.get(), "collapseGroup");
    QVERIFY(!m_view->isExpanded(at({0})));
    // The tree view remembers a child's open state even while its parent is closed, so D1 is
    // checked separately.
    QVERIFY(!m_view->isExpanded(at({0, 0})));
}

// Creates the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestGroupView)
#include "tst_groupview.moc"
