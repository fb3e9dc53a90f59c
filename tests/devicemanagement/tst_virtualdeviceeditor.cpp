/*
 * Tests the editor that gathers channels of real devices into virtual ones, through the whole
 * dialog and through its trees alone. A test puts ZKDevice objects into a shared list, fills the
 * trees from it, selects items, calls a slot, and then compares the items, the tree's own devices,
 * the stored devices and the messages shown. Edits go to the tree's own devices, while a stored
 * device only gets pending marks, which disappear when the tree is destroyed without OK. The
 * stored devices must outlive the trees, so the shared list is freed only after a test function
 * has returned. An ID of -1 marks a virtual device that is not stored yet.
 */
#include "common/uitexttable.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/widget_device_add_virtual.h"
#include "devicemanagement/zkrealdevicetree.h"
#include "devicemanagement/zkvirtualdevicetree.h"
#include "programdir.h"

#include <QPushButton>
#include <QTest>

namespace {

// Records messages as they are sent so tests can compare them in order. The object registers
// itself on construction and sets the hooks to null on destruction, so only one may exist at a
// time: destroying a second would also unhook the first.
class ToastHooks : public ZKSubsystemHooks
{
public:
    QStringList toasts;
    ToastHooks() { setSubsystemHooks(this); }
    ~ToastHooks() override { setSubsystemHooks(nullptr); }
    void toast(const QString &text) override { toasts << text; }
};

// The expected message for an import of several channels: the number directly followed by text
// 597, so several(14) begins with "14" and no space is added here.
QString several(int n)
{
    return QString::number(n) + uiText(597);
}

} // namespace

class tst_VirtualDeviceEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<ToastHooks> m_hooks;
    // Both the input for the trees and the owner of every device the helpers make; cleanup()
    // deletes them.
    QList<ZKDevice *> m_devices;

    // Only the channel count is set and no channel objects are made. The real tree builds its
    // channel items from ChannelNum.
    ZKDevice *realDevice(qint64 id, const QString &name, unsigned channels)
    {
        auto *d = new ZKDevice;
        d->ID = id;
        d->Name = name;
        d->ChannelNum = channels;
        m_devices << d;
        return d;
    }

    // A stored virtual device holding the given channels of one real device, each stored.
    ZKDevice *storedVirtual(qint64 id, const QString &name, ZKDevice *real, const QList<int> &channels)
    {
        auto *v = new ZKDevice;
        v->ID = id;
        v->Name = name;
        v->IsVirtualDevice = true;
        for (int no : channels) {
            // The mask starts from zero for each channel, so nothing carries over from one call to
            // the next.
            quint64 mask = 0;
            v->addVirtualChannels(real, no, mask);
        }
        // Gives the channels IDs and row numbers as if they came from the database: for device 10
        // the IDs run 1001, 1002 and so on, and the rows start at 0.
        qint64 rowId = id * 100;
        int row = 0;
        for (ZKVirtualChannel *vc : v->getVirtualChannels()) {
            vc->ID = ++rowId;
            vc->RowNo = row++;
        }
        m_devices << v;
        return v;
    }

    // Matches by the text shown, so the real devices of one test need different names. Without a
    // match it returns null, which a caller that goes on to child() must not get.
    static QTreeWidgetItem *findReal(ZKRealDeviceTree *tree, const ZKDevice *device)
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == device->Name)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }

    // Reaches the slot by its name at run time. A renamed slot would still compile and merely not
    // run, which the comparisons after the call would then show.
    static void clickImport(Widget_Device_Add_Virtual &editor)
    {
        QMetaObject::invokeMethod(&editor, "OnImport");
    }

