// The local playback ruler and record bars: the scale both share, the window the ruler fits to
// the day's records, zoom and drag limits, a ruler too narrow to have a scale, the records a bar
// draws (midnight, two-pixel minimum, cut), the bar operations by slot and by window after a
// swap, and bars that read the model's lists when drawn so that freed lists are never drawn.
#include "localplaybacktestsupport.h"
#include "testwait.h"
#include "testzone.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/widget_popup.h"
#include "localMultiPlayback/widget_localplayback_timectrl.h"

#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
const QDate kDay(2026, 3, 14);

// A position of a plain day.
constexpr int at(int h, int m = 0, int s = 0)
{
    return h * 3600 + m * 60 + s;
}

void moveMouse(QWidget *w, int x, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), w->mapToGlobal(QPointF(x, 10)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}
} // namespace

class tst_LocalPlaybackTimeCtrl : public QObject
{
    Q_OBJECT

    LocalPlaybackFixture m_fx;

private slots:
    void initTestCase() { QVERIFY(m_fx.setUp()); }
    void cleanupTestCase() { m_fx.tearDown(); }

    void scaleMapsPositionsAndPixels_data()
    {
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("x");
        QTest::newRow("begin at margin") << at(12) << 7200 << at(12) << 18;
        QTest::newRow("one step") << at(12) << 7200 << at(14) << 30;
        QTest::newRow("half a step rounds") << at(12) << 7200 << at(13) << 24;
        QTest::newRow("before begin") << at(12) << 7200 << at(10) << 6;
        QTest::newRow("fine step") << at(8) << 300 << at(8, 12, 30) << 48;
    }
    void scaleMapsPositionsAndPixels()
    {
        QFETCH(int, begin);
        QFETCH(int, step);
        QFETCH(int, position);
        QFETCH(int, x);
        // A 180-pixel label: (180 - 36) / 12 = 12 pixels per step.
        QCOMPARE(LocalTimeScale::positionToX(begin, step, 12, 18, position), x);
        if (x >= 18)
            QCOMPARE(LocalTimeScale::xToPosition(begin, step, 12, 18, x, at(24)), position);
    }

    void rulerFitsItsWidthAndHoversOnlyOverTheSteps()
    {
        LocalTimeRuler_label label;
        QSignalSpy width(&label, &LocalTimeRuler_label::RulerWidthChange);
        label.resize(180, 30);
        label.show();
        QTRY_VERIFY_WITH_TIMEOUT(!width.isEmpty(), kEventWaitMs);
        QCOMPARE(label.stepWidth(), 12);
        QCOMPARE(label.rulerWidth(), 144);
        QCOMPARE(width.last().at(0).toInt(), 12);
        moveMouse(&label, 17);
        QCOMPARE(label.hoverPosition(), -1);
        moveMouse(&label, 18);
        QCOMPARE(label.hoverPosition(), at(12));
        moveMouse(&label, 162);
        QCOMPARE(label.hoverPosition(), at(12)); // 24 hours on: the same position of the day
        moveMouse(&label, 30);
        QCOMPARE(label.hoverPosition(), at(14));
        moveMouse(&label, 163);
        QCOMPARE(label.hoverPosition(), at(14));
    }

