// The local-record information table: row placement, reports, texts, the check column and the
// start and stop of the checked channels.
#include "programdir.h"
#include "recordenginetestsupport.h"

#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <cmath>
#include "testwait.h"

namespace {
// Keeps the text of each toast in the order it was raised, so a test can compare the wording and
// count the messages. Tests call install() before the action whose toasts they check.
class ToastCatcher : public ZKChainedHooks
{
public:
    QStringList toasts;
    void toast(const QString &text) override { toasts.append(text); }
};
} // namespace

// QtTest calls init() and cleanup() around each test function and around each data row, so no row
// sees bindings, flags or table contents left by another. Most tests feed the model by hand
// through report(). The last two connect it to the engine instead and drive whole passes with a
// clock they set themselves.
class tst_RecordRunningInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordTestDatabase> m_db;
    // The engine receives bare pointers to this device, to m_index and to m_registry, so all three
    // have to be created before it and released after it.
    std::unique_ptr<FakeRecordDevice> m_device;
    std::unique_ptr<ZKLocalRecordFileInfosMng> m_index;
    std::unique_ptr<ZKRecordScheModelManager> m_registry;
    std::unique_ptr<ZKLocalRecordOperator> m_engine;
    std::unique_ptr<ZKGroup> m_group;
    // Borrowed from m_registry, which init() recreates; nothing here deletes it. Channels made by
    // channel() are bound to this strategy.
    ZKLocalRecordStrategy *m_strategy = nullptr;
    // Channels by test name, so that channel("A1") yields the same object throughout one test.
    // These are bare pointers into the tree under m_group.
    QHash<QString, ZKGroupChannel *> m_channels;

    // Group devices A and B of one group; channel "A3" is NO 3 of A.
    ZKGroupChannel *channel(const QString &name)
    {
        // A known name returns early, which also keeps the channel from being appended to the
        // strategy a second time. Tests rely on this when they call channel() again just to read a
        // flag.
        if (ZKGroupChannel *c = m_channels.value(name))
            return c;
        // The first letter names the device and the digits after it give the channel's NO: "B1" is
        // NO 1 on device B.
        const QString deviceName = name.left(1);
        ZKGroupDevice *gd = nullptr;
        for (ZKGroupDevice *d : m_group->devices())
            if (d->Name == deviceName)
                gd = d;
        if (!gd) {
            gd = new ZKGroupDevice(deviceName, int(m_group->devices().size() + 1), m_group.get());
            m_group->devices().append(gd);
        }
        // The number passed here counts the channels created so far over all devices, so it
        // follows creation order while NO follows the name. Creating A3, A1, B1 passes 1, 2, 3,
        // although their NO values are 3, 1, 1. A row order based on the wrong one of the two
        // therefore shows up.
        auto *c = new ZKGroupChannel(name, int(m_channels.size() + 1), gd);
        c->NO = ushort(name.mid(1).toInt());
        // A binding has two sides: the channel points at its strategy and the strategy lists the
        // channel. Both are set here, as the model and the engine may come from either side.
        c->recordStrategy = m_strategy;
        m_strategy->appendChannel(c);
        m_channels.insert(name, c);
        return c;
    }

    // Calls the model's slot directly, as the engine's signal would. The results object is
    // allocated here and not deleted here, because it is handed over with the call. An unknown
    // name creates and binds its channel first.
    void report(ZKLocalRecordRunningInfoModel &model, const QString &name, int state, int status)
    {
        model.localRecordStatusChanegeRes(channel(name), new LocalRecordResults{state, status});
    }

    // Reads the name column from top to bottom, so the result checks the order of the rows as well
    // as which channels are present.
    QStringList rowNames(const ZKLocalRecordRunningInfoModel &model) const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.data(model.index(row, 3)).toString();
        return names;
    }

    // IsChecked and IsStart of the channel's stored binding; empty without a row.
    static QList<bool> storedFlags(qint64 channelId)
    {
        QList<bool> flags;
        const QList<ZKLocalRecordSchedule *> rows = ZKLocalRecordScheduleTable().selectAll();
        for (const ZKLocalRecordSchedule *row : rows)
            if (row->ChannelID == channelId)
                flags = {row->IsChecked, row->IsStart};
        // selectAll() returns heap objects that the caller must delete. The flags were copied out
        // as plain values above, so nothing refers to the rows afterwards.
        qDeleteAll(rows);
        return flags;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        // Expected texts are compared through uiText() numbers, so the table is loaded once, ahead
        // of all tests.
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    }

    void init()
    {
        // The database comes first because newStrategy() below and several tests work with stored
        // rows. The engine follows the registry, device and index whose addresses it takes.
        m_db = std::make_unique<RecordTestDatabase>();
        QVERIFY(m_db->create());
        m_device = std::make_unique<FakeRecordDevice>();
        m_index = std::make_unique<ZKLocalRecordFileInfosMng>();
        m_registry = std::make_unique<ZKRecordScheModelManager>();
        m_engine = std::make_unique<ZKLocalRecordOperator>(m_registry.get(), m_device.get(), m_index.get());
        m_strategy = m_registry->newStrategy(QStringLiteral("Strategy0"));
        m_group = std::make_unique<ZKGroup>(QStringLiteral("Gate"), 0, nullptr);
        m_group->Name = QStringLiteral("Gate");
    }

    void cleanup()
    {
        // The engine goes first, while the objects it points at still exist. The database goes
        // last, after everything that may still use it.
        m_engine.reset();
        m_registry.reset();
        m_group.reset();
        // These pointers lead into the group just destroyed. Without the clear, the next test's
        // channel("A1") would return a dead object instead of creating a new one.
        m_channels.clear();
        m_index.reset();
        m_device.reset();
        m_db.reset();
    }

    void rowsKeepDevicesTogetherInChannelOrder()
    {
        // The last report, for A2, arrives after B1 already has a row, so its row has to be
        // inserted between A1 and A3 rather than appended.
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        for (const char *name : {"A3", "A1", "B1", "A2"})
            report(model, QString::fromLatin1(name), -1, 2);
        QCOMPARE(rowNames(model), (QStringList{"A1", "A2", "A3", "B1"}));
        QCOMPARE(model.data(model.index(0, 0)).toInt(), 1);
        QCOMPARE(model.data(model.index(3, 1)).toString(), QStringLiteral("Gate"));
        QCOMPARE(model.data(model.index(3, 2)).toString(), QStringLiteral("B"));
        // Row 2 is A3, whose NO is 3, and the column shows 4: NO counts from zero while the table
        // counts from one.
        QCOMPARE(model.data(model.index(2, 5)).toString(), QStringLiteral("4"));
    }

    void boundChannelsShowFromTheStart()
    {
        // Both channels are bound before the model exists and no report is sent, so their rows
        // must come from the strategies in the registry. A2 is bound first to show that these rows
        // are sorted too.
        channel(QStringLiteral("A2"));
        channel(QStringLiteral("A1"));
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        QCOMPARE(rowNames(model), (QStringList{"A1", "A2"}));
        QCOMPARE(model.data(model.index(0, 8)).toString(), uiText(512));
        // Not "out of schedule": nothing has looked at the schedule before Start Record.
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(8008));
        // Once started, the engine's first report outside the schedule says so.
        report(model, QStringLiteral("A1"), -1, 2);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(505));
        report(model, QStringLiteral("A2"), 0, 0);
        QCOMPARE(model.data(model.index(1, 7)).toString(), uiText(506));
    }

    // Every report carries the state of the channel's own strategy; only one made before the
    // engine looked at the schedule keeps the state the row shows.
    void aReportBeforeTheEngineLookedKeepsTheKnownState()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), 0, 0);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(506));
        // The unknown state leaves column 7 at 506, while the status in the same report is still
        // taken: status 4 turns column 8 into 514.
        report(model, QStringLiteral("A1"), LocalRecordResults::kStateUnknown, 4);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(506));
        QCOMPARE(model.data(model.index(0, 8)).toString(), uiText(514));
        report(model, QStringLiteral("A1"), -1, 2);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(505));
        report(model, QStringLiteral("B1"), -1, 2);
        report(model, QStringLiteral("B1"), 0, 0);
        QCOMPARE(model.data(model.index(1, 7)).toString(), uiText(506));
    }

    // Each row gives a raw state and status with the text numbers expected in columns 7 and 8. A
    // status from 2 upwards shows text 510 plus the status, so 3 gives 513 and 7 gives 517, while
    // 0 gives 509.
    void statusAndStateTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("stateText");
        QTest::addColumn<int>("statusText");
        QTest::newRow("recording") << 0 << 0 << 506 << 509;
        QTest::newRow("stopped shows 512") << 1 << 2 << 507 << 512;
        QTest::newRow("offline") << -2 << 3 << 508 << 513;
        QTest::newRow("no save path") << -1 << 5 << 505 << 515;
        QTest::newRow("no file") << 0 << 6 << 506 << 516;
        QTest::newRow("unknown 7") << 0 << 7 << 506 << 517;
    }
    void statusAndStateTexts()
    {
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(int, stateText);
        QFETCH(int, statusText);
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), state, status);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(stateText));
        QCOMPARE(model.data(model.index(0, 8)).toString(), uiText(statusText));
    }

    void streamAndAddressColumns()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), 0, 0);
        QVERIFY(!model.data(model.index(0, 4)).isValid()); // no device
        QCOMPARE(model.data(model.index(0, 6)).toString(), uiText(503));
        // The strategy is changed without telling the model. The new text must appear at the next
        // read, so data() has to look at the strategy each time and not keep a copy.
        m_strategy->LocalRecordStreamType = 1;
        QCOMPARE(model.data(model.index(0, 6)).toString(), uiText(504));
        // A stream type other than 0 and 1 has no text, and the cell then returns an invalid value
        // instead of a wrong name.
        m_strategy->LocalRecordStreamType = 2;
        QVERIFY(!model.data(model.index(0, 6)).isValid());
        QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole), QVariant());
        // Before this line no row is hovered and the background role returns nothing. Setting the
        // field is enough to colour the cells of that row.
        model.hoverRow = 0;
        QCOMPARE(model.data(model.index(0, 5), Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 194));
    }

    // The skins draw table text white: on the pale hover row it must turn dark, as in the other
    // tables, and only there.
    void hoverRowTextIsReadable()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), 0, 0);
        report(model, QStringLiteral("A2"), 0, 0);
        model.hoverRow = 1;
        // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted,
        // giving 0 for black and 1 for white.
        const auto luminance = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        for (int column = 0; column < model.columnCount(); ++column) {
            const QColor back = model.data(model.index(1, column), Qt::BackgroundRole).value<QBrush>().color();
            const QVariant fore = model.data(model.index(1, column), Qt::ForegroundRole);
            // This has to be checked before the colour is used: a missing value would convert to a
            // default brush, which is black, and would then pass the contrast test by accident.
            QVERIFY2(fore.canConvert<QBrush>(), qPrintable(QString::number(column)));
            const double a = luminance(back) + 0.05;
            const double b = luminance(fore.value<QBrush>().color()) + 0.05;
            // The larger value is divided by the smaller, so it does not matter which colour is
            // lighter. 4.5 is the WCAG minimum for normal text. White on the hover colour (251,
            // 251, 194) reaches about 1.05 / 0.98, or 1.07, and fails clearly.
            QVERIFY2(std::max(a, b) / std::min(a, b) >= 4.5, qPrintable(QString::number(column)));
            // A row that is not hovered must return nothing here, or the model would override the
            // text colour set by the skin.
            QVERIFY(!model.data(model.index(0, column), Qt::ForegroundRole).isValid());
        }
    }

    // A report that arrives after the channel left its strategy adds no row.
    void aLateReportForARemovedChannelIsDropped()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        ZKGroupChannel *c = channel(QStringLiteral("A1"));
        // The channel object lives on in m_group; it is the binding that ends before the report
        // arrives, as when a report is still queued while the strategy gives the channel up.
        m_strategy->removeChannel(c);
        model.localRecordStatusChanegeRes(c, new LocalRecordResults{0, 0});
        QCOMPARE(model.rowCount(), 0);
    }

    void theHeaderCheckFollowsTheRows()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        // The header state is 0 for no ticked row, 2 for some and 1 for all. An empty table counts
        // as none, not as all.
        QCOMPARE(model.headerCheckState(), 0);
        report(model, QStringLiteral("A1"), 0, 2);
        report(model, QStringLiteral("A2"), 0, 2);
        QTableView view;
        view.setModel(&model);
        // With the delegate installed, a real mouse press runs from the view through the delegate
        // to the model. The header must then be right without the test recomputing it, unlike in
        // the tests that call setData() themselves.
        view.setItemDelegate(QTableDiskDelegate::getInstance());
        view.resize(600, 200);
        view.show();
        // The cell rectangles are taken from the laid-out view, so the window has to be on screen
        // before visualRect() is used for the clicks.
        QVERIFY(QTest::qWaitForWindowExposed(&view, kEventWaitMs));
        const QRect cell = view.visualRect(model.index(0, 0));
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(channel(QStringLiteral("A1"))->scheduleChecked);
        QCOMPARE(model.headerCheckState(), 2);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1, 0)).center());
        QCOMPARE(model.headerCheckState(), 1);
        // A second press on the same cell takes the tick away again. A2 stays ticked, so the
        // header falls back from 1 to 2.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(model.headerCheckState(), 2);
        QVERIFY(!channel(QStringLiteral("A1"))->scheduleChecked);
    }

    // A row leaving takes its tick out of the header box: the rows left decide it.
    void theHeaderCheckFollowsARemovedRow()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), 0, 2);
        report(model, QStringLiteral("A2"), 0, 2);
        QVERIFY(model.setData(model.index(0, 0), true, Qt::CheckStateRole));
        // setData() is called here without the delegate, so the test brings the header up to date
        // itself. The removals below get no such help: removeChannel() has to do it.
        model.setHeaderCheckState(model.computeHeaderCheckState());
        QCOMPARE(model.headerCheckState(), 2);
        // A1 is ticked and A2 is not. Once A2 goes, all remaining rows are ticked and the state
        // turns from 2 to 1; once A1 goes too, the empty table gives 0.
        model.removeChannel(channel(QStringLiteral("A2")));
        QCOMPARE(model.headerCheckState(), 1);
        model.removeChannel(channel(QStringLiteral("A1")));
        QCOMPARE(model.headerCheckState(), 0);
    }

    // The row number right of the check box is written whole, however many digits it has.
    void rowNumbersAreWrittenWhole_data()
    {
        // The column holds the zero-based row, while the tag names the number painted: row 127 is
        // painted as 128. The cases cover one, two and three digits.
        QTest::addColumn<int>("row");
        QTest::newRow("9") << 8;
        QTest::newRow("10") << 9;
        QTest::newRow("13") << 12;
        QTest::newRow("128") << 127;
    }

    void rowNumbersAreWrittenWhole()
    {
        QFETCH(int, row);
        // The delegate gets the number from the index's row, so the cells can stay empty; the
        // model just needs enough rows for the index to be valid.
        QStandardItemModel model(row + 1, 1);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 30);
        option.font.setPixelSize(20);
        // A style option does not derive its metrics from its font. Left unset, the delegate could
        // measure with one font and draw with another.
        option.fontMetrics = QFontMetrics(option.font);
        QImage cell(option.rect.size(), QImage::Format_RGB32);
        cell.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read, so all drawing has
            // reached the pixels by then.
            QPainter painter(&cell);
            painter.setFont(option.font);
            painter.setPen(Qt::black);
            QTableDiskDelegate().paint(&painter, option, model.index(row, 0));
        }
        const QString number = QString::number(row + 1);
        const QRect box = QTableDiskDelegate::rowNumberRect(option, number);
        // Stays at -1 if nothing dark is found, which fails the check below. The scan starts at
        // the left edge of the number's rectangle, so the check box beside it is not taken for
        // ink.
        int inkRight = -1;
        for (int x = box.left(); x < cell.width(); ++x)
            for (int y = 0; y < cell.height(); ++y)
                if (qGray(cell.pixel(x, y)) < 128)
                    inkRight = x;
        // The last digit ends where the number's width says, less its right bearing.
        const int end = box.left() + QFontMetrics(option.font).horizontalAdvance(number);
        QVERIFY2(inkRight >= end - 4, qPrintable(QStringLiteral("ink ends at %1, the number at %2").arg(inkRight).arg(end)));
        QVERIFY(box.right() <= option.rect.right());
    }

    void startAndStopActOnCheckedRows()
    {
        ToastCatcher toasts;
        toasts.install();
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        report(model, QStringLiteral("A1"), 0, 2);
        report(model, QStringLiteral("A2"), 0, 2);
        // No row is ticked yet, so the model must answer with text 502 and start nothing.
        model.startCheckedChannels();
        QCOMPARE(toasts.toasts, QStringList{uiText(502)});
        QVERIFY(!channel(QStringLiteral("A1"))->scheduleStarted);

        QVERIFY(model.setData(model.index(1, 0), true, Qt::CheckStateRole));
        model.setHeaderCheckState(model.computeHeaderCheckState());
        model.startCheckedChannels();
        QVERIFY(!channel(QStringLiteral("A1"))->scheduleStarted);
        QVERIFY(channel(QStringLiteral("A2"))->scheduleStarted);
        model.stopCheckedChannels();
        QVERIFY(!channel(QStringLiteral("A2"))->scheduleStarted);
        // Still the one toast from the first attempt: a start and a stop with a ticked row succeed
        // without a message.
        QCOMPARE(toasts.toasts.size(), 1);
    }

    // Start and stop reach the database as they change, not only at a clean exit: a console
    // killed afterwards loads its channels started and records again by itself.
    void startAndStopAreStoredAtOnce()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        ZKGroupChannel *a1 = channel(QStringLiteral("A1"));
        ZKGroupChannel *a2 = channel(QStringLiteral("A2"));
        // The bindings are inserted first, with both flags off, so there are stored rows for the
        // flags to be written to. Without them storedFlags() would return an empty list.
        for (const ZKGroupChannel *c : {a1, a2})
            QVERIFY(ZKLocalRecordScheduleTable().insert(c->ID, m_strategy->ID, false, false));
        report(model, QStringLiteral("A1"), 0, 2);
        report(model, QStringLiteral("A2"), 0, 2);
        QVERIFY(model.setData(model.index(1, 0), true, Qt::CheckStateRole));
        // The tick alone is already in the table here, before any start. IsChecked and IsStart are
        // stored separately, and stopping later clears just the second.
        QCOMPARE(storedFlags(a2->ID), (QList<bool>{true, false}));
        model.setHeaderCheckState(model.computeHeaderCheckState());

        model.startCheckedChannels();
        QVERIFY(a2->scheduleStarted);
        QCOMPARE(storedFlags(a2->ID), (QList<bool>{true, true}));
        QCOMPARE(storedFlags(a1->ID), (QList<bool>{false, false}));
        model.stopCheckedChannels();
        QVERIFY(!a2->scheduleStarted);
        QCOMPARE(storedFlags(a2->ID), (QList<bool>{true, false}));
    }

    // A flag that cannot be stored is not changed: the operator is told instead.
    void aFlagThatCannotBeStoredStaysAsItWas()
    {
        ToastCatcher toasts;
        toasts.install();
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        ZKGroupChannel *a1 = channel(QStringLiteral("A1"));
        QVERIFY(ZKLocalRecordScheduleTable().insert(a1->ID, m_strategy->ID, false, false));
        report(model, QStringLiteral("A1"), 0, 2);
        QVERIFY(model.setData(model.index(0, 0), true, Qt::CheckStateRole));
        model.setHeaderCheckState(model.computeHeaderCheckState());
        {
            // The tick above was stored while the table still existed. From here on each attempt
            // to write a flag fails, which is the failure the rest of the test is about.
            ZKDatabase db(false);
            QSqlQuery q = db.freshQuery();
            QVERIFY(q.exec(QStringLiteral("DROP TABLE TLocalRecordSchedule")));
        }
        model.startCheckedChannels();
        QCOMPARE(toasts.toasts, QStringList{uiText(ZKLocalRecordRunningInfoModel::kNotStoredText)});
        QVERIFY(!a1->scheduleStarted);
        // Unticking fails in the same way: setData() returns false, the channel keeps its tick and
        // the operator gets a second message.
        QVERIFY(!model.setData(model.index(0, 0), false, Qt::CheckStateRole));
        QVERIFY(a1->scheduleChecked);
        QCOMPARE(toasts.toasts.size(), 2);
    }

    // The engine's cancel takes the row away.
    void cancellingAChannelRemovesItsRow()
    {
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        connect(m_engine.get(), &ZKLocalRecordOperator::removeChannelReq, &model, &ZKLocalRecordRunningInfoModel::removeChannel);
        report(model, QStringLiteral("A1"), 0, 0);
        report(model, QStringLiteral("A2"), 0, 0);
        // The test never calls the model itself here; the row must go through the engine's
        // removeChannelReq signal.
        m_engine->cancelChannelRecord(channel(QStringLiteral("A1")));
        QCOMPARE(rowNames(model), QStringList{"A2"});
    }

    // The schedule column of a channel driven by the engine: the state of its own strategy, also
    // while it does not record. The steps: "bind" (as the strategy page binds it), "start" and
    // "stop" (the page's buttons), "pass hh:mm" (one pass of the engine at that time).
    void scheduleColumnFollowsTheChannelsOwnStrategy_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("stateText");
        QTest::addColumn<int>("statusText");
        // The channel's strategy records 08:00 to 18:00; another one, looked at after it, at night.
        QTest::newRow("in schedule, recording") << QStringList{"bind", "start", "pass 10:00"} << 506 << 509;
        // "stop" clears the flag but reports nothing. The pass at 10:30 notices it and reports
        // stopped, while 10:30 still lies within 08:00 to 18:00, hence 506 beside 512.
        QTest::newRow("in schedule, stopped by the operator")
            << QStringList{"bind", "start", "pass 10:00", "stop", "pass 10:30"} << 506 << 512;
        QTest::newRow("in schedule, bound and not started") << QStringList{"pass 10:00", "bind", "pass 10:30"} << 506
                                                            << 512;
        QTest::newRow("bound before its schedule, which then begins")
            << QStringList{"pass 07:00", "bind", "pass 07:30", "pass 08:00"} << 506 << 512;
        QTest::newRow("out of schedule") << QStringList{"pass 07:00", "bind", "pass 07:30"} << 505 << 512;
        // The end of a range is exclusive: 08:00 is inside and starts the recording, 18:00 is
        // already outside and ends it.
        QTest::newRow("left out of schedule while recording")
            << QStringList{"bind", "start", "pass 07:00", "pass 08:00", "pass 18:00"} << 505 << 512;
        QTest::newRow("started out of schedule") << QStringList{"bind", "start", "pass 07:00"} << 505 << 512;
        // Without a "bind" step the channel is bound before the model is created. It is never
        // started, so passes alone must not replace the initial text 8008.
        QTest::newRow("not started since the console began") << QStringList{"pass 10:00", "pass 10:30"} << 8008 << 512;
    }

    void scheduleColumnFollowsTheChannelsOwnStrategy()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, stateText);
        QFETCH(int, statusText);
        TestSavePaths paths;
        QDateTime now(QDate(2026, 3, 4), QTime(0, 0));
        // The clock reads the local variable by reference, so a "pass" step moves the engine's
        // time by changing it. The scope guard below uses the engine as well and runs while the
        // variable still exists.
        m_engine->setClock([&now] { return now; });
        // Bits are half hours counted from midnight and toBit is excluded: 16 to 36 covers 08:00
        // up to 18:00.
        const auto everyDay = [this](ZKLocalRecordStrategy *strategy, int fromBit, int toBit) {
            auto *t = new ZKLocalRecordStrategyTime;
            t->weekDay = ZKLocalRecordStrategyTime::kEveryDay;
            t->NomalRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours);
            for (int bit = fromBit; bit < toBit; ++bit)
                t->NomalRecord.setBit(bit);
            t->StrategyID = strategy->ID;
            QVERIFY(m_registry->addTime(t));
        };
        everyDay(m_strategy, 16, 36);
        // Covers 00:00 to 06:00, so this strategy is outside its times at each pass in the table.
        // If its state leaked into the channel's row, the rows expecting 506 would show 505.
        everyDay(m_registry->newStrategy(QStringLiteral("Night")), 0, 12);
        TestChannel door(QStringLiteral("Door"), 7, 70, 0, 0);
        door.device->setStatus(ZKDevice::Online);
        ZKGroupChannel *channel = door.channel;
        const bool boundAtStart = !steps.contains(QStringLiteral("bind"));
        const auto bind = [&] {
            channel->recordStrategy = m_strategy;
            m_strategy->appendChannel(channel);
        };
        // Nothing is left recording into the next row's database, nor bound once the channel goes.
        const auto unbind = qScopeGuard([&] {
            m_engine->stopChannelRecord(channel);
            m_strategy->removeChannel(channel);
        });
        if (boundAtStart)
            bind();
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        connect(m_engine.get(), &ZKLocalRecordOperator::localRecordStatusChanegeReq, &model,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("bind")) {
                bind();
                // Reports the channel as stopped right after binding it, which gives it a row
                // before any further pass.
                m_engine->reportRecordStatus(channel, ZKLocalRecordOperator::StatusStopped);
            } else if (step == QLatin1String("start") || step == QLatin1String("stop")) {
                channel->scheduleStarted = step == QLatin1String("start");
            } else {
                // Cuts the time off the step, "pass 10:00" giving "10:00", and leaves the date
                // alone. The device's play time is then set to the same moment in microseconds, so
                // both clocks agree during the pass.
                now.setTime(QTime::fromString(step.mid(5), QStringLiteral("hh:mm")));
                QVERIFY(now.isValid());
                m_device->played = now.toSecsSinceEpoch() * 1000000;
                m_engine->recordOperMng();
            }
        }
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 7)).toString(), uiText(stateText));
        QCOMPARE(model.data(model.index(0, 8)).toString(), uiText(statusText));
    }

    // After a restart every started row follows its own strategy's times from the first pass,
    // whatever order the devices' logins and the passes come in. At 22:46 on a Tuesday DevA's
    // Strategy0 (Tuesday 00:00-22:00) has ended, DevB's Strategy1 (Tuesday 18:00-24:00) has not.
    void afterARestartEachRowFollowsItsOwnStrategy_data()
    {
        QTest::addColumn<QStringList>("steps");
        // The expected texts are the same for all rows; what varies is whether the login reports
        // come before, after or not at all around the first pass.
        QTest::newRow("logins before the first pass") << QStringList{"login", "pass"};
        QTest::newRow("logins after the first pass") << QStringList{"pass", "login", "pass"};
        QTest::newRow("no login") << QStringList{"pass"};
    }

    void afterARestartEachRowFollowsItsOwnStrategy()
    {
        QFETCH(QStringList, steps);
        TestSavePaths paths;
        const QDateTime now(QDate(2026, 3, 3), QTime(22, 46));
        // Guards the fixed date: the schedules below apply to weekday 2, so another day would make
        // both strategies inactive for the wrong reason.
        QCOMPARE(now.date().dayOfWeek(), 2);
        m_engine->setClock([now] { return now; });
        const auto tuesday = [this](ZKLocalRecordStrategy *strategy, int fromBit, int toBit) {
            auto *t = new ZKLocalRecordStrategyTime;
            t->weekDay = 2;
            t->NomalRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours);
            for (int bit = fromBit; bit < toBit; ++bit)
                t->NomalRecord.setBit(bit);
            t->StrategyID = strategy->ID;
            QVERIFY(m_registry->addTime(t));
        };
        ZKLocalRecordStrategy *late = m_registry->newStrategy(QStringLiteral("Strategy1"));
        // 22:46 falls into half hour 45. Bits 0 to 43 end before it, bits 36 to 47 include it, so
        // at one and the same moment the two strategies must give different states.
        tuesday(m_strategy, 0, 44);
        tuesday(late, 36, 48);
        TestChannel devA(QStringLiteral("DevA"), 7, 70, 0, 0);
        TestChannel devB(QStringLiteral("DevB"), 8, 80, 0, 0);
        // Bound and started as the stored schedule rows bring them back.
        for (auto [ch, strategy] : {std::pair{&devA, m_strategy}, std::pair{&devB, late}}) {
            ch->device->setStatus(ZKDevice::Online);
            ch->channel->recordStrategy = strategy;
            ch->channel->scheduleChecked = ch->channel->scheduleStarted = true;
            strategy->appendChannel(ch->channel);
        }
        // Declared after the two channels, so it runs before they are destroyed: first the
        // recording stops, then the strategy lets go of the channel.
        const auto unbind = qScopeGuard([&] {
            for (auto [ch, strategy] : {std::pair{&devA, m_strategy}, std::pair{&devB, late}}) {
                m_engine->stopChannelRecord(ch->channel);
                strategy->removeChannel(ch->channel);
            }
        });
        ZKLocalRecordRunningInfoModel model(m_registry.get());
        connect(m_engine.get(), &ZKLocalRecordOperator::localRecordStatusChanegeReq, &model,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("login")) {
                m_engine->reportDeviceRecordsStopped(devA.device.get());
                m_engine->reportDeviceRecordsStopped(devB.device.get());
            } else {
                m_device->played = now.toSecsSinceEpoch() * 1000000;
                m_engine->recordOperMng();
            }
        }
        // Finds the row by the channel pointer held in the index, so the test does not depend on
        // which device is listed first. The text "no row" makes a missing row readable in the
        // failure message.
        const auto cell = [&model](const ZKGroupChannel *channel, int column) {
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.index(row, 0).internalPointer() == channel)
                    return model.data(model.index(row, column)).toString();
            return QStringLiteral("no row");
        };
        QCOMPARE(cell(devA.channel, 7), uiText(505));
        QCOMPARE(cell(devA.channel, 8), uiText(512));
        QCOMPARE(cell(devB.channel, 7), uiText(506));
        QCOMPARE(cell(devB.channel, 8), uiText(509));
    }
};

// Supplies main() with the QApplication the table view needs. The include after it brings in the
// meta-object code of the class, which is required because the class is defined in this source
// file.
QTEST_MAIN(tst_RecordRunningInfo)
#include "tst_recordrunninginfo.moc"
