// The table of actions and the rights they need: each right has the user editor's name in every
// refusal, and an operator who lacks a right is refused at the real entry point (the widget's own
// menu, button, check box, drag or drop) with the right named, and nothing stored changes.
#include "rightwalkwidgets.h"
#include "wrappedlines.h"

#include "account/widget_account_add.h"
#include "account/zkrightlistwidget.h"
#include "common/uitexttable.h"
#include "common/widget_popup.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "playback/widget_playback.h"
#include "widgets/dialog_base.h"
#include "widgets/groupview.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_device_group_input.h"
#include "widgets/zktreeview.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include "testwait.h"

namespace {

// The order the tree shows, which a drop would change.
QString treeOrder(ZKGroupsModel *groups)
{
    QStringList out;
    for (ZKGroup *g : groups->groups()) {
        out << g->Name;
        for (ZKGroupDevice *gd : g->devices()) {
            out << QStringLiteral("  ") + gd->Name;
            for (ZKGroupChannel *c : gd->channels())
                out << QStringLiteral("    ") + c->Name;
        }
    }
    return out.join(QLatin1Char('\n'));
}

// A press on the row and two moves past the drag distance, as the operator starts a drag (the
// first move makes an item view ready to drag, the second starts it). A drag that does start
// runs a real loop here: Escape ends it, as the operator would.
void dragFrom(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QWidget *viewport = view->viewport();
    QTimer escapes;
    escapes.setInterval(50);
    QObject::connect(&escapes, &QTimer::timeout, viewport, [viewport] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(viewport, &escape);
    });
    escapes.start();
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    const int step = QApplication::startDragDistance() + 5;
    for (int i = 1; i <= 2; ++i)
        sendMouse(viewport, QEvent::MouseMove, at + QPoint(0, i * step), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at + QPoint(0, 2 * step), Qt::NoButton);
}

