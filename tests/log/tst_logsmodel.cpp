// The log table model: pages of 30 rows numbered from 1, columns by kind, the hover row.
#include "common/uitexttable.h"
#include "log/ui/zklogsmodel.h"
#include "log/zklogstruct.h"
#include "log/zklogtypetables.h"
#include "programdir.h"

#include <QBrush>
#include <QPointer>
#include <QtTest>

namespace {

// Builds n heap records whose texts are numbered from 1, so a cell shows which record it came
// from. The seconds wrap at 60 and are padded to two digits: record 1 gets 10:00:00 and record 61
// would get 10:00:00 again. The caller owns the records until it hands them to a model.
QList<ZKLogStruct *> makeRecords(int n)
{
    QList<ZKLogStruct *> out;
    for (int i = 0; i < n; ++i) {
        auto *r = new ZKLogStruct;
        r->Content = QStringLiteral("record %1").arg(i + 1);
        r->Type = QStringLiteral("type %1").arg(i + 1);
        r->HappenTime = QStringLiteral("2026-03-14 10:00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        r->GroupDeviceName = QStringLiteral("device %1").arg(i + 1);
        r->GroupChannelName = QStringLiteral("channel %1").arg(i + 1);
        r->UserName = QStringLiteral("admin");
        out << r;
    }
    return out;
}

} // namespace

// Each test builds its own model on the stack, so no page, hover row or record passes from one
// test to the next. Only the loaded text table is shared.
class TestLogsModel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before the data functions, so the uiText calls in columnsFollowTheKind_data
    // already find the loaded texts.
    void initTestCase() { loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))); }
    void pagesHoldThirtyRows_data();
    void pagesHoldThirtyRows();
    void columnsFollowTheKind_data();
    void columnsFollowTheKind();
    void replacingTheResultFreesTheOldRecords();
    void hoverRowIsHighlightedOnlyOnThePage();
    void flatTableHasNoChildren();
};

void TestLogsModel::pagesHoldThirtyRows_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstRecord"); // 1-based number of the page's first record

    // Where no rows are expected, firstRecord is 0 and goes unused, because the loop over the rows
    // does not run.
    QTest::newRow("empty result") << 0 << 1 << 0 << 0;
    QTest::newRow("30 records, page 1") << 30 << 1 << 30 << 1;
    QTest::newRow("30 records, page 2") << 30 << 2 << 0 << 0;
    // Page 2 skips (2 - 1) * 30 = 30 records, which leaves one row holding record 31.
    QTest::newRow("31 records, page 2") << 31 << 2 << 1 << 31;
    QTest::newRow("60 records, page 1") << 60 << 1 << 30 << 1;
    QTest::newRow("60 records, page 2") << 60 << 2 << 30 << 31;
    QTest::newRow("60 records, page 3") << 60 << 3 << 0 << 0;
    // Counted the same way, page 0 would start at record offset -30. Such pages must come out
    // empty instead of reading before the list.
    QTest::newRow("page 0") << 60 << 0 << 0 << 0;
    QTest::newRow("negative page") << 60 << -1 << 0 << 0;
}

void TestLogsModel::pagesHoldThirtyRows()
{
    QFETCH(int, records);
    QFETCH(int, page);
    QFETCH(int, rows);
    QFETCH(int, firstRecord);
    ZKLogsModel model;
    model.setLogs(makeRecords(records));
    QCOMPARE(model.rowCount(), 0); // nothing shown before a page is asked for
    model.showPage(page);
    // logCount covers the whole result, while rowCount covers the shown page: 31 records on page 2
    // give 31 and 1.
    QCOMPARE(model.logCount(), records);
    QCOMPARE(model.rowCount(), rows);
    for (int row = 0; row < rows; ++row) {
        // Column 0 counts from 1 again on each page, while the content runs on: the first row of
        // page 2 shows 1 beside "record 31".
        QCOMPARE(model.data(model.index(row, 0)).toInt(), row + 1);
        QCOMPARE(model.data(model.index(row, 5)).toString(), QStringLiteral("record %1").arg(firstRecord + row));
    }
    // One past the last row. For an empty page this is row 0, so even the first index must be
    // invalid.
    QVERIFY(!model.index(rows, 0).isValid());
}

