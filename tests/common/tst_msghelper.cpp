#include "common/appidentity.h"
#include "testwait.h"
#include "wrappedlines.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_MsgHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Model_MsgHelper m_helper;

private slots:
    void initTestCase()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
    }

    void cornerOfTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QPoint(1719, 890);
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QPoint(823, 618);
        QTest::newRow("panel on top") << QRect(0, 30, 1920, 1050) << QPoint(1719, 930);
    }

    void cornerOfTheAvailableArea()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, position);
        QCOMPARE(Widget_Popup::cornerPosition(area, QSize(200, 150)), position);
    }

    void stackedAboveWhatIsShown_data()
    {
        const QRect corner(QPoint(823, 618), QSize(200, 150));
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("nothing shown") << QList<QRect>{} << QPoint(823, 618);
        QTest::newRow("corner taken") << QList<QRect>{corner} << QPoint(823, 468);
        QTest::newRow("corner gone, one above stays") << QList<QRect>{corner.translated(0, -150)} << QPoint(823, 618);
        QList<QRect> column;
        for (int i = 0; i < 5; ++i)
            column.append(corner.translated(0, -150 * i));
        QTest::newRow("column full") << column << QPoint(623, 618);
        QList<QRect> everywhere;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y)
                everywhere.append(corner.translated(-200 * x, -150 * y));
        QTest::newRow("no room: the corner") << everywhere << QPoint(823, 618);
    }

    void stackedAboveWhatIsShown()
    {
        QFETCH(QList<QRect>, shown);
        QFETCH(QPoint, position);
        QCOMPARE(Model_MsgHelper::freePosition(QRect(0, 0, 1024, 768), QSize(200, 150), shown), position);
    }

    void leavesWhatWasJustClickedUncovered_data()
    {
        const QRect corner(QPoint(823, 618), QSize(200, 150));
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QRect>("used");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("button in the corner") << QList<QRect>{} << QRect(900, 700, 90, 25) << QPoint(823, 468);
        QTest::newRow("button in the corner, one notice above")
            << QList<QRect>{corner.translated(0, -150)} << QRect(900, 700, 90, 25) << QPoint(823, 318);
        QTest::newRow("button elsewhere") << QList<QRect>{} << QRect(100, 100, 90, 25) << QPoint(823, 618);
        QTest::newRow("button across two columns") << QList<QRect>{} << QRect(780, 700, 90, 25) << QPoint(823, 468);
        QList<QRect> everywhere;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y)
                if (x != 0 || y != 0)
                    everywhere.append(corner.translated(-200 * x, -150 * y));
        // Only the place over the button is free: better there than over another notice.
        QTest::newRow("no other room") << everywhere << QRect(900, 700, 90, 25) << QPoint(823, 618);
    }

    void leavesWhatWasJustClickedUncovered()
    {
        QFETCH(QList<QRect>, shown);
        QFETCH(QRect, used);
        QFETCH(QPoint, position);
        QCOMPARE(Model_MsgHelper::freePosition(QRect(0, 0, 1024, 768), QSize(200, 150), shown, used), position);
    }

    void sparesTheControlsKeptClear_data()
    {
        const QRect corner(QPoint(823, 618), QSize(200, 150));
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QRect>("used");
        QTest::addColumn<QList<QRect>>("clear");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("Stop Record in the corner") << QList<QRect>{} << QRect() << QList<QRect>{QRect(900, 700, 90, 25)}
                                                   << QPoint(823, 468);
        QTest::newRow("Start and Stop, one notice above them")
            << QList<QRect>{corner.translated(0, -150)} << QRect() << QList<QRect>{QRect(700, 700, 90, 25), QRect(800, 700, 90, 25)}
            << QPoint(823, 318);
        QTest::newRow("a button clicked below one kept clear")
            << QList<QRect>{} << QRect(900, 700, 90, 25) << QList<QRect>{QRect(900, 500, 90, 25)} << QPoint(823, 318);
        QList<QRect> column;
        for (int i = 1; i < 5; ++i)
            column.append(corner.translated(0, -150 * i));
        QTest::newRow("its column full: the next one") << column << QRect() << QList<QRect>{QRect(900, 700, 90, 25)}
                                                       << QPoint(623, 618);
        QList<QRect> everywhere;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y)
                if (x != 0 || y != 0)
                    everywhere.append(corner.translated(-200 * x, -150 * y));
        // Only the place over the button is free: better there than over another notice.
        QTest::newRow("no other room") << everywhere << QRect() << QList<QRect>{QRect(900, 700, 90, 25)} << QPoint(823, 618);
    }

    void sparesTheControlsKeptClear()
    {
        QFETCH(QList<QRect>, shown);
        QFETCH(QRect, used);
        QFETCH(QList<QRect>, clear);
        QFETCH(QPoint, position);
        QCOMPARE(Model_MsgHelper::freePosition(QRect(0, 0, 1024, 768), QSize(200, 150), shown, used, clear), position);
    }

    // A place is taken only when it overlaps by at least one pixel: a notice or a control kept
    // clear that touches its edge leaves it free, one inside it or holding it whole does not.
    void onlyAnOverlapTakesAPlace_data()
    {
        // The corner place spans x 823 to 1022 and y 618 to 767; the one above it y 468 to 617.
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QList<QRect>>("clear");
        QTest::addColumn<QPoint>("position");
        const QPoint corner(823, 618);
        const QPoint above(823, 468);
        QTest::newRow("nothing near") << QList<QRect>{QRect(0, 0, 100, 100)} << QList<QRect>{QRect(100, 100, 50, 20)} << corner;
        QTest::newRow("control touching its left edge") << QList<QRect>{} << QList<QRect>{QRect(723, 700, 100, 25)} << corner;
        QTest::newRow("control one pixel over its left edge")
            << QList<QRect>{} << QList<QRect>{QRect(724, 700, 100, 25)} << above;
        QTest::newRow("control touching its top edge") << QList<QRect>{} << QList<QRect>{QRect(900, 593, 50, 25)} << corner;
        // Across the line between the two places: both are taken.
        QTest::newRow("control one pixel over its top edge")
            << QList<QRect>{} << QList<QRect>{QRect(900, 594, 50, 25)} << QPoint(823, 318);
        QTest::newRow("control inside it") << QList<QRect>{} << QList<QRect>{QRect(900, 700, 20, 20)} << above;
        QTest::newRow("notice touching its top edge") << QList<QRect>{QRect(823, 468, 200, 150)} << QList<QRect>{} << corner;
        QTest::newRow("notice on the same place") << QList<QRect>{QRect(823, 618, 200, 150)} << QList<QRect>{} << above;
        QTest::newRow("notice holding it and the one above")
            << QList<QRect>{QRect(700, 500, 324, 268)} << QList<QRect>{} << QPoint(823, 318);
        QTest::newRow("notice inside it") << QList<QRect>{QRect(900, 650, 10, 10)} << QList<QRect>{} << above;
    }

    void onlyAnOverlapTakesAPlace()
    {
        QFETCH(QList<QRect>, shown);
        QFETCH(QList<QRect>, clear);
        QFETCH(QPoint, position);
        QCOMPARE(Model_MsgHelper::freePosition(QRect(0, 0, 1024, 768), QSize(200, 150), shown, QRect(), clear), position);
    }

    // The answer to a click goes beside the control clicked: above it, else below, else to its
    // side, inside the screen, never over the control. Where it can it covers none of the
    // controls its text names, then none kept clear, then none of the notices standing. Where no
    // place beside the control spares everything: a notice can be read after the click, a control
    // covered must be found before the next one; one the text points to least of all.
    void answerGoesBesideTheControlClicked_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<QList<QRect>>("shown");
        QTest::addColumn<QList<QRect>>("clear");
        QTest::addColumn<QList<QRect>>("named");
        QTest::addColumn<QPoint>("position");
        // The answer is 200 x 150. Beside the control in the middle, 90 x 25 at (400, 400), its
        // places are above at (290, 246) and (400, 246), below at (290, 429) and (400, 429), left
        // at (196, 400), right at (494, 400).
        const QRect middle(400, 400, 90, 25);
        const QList<QRect> none;
        QTest::newRow("above it") << middle << none << none << none << QPoint(290, 246);
        QTest::newRow("at the top of the screen: below it") << QRect(400, 10, 90, 25) << none << none << none
                                                            << QPoint(290, 39);
        QTest::newRow("a notice touching the place above it: above it")
            << middle << QList<QRect>{QRect(290, 96, 200, 150)} << none << none << QPoint(290, 246);
        QTest::newRow("a button kept clear touching the place above it: above it")
            << middle << none << QList<QRect>{QRect(190, 300, 100, 20)} << none << QPoint(290, 246);
        QTest::newRow("a notice standing above it: below it")
            << middle << QList<QRect>{QRect(290, 246, 200, 150)} << none << none << QPoint(290, 429);
        QTest::newRow("a button kept clear above it: above, the other way")
            << middle << none << QList<QRect>{QRect(300, 300, 50, 20)} << none << QPoint(400, 246);
        QTest::newRow("at the left edge: inside the screen") << QRect(0, 400, 90, 25) << none << none << none
                                                             << QPoint(0, 246);
        QTest::newRow("near the bottom, a notice above it: to its left")
            << QRect(924, 600, 90, 25) << QList<QRect>{QRect(724, 300, 300, 290)} << none << none << QPoint(720, 600);

        const QRect aboveIt(300, 300, 250, 20);
        const QRect belowIt(300, 440, 250, 20);
        const QRect rightBelowIt(400, 440, 90, 20);
        const QRect all(0, 400, 1024, 368); // a notice over every place below and beside it
        QTest::newRow("kept clear above, a notice below: over the notice")
            << middle << QList<QRect>{all} << QList<QRect>{aboveIt} << none << QPoint(290, 429);
        QTest::newRow("named above, a notice below: over the notice")
            << middle << QList<QRect>{all} << none << QList<QRect>{aboveIt} << QPoint(290, 429);
        QTest::newRow("named above and right, kept clear below and left: over one kept clear")
            << middle << none << QList<QRect>{belowIt, QRect(200, 405, 50, 15)}
            << QList<QRect>{aboveIt, QRect(500, 405, 50, 15)} << QPoint(290, 429);
        QTest::newRow("named above, kept clear below, notices beside: over a notice")
            << middle << QList<QRect>{QRect(150, 400, 50, 25), QRect(600, 400, 50, 25)} << QList<QRect>{rightBelowIt}
            << QList<QRect>{aboveIt} << QPoint(196, 400);
        QTest::newRow("a place sparing all: there")
            << middle << QList<QRect>{QRect(290, 246, 200, 150)} << QList<QRect>{rightBelowIt}
            << QList<QRect>{QRect(150, 400, 50, 25)} << QPoint(494, 400);

        // A wider control, 100 x 25 at (400, 400): above at (300, 246) and (400, 246), below at
        // (300, 429) and (400, 429), left at (196, 400), right at (504, 400).
        const QRect wide(400, 400, 100, 25);
        const QRect wideAbove(400, 246, 200, 150);
        const QRect wideBelow(400, 429, 200, 150);
        const QRect leftNeighbour(290, 400, 100, 25);
        const QRect rightNeighbour(510, 400, 100, 25);
        QTest::newRow("wide, nothing near: above it") << wide << none << none << none << QPoint(300, 246);
        QTest::newRow("wide, a notice above: below it")
            << wide << QList<QRect>{QRect(300, 246, 200, 150)} << none << none << QPoint(300, 429);
        QTest::newRow("wide, a control kept clear above: above, the other way")
            << wide << none << QList<QRect>{QRect(300, 300, 50, 20)} << none << QPoint(400, 246);
        // Beside it, only the places to its sides spare the notices: the one to its left would
        // cover the control the text names, the one to its right a control kept clear.
        QTest::newRow("wide, notices above and below, the named control left of it: over the notice above")
            << wide << QList<QRect>{wideAbove, wideBelow} << QList<QRect>{rightNeighbour} << QList<QRect>{leftNeighbour}
            << QPoint(300, 246);
        QTest::newRow("wide, a named control above it, a notice below: to its left")
            << wide << QList<QRect>{wideBelow} << none << QList<QRect>{QRect(300, 300, 300, 20)} << QPoint(196, 400);
    }

    void answerGoesBesideTheControlClicked()
    {
        QFETCH(QRect, control);
        QFETCH(QList<QRect>, shown);
        QFETCH(QList<QRect>, clear);
        QFETCH(QList<QRect>, named);
        QFETCH(QPoint, position);
        const QRect area(0, 0, 1024, 768);
        const QPoint at = Model_MsgHelper::besidePosition(area, QSize(200, 150), control,
                                                          {.named = named, .clear = clear, .shown = shown});
        QCOMPARE(at, position);
        const QRect placed(at, QSize(200, 150));
        QVERIFY(area.contains(placed));
        QVERIFY(!placed.intersects(control));
        for (const QRect &r : std::as_const(named))
            QVERIFY(!placed.intersects(r));
    }

    // A refusal shown while its click is handled stands beside the button, not in the corner
    // behind the notices standing there; a notice that comes later goes to the corner as usual.
    void aRefusalIsShownWhereTheOperatorClicked()
    {
        Model_MsgHelper helper;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QPointer<Widget_Popup> standing = helper.showStanding(QStringLiteral("away"), QStringLiteral("The save path cannot be found"));
        const auto end = qScopeGuard([&helper] { helper.endStanding(QStringLiteral("away")); });
        QWidget page(nullptr, Qt::FramelessWindowHint);
        auto &button = *new QPushButton(QStringLiteral("Add save path"), &page);
        button.setGeometry(0, 0, 120, 25);
        page.setGeometry(QRect(area.center(), QSize(120, 25)));
        QPointer<Widget_Popup> refusal;
        connect(&button, &QPushButton::clicked, &helper, [&] { refusal = helper.showText(QStringLiteral("Refused")); });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(refusal);
        const auto closeIt = qScopeGuard([&refusal] { delete refusal; });
        const QRect placed(refusal->pos(), refusal->size());
        const QRect clicked(button.mapToGlobal(QPoint(0, 0)), button.size());
        QVERIFY(!placed.intersects(clicked));
        QVERIFY(placed.adjusted(-10, -10, 10, 10).intersects(clicked));
        QVERIFY(!placed.intersects(QRect(standing->pos(), standing->size())));
        QVERIFY(area.contains(placed));

        QCoreApplication::processEvents(); // the click has been handled
        QPointer<Widget_Popup> later = helper.showText(QStringLiteral("Later"));
        QVERIFY(later);
        const auto closeLater = qScopeGuard([&later] { delete later; });
        QCOMPARE(later->pos().x(), Widget_Popup::cornerPosition(area, later->size()).x());
    }

    // "Add save path" opens a folder picker and the folder chosen is refused once the picker has
    // closed: the refusal stands beside the button, not in the corner for the picker's button
    // now hidden. A message the picker's own button brings stands beside that one; a notice no
    // click brings, with the picker open or once the click has been handled, goes to the corner.
    void aRefusalAfterADialogTheClickOpenedStandsBesideTheButton()
    {
        Model_MsgHelper helper;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget page(nullptr, Qt::FramelessWindowHint);
        auto *button = new QPushButton(QStringLiteral("Add save path"), &page);
        button->setGeometry(0, 0, 120, 25);
        page.setGeometry(QRect(area.center(), QSize(120, 25)));
        QPointer<Widget_Popup> duringPicker;
        QPointer<Widget_Popup> inPicker;
        QPointer<Widget_Popup> refusal;
        QRect chooseArea;
        bool accepted = false;
        connect(button, &QPushButton::clicked, &helper, [&] {
            QDialog picker(&page);
            picker.setGeometry(QRect(area.topLeft() + QPoint(10, 10), QSize(200, 60)));
            auto *choose = new QPushButton(QStringLiteral("Choose"), &picker);
            choose->setGeometry(10, 10, 100, 25);
            connect(choose, &QPushButton::clicked, &picker, [&] {
                chooseArea = QRect(choose->mapToGlobal(QPoint(0, 0)), choose->size());
                inPicker = helper.showText(QStringLiteral("Not a folder"));
                picker.accept();
            });
            // The operator chooses once the picker's own loop runs.
            QTimer::singleShot(0, &picker, [&] {
                if (QTest::qWaitForWindowExposed(&picker, kEventWaitMs))
                    duringPicker = helper.showText(QStringLiteral("Recording stopped"));
                QTest::mouseClick(choose, Qt::LeftButton);
            });
            accepted = picker.exec() == QDialog::Accepted;
            if (accepted)
                refusal = helper.showText(QStringLiteral("The folder is a save path already"));
        });
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        QTest::mouseClick(button, Qt::LeftButton);
        const auto closeAll = qScopeGuard([&] {
            for (Widget_Popup *popup : {duringPicker.data(), inPicker.data(), refusal.data()})
                delete popup;
        });
        QVERIFY(accepted);
        const auto besides = [](const Widget_Popup *popup, const QRect &control) {
            const QRect placed(popup->pos(), popup->size());
            return !placed.intersects(control) && placed.adjusted(-10, -10, 10, 10).intersects(control);
        };
        QVERIFY(refusal);
        const QRect clicked(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(besides(refusal, clicked),
                 qPrintable(QStringLiteral("refusal at %1, %2").arg(refusal->pos().x()).arg(refusal->pos().y())));
        QVERIFY(area.contains(QRect(refusal->pos(), refusal->size())));
        QVERIFY(inPicker);
        QVERIFY(besides(inPicker, chooseArea));
        QVERIFY(duringPicker);
        QCOMPARE(duringPicker->pos().x(), Widget_Popup::cornerPosition(area, duringPicker->size()).x());

        QTRY_VERIFY_WITH_TIMEOUT(helper.clickedArea().isEmpty(), kEventWaitMs); // the click has been handled
        QPointer<Widget_Popup> later = helper.showText(QStringLiteral("Later"));
        QVERIFY(later);
        const auto closeLater = qScopeGuard([&later] { delete later; });
        QCOMPARE(later->pos().x(), Widget_Popup::cornerPosition(area, later->size()).x());
    }

    // What the helper cannot know, a page tells it: the cell of a table used, the controls the
    // text names. The message stands beside the cell, over none of those controls; once the page
    // has told it, a notice goes to the corner again.
    void anAnswerStandsBesideTheCellAPageNames()
    {
        Model_MsgHelper helper;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget page(nullptr, Qt::FramelessWindowHint);
        auto *named = new QPushButton(QStringLiteral("Add save path"), &page);
        named->setGeometry(0, 0, 90, 25);
        auto *table = new QWidget(&page);
        table->setGeometry(0, 40, 300, 160);
        page.setGeometry(QRect(area.center() - QPoint(150, 100), QSize(300, 200)));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        const QRect cell(100, 80, 100, 20);
        QPointer<Widget_Popup> answer;
        {
            const Model_MsgHelper::Answer scope(&helper, table, cell, {named});
            answer = helper.showText(QStringLiteral("It is the current save path"));
        }
        QVERIFY(answer);
        const auto closeIt = qScopeGuard([&answer] { delete answer; });
        const QRect placed(answer->pos(), answer->size());
        const QRect cellArea(table->mapToGlobal(cell.topLeft()), cell.size());
        const QString where = QStringLiteral("answer at %1, %2").arg(placed.x()).arg(placed.y());
        QVERIFY2(!placed.intersects(cellArea), qPrintable(where));
        QVERIFY2(placed.adjusted(-10, -10, 10, 10).intersects(cellArea), qPrintable(where));
        QVERIFY2(!placed.intersects(QRect(named->mapToGlobal(QPoint(0, 0)), named->size())), qPrintable(where));
        QVERIFY(area.contains(placed));

        QPointer<Widget_Popup> later = helper.showText(QStringLiteral("Later"));
        QVERIFY(later);
        const auto closeLater = qScopeGuard([&later] { delete later; });
        QCOMPARE(later->pos().x(), Widget_Popup::cornerPosition(area, later->size()).x());
    }

    // Notices standing in the corner when the record page comes into view, with its Start and
    // Stop Record in that corner: they step aside, and later ones leave the buttons uncovered;
    // so when the page moves onto them.
    void standingNoticesLeaveTheControlsKeptClearUncovered()
    {
        Model_MsgHelper helper;
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QList<QPointer<Widget_Popup>> notices;
        for (int i = 0; i < 2; ++i)
            notices.append(helper.showStanding(QStringLiteral("standing %1").arg(i), QStringLiteral("Nothing is recorded to it")));
        const auto end = qScopeGuard([&helper] {
            for (int i = 0; i < 2; ++i)
                helper.endStanding(QStringLiteral("standing %1").arg(i));
        });
        QWidget page(nullptr, Qt::FramelessWindowHint);
        auto *start = new QPushButton(QStringLiteral("Start Record"), &page);
        auto *stop = new QPushButton(QStringLiteral("Stop Record"), &page);
        start->setGeometry(0, 0, 100, 25);
        stop->setGeometry(110, 0, 100, 25);
        page.setGeometry(QRect(area.right() - 260, area.bottom() - 60, 220, 25));
        helper.keepClear(start);
        helper.keepClear(stop);
        const auto covered = [&] {
            for (QWidget *button : {static_cast<QWidget *>(start), static_cast<QWidget *>(stop)}) {
                const QRect control(button->mapToGlobal(QPoint(0, 0)), button->size());
                for (const QPointer<Widget_Popup> &notice : std::as_const(notices))
                    if (notice && QRect(notice->pos(), notice->size()).intersects(control))
                        return true;
            }
            return false;
        };
        QVERIFY(covered()); // where they stood, before the page was there
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!covered(), kEventWaitMs);
        for (const QPointer<Widget_Popup> &notice : std::as_const(notices)) {
            QVERIFY(notice);
            QVERIFY(area.contains(QRect(notice->pos(), notice->size())));
        }
        QCOMPARE(helper.clearAreas().size(), qsizetype(2));

        notices.append(helper.showStanding(QStringLiteral("standing 2"), QStringLiteral("Take new place")));
        const auto endLast = qScopeGuard([&helper] { helper.endStanding(QStringLiteral("standing 2")); });
        QVERIFY(!covered());
        for (const QPointer<Widget_Popup> &notice : std::as_const(notices))
            page.move(notice->pos()); // onto the last one
        QTRY_VERIFY_WITH_TIMEOUT(!covered(), kEventWaitMs);

        page.hide();
        QVERIFY(helper.clearAreas().isEmpty());
    }

    // "Please check the channels first!" after a click on Stop Record at the corner of the screen:
    // the notice does not sit on the button, so the next clicks reach it and the notice goes in
    // its time.
    void noticeDoesNotCoverTheButtonJustPressed()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QPushButton button(QStringLiteral("Stop Record"));
        button.setWindowFlags(Qt::FramelessWindowHint);
        button.setGeometry(QRect(area.right() - 120, area.bottom() - 40, 100, 25));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button, kEventWaitMs));
        const QRect pressed(button.mapToGlobal(QPoint(0, 0)), button.size());
        QCursor::setPos(pressed.center());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::widgetAt(QCursor::pos()), &button, kEventWaitMs);
        QPointer<Widget_Popup> popup = m_helper.showText(QStringLiteral("Please check the channels first!"));
        QVERIFY(popup);
        const QRect placed(popup->pos(), popup->size());
        QVERIFY2(!placed.intersects(pressed), qPrintable(QStringLiteral("notice at %1, %2").arg(placed.x()).arg(placed.y())));
        QVERIFY(area.contains(placed));
        delete popup;
        QCursor::setPos(area.topLeft());
    }

    void noticesShownTogetherAreAllSeen()
    {
        // Eight panes of one device ending at once: each notice must be readable, none under another.
        QList<QPointer<Widget_Popup>> popups;
        for (int i = 1; i <= 8; ++i)
            popups.append(m_helper.showText(QStringLiteral("The live stream of bad - Channel %1 was lost!").arg(i)));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        for (int i = 0; i < popups.size(); ++i) {
            QVERIFY(popups[i]);
            QVERIFY2(area.contains(QRect(popups[i]->pos(), popups[i]->size())), qPrintable(QString::number(i)));
            for (int j = 0; j < i; ++j)
                QVERIFY2(!QRect(popups[i]->pos(), popups[i]->size()).intersects(QRect(popups[j]->pos(), popups[j]->size())), qPrintable(QStringLiteral("%1 over %2").arg(i).arg(j)));
        }
        // A notice that went frees its place for the next one.
        const QPoint freed = popups[0]->pos();
        delete popups[0];
        QPointer<Widget_Popup> next = m_helper.showText(QStringLiteral("Next"));
        QCOMPARE(next->pos(), freed);
        delete next;
        qDeleteAll(popups);
    }

    void contentByKindAndSuffix_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("text") << "Device added" << 0 << true;
        QTest::newRow("empty text") << "" << 0 << false;
        QTest::newRow("picture in capitals") << "shot.JPG" << 1 << true;
        QTest::newRow("picture png") << "shot.png" << 1 << true;
        QTest::newRow("audio file is no picture") << "sound.wav" << 1 << false;
        QTest::newRow("no dot") << "picture" << 1 << false;
        QTest::newRow("video mp4") << "clip.mp4" << 2 << true;
        QTest::newRow("picture is no video") << "clip.jpg" << 2 << false;
        QTest::newRow("text file xml") << "report.xml" << 3 << true;
        QTest::newRow("unknown kind") << "x.txt" << 7 << false;
    }

    void contentByKindAndSuffix()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(bool, shown);
        const QString text = (kind == 0) ? file : m_dir.filePath(file);
        QPointer<Widget_Popup> popup = m_helper.showMessage(file.isEmpty() ? QString() : text, kind, 3000);
        QCOMPARE(!popup.isNull(), shown);
        if (popup) {
            QCOMPARE(popup->size(), QSize(200, 150));
            QVERIFY(popup->windowFlags().testFlag(Qt::ToolTip));
            if (kind != 0) {
                QVERIFY(popup->labelText().startsWith(QStringLiteral("<a style=\"color:green;\" href = \"")));
                QVERIFY(popup->labelText().endsWith(QStringLiteral("</a>")));
            }
            QCOMPARE(popup->isPictureShown(), kind == 1 || kind == 2);
            delete popup;
        }
    }

    void pictureIsLoadedFromTheFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("real.png"));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path));
        QPointer<Widget_Popup> popup = m_helper.showMessage(path, Model_MsgHelper::Picture, 3000);
        QVERIFY(popup);
        QCOMPARE(popup->filePath(), path);
        delete popup;
    }

    void hoverHoldsThePopupAndLeavingRestartsTheFullTime()
    {
        QPointer<Widget_Popup> popup = m_helper.showText(QStringLiteral("Recording started"));
        QVERIFY(popup);
        QTimer *timer = popup->closeTimer();
        QCOMPARE(timer->interval(), 3000);
        QVERIFY(timer->isActive());
        QTest::qWait(1200); // part of the time runs out before the mouse arrives

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(popup, &enter);
        QVERIFY(!timer->isActive());

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(popup, &leave);
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() > 2000); // restarted with the full time, not resumed

        QMetaObject::invokeMethod(timer, "timeout");
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kEventWaitMs);
    }

    void customDisplayTime()
    {
        QPointer<Widget_Popup> popup = m_helper.showText(QStringLiteral("Video loss"), 10000);
        QVERIFY(popup);
        QCOMPARE(popup->closeTimer()->interval(), 10000);
        delete popup;
    }

    // A standing notice (recording stopped) stays, hovered or not, until its condition is over or
    // the operator closes it; later ones of the same key join it in one pop-up, the newest few,
    // instead of covering the screen; once closed by the operator, the next one starts afresh.
    void aStandingNoticeStaysUntilEndedOrClosed()
    {
        constexpr int kStandingTextsShown = 3; // the newest few are shown
        const QString key = QStringLiteral("recording stopped");
        QPointer<Widget_Popup> popup = m_helper.showStanding(key, QStringLiteral("Recording of 70 channels stopped"));
        QVERIFY(popup);
        QVERIFY(popup->isStanding());
        QVERIFY(!popup->closeTimer()->isActive());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(popup, &leave);
        QVERIFY(!popup->closeTimer()->isActive());

        for (int i = 1; i <= kStandingTextsShown; ++i)
            popup = m_helper.showStanding(key, QStringLiteral("Channel %1 stopped").arg(i));
        QVERIFY(popup);
        QVERIFY(!popup->labelText().contains(QStringLiteral("70 channels")));
        for (int i = 1; i <= kStandingTextsShown; ++i)
            QVERIFY2(popup->labelText().contains(QStringLiteral("Channel %1 stopped").arg(i)), qPrintable(popup->labelText()));
        m_helper.endStanding(key);
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kEventWaitMs);

        popup = m_helper.showStanding(key, QStringLiteral("Recording of 2 channels stopped"));
        QVERIFY(popup);
        auto *close = popup->findChild<QAbstractButton *>(QStringLiteral("popupClose"));
        QVERIFY(close);
        close->click();
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kEventWaitMs);
        popup = m_helper.showStanding(key, QStringLiteral("Channel 9 stopped"));
        QVERIFY(popup);
        QVERIFY(!popup->labelText().contains(QStringLiteral("2 channels")));
        m_helper.endStanding(key);
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), kEventWaitMs);
    }

    void clickOnVideoAsksTheFilePlayer()
    {
        QSignalSpy spy(&m_helper, &Model_MsgHelper::openVideoFileRequest);
        const QString path = m_dir.filePath(QStringLiteral("rec.avi"));
        QPointer<Widget_Popup> popup = m_helper.showMessage(path, Model_MsgHelper::Video, 3000);
        QVERIFY(popup);
        popup->openFile();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), path);
        delete popup;
    }

    // A notice shows its whole text: a long path wraps at its separators instead of running past
    // the right edge, and the pop-up is as tall as the text needs (its last word included).
    void longNoticesShowWhole_data()
    {
        QTest::addColumn<QString>("text");
        const QString file = QStringLiteral("/home/operator/.local/share/Orvadex/file/video/20261216/"
                                            "Demo IPC_CH1_5_3_25_20261216101112345.rf");
        QTest::newRow("manual recording kept") << QStringLiteral(
            "Recording of Demo/Demo IPC/CH1 stopped: write error: No space left on device. What was recorded "
            "until then is kept in %1.").arg(file);
        QTest::newRow("manual recording removed") << QStringLiteral(
            "Recording of Demo group of the north building/Demo IPC at the north gate beside the car park/CH1 "
            "entrance stopped: write error: No space left on device on the disk that holds its folder. Nothing "
            "of it could be played, so its file was removed.");
        QTest::newRow("short text keeps the usual size") << QStringLiteral("Saved.");
    }

    void longNoticesShowWhole()
    {
        QFETCH(QString, text);
        QPointer<Widget_Popup> popup = m_helper.showMessage(text, Model_MsgHelper::Text, 60000);
        QVERIFY(popup);
        const auto closeIt = qScopeGuard([&popup] {
            if (popup)
                popup->closeResponse();
        });
        QLabel *label = nullptr;
        for (QLabel *l : popup->findChildren<QLabel *>())
            if (l->isVisibleTo(popup) && !l->text().isEmpty())
                label = l;
        QVERIFY(label);
        const QMargins margins = popup->layout()->contentsMargins();
        const int width = popup->width() - margins.left() - margins.right();
        for (const WrappedLine &line : wrappedLines(label->text(), label->font(), width))
            QVERIFY2(line.width <= width,
                     qPrintable(QStringLiteral("past the right edge: ") + label->text().mid(line.start, line.length)));
        const int needed = label->heightForWidth(width);
        QVERIFY2(needed <= popup->height() - margins.top() - margins.bottom(),
                 qPrintable(QStringLiteral("%1 px of text in a pop-up of %2 px").arg(needed).arg(popup->height())));
        QVERIFY(popup->height() >= Widget_Popup::kHeight);
        QCOMPARE(popup->width(), int(Widget_Popup::kWidth));
        // What is read is the text itself.
        QCOMPARE(label->text().remove(QChar(0x200b)).remove(QChar(0x2060)), text);
    }

    void linkElidesLongPathsButKeepsTheTarget()
    {
        const QString path = QStringLiteral("/very/long/") + QString(200, QLatin1Char('a')) + QStringLiteral("/x\"<b>.jpg");
        const QString link = Widget_Popup::fileLink(path, QFontMetrics(QFont()));
        QVERIFY(link.contains(path.toHtmlEscaped()));
        QVERIFY(!link.contains(QStringLiteral("<b>")));
        QVERIFY(link.contains(QChar(0x2026)));
    }
};

QTEST_MAIN(tst_MsgHelper)
#include "tst_msghelper.moc"
