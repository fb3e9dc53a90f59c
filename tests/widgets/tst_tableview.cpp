/*
 * Checks that the hover highlight of ZkTableView follows mouse moves, leaving, entering the header
 * and the wheel. The view passes the row under the pointer to its model as hoverRow, and the model
 * answers the background role from it, so the tests read the model to see what the view did.
 * Events are built by hand and sent directly, which makes their effect visible as soon as the call
 * returns. All but the test without a model use the view and model that init() creates afresh.
 */
#include "widgettestsupport.h"
#include "testwait.h"

#include "widgets/zktablemodel.h"
#include "widgets/zktableview.h"

#include <QBrush>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStandardItemModel>
#include <QTest>

namespace {

// A fixed grid of 8 rows and 3 columns, so row 7 is the last one. Only the background role depends
// on the hovered row.
class RowsModel : public ZkTableModel
{
public:
    int rowCount(const QModelIndex & = {}) const override { return 8; }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole)
            return hoverBackground(index.row());
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1,%2").arg(index.row()).arg(index.column());
        return {};
    }
};

// Collects the regions the viewport is asked to repaint.
class PaintSpy : public QObject
{
public:
    // Grows with each paint event and is never cleared, so a spy serves for one measurement.
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        // False lets the event go on to the viewport, which still paints normally.
        return false;
    }
};

void moveTo(QWidget *target, const QPoint &pos)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &e);
}

// The cell rectangles are in viewport coordinates, the same as the regions PaintSpy collects, so
// the two can be compared directly.
QRegion rowRegion(QTableView &view, int row)
{
    QRegion r;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        r += view.visualRect(view.model()->index(row, c));
    return r;
}

} // namespace

class TestTableView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init();
    void cleanup();

    void movingBetweenRowsRepaintsOnlyThoseRows();
    void emptyAreaKeepsLastRowAndLeavingClears();
    void enteringHeaderClearsHighlight();
    void wheelMovesHighlightToRowUnderPointer();
    void viewWithoutModelIgnoresHover();

private:
    ZkTableView *m_view = nullptr;
    RowsModel *m_model = nullptr;
};

void TestTableView::init()
{
    m_view = new ZkTableView;
    m_model = new RowsModel;
    m_view->setModel(m_model);
    m_view->resize(300, 400);
    m_view->show();
    // Paint events arrive only once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_view, kEventWaitMs));
}

void TestTableView::cleanup()
{
    // setModel() does not take ownership, so both are deleted here, the view before the model it
    // uses.
    delete m_view;
    delete m_model;
}

void TestTableView::movingBetweenRowsRepaintsOnlyThoseRows()
{
    QWidget *vp = m_view->viewport();
    moveTo(vp, m_view->visualRect(m_model->index(3, 1)).center());
    QCOMPARE(m_model->hoverRow, 3);
    // Works off the repaints left from showing the window and from the first highlight, so that
    // the spy sees only the move from row 3 to row 5.
    QCoreApplication::processEvents();

    PaintSpy spy;
    vp->installEventFilter(&spy);
    moveTo(vp, m_view->visualRect(m_model->index(5, 1)).center());
    QTRY_VERIFY_WITH_TIMEOUT(!spy.region.isEmpty(), kEventWaitMs);
    const QRegion expected = rowRegion(*m_view, 3) + rowRegion(*m_view, 5);
    // An intersection equal to the region itself means the region lies wholly inside the expected
    // rows.
    QCOMPARE(spy.region.intersected(expected), spy.region); // nothing outside the two rows
    // The pointer was in column 1 both times; checking column 0 of the old row and column 2 of the
    // new one shows that the repaint is not limited to the hovered cell.
    QVERIFY(spy.region.contains(m_view->visualRect(m_model->index(3, 0))));
    QVERIFY(spy.region.contains(m_view->visualRect(m_model->index(5, 2))));
    vp->removeEventFilter(&spy);

    QCOMPARE(m_model->hoverRow, 5);
    QCOMPARE(m_model->index(5, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 194));
    QVERIFY(!m_model->index(3, 0).data(Qt::BackgroundRole).isValid());
}

void TestTableView::emptyAreaKeepsLastRowAndLeavingClears()
{
    QWidget *vp = m_view->viewport();
    moveTo(vp, m_view->visualRect(m_model->index(7, 0)).center());
    QCOMPARE(m_model->hoverRow, 7);
    moveTo(vp, QPoint(10, vp->height() - 5)); // below the last row
    QCOMPARE(m_model->hoverRow, 7);
    // The leave event goes to the view itself, not to its viewport, and resets both copies of the
    // row to -1, meaning none.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_view, &leave);
    QCOMPARE(m_model->hoverRow, -1);
    QCOMPARE(m_view->hoverRow(), -1);
}

void TestTableView::enteringHeaderClearsHighlight()
{
    moveTo(m_view->viewport(), m_view->visualRect(m_model->index(2, 0)).center());
    QCOMPARE(m_model->hoverRow, 2);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), m_view->horizontalHeader()->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(m_view->horizontalHeader(), &enter);
    QCOMPARE(m_model->hoverRow, -1);
}

void TestTableView::wheelMovesHighlightToRowUnderPointer()
{
    // Too low for all 8 rows, so the wheel has something to scroll.
    m_view->resize(300, 120);
    QCoreApplication::processEvents();
    QWidget *vp = m_view->viewport();
    const QPoint pos = m_view->visualRect(m_model->index(1, 0)).center();
    moveTo(vp, pos);
    QCOMPARE(m_model->hoverRow, 1);
    // An angle delta of -120 is one wheel notch downwards. The pointer position stays the same
    // while the rows move beneath it.
    QWheelEvent wheel(QPointF(pos), vp->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    const int under = m_view->indexAt(pos).row();
    // Proves that the view scrolled; otherwise row 1 would still be under the pointer and the last
    // comparison would show nothing.
    QVERIFY(under > 1);
    QCOMPARE(m_model->hoverRow, under);
}

// With no model set, neither the move nor the leave may reach for one, and the row stays at -1.
void TestTableView::viewWithoutModelIgnoresHover()
{
    ZkTableView view;
    view.resize(200, 200);
    view.show();
    moveTo(view.viewport(), QPoint(20, 20));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    QCOMPARE(view.hoverRow(), -1);
}

QTEST_MAIN(TestTableView)
#include "tst_tableview.moc"
