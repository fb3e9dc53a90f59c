// The flow layout: rows that wrap at the right edge, and the heights it asks for.
#include "emap/zkflowlayout.h"

#include <QTest>
#include <QWidget>
#include <QWidgetItem>

namespace {
// A widget with a fixed size hint.
class Box : public QWidget
{
public:
    explicit Box(QSize size, QWidget *parent = nullptr)
        : QWidget(parent), m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }
    // Both hints give the same size, so the layout gets one answer whichever of them it asks for.
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};
} // namespace

// Checks ZKFlowlayout by the rectangles it gives to Box widgets of known size. Most tests place
// the boxes on a host that is not shown, so setGeometry() or heightForWidth() has to do the work
// without any event loop.
class TestFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    void itemsPerLine_data();
    void itemsPerLine();
    void linesAreAsHighAsTheirTallestItem();
    void heightForWidthOfANarrowWidth();
    void itemAccessOutOfRange();
    void minimumSizeAddsTheMargins();
};

void TestFlowLayout::itemsPerLine_data()
{
    QTest::addColumn<int>("width");     // effective width
    QTest::addColumn<int>("item");      // item width
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("perLine");   // floor((w - 1 + s) / (a + s)), at least one
    // (400 - 1 + 0) / 200 is 1: two items that would fill the width exactly still wrap. One more
    // pixel gives 400 / 200 = 2.
    QTest::newRow("exact fit wraps") << 400 << 200 << 0 << 1;
    QTest::newRow("one pixel more") << 401 << 200 << 0 << 2;
    QTest::newRow("spacing") << 619 << 200 << 10 << 2;
    // (621 - 1 + 10) / 210 is exactly 3, while the 619 of the row above gives 628 / 210, rounded
    // down to 2.
    QTest::newRow("spacing fits three") << 621 << 200 << 10 << 3;
    QTest::newRow("thumbnails") << 1000 << 200 << 6 << 4;
    QTest::newRow("narrower than an item") << 150 << 200 << 6 << 1;
}

void TestFlowLayout::itemsPerLine()
{
    QFETCH(int, width);
    QFETCH(int, item);
    QFETCH(int, spacing);
    QFETCH(int, perLine);
    // Checks the table's expected number against the formula before the layout is tried, so a
    // mistyped row fails here.
    QCOMPARE(qMax(1, (width - 1 + spacing) / (item + spacing)), perLine);
    QWidget host;
    const int margin = 5;
    auto *flow = new ZKFlowlayout(&host, margin, spacing, spacing);
    QList<Box *> boxes;
    for (int i = 0; i < 9; ++i) {
        boxes << new Box(QSize(item, 30), &host);
        flow->addWidget(boxes.last());
    }
    // A margin is added on either side, which leaves exactly `width` for the items.
    flow->setGeometry(QRect(0, 0, width + 2 * margin, 1000));
    for (int i = 0; i < boxes.size(); ++i) {
        const int line = i / perLine;
        const int column = i % perLine;
        QCOMPARE(boxes[i]->geometry(), QRect(margin + column * (item + spacing), margin + line * (30 + spacing), item, 30));
    }
    // Rounds up: nine boxes at two a line need (9 + 1) / 2 = 5 lines.
    const int lines = (int(boxes.size()) + perLine - 1) / perLine;
    QCOMPARE(flow->heightForWidth(width + 2 * margin), 2 * margin + lines * 30 + (lines - 1) * spacing);
}

void TestFlowLayout::linesAreAsHighAsTheirTallestItem()
{
    QWidget host;
    auto *flow = new ZKFlowlayout(&host, 0, 4, 8);
    auto *a = new Box(QSize(100, 20), &host);
    auto *b = new Box(QSize(100, 50), &host);
    auto *c = new Box(QSize(100, 10), &host);
    auto *d = new Box(QSize(300, 10), &host);
    for (QWidget *w : {static_cast<QWidget *>(a), static_cast<QWidget *>(b), static_cast<QWidget *>(c),
                       static_cast<QWidget *>(d)})
        flow->addWidget(w);
    flow->setGeometry(QRect(0, 0, 250, 500));
    QCOMPARE(a->geometry(), QRect(0, 0, 100, 20));
    QCOMPARE(b->geometry(), QRect(104, 0, 100, 50));
    // A third box would end at 308, beyond 250, so c wraps. Its top is the 50 of the tallest item
    // above plus the vertical spacing of 8.
    QCOMPARE(c->geometry(), QRect(0, 58, 100, 10));
    // Wider than the rectangle: alone on its line.
    QCOMPARE(d->geometry(), QRect(0, 76, 300, 10));
    QCOMPARE(flow->heightForWidth(250), 86);
    QVERIFY(flow->hasHeightForWidth());
    QCOMPARE(flow->expandingDirections(), Qt::Orientations());
}

void TestFlowLayout::heightForWidthOfANarrowWidth()
{
    QWidget host;
    auto *flow = new ZKFlowlayout(&host, 0, 6, 6);
    for (int i = 0; i < 3; ++i)
        flow->addWidget(new Box(QSize(200, 236), &host));
    // No box fits into 50 pixels, yet each line takes one: three heights and the two gaps between
    // them.
    QCOMPARE(flow->heightForWidth(50), 3 * 236 + 2 * 6);
}

void TestFlowLayout::itemAccessOutOfRange()
{
    ZKFlowlayout flow(0, 0, 0);
    QWidget w;
    flow.addItem(new QWidgetItem(&w));
    QCOMPARE(flow.count(), 1);
    QVERIFY(flow.itemAt(0));
    QVERIFY(!flow.itemAt(1));
    QVERIFY(!flow.itemAt(-1));
    QVERIFY(!flow.takeAt(3));
    // takeAt() hands the item to the caller, who has to delete it; the widget inside is not the
    // item's to free.
    delete flow.takeAt(0);
    QCOMPARE(flow.count(), 0);
    // Style spacings without a parent: -1.
    ZKFlowlayout orphan;
    QCOMPARE(orphan.horizontalSpacing(), -1);
}

void TestFlowLayout::minimumSizeAddsTheMargins()
{
    QWidget host;
    auto *flow = new ZKFlowlayout(&host, 7, 3, 3);
    flow->addWidget(new Box(QSize(120, 40), &host));
    flow->addWidget(new Box(QSize(80, 90), &host));
    // The largest width and the largest height come from different boxes: 120 and 90, plus 7 on
    // each side.
    QCOMPARE(flow->minimumSize(), QSize(120 + 14, 90 + 14));
    QCOMPARE(flow->sizeHint(), flow->minimumSize());
}

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
