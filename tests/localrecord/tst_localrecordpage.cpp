// The local-record page: its frame and registration, and the settings and running-information
// half (loop recording, day count, automatic deletion, save paths, start and stop).
#include "recordpagetestsupport.h"
#include "testwait.h"
#include "wrappedlines.h"

#include "db/zkrightactions.h"
#include "localrecord/localrecordhelpers.h"
#include "localrecord/ui/localrecordpages.h"
#include "localrecord/ui/widget_local_record_runninginfo.h"
#include "localrecord/ui/widget_local_record_schedule.h"
#include "localrecord/ui/widget_recordsche_time.h"
#include "localrecord/ui/widhet_local_record_scheandmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zktreemodel.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"
#include "db/zkgroup.h"
#include "widgets/zkcombobox.h"
#include "widgets/zktableview.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>

namespace {
// Typed as 64 bits so that the products below do not overflow: 100000 times 1048576 is about 105
// billion, far beyond 32 bits.
constexpr quint64 kMB = quint64(1) << 20;

// Every folder measures 100000 MB with 90000 MB free, but folders named "full" only 2000 MB.
void measureFolders()
{
    // The measurement is one setting for the whole process and stays until it is replaced. Tests
    // may set their own, and init() brings this one back before the next.
    ZKLocalDiskInfo::setMeasurement([](const QString &path) {
        // The match is on the whole path, so a folder called "full disk" counts as full as well.
        const bool full = path.contains(QStringLiteral("full"));
        return std::optional<Platform::DiskSpace>(
            Platform::DiskSpace{QStringLiteral("/"), 100000 * kMB, (full ? 2000 : 90000) * kMB});
    });
}
} // namespace

// The tests share one fixture, one engine and the singleton ZKTreeModel, so a change to the save
// paths, the channels' binding or the notice handlers lasts beyond the test that makes it. Tests
// therefore put such things back, several of them through scope guards that also run when a check
// fails and the function returns early.
class tst_LocalRecordPage : public QObject
{
    Q_OBJECT

    RecordPageFixture f;

    static Qt::CheckState rowCheck(QTableWidget *table, int row) { return table->item(row, 0)->checkState(); }

    // Where the check box of a save path's row is drawn.
    static QPoint checkBoxOf(QTableWidget *table, int row)
    {
        // The style is asked with an option built like the one for painting the item. Without
        // HasCheckIndicator the style has no reason to place a box.
        QStyleOptionViewItem option;
        option.initFrom(table->viewport());
        option.rect = table->visualItemRect(table->item(row, 0));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = table->item(row, 0)->text();
        // The centre is in viewport coordinates, so the clicks that use it must be sent to the
        // viewport and not to the table.
        return table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table).center();
    }

    // Takes a snapshot of the channels' check flags, so that a test can show that a series of
    // clicks changed none of them.
    static QList<bool> checkFlags(const QList<ZKGroupChannel *> &channels)
    {
        QList<bool> flags;
        for (const ZKGroupChannel *c : channels)
            flags << c->scheduleChecked;
        return flags;
    }

