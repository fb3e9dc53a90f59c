// Where a message answering a click goes: beside the control clicked, inside the screen; over
// none of the controls its text names, then none kept clear, then none of the notices standing,
// in that order: a notice is covered before a control the operator must use next.
#include "widgets/clickanswer.h"

#include <QTest>

class tst_ClickAnswer : public QObject
{
    Q_OBJECT

private slots:
    void answerSparesTheControlsNamedFirst_data()
    {
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QList<QRect>>("named");
        QTest::addColumn<QList<QRect>>("clear");
        QTest::addColumn<QPoint>("position");
        // The control clicked is at (400, 400), 100 x 25; the answer is 200 x 150.
        const QRect above(400, 246, 200, 150);
        const QRect below(400, 429, 200, 150);
        const QRect leftNeighbour(290, 400, 100, 25);
        const QRect rightNeighbour(510, 400, 100, 25);
        QTest::newRow("nothing near: above it") << QList<QRect>{} << QList<QRect>{} << QList<QRect>{} << QPoint(300, 246);
        QTest::newRow("a notice above: below it")
            << QList<QRect>{QRect(300, 246, 200, 150)} << QList<QRect>{} << QList<QRect>{} << QPoint(300, 429);
        QTest::newRow("a control kept clear above: above, the other way")
            << QList<QRect>{} << QList<QRect>{} << QList<QRect>{QRect(300, 300, 50, 20)} << QPoint(400, 246);
        // Beside it, only the places to its sides spare the notices: the one to its left would
        // cover the control the text names, the one to its right a control kept clear.
        QTest::newRow("notices above and below, the named control left of it: over the notice above")
            << QList<QRect>{above, below} << QList<QRect>{leftNeighbour} << QList<QRect>{rightNeighbour} << QPoint(300, 246);
        QTest::newRow("a named control above it, a notice below: to its left")
            << QList<QRect>{below} << QList<QRect>{QRect(300, 300, 300, 20)} << QList<QRect>{} << QPoint(196, 400);
    }

    void answerSparesTheControlsNamedFirst()
    {
        QFETCH(QList<QRect>, shown);
        QFETCH(QList<QRect>, named);
        QFETCH(QList<QRect>, clear);
        QFETCH(QPoint, position);
        const QRect area(0, 0, 1024, 768);
        const QRect control(400, 400, 100, 25);
        const QPoint at = ClickAnswer::position(area, QSize(200, 150), control, shown, named, clear);
        QCOMPARE(at, position);
        const QRect placed(at, QSize(200, 150));
        QVERIFY(area.contains(placed));
        QVERIFY(!placed.intersects(control));
        for (const QRect &r : std::as_const(named))
            QVERIFY(!placed.intersects(r));
    }
};

QTEST_MAIN(tst_ClickAnswer)
#include "tst_clickanswer.moc"