    void narrowRulerHasNoScale()
    {
        // Narrower than its two margins: no step width, so no division and nothing to hover.
        widget_Localplayback_timectrl ctrl;
        ctrl.resize(60, 130);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        LocalTimeRuler_label *label = ctrl.ruler()->label();
        QVERIFY(label->width() < 2 * LocalTimeRuler_label::kMargin + LocalTimeRuler_label::kSteps);
        QCOMPARE(label->stepWidth(), 0);
        moveMouse(label, 5, Qt::LeftButton);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 5), label->mapToGlobal(QPointF(3, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        moveMouse(label, 9, Qt::LeftButton);
        QCOMPARE(label->hoverPosition(), -1);
        QCOMPARE(label->xToPosition(40), label->beginPosition());
        QVERIFY(label->tickPositions().isEmpty());
        LocalRecTimeLabel *bar = ctrl.bars()->bar(0)->timeLabel();
        QCOMPARE(bar->xToPosition(50), at(12));
        QVERIFY(bar->recordRects().isEmpty());
        bar->repaint();
        label->repaint();
    }

    void fitChoosesTheStepByHours_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("step");
        QTest::newRow("08:15-17:40, 10 hours") << at(8, 15) << at(17, 40) << 3600;
        QTest::newRow("08:15-19:05, 12 hours") << at(8, 15) << at(19, 5) << 7200;
        QTest::newRow("no files") << at(23, 59, 59) << 0 << 300;
        QTest::newRow("7 hours") << at(1) << at(7, 59) << 1800;
        QTest::newRow("5 hours") << at(1) << at(5) << 900;
        QTest::newRow("3 hours") << at(1) << at(3) << 600;
        QTest::newRow("2 hours") << at(1) << at(2, 30) << 300;
    }
    void fitChoosesTheStepByHours()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, step);
        QCOMPARE(LocalTimeRuler_label::fittedStepOfPositions(start, end), step);
    }

    void fitFollowsTheFoundRecordsAndTakesTheZoomLevelOfItsStep()
    {
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Fit"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        QVERIFY(m_fx.record(channel, utcAt(kDay, 8, 15), utcAt(kDay, 9, 0)));
        QVERIFY(m_fx.record(channel, utcAt(kDay, 17, 0), utcAt(kDay, 17, 40)));
        QVERIFY(m_fx.check(channel));
        m_fx.tree()->loadAllWindowFiles(kDay);
        LocalTimeRuler_label label;
        QSignalSpy zoom(&label, &LocalTimeRuler_label::ZoomChangeSignal);
        label.fitRulerToRecords();
        QCOMPARE(label.step(), 3600);
        QCOMPARE(label.beginPosition(), at(8, 15));
        QCOMPARE(label.centrePosition(), at(14, 15));
        QCOMPARE(label.zoomLevel(), 1);
        QCOMPARE(zoom.size(), 1);
        // The next zoom steps from the fitted span, about its centre.
        label.zoomout();
        QCOMPARE(label.step(), 1800);
        QCOMPARE(label.zoomLevel(), 2);
        QCOMPARE(label.centrePosition(), at(14, 15));
        label.zoomin();
        label.zoomin();
        QCOMPARE(label.step(), 7200);
        QCOMPARE(label.zoomLevel(), 0);
        m_fx.tree()->clearCheckedChannels();
        m_fx.tree()->clearWindowFiles();
        label.fitRulerToRecords();
        QCOMPARE(label.step(), 300);
        QCOMPARE(label.zoomLevel(), 5);
        QCOMPARE(label.beginPosition(), at(23, 59, 59));
        zoom.clear();
        label.zoomout(); // the shortest span already
        QCOMPARE(zoom.size(), 0);
        QCOMPARE(label.step(), 300);
    }

    void zoomAndMoveLimits()
    {
        LocalTimeRuler_label label;
        label.resize(180, 30);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label, kEventWaitMs));
        QSignalSpy zoom(&label, &LocalTimeRuler_label::ZoomChangeSignal);
        label.zoomin(); // at level 0
        QCOMPARE(zoom.size(), 0);
        for (int i = 0; i < 7; ++i)
            label.zoomout();
        QCOMPARE(label.zoomLevel(), 5);
        QCOMPARE(label.step(), 300);
        QCOMPARE(zoom.size(), 5);
        QCOMPARE(label.centrePosition(), 0); // the centre stays, the window shortens
        QCOMPARE(label.beginPosition(), at(23, 30));
        label.forward();
        QCOMPARE(label.beginPosition(), at(23, 25)); // the left button shows earlier times
        label.back();
        label.back();
        QCOMPARE(label.beginPosition(), at(23, 35));

        // Dragging right from 00:10 by more than ten minutes stops at midnight.
        label.setWindow(10 * 60, 300);
        QCOMPARE(label.tickPositions().size(), 14); // begin on a step boundary
        label.setWindow(11 * 60, 300);
        QCOMPARE(label.tickPositions().size(), 13);
        label.setWindow(10 * 60, 300);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 5), label.mapToGlobal(QPointF(20, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &press);
        moveMouse(&label, 20 + 12 * 3, Qt::LeftButton); // 3 steps of 5 minutes
        QCOMPARE(label.beginPosition(), 0);
        // Dragging left past midnight wraps to the early morning.
        label.setWindow(23 * 3600 + 55 * 60, 300);
        moveMouse(&label, 20, Qt::LeftButton); // 3 steps back to the left
        QCOMPARE(label.beginPosition(), at(0, 10));
    }

    void barsDrawTheirRecordsOnTheRulersScale()
    {
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Bars"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        QVERIFY(m_fx.record(channel, utcAt(kDay, 1, 0), utcAt(kDay, 1, 0, 30)));       // between two pixels
        QVERIFY(m_fx.record(channel, utcAt(kDay, 6, 0), utcAt(kDay, 8, 0)));           // two steps
        QVERIFY(m_fx.record(channel, utcAt(kDay, 23, 30), utcAt(kDay.addDays(1), 0, 0, 40))); // past midnight
        QVERIFY(m_fx.check(channel));
        m_fx.tree()->loadAllWindowFiles(kDay);

        widget_Localplayback_timectrl ctrl;
        ctrl.resize(80 + 3 + 12 * 40 + 20, 130);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        widget_Localplayback_AllBars *bars = ctrl.bars();
        bars->zoomChangeRes(7200, 0);
        bars->rulerWidthChange(40);
        ctrl.bindBar(0);
        QCOMPARE(ctrl.barRecordCount(0), 3);
        QCOMPARE(ctrl.barRecordCount(1), 0); // unmapped window
        QCOMPARE(ctrl.barRecordCount(32), 0);
        QCOMPARE(ctrl.barRecordCount(-1), 0);
        LocalRecTimeLabel *label = bars->bar(0)->timeLabel();
        const QList<QRect> rects = label->recordRects();
        QCOMPARE(rects.size(), 3);
        QCOMPARE(rects.at(0).width(), 2);                     // falls between two pixels: 2 wide
        QCOMPARE(rects.at(1).left(), 3 + 3 * 40);              // 06:00
        QCOMPARE(rects.at(1).right(), 3 + 4 * 40 - 1);         // up to 08:00
        QCOMPARE(rects.at(2).right(), LocalTimeScale::positionToX(0, 7200, 40, LocalRecTimeLabel::kMargin, at(23, 59, 59)) - 1);

        // A double click left of the strip neither seeks nor selects.
        QSignalSpy seek(&ctrl, &widget_Localplayback_timectrl::SendChangePos);
        QSignalSpy pressed(&ctrl, &widget_Localplayback_timectrl::sendProgressbarPress);
        QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(2, 10));
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 10));
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(2, 10));
        QCOMPARE(seek.size(), 0);
        QCOMPARE(pressed.size(), 0);
        // A double click on the strip seeks at once and again where the button goes up.
        QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(3 + 40, 10));
        QVERIFY(!seek.isEmpty());
        QCOMPARE(seek.first().at(0).toInt(), at(2));
        QCOMPARE(seek.first().at(1).toInt(), 0);

        // The model frees the lists: the bar draws nothing and counts none, and never touches them.
        m_fx.tree()->clearWindowFiles();
        QCOMPARE(ctrl.barRecordCount(0), 0);
        QVERIFY(label->recordRects().isEmpty());
        label->repaint();
        m_fx.tree()->clearCheckedChannels();
    }

    // The red time names the playing position and stands over it, through a zoom and a drag;
    // a drag leaves no second red time behind.
    void redTimeStandsAtThePlayPositionAfterZoomAndDrag()
    {
        widget_Localplayback_timectrl ctrl;
        ctrl.resize(80 + 3 + 12 * 40 + 20, 130);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        LocalTimeRuler_label *label = ctrl.ruler()->label();
        QVERIFY(label->stepWidth() > 0);
        const int playing = at(10, 30);
        auto markerAtPlayPosition = [&] {
            const int x = LocalTimeScale::wrappedPositionX(label->beginPosition(), label->step(), label->stepWidth(),
                                                           LocalTimeRuler_label::kMargin, playing, label->dayLength());
            return std::abs(label->markerRect().center().x() - x) <= 1;
        };
        // The wall clock of a plain day.
        auto clock = [](int position) { return QTime(0, 0).addSecs(position).toString(QStringLiteral("hh:mm:ss")); };
        // Nothing plays: the window's centre, at the centre.
        QCOMPARE(label->markerText(), clock(label->centrePosition()));
        ctrl.selectBar(0);
        ctrl.setBarPlaying(0, true, false);
        ctrl.setBarPlayTime(0, playing);
        QCOMPARE(label->markerText(), QStringLiteral("10:30:00"));
        label->setWindow(4 * 3600 + 30 * 60, 3600);
        QVERIFY(markerAtPlayPosition());
        label->zoomout(); // one level shorter than the hour shown
        QCOMPARE(label->step(), 1800);
        QCOMPARE(label->markerText(), QStringLiteral("10:30:00"));
        QVERIFY(markerAtPlayPosition());
        // Drag two steps to the left: the window moves later, the red time stays over 10:30.
        const int y = 10;
        const int from = label->stepWidth() * 8;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from, y), label->mapToGlobal(QPointF(from, y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &press);
        moveMouse(label, from - 2 * label->stepWidth(), Qt::LeftButton);
        QCOMPARE(label->beginPosition(), at(8, 30));
        QCOMPARE(label->hoverPosition(), -1);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from - 2 * label->stepWidth(), y),
                            label->mapToGlobal(QPointF(from - 2 * label->stepWidth(), y)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        QCOMPARE(label->hoverPosition(), -1);
        QCOMPARE(label->markerText(), QStringLiteral("10:30:00"));
        QVERIFY(markerAtPlayPosition());
        // The pointer leaving the bars takes its time off the ruler.
        label->mouseMoveRes(9 * 3600);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(ctrl.bars()->bar(0)->timeLabel(), &leave);
        QCOMPARE(label->hoverPosition(), -1);
        // Stopped: back to the centre time.
        ctrl.setBarPlaying(0, false, false);
        QCOMPARE(label->markerText(), clock(label->centrePosition()));
    }

    // A window that starts the evening before finds the morning's records where the ruler names
    // their times, and draws nothing for records outside it.
    void barsPlaceRecordsAfterAZoomAcrossMidnight()
    {
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Night"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        QVERIFY(m_fx.record(channel, utcAt(kDay, 2, 0), utcAt(kDay, 3, 0)));
        QVERIFY(m_fx.record(channel, utcAt(kDay, 12, 0), utcAt(kDay, 13, 0))); // outside the window
        QVERIFY(m_fx.check(channel));
        m_fx.tree()->loadAllWindowFiles(kDay);
        widget_Localplayback_timectrl ctrl;
        ctrl.resize(80 + 3 + 12 * 40 + 20, 130);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        widget_Localplayback_AllBars *bars = ctrl.bars();
        bars->zoomChangeRes(1800, 22 * 3600); // 22:00 to 04:00
        bars->rulerWidthChange(40);
        ctrl.bindBar(0);
        QCOMPARE(ctrl.barRecordCount(0), 2);
        const QList<QRect> rects = bars->bar(0)->timeLabel()->recordRects();
        QCOMPARE(rects.size(), 1);
        QCOMPARE(rects.at(0).left(), 3 + 8 * 40);      // 02:00 is four hours after 22:00
        QCOMPARE(rects.at(0).right(), 3 + 10 * 40 - 1); // up to 03:00
        m_fx.tree()->clearWindowFiles();
        m_fx.tree()->clearCheckedChannels();
    }

    void barOperationsBySlotAndByWindowAfterASwap()
    {
        widget_Localplayback_timectrl ctrl;
        widget_Localplayback_AllBars *bars = ctrl.bars();
        widget_Localplayback_ProgressBar *first = bars->bar(0);
        widget_Localplayback_ProgressBar *second = bars->bar(1);
        QCOMPARE(first->name(), uiText(1143) + QStringLiteral("01"));
        ctrl.swapBars(0, 1);
        QCOMPARE(bars->bar(0), second);
        QCOMPARE(bars->bar(1), first);
        QCOMPARE(bars->bar(0)->name(), QStringLiteral("window1"));
        QCOMPARE(first->windowIndex(), 0); // bars keep their windows
        // Playing goes by slot order, the play time by slot.
        ctrl.setBarPlaying(0, true, false);
        QVERIFY(bars->bar(1)->timeLabel()->isPlaying());
        QVERIFY(!bars->bar(0)->timeLabel()->isPlaying());
        ctrl.setBarPlayTime(0, 5 * 3600);
        QCOMPARE(bars->bar(0)->timeLabel()->playPosition(), at(5));
        QVERIFY(bars->bar(1)->timeLabel()->playPosition() != at(5));
        // Synchronous: every bar follows whatever index is given.
        ctrl.setBarPlaying(0, true, true);
        ctrl.setBarPlayTime(7, 6 * 3600);
        for (int i = 0; i < widget_Localplayback_AllBars::kMaxBars; ++i)
            QCOMPARE(bars->bar(i)->timeLabel()->playPosition(), at(6));
        ctrl.selectBar(-1);
        for (int i = 0; i < widget_Localplayback_AllBars::kMaxBars; ++i)
            QVERIFY(!bars->bar(i)->styleSheet().contains(QStringLiteral("255,255")));
        ctrl.selectBar(3);
        QVERIFY(bars->bar(3)->styleSheet().contains(QStringLiteral("rgba(255,255, 0, 150)")));
        ctrl.clearBarRecords(1);
        QVERIFY(!bars->bar(1)->timeLabel()->isPlaying());
    }

    // The ruler counts the real seconds of the listed day and names the wall clock there: the day
    // the clock is set back shows its hour 01 twice, the day it goes forward never shows 02, a
    // plain day reads as ever. The red time names the pass it stands in.
    void rulerNamesTheWallClockOfTheDayAsItPasses_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QStringList>("labels"); // of a window of one-hour steps from midnight
        auto clock = [](std::initializer_list<int> hours) {
            QStringList texts;
            for (int h : hours)
                texts << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
            return texts;
        };
        QTest::newRow("set back") << QDate(2026, 11, 1) << 25 << clock({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QTest::newRow("set forward") << QDate(2026, 3, 8) << 23 << clock({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        QTest::newRow("plain day") << QDate(2026, 6, 1) << 24 << clock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    }
    void rulerNamesTheWallClockOfTheDayAsItPasses()
    {
        QFETCH(QDate, day);
        QFETCH(int, hours);
        QFETCH(QStringList, labels);
        const ScopedTimeZone inZone("EST5EDT,M3.2.0,M11.1.0");
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Day %1").arg(day.toString(Qt::ISODate)), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        QVERIFY(m_fx.record(channel, utcAt(day, 0, 30), utcAt(day, 0, 40)));
        QVERIFY(m_fx.check(channel));
        m_fx.tree()->loadAllWindowFiles(day);
        auto cleanUp = qScopeGuard([this] {
            m_fx.tree()->clearWindowFiles();
            m_fx.tree()->clearCheckedChannels();
        });
        widget_Localplayback_timectrl ctrl;
        ctrl.resize(80 + 3 + 12 * 40 + 20, 130);
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        LocalTimeRuler_label *label = ctrl.ruler()->label();
        QCOMPARE(label->dayLength(), hours * 3600);
        label->setWindow(0, 3600);
        QCOMPARE(label->tickLabels(), labels);
        // The last hour of the day is its 23rd wall hour, and the window turns at the day's end.
        label->setWindow(hours * 3600 - 1800, 300);
        QCOMPARE(label->markerText(), QStringLiteral("00:00:00"));
        label->forward();
        QCOMPARE(label->beginPosition(), hours * 3600 - 1800 - 300);
        label->setWindow(hours * 3600 - 300, 300);
        QCOMPARE(label->centrePosition(), 1500);
        // The red time and the hover name the wall clock at the position.
        label->setWindow(0, 3600);
        label->setPlayPosition(2 * 3600 + 1800);
        QCOMPARE(label->markerText(), day == QDate(2026, 11, 1) ? QStringLiteral("01:30:00")
                                      : day == QDate(2026, 3, 8) ? QStringLiteral("03:30:00")
                                                                 : QStringLiteral("02:30:00"));
        const int x = LocalTimeScale::positionToX(0, 3600, label->stepWidth(), LocalTimeRuler_label::kMargin, 2 * 3600 + 1800);
        QVERIFY(std::abs(label->markerRect().center().x() - x) <= 1);
        moveMouse(label, x);
        QVERIFY2(std::abs(label->hoverPosition() - (2 * 3600 + 1800)) <= 3600 / label->stepWidth() + 1,
                 qPrintable(QString::number(label->hoverPosition())));
    }

    // A notice standing in the corner of the screen from before the page (a save path missing
    // at start, Local Playback reopened) steps aside once the ruler's buttons, at the corner, are
    // in view; one shown later leaves them uncovered from the start.
    void standingNoticesLeaveTheZoomButtonsUncovered()
    {
        Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
        QVERIFY(helper);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QStringList keys{QStringLiteral("before"), QStringLiteral("after")};
        const auto end = qScopeGuard([helper, keys] {
            for (const QString &key : keys)
                helper->endStanding(key);
        });
        QList<QPointer<Widget_Popup>> notices{helper->showStanding(keys.at(0), QStringLiteral("The save path cannot be found"))};
        QVERIFY(notices.first());

        widget_Localplayback_timectrl ctrl;
        ctrl.setWindowFlags(Qt::FramelessWindowHint);
        // The ruler's right end at the corner of the screen, where notices stand.
        ctrl.setGeometry(QRect(area.right() + 1 - 600, area.bottom() + 1 - 60, 600, 60));
        QList<QToolButton *> buttons;
        for (const char *name : {"rulerZoomOut", "rulerZoomIn", "rulerRight"})
            buttons.append(ctrl.findChild<QToolButton *>(QString::fromLatin1(name)));
        QVERIFY(!buttons.contains(nullptr));
        const auto covering = [&] {
            QStringList found;
            for (const QToolButton *button : std::as_const(buttons)) {
                const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
                for (const QPointer<Widget_Popup> &notice : std::as_const(notices))
                    if (notice && QRect(notice->pos(), notice->size()).intersects(rect))
                        found << button->objectName();
            }
            return found.join(QLatin1Char(' '));
        };
        ctrl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ctrl, kEventWaitMs));
        // Where the notice stood, over the zoom buttons: else the case shows nothing.
        const QRect zoomIn(buttons.at(1)->mapToGlobal(QPoint(0, 0)), buttons.at(1)->size());
        QVERIFY(QRect(Widget_Popup::cornerPosition(area, notices.first()->size()), notices.first()->size()).intersects(zoomIn));
        QTRY_COMPARE_WITH_TIMEOUT(covering(), QString(), kEventWaitMs);
        QVERIFY(area.contains(QRect(notices.first()->pos(), notices.first()->size())));

        notices.append(helper->showStanding(keys.at(1), QStringLiteral("Recording of Gate stopped")));
        QVERIFY(notices.last());
        QCOMPARE(covering(), QString());
        QVERIFY(area.contains(QRect(notices.last()->pos(), notices.last()->size())));
    }
};

QTEST_MAIN(tst_LocalPlaybackTimeCtrl)
#include "tst_localplaybacktimectrl.moc"