private slots:
    void initTestCase()
    {
        // Set before the fixture starts, so that whatever converts local times during the run does
        // so in UTC.
        qputenv("TZ", "UTC");
        f.setUp();
        // One engine for the whole run: the running-information model is the console's one.
        f.startTest();
        // Passes the engine's status signal on to the singleton model that the pages show in their
        // information table.
        connect(f.engine.get(), &ZKLocalRecordOperator::localRecordStatusChanegeReq,
                ZKLocalRecordRunningInfoModel::getInstance(), &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        measureFolders();
    }
    void cleanupTestCase()
    {
        // Undone in the reverse order of initTestCase(): the engine's test ends before the fixture
        // it runs in is taken down.
        f.endTest();
        f.tearDown();
    }
    void init()
    {
        // Resets what an earlier test may have left, even one that stopped at a failed check:
        // collected toasts, another user, an open Local Playback or a changed measurement.
        f.toasts.clear();
        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));
        ZKTreeModel::getInstance()->setLocalPlaybackOpen(false);
        measureFolders();
    }

    void sizesReadAsDecimalGigabytes_data()
    {
        QTest::addColumn<quint64>("megabytes");
        QTest::addColumn<QString>("shown");
        // The size comes in megabytes and is divided by 1024, then shown with two decimals: 1536
        // gives 1.50, 2024 gives 1.9765625 and so 1.98, and 100000 gives 97.65625 and so 97.66.
        QTest::newRow("one and a half") << quint64(1536) << QStringLiteral("1.50");
        QTest::newRow("just under two") << quint64(2024) << QStringLiteral("1.98");
        QTest::newRow("one") << quint64(1024) << QStringLiteral("1.00");
        QTest::newRow("none") << quint64(0) << QStringLiteral("0.00");
        QTest::newRow("large") << quint64(100000) << QStringLiteral("97.66");
    }
    void sizesReadAsDecimalGigabytes()
    {
        QFETCH(quint64, megabytes);
        QFETCH(QString, shown);
        QCOMPARE(Widget_local_record_RunningInfo::sizeText(megabytes), shown);
    }

    void diskTableShowsTheSavePaths()
    {
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        const QList<SavePathInfo> paths = ZKTreeModel::getInstance()->savePaths();
        // The fixture provides three save paths. Rows count from 0 and the number shown in the
        // first column from 1.
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 4);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
            QCOMPARE(rowCheck(table, row), Qt::Checked);
            // The table shows paths with the platform's separators while the model keeps forward
            // slashes, so one side is converted before comparing.
            QCOMPARE(QDir::fromNativeSeparators(table->item(row, 1)->text()), paths.at(row).path);
            QCOMPARE(table->item(row, 2)->text(), QStringLiteral("97.66"));
            // 90000 MB free divided by 1024 is 87.890625, shown as 87.89.
            QCOMPARE(table->item(row, 3)->text(), QStringLiteral("87.89"));
        }
        QCOMPARE(table->horizontalHeaderItem(1)->text(), uiText(538));
        QCOMPARE(page.diskHeaderBox()->checkState(), Qt::Checked);
        QCOMPARE(page.showOrHideButton()->objectName(), QStringLiteral("showorhide"));
    }

    // The figures are those of each folder now: a volume mounted over it, or one filling up,
    // shows when the page is shown and while it stays shown.
    void diskTableFollowsTheFoldersFigures()
    {
        // Built while the usual measurement is in force, so the table starts with figures that the
        // next steps must replace.
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("97.66"));
        const auto measure = [](quint64 totalMB, quint64 freeMB) {
            // Captured by value, because the stored function is called long after this call has
            // returned.
            ZKLocalDiskInfo::setMeasurement([totalMB, freeMB](const QString &) {
                return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), totalMB * kMB, freeMB * kMB});
            });
        };
        // 20 MB and 10 MB are 0.0195 and 0.0098 of 1024, so the table must show 0.02 and 0.01 as
        // soon as the page is up.
        measure(20, 10); // a small volume mounted over the folders
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        for (int row = 0; row < table->rowCount(); ++row) {
            QCOMPARE(table->item(row, 2)->text(), QStringLiteral("0.02"));
            QCOMPARE(table->item(row, 3)->text(), QStringLiteral("0.01"));
        }
        // Nothing is shown or clicked after this change: the page has to notice it by itself,
        // hence the waiting comparison. 4096 and 2048 MB read 4.00 and 2.00.
        measure(4096, 2048);
        QTRY_COMPARE_WITH_TIMEOUT(table->item(0, 3)->text(), QStringLiteral("2.00"), kEventWaitMs);
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("4.00"));
    }

    // The notices of recording failures show whole in their pop-up: a long path is shortened,
    // the reason and the names never.
    void recordingNoticesShowWholeInTheirPopUp()
    {
        // Returns an empty text when the notice fits and otherwise the reason, so that a failing
        // comparison prints what is wrong.
        const auto fits = [](const QString &text) -> QString {
            Widget_Popup popup(1000);
            popup.setContent(text, 0);
            // Restricted to direct children, so that the label measured is the one the pop-up's
            // own layout holds and its margins apply.
            QLabel *label = popup.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
            const QMargins margins = popup.layout()->contentsMargins();
            const int width = Widget_Popup::kWidth - margins.left() - margins.right();
            const int height = Widget_Popup::kHeight - margins.top() - margins.bottom();
            // Laid out as the label lays it out: no line may run past the edge.
            for (const WrappedLine &line : wrappedLines(text, label->font(), width))
                if (line.width > width)
                    return QStringLiteral("wider than the pop-up: ") + text.mid(line.start, line.length);
            if (label->heightForWidth(width) > height)
                return QStringLiteral("taller than the pop-up: %1 px").arg(label->heightForWidth(width));
            return {};
        };
        ZKGroup group(QStringLiteral("Yard"), 0, nullptr);
        group.Name = QStringLiteral("Yard");
        auto *gateway = new ZKGroupDevice(QStringLiteral("Gate"), 41, &group);
        auto *front = new ZKGroupChannel(QStringLiteral("Front"), 410, gateway);
        // Sixty letters in one folder name make the path far too long to be shown whole, which
        // forces the shortening under test.
        const QString path = QStringLiteral("/srv/recordings/%1/localRecordFile/20260302/CH4-131073_41_410_20260302070000123.rf")
                                 .arg(QString(60, QLatin1Char('d')));
        const QString reason = QStringLiteral("Read-only file system");
        // The path is handed over twice, inside the text and by itself. The names of group, device
        // and channel and the reason must come out whole, whatever is done to the path.
        const QString failure = ZKLocalRecordOperator::failureNotice(
            front, QStringLiteral("%1 cannot be created: %2").arg(path, reason), path);
        QVERIFY2(failure.contains(QStringLiteral("Yard/Gate/Front")) && failure.contains(reason), qPrintable(failure));
        QCOMPARE(fits(failure), QString());
        // Many channels of one folder: one notice with their number and the folder.
        const QString many = uiText(ZKLocalRecordOperator::kTextRecordsFailed)
                                 .arg(70)
                                 .arg(QStringLiteral("%1 cannot be created: %2")
                                          .arg(noticePath(QFileInfo(path).absolutePath() + QStringLiteral("/") + QChar(0x2026)), reason));
        QCOMPARE(fits(many), QString());
        // Two save paths without room: each shown far enough to tell the disks apart.
        const QString twoPaths = uiText(ZKLocalRecordOperator::kTextNoRoom)
                                     .arg(noticePath(QStringLiteral("/media/operator/Recordings-1/localRecordFile/")) + QStringLiteral(", ")
                                          + noticePath(QStringLiteral("/media/operator/Recordings-2/localRecordFile/")));
        // Shortening must not remove the part in which the paths differ, here the folder names
        // ending in 1 and 2.
        QVERIFY2(twoPaths.contains(QStringLiteral("Recordings-1")) && twoPaths.contains(QStringLiteral("Recordings-2")), qPrintable(twoPaths));
        QCOMPARE(fits(twoPaths), QString());

        // No save path has room: one notice for all of them.
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 100000 * kMB, 20 * kMB});
        });
        f.toasts.clear();
        // Two reports, one with each value of the flag, must end in a single toast. It may arrive
        // later, so the test waits for it.
        f.engine->DirFullShowMsg(false);
        f.engine->DirFullShowMsg(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.toasts.size(), 1, kEventWaitMs);
        // Compared up to the first place marker, since the paths that fill it depend on the
        // temporary folder.
        QVERIFY2(f.toasts.first().startsWith(uiText(ZKLocalRecordOperator::kTextNoRoom).section(QStringLiteral("%1"), 0, 0)),
                 qPrintable(f.toasts.first()));
        QCOMPARE(fits(f.toasts.first()), QString());
    }

    void diskHeaderBoxIsTriState()
    {
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        QCheckBox *header = page.diskHeaderBox();
        // The header box is not touched here: it follows the rows' boxes, from unchecked with none
        // ticked, through partly checked with one, to checked with all three.
        for (int row = 0; row < 3; ++row)
            table->item(row, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(header->checkState(), Qt::Unchecked);
        table->item(1, 0)->setCheckState(Qt::Checked);
        QCOMPARE(header->checkState(), Qt::PartiallyChecked);
        table->item(0, 0)->setCheckState(Qt::Checked);
        table->item(2, 0)->setCheckState(Qt::Checked);
        QCOMPARE(header->checkState(), Qt::Checked);
        // Clicked while checked, the header clears all rows.
        header->click();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rowCheck(table, row), Qt::Unchecked);
        // A box with three states must not come to rest in the middle one after the click, since
        // no row is ticked any more.
        QVERIFY(!header->isTristate() || header->checkState() == Qt::Unchecked);
        table->item(2, 0)->setCheckState(Qt::Checked);
        QCOMPARE(header->checkState(), Qt::PartiallyChecked);
        // From the middle state a click ticks the remaining rows instead of clearing the one that
        // is ticked.
        header->click();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rowCheck(table, row), Qt::Checked);
    }

    void loopRecordingEnablesTheDayCount()
    {
        Widget_local_record_RunningInfo page;
        // Switched on explicitly first, so that the result does not depend on the setting the page
        // was built with.
        page.loopBox()->setChecked(true);
        QVERIFY(page.durationEdit()->isEnabled());
        page.loopBox()->setChecked(false);
        QVERIFY(!page.durationEdit()->isEnabled());
        // Automatic deletion does not hang on loop recording: its box stays usable with the loop
        // off.
        QVERIFY(page.autoDeleteBox()->isEnabled());
    }

    void saveChecksTheDayCount_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<bool>("saved");
        // An empty day count is refused and 7 is taken. The two rows lead into the two branches of
        // the test below.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("seven") << QStringLiteral("7") << true;
    }
    void saveChecksTheDayCount()
    {
        QFETCH(QString, days);
        QFETCH(bool, saved);
        AppConfig *config = AppConfig::instance();
        // Known values are stored before the page is built. 30 days and automatic deletion on
        // differ from the 7 days and off entered later, so a stored value can be told from an
        // untouched one.
        config->localRecordSaveIsCover.setValue(true);
        config->localRecordAutoCover.setValue(true);
        config->localRecordDurationDays.setValue(30);
        Widget_local_record_RunningInfo page;
        page.show();
        // The window must be up before the refusal is checked, as keyboard focus and the tool tip
        // need a shown widget.
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        page.autoDeleteBox()->setChecked(false);
        page.durationEdit()->setText(days);
        page.saveButton()->click();
        if (saved) {
            QCOMPARE(f.toasts, QStringList{uiText(844)});
            QCOMPARE(config->localRecordDurationDays.value(), 7);
            QCOMPARE(config->localRecordAutoCover.value(), false);
        } else {
            // A refused Save speaks through a tool tip and puts the focus into the field, without
            // any toast. It stores nothing at all: the box for automatic deletion was changed too,
            // yet its setting stays true.
            QCOMPARE(QToolTip::text(), uiText(1260));
            QVERIFY(page.durationEdit()->hasFocus());
            QVERIFY(f.toasts.isEmpty());
            QCOMPARE(config->localRecordDurationDays.value(), 30);
            QCOMPARE(config->localRecordAutoCover.value(), true);
        }
    }

    // Save paths: an unchecked row is stored unchecked, a changed path is taken, and a path
    // whose drive is nearly full is refused and named instead of "saved".
    void saveAppliesPathsAndReportsRefusals()
    {
        ZKTreeModel *model = ZKTreeModel::getInstance();
        // Kept as a copy of the list, both to compare the refused row with and to restore the
        // paths at the end.
        const QList<SavePathInfo> before = model->savePaths();
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        // The folder names decide the outcome through measureFolders(): "elsewhere" has 90000 MB
        // free and is accepted, "full" has 2000 MB and is refused.
        const QString taken = f.paths->dir.filePath(QStringLiteral("elsewhere"));
        const QString refused = f.paths->dir.filePath(QStringLiteral("full"));
        QDir().mkpath(taken);
        QDir().mkpath(refused);
        table->item(0, 0)->setCheckState(Qt::Unchecked);
        table->item(1, 1)->setText(taken);
        table->item(2, 1)->setText(refused);
        page.saveButton()->click();
        // The one toast names the refused row by its number as the operator sees it, 3 for index
        // 2, and takes the place of the message that everything was saved.
        QCOMPARE(f.toasts, QStringList{uiText(3860).arg(QStringLiteral("3"))});
        const QList<SavePathInfo> after = model->savePaths();
        QCOMPARE(after.at(0).flag, int(ZKTreeModel::SavePathUnchecked));
        QCOMPARE(after.at(1).path, QDir::fromNativeSeparators(taken));
        // A refusal affects its own row and no other: the model keeps the old path, and the
        // table's cell goes back to it, while the changes to rows 1 and 2 are stored.
        QCOMPARE(after.at(2).path, before.at(2).path);
        QCOMPARE(QDir::fromNativeSeparators(table->item(2, 1)->text()), before.at(2).path);

        // Put back for the other tests.
        for (int row = 0; row < before.size(); ++row) {
            model->setSavePathChecked(row, Qt::Checked);
            model->changeSavePath(row, before.at(row).path, nullptr, nullptr, true);
        }
        model->saveSavePaths();
    }

    void pathEditingIsGuarded()
    {
        ZKTreeModel *model = ZKTreeModel::getInstance();
        // The row being recorded to has a refusal of its own, so the test needs to know it and to
        // pick a different row for the other cases.
        const int current = model->currentSavePathIndex();
        QVERIFY(current >= 0);
        const int other = current == 0 ? 1 : 0;
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();

        model->setLocalPlaybackOpen(true);
        // The slot is called directly with the item, as a double click would do. With Local
        // Playback open no row can be edited, not even one that is not in use.
        page.OnDiskItemDoubleClick(table->item(other, 1));
        QCOMPARE(f.toasts, QStringList{uiText(1257)});
        model->setLocalPlaybackOpen(false);

        f.toasts.clear();
        page.OnDiskItemDoubleClick(table->item(current, 1));
        QCOMPARE(f.toasts, QStringList{uiText(1258)});

        f.toasts.clear();
        // A user without the right gets neither a message nor an editor. The following login
        // restores the user for the rest of the test.
        QVERIFY(RecordPageFixture::login(QStringLiteral("viewer")));
        page.OnDiskItemDoubleClick(table->item(other, 1));
        QVERIFY(f.toasts.isEmpty());
        QVERIFY(!table->cellWidget(other, 1));
        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));

        // The number column does not edit; the path column opens a folder picker in the cell.
        page.OnDiskItemDoubleClick(table->item(other, 0));
        QVERIFY(!table->cellWidget(other, 0));
        page.OnDiskItemDoubleClick(table->item(other, 1));
        auto *box = qobject_cast<ZkFileComboBox *>(table->cellWidget(other, 1));
        QVERIFY(box);
        QCOMPARE(box->currentText(), table->item(other, 1)->text());
        QCOMPARE(box->fileMode(), QFileDialog::Directory);
        QCOMPARE(box->dialogTitle(), uiText(1259));

        // A picked folder is asked about without being applied.
        const QString full = f.paths->dir.filePath(QStringLiteral("full"));
        const QString room = f.paths->dir.filePath(QStringLiteral("roomy"));
        // The slot is given nothing but the chosen folder, so the current cell has to point to the
        // row meant.
        table->setCurrentCell(other, 1);
        // The full folder is turned down: the cell still shows the path the model holds.
        page.currentIndexChangedRes(full);
        QCOMPARE(QDir::fromNativeSeparators(table->item(other, 1)->text()), model->savePaths().at(other).path);
        // The folder with room is taken into the table, with its free space, but the model keeps
        // the old path until Save.
        page.currentIndexChangedRes(room);
        QCOMPARE(table->item(other, 1)->text(), room);
        QCOMPARE(table->item(other, 3)->text(), QStringLiteral("87.89"));
        QVERIFY(model->savePaths().at(other).path != QDir::fromNativeSeparators(room));
    }

    void showOrHideFoldsTheSettings()
    {
        Widget_local_record_RunningInfo page;
        page.show();
        // isVisible() is false for a child of a hidden window, so the page must be shown before
        // folding can be observed.
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        QVERIFY(page.settingsBox()->isVisible());
        page.showOrHideButton()->click();
        QVERIFY(!page.settingsBox()->isVisible());
        page.showOrHideButton()->click();
        QVERIFY(page.settingsBox()->isVisible());
    }

    // Bound channels show in the information table; its header checks or unchecks all of them,
    // and start and stop set the checked channels' start flags.
    void informationTableChecksStartsAndStops()
    {
        ZKLocalRecordStrategy *s = f.registry->newStrategy(QStringLiteral("Strategy9"));
        QVERIFY(s);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        // The strategy is made current first, because setting the value 2 on the device's row ties
        // the device's channels to the current one. The value 0 at the end undoes it.
        groups->setCurrentRecordStrategy(s);
        const QModelIndex deviceRow = groups->indexOfGroupDevice(groups->groups().first()->devices().first());
        QVERIFY(groups->setData(deviceRow, 2, ZKGroupsModel::RecordScheduleRole));
        Widget_local_record_RunningInfo page;
        ZKLocalRecordRunningInfoModel *model = page.model();
        // The bound channels reach the page's model with a delay. The rest of the test relies on
        // both rows being there.
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, kEventWaitMs);
        const QList<ZKGroupChannel *> channels = f.channels();

        // With no channel checked, Start changes nothing the operator could see, so it answers
        // with a toast.
        page.startButton()->click();
        QCOMPARE(f.toasts, QStringList{uiText(502)});

        page.onHeaderClicked(0);
        // The checks below show the three header states: 1 with all rows checked, 0 with none and
        // 2 with some.
        QCOMPARE(model->headerCheckState(), 1);
        for (ZKGroupChannel *c : channels)
            QVERIFY(c->scheduleChecked);
        page.startButton()->click();
        for (ZKGroupChannel *c : channels)
            QVERIFY(c->scheduleStarted);
        // Unchecking does not stop anything: both channels stay started, which the Stop step below
        // relies on.
        page.onHeaderClicked(0);
        QCOMPARE(model->headerCheckState(), 0);
        for (ZKGroupChannel *c : channels)
            QVERIFY(!c->scheduleChecked);
        // One row ticked as its check box does it.
        QVERIFY(model->setData(model->index(0, 0), true, Qt::CheckStateRole));
        // The test works out the header state itself after setting the row through the model,
        // without going through the view.
        model->setHeaderCheckState(model->computeHeaderCheckState());
        QCOMPARE(model->headerCheckState(), 2);
        // Stop acts on the checked channel alone: the first row's flag is cleared and the last
        // row's remains set.
        page.stopButton()->click();
        QVERIFY(model->rows().last()->scheduleStarted);
        QVERIFY(!model->rows().first()->scheduleStarted);
        // From the partly checked state a click on the header checks all rows, as on the save
        // paths' header.
        page.onHeaderClicked(0);
        for (ZKGroupChannel *c : channels)
            QVERIFY(c->scheduleChecked);

        // The device is untied and the current strategy cleared before the strategy is deleted, so
        // that nothing refers to it any more.
        QVERIFY(groups->setData(deviceRow, 0, ZKGroupsModel::RecordScheduleRole));
        groups->setCurrentRecordStrategy(nullptr);
        QVERIFY(f.registry->deleteStrategy(s));
    }

    // A user without the right, switched to with the page open: the save paths' check boxes,
    // the header boxes and the information table's check column take none of his clicks, and a
    // folder picker the last user left open picks nothing; the super user's next Save stores the
    // paths as they were.
    void controlsFollowTheLoggedInUser()
    {
        ZKTreeModel *paths = ZKTreeModel::getInstance();
        ZKLocalRecordStrategy *s = f.registry->newStrategy(QStringLiteral("Strategy8"));
        QVERIFY(s);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        groups->setCurrentRecordStrategy(s);
        const QModelIndex deviceRow = groups->indexOfGroupDevice(groups->groups().first()->devices().first());
        QVERIFY(groups->setData(deviceRow, 2, ZKGroupsModel::RecordScheduleRole));
        const QList<ZKGroupChannel *> channels = f.channels();
        Widget_local_record_RunningInfo page;
        // Mouse clicks need real positions, so the page gets a fixed size and is shown before any
        // position is taken.
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        QTableWidget *table = page.diskTable();
        ZkTableView *info = page.infoTable();
        ZKLocalRecordRunningInfoModel *model = page.model();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, kEventWaitMs);
        // Worked out once and reused to the end of the test, for each of the users.
        const QPoint firstCheck = info->visualRect(model->index(0, 0)).center();

        // For the super user the row's box and the check column toggle.
        const QPoint box = checkBoxOf(table, 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(rowCheck(table, 0), Qt::Unchecked);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(rowCheck(table, 0), Qt::Checked);
        // Earlier tests may have left the flag either way, so the test compares with the value
        // found instead of assuming one.
        const bool wasChecked = model->rows().first()->scheduleChecked;
        QTest::mouseClick(info->viewport(), Qt::LeftButton, {}, firstCheck);
        QCOMPARE(model->rows().first()->scheduleChecked, !wasChecked);
        const int other = paths->currentSavePathIndex() == 0 ? 1 : 0;
        // The picker is opened by the user with the right and stays open across the switch. The
        // login below must remove it.
        page.OnDiskItemDoubleClick(table->item(other, 1));
        QVERIFY(table->cellWidget(other, 1));
        const QString otherPath = table->item(other, 1)->text();
        // The flags and the path are noted just before the switch: whatever the next user clicks,
        // these are the values to find again.
        const QList<bool> flags = checkFlags(channels);

        QVERIFY(RecordPageFixture::login(QStringLiteral("viewer")));
        QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEnabled)); // drawn grey
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(rowCheck(table, 0), Qt::Checked);
        QVERIFY(!page.diskHeaderBox()->isEnabled());
        // A disabled box takes no mouse click, so its state is changed in code and the slot called
        // by hand, as for a click already on its way. The slot must leave the rows alone and set
        // the box back to match them.
        page.diskHeaderBox()->setChecked(false); // a stale click on the header box
        page.OnCheckDisk();
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(rowCheck(table, row), Qt::Checked);
        QCOMPARE(page.diskHeaderBox()->checkState(), Qt::Checked);
        QVERIFY(!table->cellWidget(other, 1));
        table->setCurrentCell(other, 1);
        // The slot is called directly although the picker is gone, to show that the right is
        // checked at this point too.
        page.currentIndexChangedRes(f.paths->dir.filePath(QStringLiteral("roomy")));
        QCOMPARE(table->item(other, 1)->text(), otherPath);
        QTest::mouseClick(info->viewport(), Qt::LeftButton, {}, firstCheck);
        page.onHeaderClicked(0);
        QCOMPARE(checkFlags(channels), flags);

        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));
        QVERIFY(page.diskHeaderBox()->isEnabled());
        // Save writes the table's check marks to the model. Had one of the other user's clicks got
        // through, a path would be stored as unchecked here.
        page.saveButton()->click();
        for (const SavePathInfo &entry : paths->savePaths())
            QVERIFY2(entry.flag != ZKTreeModel::SavePathUnchecked, qPrintable(entry.path));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
        QCOMPARE(rowCheck(table, 0), Qt::Unchecked);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
        // The column has been clicked three times but toggled twice, once for each click with the
        // right, so the flag is back at its first value.
        QTest::mouseClick(info->viewport(), Qt::LeftButton, {}, firstCheck);
        QCOMPARE(model->rows().first()->scheduleChecked, wasChecked);

        QVERIFY(groups->setData(deviceRow, 0, ZKGroupsModel::RecordScheduleRole));
        groups->setCurrentRecordStrategy(nullptr);
        QVERIFY(f.registry->deleteStrategy(s));
    }

    void frameOpensOnRunningInformationAndKeepsEdits()
    {
        QWidget host;
        Widhet_Local_record_ScheAndMng frame(&host);
        // The window passed to the constructor is the one reported until setParentWindow()
        // replaces it, as checked at the end.
        QCOMPARE(frame.parentWindow(), &host);
        QCOMPARE(frame.objectName(), QStringLiteral("LocalRecordScheAndMng"));
        host.resize(1200, 760);
        frame.resize(1200, 760);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host, kEventWaitMs));
        QVERIFY(frame.runningInfoPage()->isVisible());
        QVERIFY(!frame.schedulePage()->isVisible());
        QCOMPARE(frame.managementButton()->text(), uiText(1291));
        QCOMPARE(frame.scheduleButton()->text(), uiText(1292));

        frame.scheduleButton()->click();
        QVERIFY(frame.schedulePage()->isVisible());
        QVERIFY(!frame.runningInfoPage()->isVisible());
        Widget_local_record_schedule *editor = frame.schedulePage();
        editor->everyDayBox()->setChecked(true);
        // One bit is set as a mark that an empty schedule does not have, so that a page built anew
        // would be noticed.
        QBitArray drawn(48);
        drawn.setBit(7);
        editor->dayBars().at(0)->setSchedule(drawn);
        // The second click falls on the page already shown. It must stay in view and not switch
        // back and forth.
        frame.managementButton()->click();
        frame.managementButton()->click();
        QVERIFY(frame.runningInfoPage()->isVisible());
        frame.scheduleButton()->click();
        // The drawing was never saved. It is still there because changing pages hides the editor
        // and does not discard it.
        QCOMPARE(editor->dayBars().at(0)->schedule(), drawn);

        QWidget other;
        frame.setParentWindow(&other);
        QCOMPARE(frame.parentWindow(), &other);
    }

    // Registered, the page kind opens once per main window: a second open shows the same page.
    void registeredPageOpensOnce()
    {
        // Registration is global to the process, so the test takes the page kind out again at the
        // end.
        registerLocalRecordPages();
        const QString name = FeaturePages::objectNameOf(FeaturePages::LocalRecordSchedule);
        QCOMPARE(name, QStringLiteral("localrecordschedule"));
        QVERIFY(FeaturePages::isAvailable(name));
        QWidget mainWindow;
        QList<QWidget *> pages;
        int shown = 0;
        // The callback runs for each opening, including one that finds the page already there: two
        // calls to openPage() give two showings but a single page in the list.
        FeaturePageOpener opener(&mainWindow, &pages, [&](QWidget *, QWidget *, const QString &icon, const QString &) {
            ++shown;
            QCOMPARE(icon, QStringLiteral("local_record_schedule"));
        });
        QWidget *page = opener.openPage(name);
        QVERIFY(qobject_cast<Widhet_Local_record_ScheAndMng *>(page));
        // The page can be traced back to the main window given to the opener, which is what limits
        // it to one per window.
        QCOMPARE(FeaturePages::hostWindow(page), &mainWindow);
        QCOMPARE(opener.openPage(name), page);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(shown, 2);
        FeaturePages::unregisterKind(name);
    }

    // A disk that appears adds no save path by itself: the operator adds one, stored at once and
    // read back at the next start; a folder listed already, one on a volume without room and an
    // operator without the right add nothing. Rows still being edited keep their edits.

    // A save path that is missing (its disk away with an empty folder left, or its folder removed
    // with rm -rf) shows "Folder missing" and no figures; a Save, with nothing changed or its row
    // unchecked, makes nothing there. Only the operator adding it again makes it, in its own row.
    void saveLeavesAMissingSavePathAsItIs_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("unchecked");
        // The first flag tells whether the folder is gone or left empty, the second whether its
        // row is unchecked before Save. The rows with the folder gone go on to add the path again.
        QTest::newRow("disk away, an empty folder left") << false << false;
        QTest::newRow("removed, nothing changed") << true << false;
        QTest::newRow("removed, row unchecked") << true << true;
    }

    void saveLeavesAMissingSavePathAsItIs()
    {
        QFETCH(bool, removed);
        QFETCH(bool, unchecked);
        constexpr int row = 1;
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const qsizetype rows = model->savePaths().size();
        const QString path = model->savePaths().at(row).path;
        // Save paths are stored with a trailing slash. cleanPath() removes it, so that adding
        // ".away" names a neighbour of the folder and not something inside it.
        const QString folder = QDir::cleanPath(path);
        const QString away = folder + QStringLiteral(".away");
        // Moved aside instead of deleted, so that the folder and its content can be put back
        // afterwards.
        QVERIFY(QDir().rename(folder, away));
        const auto putBack = qScopeGuard([&] {
            // QDir::rename() does not replace an existing folder, so whatever stands at the old
            // place goes first. If the moved folder is gone, the test has made a new one for good
            // and it is left alone.
            if (QFileInfo(away).isDir()) {
                QDir(folder).removeRecursively();
                QDir().rename(away, folder);
            }
            model->setSavePathChecked(row, Qt::Checked);
            model->saveSavePaths();
        });
        if (!removed)
            QVERIFY(QDir().mkpath(folder)); // what an empty mount point looks like
        // Built after the folder was moved: by the time the page stands, the model has the path
        // marked as missing, and both size columns show the text for it.
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        QCOMPARE(model->savePaths().at(row).flag, int(ZKTreeModel::SavePathMissing));
        for (int column : {2, 3})
            QCOMPARE(table->item(row, column)->text(), uiText(8471));
        if (unchecked)
            table->item(row, 0)->setCheckState(Qt::Unchecked);
        page.saveButton()->click();
        const auto contents = [&folder] {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QCOMPARE(QFileInfo::exists(folder), !removed);
        // A file or folder made here would land on the disk below the mount point, hidden as soon
        // as the real volume is mounted again. Hidden entries are therefore listed too.
        if (!removed)
            QVERIFY2(contents().isEmpty(), qPrintable(contents().join(QLatin1Char(' '))));
        // Unchecking wins over missing in the stored flag, while the size columns go on saying
        // that the folder is not there.
        QCOMPARE(model->savePaths().at(row).flag, int(unchecked ? ZKTreeModel::SavePathUnchecked : ZKTreeModel::SavePathMissing));
        for (int column : {2, 3})
            QCOMPARE(table->item(row, column)->text(), uiText(8471));
        if (!removed)
            return;

        // The operator adds it again: made, in its own row, with its figures.
        f.toasts.clear();
        // The path is still listed, but as missing, so adding it is no refusal: the folder is made
        // and the row reused, which leaves the number of rows as it was. This holds for the
        // unchecked row as well.
        page.addSavePath(folder);
        QVERIFY2(f.toasts.isEmpty(), qPrintable(f.toasts.join(QLatin1Char('|'))));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(model->savePaths().size(), rows);
        QCOMPARE(table->rowCount(), int(rows));
        QCOMPARE(model->savePaths().at(row).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(table->item(row, 2)->text(), QStringLiteral("97.66"));
        // With the moved folder removed, the scope guard finds nothing to put back and keeps the
        // new one.
        QVERIFY(QDir(away).removeRecursively());
    }

    // With only a missing save path checked, Save says that no channel will record, not only
    // that the settings were saved; with none checked, that none is; with a path there checked
    // it says they were saved.
    void saveSaysWhetherAChannelWillRecord_data()
    {
        QTest::addColumn<bool>("missingChecked");
        QTest::addColumn<bool>("thereChecked");
        QTest::addColumn<int>("told");
        QTest::newRow("only the missing path checked") << true << false << 8829;
        QTest::newRow("a path there checked too") << true << true << 844;
        QTest::newRow("no path checked") << false << false << int(ZKLocalRecordOperator::kTextNoPathChecked);
    }

    // One path is made missing, the boxes are set as the data row says, and the single toast after
    // Save is compared.
    void saveSaysWhetherAChannelWillRecord()
    {
        QFETCH(bool, missingChecked);
        QFETCH(bool, thereChecked);
        QFETCH(int, told);
        constexpr int missing = 1;
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const QString folder = QDir::cleanPath(model->savePaths().at(missing).path);
        const QString away = folder + QStringLiteral(".away");
        QVERIFY(QDir().rename(folder, away));
        const int rows = int(model->savePaths().size());
        // Runs on any way out of the function, so a failed check does not leave the folder renamed
        // or rows unchecked for the following tests.
        const auto putBack = qScopeGuard([&] {
            QDir().rename(away, folder);
            for (int row = 0; row < rows; ++row)
                model->setSavePathChecked(row, Qt::Checked);
            model->saveSavePaths();
        });
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        // The missing row follows its own flag; of the others row 0 alone can stay checked. "A
        // path there checked too" thus leaves rows 0 and 1 ticked and unticks row 2, and "no path
        // checked" unticks all three.
        for (int row = 0; row < table->rowCount(); ++row)
            if (row == missing ? !missingChecked : !(thereChecked && row == 0))
                table->item(row, 0)->setCheckState(Qt::Unchecked);
        f.toasts.clear();
        page.saveButton()->click();
        QCOMPARE(f.toasts, QStringList{uiText(told)});
    }

    // A save path away, unchecked and saved: its notice ends. Checked again and saved, the notice
    // that it cannot be found is back, told once however often it is saved or checked.
    void aPathSwitchedOnAgainWhileAwayIsToldAgain()
    {
        constexpr int row = 1;
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const QString path = model->savePaths().at(row).path;
        const QString folder = QDir::cleanPath(path);
        const QString away = folder + QStringLiteral(".away");
        // Mirrors the notices standing at the moment by their key, while the counter also sees a
        // notice told a second time under the same key, which the map would hide.
        QMap<QString, QString> standing;
        int told = 0;
        setStandingNoticeHandlers(
            [&](const QString &key, const QString &text) {
                standing.insert(key, text);
                ++told;
            },
            [&standing](const QString &key) { standing.remove(key); });
        QVERIFY(QDir().rename(folder, away));
        const auto putBack = qScopeGuard([&] {
            // The handlers refer to local variables, so they are taken away before the function
            // ends, and first of all, so that the steps below no longer reach them.
            setStandingNoticeHandlers({}, {});
            QDir().rename(away, folder);
            model->setSavePathChecked(row, Qt::Checked);
            model->checkSavePathFolders();
            model->saveSavePaths();
        });
        const QString missing = uiText(ZKTreeModel::kTextFolderMissing).arg(QDir::toNativeSeparators(path));
        // The check of the folders finds the path missing. The notice may come later through the
        // event loop, which is why the test waits.
        model->checkSavePathFolders();
        QTRY_COMPARE_WITH_TIMEOUT(standing.values(), QStringList{missing}, kEventWaitMs);

        Widget_local_record_RunningInfo page;
        page.diskTable()->item(row, 0)->setCheckState(Qt::Unchecked);
        page.saveButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(standing.isEmpty(), kEventWaitMs);
        // Another check of the folders must not bring the notice back for a path that is switched
        // off. Pending events are processed first, as an absence can only be seen once they are
        // through.
        model->checkSavePathFolders();
        QCoreApplication::processEvents();
        QVERIFY(standing.isEmpty());

        page.diskTable()->item(row, 0)->setCheckState(Qt::Checked);
        f.toasts.clear();
        page.saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(standing.values(), QStringList{missing}, kEventWaitMs);
        // The other two paths are there and checked, so Save reports success although this one is
        // missing.
        QCOMPARE(f.toasts, QStringList{uiText(844)});
        QCOMPARE(model->savePaths().at(row).flag, int(ZKTreeModel::SavePathMissing));
        // From here on the count must stand still: neither a further Save nor a further check may
        // tell the same notice again.
        const int once = told;
        page.saveButton()->click();
        model->checkSavePathFolders();
        QCoreApplication::processEvents();
        QCOMPARE(told, once);
        QCOMPARE(standing.values(), QStringList{missing});
    }

    // A save path's figures as its row shows them: a copied disk mounted at its folder is there,
    // with its own size, and said to be a copy not recorded to, never "Folder missing".
    void aSavePathRowShowsWhatIsAtItsFolder_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("free");
        // The last two cases share the missing flag and differ in the cause. For a folder that is
        // away both columns show the text; for a copied disk the size is real and the text stands
        // in the column for free space alone.
        QTest::newRow("there") << int(ZKTreeModel::SavePathUsable) << int(ZKTreeModel::NotMissing) << "97.66" << "87.89";
        QTest::newRow("away") << int(ZKTreeModel::SavePathMissing) << int(ZKTreeModel::MissingAway) << uiText(8471)
                              << uiText(8471);
        QTest::newRow("a copied disk there") << int(ZKTreeModel::SavePathMissing) << int(ZKTreeModel::MissingCopy) << "97.66"
                                             << uiText(8845);
    }

    void aSavePathRowShowsWhatIsAtItsFolder()
    {
        QFETCH(int, flag);
        QFETCH(int, cause);
        QFETCH(QString, total);
        QFETCH(QString, free);
        ZKTreeModel *model = ZKTreeModel::getInstance();
        // A copy of the entry, so the flag and cause set below never reach the model and need no
        // putting back.
        SavePathInfo entry = model->savePaths().at(0);
        // The folder really is there in all three cases, so the texts shown must come from the
        // flag and the cause and not from a failed measurement.
        QVERIFY(model->isSavePathPresent(entry.path));
        entry.flag = flag;
        entry.missingCause = cause;
        QCOMPARE(Widget_local_record_RunningInfo::sizeTexts(entry, model), std::make_pair(total, free));
        QTableWidget table;
        // Creates the rows that the next call then fills: without them there would be no row 0 to
        // write to.
        Widget_local_record_RunningInfo::fillSavePathTable(&table, model);
        Widget_local_record_RunningInfo::setSavePathRow(&table, 0, entry);
        QCOMPARE(table.item(0, 2)->text(), total);
        QCOMPARE(table.item(0, 3)->text(), free);
    }

    // A refusal stands beside the control clicked, inside the screen, over none of the notices
    // standing where it can, and leaves uncovered the controls its text points to: "Add save
    // path" refused with Local Playback open; a folder listed already, told once the folder
    // picker the click opened has closed (the message helper no longer knows the button then);
    // "Take new place" with no row moved, which points to "Add save path", while notices stand
    // just above and below the button.
    void aRefusalStandsBesideTheControlClicked_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("text");
        QTest::addColumn<bool>("playbackOpen");
        QTest::addColumn<bool>("afterPicker");
        QTest::addColumn<bool>("boxedIn");
        QTest::addColumn<QStringList>("named");
        // The columns are the object name of the button to click, the number of the expected text,
        // three switches for the surroundings, and the buttons that the refusal must not cover.
        QTest::newRow("Local Playback open") << "m_pBtnAddPath" << 1257 << true << false << false << QStringList{};
        QTest::newRow("a folder listed already, after the picker")
            << "m_pBtnAddPath" << 8825 << false << true << false << QStringList{};
        QTest::newRow("no new place, notices above and below")
            << "m_pBtnTakeNewPlace" << 8830 << false << false << true << QStringList{QStringLiteral("m_pBtnAddPath")};
    }

    // A standing notice is shown, two more if the case asks for it, then the button is clicked and
    // the refusal is looked up among the top-level windows to compare its rectangle with the
    // others.
    void aRefusalStandsBesideTheControlClicked()
    {
        QFETCH(QString, clicked);
        QFETCH(int, text);
        QFETCH(bool, playbackOpen);
        QFETCH(bool, afterPicker);
        QFETCH(bool, boxedIn);
        QFETCH(QStringList, named);
        Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
        QVERIFY(helper);
        const QStringList keys{QStringLiteral("savepath/missing/elsewhere"), QStringLiteral("above"), QStringLiteral("below")};
        // The fixture's handler merely collects texts. Here they go to the real helper, so that a
        // pop-up with a position appears.
        setToastHandler([helper](const QString &text) { helper->showText(text); });
        ZKTreeModel::getInstance()->setLocalPlaybackOpen(playbackOpen);
        // All three keys are ended, whether or not the case showed them, and the collecting
        // handler is put back for the other tests.
        const auto restore = qScopeGuard([this, helper, keys] {
            for (const QString &key : keys)
                helper->endStanding(key);
            setToastHandler([this](const QString &text) { f.toasts << text; });
            ZKTreeModel::getInstance()->setLocalPlaybackOpen(false);
        });
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Widget_local_record_RunningInfo page;
        page.resize(std::min(area.width(), 700), std::min(area.height(), 520));
        // The page sits in the bottom right corner of the free screen area, where a pop-up placed
        // carelessly would run off the edge. QRect::right() and bottom() are the last pixels
        // inside, hence the added 1.
        page.move(area.right() + 1 - page.width(), area.bottom() + 1 - page.height());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        auto *button = page.findChild<QPushButton *>(clicked);
        QVERIFY(button);
        // Converted to screen coordinates, because the pop-ups are windows of their own and report
        // their positions that way.
        const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());
        // Guarded pointers turn null when a pop-up is deleted, which the check further down can
        // detect before the notices are used.
        QList<QPointer<Widget_Popup>> notices{
            helper->showStanding(keys.at(0), uiText(ZKTreeModel::kTextFolderMissing).arg(QStringLiteral("/elsewhere")))};
        if (boxedIn) {
            // Over each place right above and right below the button, clear of its neighbours.
            for (int i : {1, 2}) {
                notices.append(helper->showStanding(keys.at(i), QStringLiteral("Standing")));
                QVERIFY(notices.last());
                // Both notices leave a gap of four pixels: the upper one ends at the button's top
                // minus 5, and the lower one starts at bottom() plus 5, where bottom() is itself
                // the button's last row.
                notices.last()->move(control.left(), i == 1 ? control.top() - 4 - notices.last()->height()
                                                            : control.bottom() + 5);
            }
        }
        for (const QPointer<Widget_Popup> &notice : std::as_const(notices))
            QVERIFY(notice);

        if (afterPicker) {
            // A folder picked in a dialog the click opened: the answer comes once it has closed.
            QDialog picker;
            auto *choose = new QPushButton(QStringLiteral("Choose"), &picker);
            const QString listed = ZKTreeModel::getInstance()->savePaths().at(0).path;
            // The dialog is accepted first and the folder added afterwards, within the same click,
            // so the refusal is told when the picker is already closed.
            connect(choose, &QPushButton::clicked, &picker, [&] {
                picker.accept();
                page.addSavePath(listed);
            });
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker, kEventWaitMs));
            QTest::mouseClick(choose, Qt::LeftButton);
        } else {
            // Local Playback or the lack of a moved row makes the page refuse at once, so no
            // dialog opens in these cases.
            QTest::mouseClick(button, Qt::LeftButton);
        }
        Widget_Popup *refusal = nullptr;
        // The folder listed already is named in its refusal.
        const QString expected = afterPicker
            ? uiText(text).arg(QDir::toNativeSeparators(ZKTreeModel::getInstance()->savePaths().at(0).path)) : uiText(text);
        // The label may hold zero-width spaces and word joiners that steer its line breaks. They
        // are removed before comparing, as they are invisible and not part of the expected text.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *popup = qobject_cast<Widget_Popup *>(w);
                popup && popup->isVisible() && popup->labelText().remove(QChar(0x200b)).remove(QChar(0x2060)) == expected)
                refusal = popup;
        QVERIFY(refusal);
        // Closed on any way out, so that the pop-up does not stay on screen into the next case.
        const auto closeIt = qScopeGuard([refusal] { refusal->closeResponse(); });
        const QRect placed(refusal->pos(), refusal->size());
        const auto where = [&placed] {
            return QStringLiteral("refusal at %1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height());
        };
        QVERIFY2(area.contains(placed), qPrintable(where()));
        QVERIFY2(!placed.intersects(control), qPrintable(where()));
        // Beside the button, where the operator looks.
        QVERIFY2(placed.adjusted(-10, -10, 10, 10).intersects(control), qPrintable(where()));
        for (const QString &name : std::as_const(named)) {
            auto *other = page.findChild<QPushButton *>(name);
            QVERIFY(other);
            QVERIFY2(!placed.intersects(QRect(other->mapToGlobal(QPoint(0, 0)), other->size())),
                     qPrintable(where() + QStringLiteral(" covers ") + name));
        }
        // With notices placed around the button, some overlap cannot be ruled out, so this is
        // required in the other cases alone.
        if (!boxedIn)
            QVERIFY2(!placed.intersects(QRect(notices.first()->pos(), notices.first()->size())),
                     "the refusal lies under or over the notice");
    }

    // Start Record with no save path to record to starts the checked channels (they begin by
    // themselves once a path has room) and says beside the button why nothing records yet, clear
    // of Save, which the answer points to. With a path that has room it says nothing.
    void startRecordSaysBesideItWhyNothingRecords_data()
    {
        QTest::addColumn<QString>("paths");
        QTest::addColumn<int>("text");
        QTest::newRow("none checked") << "unchecked" << int(ZKLocalRecordOperator::kTextNoPathChecked);
        QTest::newRow("none with room") << "full" << int(ZKLocalRecordOperator::kTextNoRoom);
        QTest::newRow("only a missing one checked") << "missing" << 8992;
        // 0 stands for no answer expected. The other numbers are those of the text the answer
        // begins with.
        QTest::newRow("one with room") << "usable" << 0;
    }

    void startRecordSaysBesideItWhyNothingRecords()
    {
        QFETCH(QString, paths);
        QFETCH(int, text);
        Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
        QVERIFY(helper);
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const int rows = int(model->savePaths().size());
        constexpr int missing = 1;
        const QString folder = QDir::cleanPath(model->savePaths().at(missing).path);
        const QString away = folder + QStringLiteral(".away");
        // Channels are tied to a strategy as in the table test above, since Start needs rows that
        // can be checked.
        ZKLocalRecordStrategy *s = f.registry->newStrategy(QStringLiteral("StrategyStart"));
        QVERIFY(s);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        groups->setCurrentRecordStrategy(s);
        const QModelIndex deviceRow = groups->indexOfGroupDevice(groups->groups().first()->devices().first());
        QVERIFY(groups->setData(deviceRow, 2, ZKGroupsModel::RecordScheduleRole));
        QStringList told;
        // Collects the texts to count them and also shows them, as the position of the pop-up is
        // examined later.
        setToastHandler([helper, &told](const QString &shown) {
            told << shown;
            helper->showText(shown);
        });
        // Undoes every case alike. Renaming simply fails when no folder was moved, and the flags
        // are set back because the "full" case writes them directly. The handler is replaced
        // because it refers to a local list.
        const auto restore = qScopeGuard([&] {
            setToastHandler([this](const QString &shown) { f.toasts << shown; });
            QDir().rename(away, folder);
            for (int row = 0; row < rows; ++row) {
                model->setSavePathChecked(row, Qt::Checked);
                model->setSavePathFlag(row, ZKTreeModel::SavePathUsable);
            }
            model->checkSavePathFolders();
            model->saveSavePaths();
            groups->setData(deviceRow, 0, ZKGroupsModel::RecordScheduleRole);
            groups->setCurrentRecordStrategy(nullptr);
            f.registry->deleteStrategy(s);
        });
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Widget_local_record_RunningInfo page;
        page.resize(std::min(area.width(), 700), std::min(area.height(), 520));
        page.move(area.right() + 1 - page.width(), area.bottom() + 1 - page.height());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        // The header click that follows checks the rows present at that moment, so both must have
        // arrived.
        QTRY_COMPARE_WITH_TIMEOUT(page.model()->rowCount(), 2, kEventWaitMs);
        page.onHeaderClicked(0);
        // The paths as stored (the page's table shows its own edits).
        for (int row = 0; row < rows; ++row) {
            if (paths == QLatin1String("unchecked") || (paths == QLatin1String("missing") && row != missing))
                model->setSavePathChecked(row, Qt::Unchecked);
            else if (paths == QLatin1String("full"))
                model->setSavePathFlag(row, ZKTreeModel::SavePathFull);
        }
        if (paths == QLatin1String("missing")) {
            // Moving the folder does not alter the model by itself: the check of the folders is
            // what marks the path as missing.
            QVERIFY(QDir().rename(folder, away));
            model->checkSavePathFolders();
        }
        // Makes sure the case is what it claims to be before the click: no usable path exactly
        // when an answer is expected.
        QCOMPARE(model->noUsableSavePath(), text != 0);
        QCoreApplication::processEvents(); // the notice that a folder is missing
        // The notice about the missing folder may have been collected by now. It is dropped so
        // that the list holds nothing but the answer to the click.
        told.clear();
        QTest::mouseClick(page.startButton(), Qt::LeftButton);
        // The channels are started in all four cases, with or without a place to record to.
        for (ZKGroupChannel *c : f.channels())
            QVERIFY(c->scheduleStarted);
        if (text == 0) {
            QCOMPARE(told, QStringList());
            return;
        }
        QCOMPARE(told.size(), 1);
        // Up to the paths it names, if it names them.
        QVERIFY2(told.first().startsWith(uiText(text).section(QStringLiteral("%1"), 0, 0)), qPrintable(told.first()));
        Widget_Popup *answer = nullptr;
        // The answer may already carry zero-width spaces from shortened paths, so they are removed
        // on both sides of the comparison.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *popup = qobject_cast<Widget_Popup *>(w); popup && popup->isVisible()
                && popup->labelText().remove(QChar(0x200b)).remove(QChar(0x2060)) == QString(told.first()).remove(QChar(0x200b)))
                answer = popup;
        QVERIFY(answer);
        const auto closeIt = qScopeGuard([answer] { answer->closeResponse(); });
        const QRect placed(answer->pos(), answer->size());
        const auto screenRect = [](QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        const QRect start = screenRect(page.startButton());
        QVERIFY(area.contains(placed));
        QVERIFY(!placed.intersects(start));
        // At most 10 pixels away from Start Record, but not over it.
        QVERIFY(placed.adjusted(-10, -10, 10, 10).intersects(start));
        QVERIFY(!placed.intersects(screenRect(page.saveButton())));
    }

    // Stands last because the path it adds remains in the model, while
    // diskTableShowsTheSavePaths() expects exactly three rows and QTest runs the functions in the
    // order of their declaration.
    void theOperatorAddsASavePath()
    {
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const qsizetype before = model->savePaths().size();
        Widget_local_record_RunningInfo page;
        QTableWidget *table = page.diskTable();
        QVERIFY(page.addPathButton()->isEnabled());
        QCOMPARE(page.addPathButton()->text(), uiText(8472));
        table->item(0, 0)->setCheckState(Qt::Unchecked); // an edit not saved yet
        // Neither "new disk" nor the folder below it exists: adding the path has to create both.
        const QString added = f.paths->dir.filePath(QStringLiteral("new disk/recordings"));
        page.addSavePath(added);
        QVERIFY2(f.toasts.isEmpty(), qPrintable(f.toasts.join(QLatin1Char('|'))));
        QCOMPARE(model->savePaths().size(), before + 1);
        // The model completes the path with a slash, so the stored form differs from the one
        // given.
        const QString stored = added + QLatin1Char('/');
        QCOMPARE(model->savePaths().last().path, stored);
        QCOMPARE(model->savePaths().last().flag, int(ZKTreeModel::SavePathUsable));
        QVERIFY(QFileInfo(added).isDir());
        QCOMPARE(table->rowCount(), int(before + 1));
        QCOMPARE(QDir::fromNativeSeparators(table->item(int(before), 1)->text()), stored);
        QCOMPARE(table->item(int(before), 0)->text(), QString::number(before + 1));
        // The new row was added without filling the table again from the model, or at least
        // without losing the mark removed above and not yet saved.
        QCOMPARE(rowCheck(table, 0), Qt::Unchecked);
        QSettings *settings = AppConfig::settings();
        // Read from the settings without a click on Save. Entries are numbered from 1, so the size
        // and the number of the new entry are the same, before plus 1.
        QCOMPARE(settings->value(QStringLiteral("LocalRecordSaveMng/size")).toInt(), int(before + 1));
        QCOMPARE(settings->value(QStringLiteral("LocalRecordSaveMng/%1/Filepath").arg(before + 1)).toString(), stored);

        // Each refusal names the one cause that applies.
        const QString full = f.paths->dir.filePath(QStringLiteral("full disk"));
        quint64 fullTotal = 0;
        quint64 fullFree = 0;
        // The figures for the expected text come from the same measurement the page uses: 2000 MB
        // free for a name containing "full". The folder itself is not needed for that and does not
        // exist.
        QVERIFY(ZKLocalDiskInfo::getDiskSpace(full, &fullTotal, &fullFree));
        // In order: a folder listed already, one without enough room, whose text gives the free
        // space and the reserve, and a path that is not absolute.
        const QList<std::pair<QString, QString>> refusals{
            {added, uiText(8825).arg(QDir::toNativeSeparators(added))},
            {full, uiText(8827).arg(QDir::toNativeSeparators(full)).arg(fullFree).arg(ZKTreeModel::kReserveMB)},
            {QStringLiteral("relative/folder"), uiText(8824).arg(QStringLiteral("relative/folder"))}};
        for (const auto &[refused, told] : refusals) {
            f.toasts.clear();
            page.addSavePath(refused);
            QCOMPARE(f.toasts, QStringList{told});
            // A refused path leaves the list as it was, and the check after the loop shows that no
            // folder was created for it either.
            QCOMPARE(model->savePaths().size(), before + 1);
        }
        QVERIFY(!QFileInfo::exists(full));

        f.toasts.clear();
        QVERIFY(RecordPageFixture::login(QStringLiteral("viewer")));
        // The button stays usable and says which right is lacking.
        QVERIFY(page.addPathButton()->isEnabled());
        page.addSavePath(f.paths->dir.filePath(QStringLiteral("viewers")));
        QCOMPARE(model->savePaths().size(), before + 1);
        QCOMPARE(f.toasts, QStringList{ZKRights::refusalText(ZKRights::LocalRecordSchedule)});
        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));
    }
};

QTEST_MAIN(tst_LocalRecordPage)
#include "tst_localrecordpage.moc"