// A drag of the row from the tree itself, dropped on the upper half of the target row: the
// drop reaches the tree during the drag, so it carries its source as in the console.
void dropInTree(GroupView *view, const QModelIndex &source, const QModelIndex &target)
{
    view->setCurrentIndex(source);
    auto *drag = new QDrag(view);
    drag->setMimeData(view->groupsModel()->mimeData({source}));
    const QPersistentModelIndex to(target);
    QWidget *viewport = view->viewport();
    QTimer::singleShot(0, viewport, [view, viewport, drag, to] {
        const auto upper = [view, &to] {
            const QRect r = view->visualRect(to);
            return QPoint(r.left() + 5, r.top() + 1);
        };
        QDragEnterEvent enter(upper(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // The first move arranges the tree for the dragged kind; the rows may have moved.
        QDragMoveEvent prime(upper(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &prime);
        QDragMoveEvent move(upper(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(upper()), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(viewport, &escape);
    });
    drag->exec(Qt::MoveAction);
    drag->deleteLater();
}

// The tree's own menu, asked for by a right click on the row, and its entry of that text.
void triggerTreeMenu(GroupView *view, const QModelIndex &index, int text)
{
    view->scrollTo(index);
    view->setCurrentIndex(index);
    const QPoint at = view->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY(view->contextMenu()->isVisible());
    for (QAction *action : view->contextMenu()->actions()) {
        if (action->text() == uiText(text)) {
            QVERIFY(action->isEnabled());
            action->trigger();
            view->contextMenu()->hide();
            return;
        }
    }
    QFAIL("the tree menu has no such entry");
}

} // namespace

class TestRightActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyRightHasTheUserEditorsName();
    void everyActionNamesItsRightsInItsRefusal_data();
    void everyActionNamesItsRightsInItsRefusal();
    void refusalTextsNameRightsOnlyAsTheUserEditorDoes();
    void twoLackingRightsAreNamedInOneSentence_data();
    void twoLackingRightsAreNamedInOneSentence();
    void noTextNamesARightAnotherWay_data();
    void noTextNamesARightAnotherWay();
    void refusalToastsKeepHyphenatedNamesWhole_data();
    void refusalToastsKeepHyphenatedNamesWhole();
    void lackingTheRightIsRefusedAtTheEntryPoint_data();
    void lackingTheRightIsRefusedAtTheEntryPoint();
    void holdingTheRightIsNotRefused_data();
    void holdingTheRightIsNotRefused();

private:
    // Logs op1 in with every right but the one given (RightCount: every right).
    void loginWithout(ZKRights::Right lacking);
    void walk(const QString &entry);

    std::unique_ptr<AccountRightsFixture> m_fixture;
    QList<int> m_refused; // the rights named by refusals
    int m_configured = 0;
    QStringList m_refusals;
};

void TestRightActions::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    // Some rows are made from the texts, before any fixture loads them.
    if (!uiTextTable() || uiTextTable()->count() == 0)
        loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(uiTextTable() && uiTextTable()->count() > 0);
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
}

void TestRightActions::cleanupTestCase()
{
    QZKAdapterRelease();
}

// Each row starts from the same fixture: a walk that was let through may have changed it.
void TestRightActions::init()
{
    m_fixture = std::make_unique<AccountRightsFixture>(2, 2);
    QVERIFY(uiTextTable() && uiTextTable()->count() > 0);
    // A second group, so that a group has somewhere to be dropped.
    QVERIFY(Model_ServiceLocator::groupsModel()->addGroup(QStringLiteral("Porch")));
    m_configured = 0;
    m_refused.clear();
    m_refusals.clear();
    ZKRights::setRefusalObserver([this](ZKRights::Right right, const QString &text) {
        m_refused << int(right);
        m_refusals << text;
    });
}

void TestRightActions::cleanup()
{
    ZKRights::setRefusalObserver({});
    Widget_DeviceManagement::setRemoteConfigSource({});
    Model_ServiceLocator::groupsModel()->clearCheckedChannels();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
}

void TestRightActions::loginWithout(ZKRights::Right lacking)
{
    ::loginWithout(*m_fixture, lacking);
}

void TestRightActions::everyRightHasTheUserEditorsName()
{
    AppConfig::instance()->setFlag(31, false);
    Widget_Account_Add editor(nullptr);
    QCOMPARE(editor.privilegeList()->count(), int(ZKRights::RightCount));
    for (int r = 0; r < ZKRights::RightCount; ++r)
        QCOMPARE(ZKRights::rightName(ZKRights::Right(r)), editor.privilegeList()->item(r)->text());
}

void TestRightActions::everyActionNamesItsRightsInItsRefusal_data()
{
    QTest::addColumn<int>("action");
    const QList<ZKRights::ActionEntry> &rows = ZKRights::actions();
    for (int i = 0; i < rows.size(); ++i) {
        // The table is indexed by its actions.
        QCOMPARE(int(rows.at(i).action), i);
        QTest::newRow(rows.at(i).name) << i;
    }
    QCOMPARE(int(rows.size()), int(ZKRights::ActionCount));
}

void TestRightActions::everyActionNamesItsRightsInItsRefusal()
{
    QFETCH(int, action);
    const ZKRights::ActionEntry &row = ZKRights::entry(ZKRights::Action(action));
    QVERIFY(!row.rights.isEmpty());
    QVERIFY(*row.entryPoints);
    for (ZKRights::Right right : row.rights) {
        const QString text = ZKRights::refusalText(right);
        QVERIFY2(text.contains(QLatin1Char(' ') + ZKRights::rightName(right) + QStringLiteral(" right")), qPrintable(text));
    }
    // Lacking them all: one refusal names every one of them.
    const QString all = ZKRights::refusalText(row.rights);
    for (ZKRights::Right right : row.rights)
        QVERIFY2(all.contains(ZKRights::rightName(right)), qPrintable(all));
}

void TestRightActions::twoLackingRightsAreNamedInOneSentence_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    using R = ZKRights::Right;
    const QList<std::tuple<const char *, R, R>> rows{
        {"two module rights", R::DeviceManagement, R::GroupManagement},
        {"a device right and a module right", R::RemoteConfiguration, R::DeviceManagement},
        {"a module right and a device right", R::DeviceManagement, R::RemoteConfiguration},
        {"two device rights", R::RemoteConfiguration, R::TwoWayTalk},
        {"two channel rights", R::Capture, R::Record},
        {"a channel right and a module right", R::LocalPlayback, R::Emap},
        {"a module right and a channel right", R::LocalRecordSchedule, R::PtzControl},
        {"a channel right and a device right", R::Playback, R::TwoWayTalk},
    };
    for (const auto &[name, first, second] : rows)
        QTest::newRow(name) << int(first) << int(second);
}

// "You do not have the Device Management and Group Management rights.": one sentence, each right
// by its editor's name, each "on this ..." with the right it belongs to.
void TestRightActions::twoLackingRightsAreNamedInOneSentence()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const QList<ZKRights::Right> rights{ZKRights::Right(first), ZKRights::Right(second)};
    const QString text = ZKRights::refusalText(rights);
    QVERIFY2(text.endsWith(QLatin1Char('.')) && text.count(QLatin1Char('.')) == 1, qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('%')), qPrintable(text));
    for (ZKRights::Right r : rights) {
        const QRegularExpression named(QStringLiteral(" ") + QRegularExpression::escape(ZKRights::rightName(r))
                                       + QStringLiteral(" (?:rights?\\b|and )"));
        QVERIFY2(named.match(text).hasMatch(), qPrintable(text));
        const ZKRights::Scope scope = ZKRights::scopeOf(r);
        if (scope != ZKRights::ModuleScope) {
            // Its place follows its own name (or the pair's, when both are held there).
            const QString where = scope == ZKRights::ChannelScope ? QStringLiteral("on this channel")
                                                                  : QStringLiteral("on this device");
            const QRegularExpression own(QRegularExpression::escape(ZKRights::rightName(r))
                                         + QStringLiteral(" rights? ") + where);
            const QRegularExpression pair(QRegularExpression::escape(ZKRights::rightName(r))
                                          + QStringLiteral(" and [\\w -]+ rights ") + where);
            QVERIFY2(own.match(text).hasMatch() || pair.match(text).hasMatch(), qPrintable(text));
        }
    }
    // The observer and the toast hear one refusal, naming the first right.
    ZKRights::refuse(rights);
    QCOMPARE(m_refusals, QStringList{text});
}