void TestLogsModel::columnsFollowTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("cells");

    const QStringList full{uiText(740), uiText(523), uiText(524), uiText(520), uiText(519), uiText(2221)};
    const QStringList fullCells{QStringLiteral("1"), QStringLiteral("device 1"), QStringLiteral("channel 1"),
                                QStringLiteral("type 1"), QStringLiteral("2026-03-14 10:00:00"), QStringLiteral("record 1")};
    QTest::newRow("alarm") << int(AlarmLogKind) << full << fullCells;
    QTest::newRow("operation") << int(OperationLogKind) << full << fullCells;
    QTest::newRow("device") << int(DeviceLogKind) << full << fullCells;
    // The system log has no device and channel columns, so type, time and content move two places
    // left. The column count stays at 6, and the last two columns are blank.
    QTest::newRow("system") << int(SystemLogKind)
                            << QStringList{uiText(740), uiText(520), uiText(519), uiText(2221), QString(), QString()}
                            << QStringList{QStringLiteral("1"), QStringLiteral("type 1"), QStringLiteral("2026-03-14 10:00:00"),
                                           QStringLiteral("record 1"), QString(), QString()};
}

void TestLogsModel::columnsFollowTheKind()
{
    QFETCH(int, kind);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, cells);
    ZKLogsModel model;
    // The kind steers the cells as well as the headers, so both are compared for the same model.
    model.setHeaderForKind(kind);
    model.setLogs(makeRecords(2));
    model.showPage(1);
    QCOMPARE(model.columnCount(), 6);
    QStringList gotHeaders;
    QStringList gotCells;
    for (int c = 0; c < model.columnCount(); ++c) {
        gotHeaders << model.headerData(c, Qt::Horizontal).toString();
        gotCells << model.data(model.index(0, c)).toString();
    }
    QCOMPARE(gotHeaders, headers);
    QCOMPARE(gotCells, cells);
    QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    // The text comparison above would also accept a number held as a string, so the type of the
    // cell is checked separately.
    QCOMPARE(model.data(model.index(0, 0)).metaType().id(), QMetaType::Int);
}

void TestLogsModel::replacingTheResultFreesTheOldRecords()
{
    ZKLogsModel model;
    QList<ZKLogStruct *> first = makeRecords(3);
    // A QPointer turns null when its object is destroyed, so the test can see that a record was
    // freed without touching its memory.
    QList<QPointer<ZKLogStruct>> watched;
    for (ZKLogStruct *r : first)
        watched << r;
    model.setLogs(first);
    model.showPage(1);
    QCOMPARE(model.rowCount(), 3);
    model.setLogs({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.logCount(), 0);
    for (const QPointer<ZKLogStruct> &p : watched)
        QVERIFY(p.isNull());
    // Handing the model its own records again keeps them alive.
    QList<ZKLogStruct *> second = makeRecords(2);
    model.setLogs(second);
    // Freeing the old list without comparing it with the new one would leave the model holding
    // dead pointers here.
    model.setLogs(second);
    // logAt counts from 0, so 1 is the second record and 2 is already past the end, which gives a
    // null pointer.
    QCOMPARE(model.logAt(1)->Content, QStringLiteral("record 2"));
    QCOMPARE(model.logAt(2), nullptr);
    QCOMPARE(model.allLogs().size(), 2);
}

void TestLogsModel::hoverRowIsHighlightedOnlyOnThePage()
{
    ZKLogsModel model;
    model.setLogs(makeRecords(31));
    model.showPage(1);
    model.hoverRow = 2;
    const QVariant brush = model.data(model.index(2, 1), Qt::BackgroundRole);
    QVERIFY(brush.isValid());
    QCOMPARE(brush.value<QBrush>().color(), QColor(251, 251, 194, 255));
    QVERIFY(!model.data(model.index(1, 1), Qt::BackgroundRole).isValid());
    model.showPage(2); // one row: the hover row is past the page
    QVERIFY(!model.data(model.index(2, 1), Qt::BackgroundRole).isValid());
    // Page 1 has a row 2 again, so this time it is the -1 alone that must switch the highlight
    // off.
    model.hoverRow = -1;
    model.showPage(1);
    QVERIFY(!model.data(model.index(2, 1), Qt::BackgroundRole).isValid());
}

void TestLogsModel::flatTableHasNoChildren()
{
    ZKLogsModel model;
    model.setLogs(makeRecords(3));
    model.showPage(1);
    const QModelIndex first = model.index(0, 0);
    // Qt asks for children with a valid parent index. A table must answer 0 there, or a view could
    // take each cell for a branch.
    QCOMPARE(model.rowCount(first), 0);
    QCOMPARE(model.columnCount(first), 0);
    QVERIFY(!model.index(0, 0, first).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.index(0, 6).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
}

QTEST_MAIN(TestLogsModel)
#include "tst_logsmodel.moc"
