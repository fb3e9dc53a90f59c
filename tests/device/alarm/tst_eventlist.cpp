// The event list: timestamped texts, newest on top.
#include "common/uitexttable.h"
#include "device/session/model_events.h"
#include "programdir.h"

#include <QStandardItemModel>
#include <QtTest>

// Checks the table Model_Events offers through rows() against the events it was given. Each test
// builds its own model, adds texts with addEvent and reads column 0 as the time and column 1 as
// the text. The UI text table is loaded before both, since the header check looks up its expected
// captions there.
class TestEventList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"))); }
    void laterEventIsOnTop();
    void refreshRebuildsTheSameRowsWithHeaders();
};

void TestEventList::laterEventIsOnTop()
{
    Model_Events events;
    QCOMPARE(events.rows()->rowCount(), 0);
    events.addEvent(QStringLiteral("first"));
    // The time column shows whole seconds, so a wait of 1100 ms makes the two stamps differ.
    QTest::qWait(1100);
    events.addEvent(QStringLiteral("second"));
    QCOMPARE(events.rows()->rowCount(), 2);
    QCOMPARE(events.rows()->item(0, 1)->text(), QStringLiteral("second"));
    QCOMPARE(events.rows()->item(1, 1)->text(), QStringLiteral("first"));
    // events() runs oldest first, opposite to the rows: index 0 here is row 1 of the table.
    const QDateTime first = events.events().at(0)->time;
    const QDateTime second = events.events().at(1)->time;
    QVERIFY(first.secsTo(second) >= 1);
    QCOMPARE(events.rows()->item(0, 0)->text(), second.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QCOMPARE(events.events().at(0)->parent(), &events);
}

void TestEventList::refreshRebuildsTheSameRowsWithHeaders()
{
    Model_Events events;
    for (const char *text : {"a", "b", "c"})
        events.addEvent(QString::fromLatin1(text));
    QStringList before;
    for (int r = 0; r < 3; ++r)
        before << events.rows()->item(r, 0)->text() + events.rows()->item(r, 1)->text();
    events.refreshRows();
    QCOMPARE(events.rows()->rowCount(), 3);
    QStringList after;
    for (int r = 0; r < 3; ++r)
        after << events.rows()->item(r, 0)->text() + events.rows()->item(r, 1)->text();
    QCOMPARE(after, before);
    // Comparing before with after would also pass if both were in the wrong order; this pins the
    // newest on top.
    QCOMPARE(events.rows()->item(0, 1)->text(), QStringLiteral("c"));
    QCOMPARE(events.rows()->horizontalHeaderItem(0)->text(), uiText(345));
    QCOMPARE(events.rows()->horizontalHeaderItem(1)->text(), uiText(346));
    QCOMPARE(events.rows()->horizontalHeaderItem(1)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

QTEST_MAIN(TestEventList)
#include "tst_eventlist.moc"