void TestRightActions::noTextNamesARightAnotherWay_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("otherNames"); // names the console used for it before, as a pattern
    using R = ZKRights::Right;
    const QMap<R, QString> other{
        {R::TwoWayTalk, QStringLiteral("(?i)\\btwo-way audio\\b")},
        {R::LocalRecordSchedule, QStringLiteral("\\bRecording Schedule\\b|(?<!Local )\\bRecord Schedule\\b")},
        {R::Emap, QStringLiteral("\\bE-Map\\b")},
    };
    for (int r = 0; r < ZKRights::RightCount; ++r)
        QTest::newRow(qPrintable(ZKRights::rightName(R(r)))) << r << other.value(R(r));
}

// A right has one name wherever the operator reads it: a text that is a right's name (a menu
// entry, a page title, a log type) is written as the user editor writes it, and no text uses a
// name the console gave the right before.
void TestRightActions::noTextNamesARightAnotherWay()
{
    QFETCH(int, right);
    QFETCH(QString, otherNames);
    const QString name = ZKRights::rightName(ZKRights::Right(right));
    const QRegularExpression before(otherNames);
    QVERIFY(before.isValid());
    QStringList wrong;
    for (int id = 0; id < uiTextTable()->count(); ++id) {
        const QString text = uiText(id);
        if (text.trimmed().compare(name, Qt::CaseInsensitive) == 0 && text.trimmed() != name)
            wrong << QStringLiteral("%1: %2").arg(id).arg(text);
        else if (!otherNames.isEmpty() && before.match(text).hasMatch())
            wrong << QStringLiteral("%1: %2").arg(id).arg(text);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// "You do not have the snapshot right": a refusal that names a right uses the editor's name.
void TestRightActions::refusalTextsNameRightsOnlyAsTheUserEditorDoes()
{
    QStringList names;
    for (int r = 0; r < ZKRights::RightCount; ++r)
        names << ZKRights::rightName(ZKRights::Right(r));
    const QRegularExpression refusal(QStringLiteral("not have|has no|have no|needs|^\\(no "),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression named(QStringLiteral("\\b(?:the|no|and)\\s+((?:[\\w-]+\\s){0,3}?[\\w-]+)\\s+rights?\\b(?![-\\w])"));
    QStringList wrong;
    for (int id = 0; id < uiTextTable()->count(); ++id) {
        const QString text = uiText(id);
        if (!refusal.match(text).hasMatch())
            continue;
        for (auto it = named.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!names.contains(name))
                wrong << QStringLiteral("%1: %2").arg(id).arg(text);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestRightActions::refusalToastsKeepHyphenatedNamesWhole_data()
{
    QTest::addColumn<QString>("text");
    for (int r = 0; r < ZKRights::RightCount; ++r)
        QTest::newRow(qPrintable(ZKRights::rightName(ZKRights::Right(r)))) << ZKRights::refusalText(ZKRights::Right(r));
    for (const ZKRights::ActionEntry &row : ZKRights::actions())
        if (row.rights.size() > 1)
            QTest::newRow(row.name) << ZKRights::refusalText(row.rights);
    // The longest names together, in the sentence that names two.
    QTest::newRow("E-map and Two-way Talk")
        << ZKRights::refusalText(QList<ZKRights::Right>{ZKRights::TwoWayTalk, ZKRights::Emap});
}

// The toast wraps at spaces (and in paths), never after the hyphen inside "E-map" or "Two-way":
// the toast's own text laid out in its font at every width down to a few words.
void TestRightActions::refusalToastsKeepHyphenatedNamesWhole()
{
    QFETCH(QString, text);
    Widget_Popup popup(60000);
    QVERIFY(popup.setContent(text, 0));
    QLabel *label = nullptr;
    for (QLabel *l : popup.findChildren<QLabel *>())
        if (!l->text().isEmpty())
            label = l;
    QVERIFY(label);
    const QString shown = label->text();
    QCOMPARE(QString(shown).remove(QChar(0x200b)).remove(QChar(0x2060)), text);
    const QMargins margins = popup.layout()->contentsMargins();
    const int widest = Widget_Popup::kWidth - margins.left() - margins.right();
    QStringList wrong;
    for (int width = widest; width >= 60; --width) {
        for (const WrappedLine &line : wrappedLines(shown, label->font(), width)) {
            const int end = line.start + line.length;
            if (end <= 0 || end >= shown.size())
                continue;
            const QString ending = shown.mid(line.start, line.length).remove(QChar(0x2060)).trimmed();
            if (ending.endsWith(QLatin1Char('-')) && shown.at(end).isLetterOrNumber())
                wrong << QStringLiteral("%1 px: \"%2\"").arg(width).arg(ending);
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QLatin1Char('\n'))));
}

void TestRightActions::lackingTheRightIsRefusedAtTheEntryPoint_data()
{
    using R = ZKRights::Action;
    // Every row drives a widget as the operator does.
    addEntryRows({
        {"group tree menu Modify on a group", R::GroupRename},
        {"group tree menu Modify on a device", R::GroupRename},
        {"group tree menu Delete on a group", R::GroupDelete},
        {"group tree menu Delete on a device", R::GroupDelete},
        {"group tree menu Delete on a channel", R::GroupDelete},
        {"group tree drag of a device", R::GroupReorder},
        {"group tree drop of a group", R::GroupReorder},
        {"group tree drop of a device", R::GroupReorder},
        {"device row pencil", R::DeviceModify},
        {"device row bin", R::DeviceDelete},
        {"device row gear", R::DeviceRemoteConfig},
        {"firmware upgrade window Start", R::DeviceFirmwareUpgrade},
        {"remote playback channel check box", R::PlaybackSelect},
        {"remote playback channel drag", R::PlaybackDrag},
    });
}

void TestRightActions::walk(const QString &entry)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    const QModelIndex group = groups->indexOfGroup(m_fixture->group);
    const QModelIndex device = groups->index(1, 0, group);
    const QModelIndex channel = groups->index(0, 0, device);
    if (entry.startsWith(QLatin1String("group tree")) || entry.startsWith(QLatin1String("device row"))) {
        Widget_Wizard_ImportGroup page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        GroupView *view = page.groupView();
        view->expandAll();
        const QModelIndex row = entry.endsWith(QLatin1String("a group"))    ? group
                              : entry.endsWith(QLatin1String("a channel"))  ? channel
                                                                           : device;
        if (entry.contains(QLatin1String("menu Modify"))) {
            triggerTreeMenu(view, row, GroupView::kModifyText);
        } else if (entry.contains(QLatin1String("menu Delete"))) {
            triggerTreeMenu(view, row, GroupView::kDeleteText);
        } else if (entry.contains(QLatin1String("drag"))) {
            dragFrom(view, row);
        } else if (entry.contains(QLatin1String("drop"))) {
            // The second group, or the second device, dropped above the first of its kind.
            const QModelIndex second = groups->index(1, 0);
            if (row == group)
                dropInTree(view, second, group);
            else
                dropInTree(view, device, groups->index(0, 0, group));
        } else {
            Widget_Device_Item *item = page.deviceItems()->items().at(1);
            ZKDevice *d = item->device();
            d->setStatus(ZKDevice::Online);
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(item, &enter);
            Widget_DeviceManagement::setRemoteConfigSource([this] {
                return Widget_DeviceManagement::RemoteConfigRunner([this](ZKDevice *, QWidget *) { ++m_configured; });
            });
            QPushButton *button = entry.endsWith(QLatin1String("pencil")) ? item->titleBar()->modifyButton()
                                : entry.endsWith(QLatin1String("bin"))    ? item->titleBar()->deleteButton()
                                                                          : item->titleBar()->controlButton();
            QVERIFY2(button->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }
    if (entry.startsWith(QLatin1String("firmware"))) {
        // The window lists a device that offers new firmware; the operator ticks it and starts.
        ZKDevice *d = m_fixture->devices().at(1);
        Widget_Ftp_Upgrade *window = Widget_Ftp_Upgrade::instance();
        auto gone = qScopeGuard([] { Widget_Ftp_Upgrade::destroy(); });
        window->addDevice(d);
        window->table()->item(0, Widget_Ftp_Upgrade::TickColumn)->setCheckState(Qt::Checked);
        window->startButton()->click();
        // A refused device is not marked as taken by the upgrade either.
        if (!ZKRights::allows(ZKRights::DeviceFirmwareUpgrade, d->ID))
            QCOMPARE(window->entries().at(0).started, false);
        return;
    }
    Widget_Playback page(nullptr);
    page.resize(1100, 760);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    ZkTreeView *tree = page.treeView();
    tree->expandAll();
    if (entry.endsWith(QLatin1String("check box"))) {
        tree->scrollTo(channel);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = tree->visualRect(channel);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
        // The click reached the box: the channel is taken exactly when the user may play it back.
        const auto *c = static_cast<const ZKGroupChannel *>(channel.internalPointer());
        QCOMPARE(groups->checkedChannels().isEmpty(), !ZKRights::allows(ZKRights::PlaybackSelect, c->ID));
    } else {
        dragFrom(tree, channel);
    }
}

// For an operator who lacks the right, and holds every other one.
void TestRightActions::lackingTheRightIsRefusedAtTheEntryPoint()
{
    QFETCH(QString, entry);
    QFETCH(int, action);
    const ZKRights::ActionEntry &row = ZKRights::entry(ZKRights::Action(action));
    const ZKRights::Right right = row.rights.first();
    loginWithout(right);
    ModalAnswerer answers;
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    const QString stored = storedState();
    const QString order = treeOrder(groups);
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answers.shown, 0);
    QCOMPARE(m_configured, 0);
    QCOMPARE(m_refused, QList<int>{int(right)});
    QVERIFY2(m_refusals.first().contains(ZKRights::rightName(right)), qPrintable(m_refusals.first()));
    QCOMPARE(storedState(), stored);
    QCOMPARE(treeOrder(groups), order);
}

void TestRightActions::holdingTheRightIsNotRefused_data()
{
    lackingTheRightIsRefusedAtTheEntryPoint_data();
}

// The same walk by an operator who holds every right: the entry point is reached and lets him
// through (so a refusal above is the right's doing, not a walk that missed its widget).
void TestRightActions::holdingTheRightIsNotRefused()
{
    QFETCH(QString, entry);
    loginWithout(ZKRights::RightCount);
    ModalAnswerer answers;
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_refused, QList<int>{});
}

int main(int argc, char **argv)
{
    // Drags run a real drag loop here, so a drop carries its source as in the console (the
    // offscreen platform ends every drag at once).
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestRightActions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rightactions.moc"