private slots:
    void initTestCase()
    {
        // Once for all tests, because the expected messages are looked up by number in this table.
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    }

    void init()
    {
        m_hooks = std::make_unique<ToastHooks>();
    }

    // QtTest runs this after each test function, also after a failed comparison. The function's
    // local trees and editors are gone by then, so nothing still points at the devices deleted
    // here.
    void cleanup()
    {
        m_hooks.reset();
        qDeleteAll(m_devices);
        m_devices.clear();
    }

    void withoutVirtualDevicesOneEmptyDeviceIsOffered()
    {
        realDevice(1, QStringLiteral("DVR"), 4);
        // Declared outside the block so that the list is examined after the editor is destroyed,
        // which shows that it does not depend on the editor.
        ZKVirtualDeviceList *result = nullptr;
        {
            Widget_Device_Add_Virtual editor(m_devices);
            ZKVirtualDeviceTree *tree = editor.virtualTree();
            QCOMPARE(tree->topLevelItemCount(), 1);
            QCOMPARE(tree->topLevelItem(0)->text(0), uiText(584));
            QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
            QCOMPARE(editor.realTree()->topLevelItemCount(), 1);
            QCOMPARE(editor.realTree()->topLevelItem(0)->childCount(), 4);
            // Sender and receiver share a thread, so the lambda runs during OnYes and the result
            // is set before the block ends.
            connect(&editor, &Widget_DialogBase::doneRequest, this, [&](ResultType r, QObject *o) {
                QCOMPARE(r, ResultAccept);
                result = qobject_cast<ZKVirtualDeviceList *>(o);
            });
            QMetaObject::invokeMethod(&editor, "OnYes");
        }
        QVERIFY(result);
        QCOMPARE(result->devices().size(), 1);
        // The offered device is new, so it carries -1 and no channels; the caller can tell it from
        // a stored one by this ID.
        QCOMPARE(result->devices().first()->ID, qint64(-1));
        QVERIFY(result->devices().first()->IsVirtualDevice);
        QCOMPARE(result->devices().first()->ChannelNum, 0u);
        delete result;
    }

    // The real device has 16 channels and the virtual one already holds 2 of them, so the first
    // import adds 14 and reports that number. A second import finds nothing to add and gives text
    // 594.
    void importAddsOnlyMissingChannels()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 16);
        ZKDevice *live = storedVirtual(10, QStringLiteral("Lobby"), real, {2, 4});
        Widget_Device_Add_Virtual editor(m_devices);
        // Selecting the device item and not one of its channels makes Import take the whole
        // device.
        editor.realTree()->setCurrentItem(findReal(editor.realTree(), real));
        clickImport(editor);
        QCOMPARE(m_hooks->toasts, QStringList{several(14)});
        QCOMPARE(editor.virtualTree()->topLevelItem(0)->childCount(), 16);
        QCOMPARE(editor.virtualTree()->devices().first()->getVirtualChannels().size(), 16);
        // The stored device is untouched until the caller stores the result.
        QCOMPARE(live->getVirtualChannels().size(), 2);
        clickImport(editor);
        QCOMPARE(m_hooks->toasts.last(), uiText(594));
        QCOMPARE(editor.virtualTree()->topLevelItem(0)->childCount(), 16);
    }

    // Channel -1 stands for the whole device. A positive result is the number of channels added
    // and -4 means the channel is already in. With channel 2 held beforehand, the whole device
    // adds 16 - 1 = 15.
    void importMessages_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("result");
        QTest::newRow("one channel") << 7 << 1;
        QTest::newRow("channel already in") << 2 << -4;
        QTest::newRow("all") << -1 << 15;
    }

    void importMessages()
    {
        QFETCH(int, channel);
        QFETCH(int, result);
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 16);
        storedVirtual(10, QStringLiteral("Lobby"), real, {2});
        ZKVirtualDeviceTree tree;
        // No item is selected afterwards, so the import relies on fill() leaving the virtual
        // device as the target.
        tree.fill(m_devices);
        QCOMPARE(tree.importChannels(real, channel, true), result);
        // One added channel and a duplicate have fixed texts; only larger counts put the number
        // into the message.
        const QString expected = result == 1 ? uiText(596) : result == -4 ? uiText(595) : several(result);
        QCOMPARE(m_hooks->toasts, QStringList{expected});
    }

    // With 60 of 64 places taken, importing 16 channels adds just the 4 that fit and reports 4,
    // not an error. Once the device is full the same call returns -2, and the message carries the
    // limit between two texts.
    void virtualDeviceTakesAtMost64Channels()
    {
        ZKDevice *big = realDevice(1, QStringLiteral("Big"), 60);
        ZKDevice *real = realDevice(2, QStringLiteral("NVR"), 16);
        QList<int> sixty;
        for (int i = 0; i < 60; ++i)
            sixty << i;
        storedVirtual(10, QStringLiteral("Wall"), big, sixty);
        ZKVirtualDeviceTree tree;
        tree.fill(m_devices);
        QCOMPARE(tree.importChannels(real, -1, true), 4);
        QCOMPARE(m_hooks->toasts.last(), several(4));
        QCOMPARE(tree.topLevelItem(0)->childCount(), 64);
        QCOMPARE(tree.importChannels(real, -1, true), -2);
        QCOMPARE(m_hooks->toasts.last(), uiText(592) + QStringLiteral("64") + uiText(593));
    }

    // The stored device must keep its name while the editor is open: a rename changes the tree's
    // copy and leaves only a pending mark and name on the original. The inner block ends the
    // editor without OK, so the last check sees what its destruction undoes.
    void renameRules()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        ZKDevice *live = storedVirtual(10, QStringLiteral("Lobby"), real, {0});
        {
            Widget_Device_Add_Virtual editor(m_devices);
            ZKVirtualDeviceTree *tree = editor.virtualTree();
            QString typed = QStringLiteral("Lobby");
            QString offered;
            // Replaces the name dialog, so nothing waits for input. It captures by reference:
            // changing typed between calls changes the next answer, and offered shows what the
            // dialog would have started with.
            tree->askName = [&](const QString &, const QString &initial, QString *name) -> bool {
                offered = initial;
                *name = typed;
                return true;
            };
            tree->setCurrentItem(tree->topLevelItem(0));
            tree->OnModify();
            QCOMPARE(offered, QStringLiteral("Lobby"));
            // Confirming the unchanged name is refused with the same text as a clash with another
            // device, and no mark is set.
            QCOMPARE(m_hooks->toasts, QStringList{uiText(586)});
            QVERIFY(!live->pendingRename);

            typed = QStringLiteral("Hall");
            tree->OnModify();
            QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Hall"));
            QCOMPARE(tree->devices().first()->Name, QStringLiteral("Hall"));
            QVERIFY(live->pendingRename);
            // Three places differ now: the tree's copy is Hall, the stored device's pendingName is
            // Hall, and its Name is still Lobby.
            QCOMPARE(live->pendingName, QStringLiteral("Hall"));
            QCOMPARE(live->Name, QStringLiteral("Lobby"));

            // A channel item is no rename target; the editor disables Modify for it.
            QMetaObject::invokeMethod(&editor, "OnRightTreeItemClicked",
                                      Q_ARG(QTreeWidgetItem *, tree->topLevelItem(0)->child(0)), Q_ARG(int, 0));
            QVERIFY(!editor.modifyButton()->isEnabled());
        }
        // Closed without OK: the mark is gone.
        QVERIFY(!live->pendingRename);
    }

    void addRefusesATakenName()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        storedVirtual(10, QStringLiteral("Lobby"), real, {0});
        ZKVirtualDeviceTree tree;
        tree.fill(m_devices);
        QString typed = QStringLiteral("Lobby");
        // Ignores the title and the initial text; the answer is whatever typed holds at the moment
        // of the call.
        tree.askName = [&](const QString &, const QString &, QString *name) { *name = typed; return true; };
        tree.OnAddDev();
        QCOMPARE(tree.topLevelItemCount(), 1);
        QCOMPARE(m_hooks->toasts, QStringList{uiText(586)});
        typed = QStringLiteral("Yard");
        tree.OnAddDev();
        // The free name adds a second device at the end and makes it current, so an import that
        // follows would go into it.
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.currentItem(), tree.topLevelItem(1));
        QCOMPARE(tree.devices().last()->ID, qint64(-1));
    }

    // A virtual device without channels is not kept: removing its only channel removes its item
    // and marks the stored device as well. Destroying the tree without handing over its devices
    // counts as Cancel.
    void deletingTheLastChannelDeletesTheDeviceUntilCancel()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        ZKDevice *live = storedVirtual(10, QStringLiteral("Lobby"), real, {1});
        {
            ZKVirtualDeviceTree tree;
            tree.fill(m_devices);
            tree.setCurrentItem(tree.topLevelItem(0)->child(0));
            tree.OnDelete();
            QCOMPARE(tree.topLevelItemCount(), 0);
            QVERIFY(tree.devices().isEmpty());
            QVERIFY(live->pendingDelete);
            // The stored channel is only marked, not taken out of the list, which is why first()
            // is still valid here.
            QVERIFY(live->getVirtualChannels().first()->markedForRemoval);
        }
        // Cancel: the stored device and channel are as they were and shown again.
        QVERIFY(!live->pendingDelete);
        QVERIFY(!live->getVirtualChannels().first()->markedForRemoval);
        ZKVirtualDeviceTree again;
        again.fill(m_devices);
        QCOMPARE(again.topLevelItemCount(), 1);
        QCOMPARE(again.topLevelItem(0)->childCount(), 1);
    }

    void deletingAnOpenChannelAsksFirst()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        ZKDevice *live = storedVirtual(10, QStringLiteral("Lobby"), real, {0, 1});
        ZKVirtualDeviceTree tree;
        tree.fill(m_devices);
        QStringList asked;
        bool answer = false;
        // Only channel 1 is reported open. The comparison with live means the tree has to ask
        // about the stored device and not about its own copy, or no question would come.
        tree.isChannelOpen = [&](ZKDevice *v, qint64 realId, int no) { return v == live && realId == 1 && no == 1; };
        tree.confirm = [&](const QString &q) { asked << q; return answer; };
        tree.setCurrentItem(tree.topLevelItem(0)->child(1));
        tree.OnDelete();
        QCOMPARE(asked, QStringList{uiText(589)});
        // A refusal leaves both the item and the stored channel alone, and the item stays current,
        // so OnDelete can be called again without selecting it anew.
        QCOMPARE(tree.topLevelItem(0)->childCount(), 2);
        QVERIFY(!live->getVirtualChannels().at(1)->markedForRemoval);
        answer = true;
        tree.OnDelete();
        QCOMPARE(tree.topLevelItem(0)->childCount(), 1);
        QVERIFY(live->getVirtualChannels().at(1)->markedForRemoval);
        // Channel 0 remains, so the device itself is not marked, unlike when the last channel
        // goes.
        QVERIFY(!live->pendingDelete);
        tree.setCurrentItem(tree.topLevelItem(0));
        answer = false;
        // Deleting the whole device asks a different question, 588 in place of 589, and a refusal
        // keeps the device.
        tree.isChannelOpen = [](ZKDevice *, qint64, int) { return true; };
        tree.OnDelete();
        QCOMPARE(asked.last(), uiText(588));
        QCOMPARE(tree.topLevelItemCount(), 1);
    }

    // No virtual device is stored, so the channels go into the new empty one that fill() offers.
    // Removing position 2 from channels 0, 1, 2, 3 leaves 0, 1, 3, so position 2 then holds
    // channel 3 and ChannelNum drops to 3.
    void deletingANewChannelNeedsNoMarks()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        ZKVirtualDeviceTree tree;
        tree.fill(m_devices);
        QCOMPARE(tree.importChannels(real, -1, false), 4);
        tree.setCurrentItem(tree.topLevelItem(0)->child(2));
        tree.OnDelete();
        QCOMPARE(tree.topLevelItem(0)->childCount(), 3);
        QCOMPARE(tree.devices().first()->ChannelNum, 3u);
        QCOMPARE(tree.devices().first()->getVirtualChannels().at(2)->ChannelNo, 3);
    }

    void importWithoutTargets()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        Widget_Device_Add_Virtual editor(m_devices);
        // A real channel chosen but no virtual device current: Import says nothing.
        editor.realTree()->setCurrentItem(findReal(editor.realTree(), real)->child(1));
        // Cleared explicitly, because the editor may open with a virtual device already current.
        editor.virtualTree()->setCurrentItem(nullptr);
        clickImport(editor);
        QVERIFY(m_hooks->toasts.isEmpty());
        // Unlike the single import, Import All does report the missing target, with two messages
        // in this order.
        QMetaObject::invokeMethod(&editor, "OnImportAll");
        QCOMPARE(m_hooks->toasts, (QStringList{uiText(590), uiText(598)}));
        // Nothing chosen on the real side.
        m_hooks->toasts.clear();
        editor.realTree()->setCurrentItem(nullptr);
        // The virtual target is back, so the missing choice on the real side is the only reason
        // left for the message.
        editor.virtualTree()->setCurrentItem(editor.virtualTree()->topLevelItem(0));
        clickImport(editor);
        QCOMPARE(m_hooks->toasts, QStringList{uiText(531)});
    }

    // The two real devices give 4 + 2 = 6 channels in one virtual device, with one message for the
    // whole run and not one for each device.
    void importAllGoesThroughEveryDevice()
    {
        realDevice(1, QStringLiteral("A"), 4);
        realDevice(2, QStringLiteral("B"), 2);
        Widget_Device_Add_Virtual editor(m_devices);
        QMetaObject::invokeMethod(&editor, "OnImportAll");
        QCOMPARE(editor.virtualTree()->topLevelItem(0)->childCount(), 6);
        QCOMPARE(m_hooks->toasts, QStringList{uiText(599)});
        QMetaObject::invokeMethod(&editor, "OnImportAll");
        QCOMPARE(m_hooks->toasts.last(), uiText(599));
    }

    // With a zero channel, the last of the 5 channels, index 4, is labelled 0 in the real tree,
    // while index 3 keeps its usual index + 1, that is 4.
    void zeroChannelLabels()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("Z"), 5);
        real->hasZeroChannel = 1;
        {
            ZKRealDeviceTree realTree;
            realTree.fill(m_devices);
            QCOMPARE(realTree.topLevelItem(0)->child(4)->text(0), uiText(1489) + QStringLiteral("0"));
            QCOMPARE(realTree.topLevelItem(0)->child(3)->text(0), uiText(1489) + QStringLiteral("4"));
        }
        ZKVirtualDeviceTree one;
        one.fill(m_devices);
        // Imported alone, the channel's label uses index + 1, giving Z_5; imported with the whole
        // device below, it becomes Z_0. Each case uses a fresh tree, since a channel already in
        // would not be added again.
        QCOMPARE(one.importChannels(real, 4, false), 1);
        QCOMPARE(one.topLevelItem(0)->child(0)->text(0), QStringLiteral("%1(Z_5)").arg(uiText(1489)));
        ZKVirtualDeviceTree all;
        all.fill(m_devices);
        QCOMPARE(all.importChannels(real, -1, false), 5);
        QCOMPARE(all.topLevelItem(0)->child(4)->text(0), QStringLiteral("%1(Z_0)").arg(uiText(1489)));
    }

    // OK passes ownership along: the tree gives up its devices, the result list holds them past
    // the editor's end, and the receiver deletes the list. Stored devices come first and keep
    // their ID, then the added ones.
    void okHandsTheDevicesOver()
    {
        ZKDevice *real = realDevice(1, QStringLiteral("NVR"), 4);
        storedVirtual(10, QStringLiteral("Lobby"), real, {0});
        ZKVirtualDeviceList *result = nullptr;
        {
            Widget_Device_Add_Virtual editor(m_devices);
            editor.virtualTree()->askName = [](const QString &, const QString &, QString *name) {
                *name = QStringLiteral("New");
                return true;
            };
            editor.virtualTree()->OnAddDev();
            connect(&editor, &Widget_DialogBase::doneRequest, this,
                    [&](ResultType, QObject *o) { result = qobject_cast<ZKVirtualDeviceList *>(o); });
            QMetaObject::invokeMethod(&editor, "OnYes");
            // If the tree still owned the devices, its destruction at the end of this block would
            // leave the list with dangling pointers.
            QVERIFY(!editor.virtualTree()->ownsDevices());
        }
        QVERIFY(result);
        QCOMPARE(result->devices().size(), 2);
        QCOMPARE(result->devices().at(0)->ID, qint64(10));
        QCOMPARE(result->devices().at(0)->getVirtualChannels().size(), 1);
        QCOMPARE(result->devices().at(1)->Name, QStringLiteral("New"));
        delete result;
    }
};

QTEST_MAIN(tst_VirtualDeviceEditor)
#include "tst_virtualdeviceeditor.moc"
