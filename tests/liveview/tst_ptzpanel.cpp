// The PTZ panel: press, release and speed of the pad and lens buttons, auto scan shared by every
// panel, presets (built-in ones refused, marks only after the device accepted), the clear
// question, cruise, the speed buttons and the compact layout.
#include "livetestsupport.h"

#include "common/appconfig.h"
#include "liveview/widget_mainview_ptz.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The AppConfig flag that selects the compact layout. It is set before the panel under test is
// built, and cleanup() takes it back.
constexpr int kBrandEdition = 18;

using Request = QList<quint32>;

// Turns each recorded emission into a plain list of its arguments, so an emission with 21, 0 and
// 50 becomes {21, 0, 50}. One comparison of the result then checks the number of requests, their
// order and their arguments together.
QList<Request> requests(const QSignalSpy &spy)
{
    QList<Request> out;
    for (const QList<QVariant> &args : spy) {
        Request r;
        for (const QVariant &v : args)
            r << v.value<quint32>();
        out << r;
    }
    return out;
}

// Delivers the event synchronously to the widget itself, so the panel does not have to be shown
// and its requests are already recorded when this returns.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    // The centre is certain to lie inside the button, which a push button checks before it reacts
    // to a press.
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    // Qt reports the buttons still held after the event, so a release names its button in button()
    // but leaves buttons() empty.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Answers the next clear question with Yes or Cancel (or closes it); records that one was asked.
struct QuestionAnswerer
{
    enum Answer { Yes, Cancel, Close };
    // Stays false when no modal window turned up, which is how a test proves that no question was
    // asked.
    bool asked = false;
    QString title;

    // Has to be called before the click that opens the question. That click does not return until
    // the question is answered, so the answer must already be waiting in a timer, which then fires
    // inside the question's own event loop.
    void arm(Answer answer)
    {
        QTimer::singleShot(0, [this, answer] { answerWhenShown(answer, 200); });
    }
    // Looks for a modal window every 10 ms and gives up after 200 further tries, roughly two
    // seconds, leaving asked false. Polling is needed because the timer may fire before the window
    // is up.
    void answerWhenShown(Answer answer, int triesLeft)
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [this, answer, triesLeft] { answerWhenShown(answer, triesLeft - 1); });
            return;
        }
        // Both are noted before any button is pressed, because the window may be gone afterwards.
        asked = true;
        title = modal->windowTitle();
        auto *content = modal->findChild<widget_mainview_ptz_preset_informatiom *>();
        // A modal window without the expected content is closed as well. Otherwise the click that
        // opened it would never return and the test would hang.
        if (answer == Close || !content) {
            modal->close();
            return;
        }
        (answer == Yes ? content->yesButton() : content->cancelButton())->click();
    }
};

// The live view's receiver in miniature: a set or clear the "device" accepts is marked on the
// panel that asked.
struct FakeReceiver
{
    // Tests switch this between clicks to play a device that refuses; it is read afresh for each
    // request.
    bool accept = true;
    QList<Request> sent;
    // The connection is direct, so the mark is made while the panel is still emitting its request,
    // and a test can read the name cell as soon as click() returns.
    void attach(Widget_MainView_PTZ *panel)
    {
        QObject::connect(panel, &Widget_MainView_PTZ::ptzPresetCtrlReq, panel,
                         [this, panel](quint32 index, quint32 command) {
                             // Recorded before the accept check, so refused requests are listed
                             // too.
                             sent << Request{index, command};
                             if (!accept)
                                 return;
                             // Only set and clear change a mark; a call request is recorded and
                             // nothing more.
                             if (command == Widget_MainView_PTZ::PresetSet)
                                 panel->markPresetSet();
                             else if (command == Widget_MainView_PTZ::PresetClear)
                                 panel->markPresetCleared();
                         });
    }
};

// Text of the name column. A row whose cell has no item reads as empty, the same as one with empty
// text, so the tests need not care how a mark is removed.
QString nameCell(Widget_MainView_PTZ &panel, int row)
{
    QTableWidgetItem *item = panel.presetTable()->item(row, 1);
    return item ? item->text() : QString();
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Each test builds its own panels; the brand flag
// and the auto scan toggle are what carries over from one test to the next.
class TestPtzPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pressAndReleaseSendStartAndStop_data();
    void pressAndReleaseSendStartAndStop();
    void releaseCarriesTheSpeedOfThatMoment();
    void anyMouseButtonStartsAndDoubleClickIsIgnored();
    void keyboardMovesNothing();
    void panelDisabledByItsOwnerSendsNothing();
    void autoScanToggleIsSharedByAllPanels();
    void autoScanWorksFromTheKeyboard();
    void speedButtonsStayWithinRange_data();
    void speedButtonsStayWithinRange();
    void builtInPresetsAreRefused_data();
    void builtInPresetsAreRefused();
    void builtInPresetsCanBeCalledAndCleared();
    void presetIsMarkedOnlyAfterTheDeviceAccepted();
    void markLandsOnTheRowThatWasSet();
    void clearAsksAndSendsOnlyOnYes_data();
    void clearAsksAndSendsOnlyOnYes();
    void clearOfAnUnmarkedRowAsksNothing();
    void noCurrentPresetSendsNothing();
    void cruiseStartsAndStops();
    void presetTableNumbersAndPages();
    void compactLayoutUsesComboBoxes();
    void styleSelectorsAreInPlace_data();
    void styleSelectorsAreInPlace();
};

void TestPtzPanel::initTestCase()
{
    loadLiveTexts();
    QVERIFY(AppConfig::instance());
    // Starts from the full layout whatever the configuration held before.
    AppConfig::instance()->setFlag(kBrandEdition, false);
}

// Runs after each test function and each data row, also after a failed one, so the compact layout
// test cannot pass its flag on when a check ends it early.
void TestPtzPanel::cleanup()
{
    AppConfig::instance()->setFlag(kBrandEdition, false);
}

// Pairs the object name of each button with the command number it must send. Directions take 1 to
// 8 and the lens buttons 11 to 16.
void TestPtzPanel::pressAndReleaseSendStartAndStop_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<quint32>("command");
    QTest::newRow("up") << "left_top_above" << 1u;
    QTest::newRow("down") << "left_bottom_below" << 2u;
    QTest::newRow("left") << "left_middle_left" << 3u;
    QTest::newRow("right") << "left_middle_right" << 4u;
    QTest::newRow("up-left") << "left_top_left" << 5u;
    QTest::newRow("up-right") << "left_top_right" << 6u;
    QTest::newRow("down-left") << "left_bottom_left" << 7u;
    QTest::newRow("down-right") << "left_bottom_right" << 8u;
    QTest::newRow("zoom plus") << "right_top_plus" << 11u;
    QTest::newRow("zoom minus") << "right_top_minus" << 12u;
    // Focus is numbered the other way round: minus comes first with 13, while for zoom and iris
    // plus has the lower number.
    QTest::newRow("focus minus") << "right_middle_minus" << 13u;
    QTest::newRow("focus plus") << "right_middle_plus" << 14u;
    QTest::newRow("iris plus") << "right_bottom_plus" << 15u;
    QTest::newRow("iris minus") << "right_bottom_minus" << 16u;
}

void TestPtzPanel::pressAndReleaseSendStartAndStop()
{
    QFETCH(QString, button);
    QFETCH(quint32, command);
    Widget_MainView_PTZ panel;
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QPushButton *b = panel.padButton(button);
    // An unknown name must end the test here, since sendMouse() uses the button without checking
    // it.
    QVERIFY(b);
    sendMouse(b, QEvent::MouseButtonPress);
    sendMouse(b, QEvent::MouseButtonRelease);
    // A request holds the command, then 0 for start or 1 for stop, then the speed. For "up" this
    // gives {1, 0, 50} and {1, 1, 50}, with 50 being the slider's initial value.
    QCOMPARE(requests(normal), (QList<Request>{{command, 0, 50}, {command, 1, 50}}));
}

// The speed is read from the slider at each event and not remembered from the press: moving it
// from 50 to 70 in between gives a start with 50 and a stop with 70.
void TestPtzPanel::releaseCarriesTheSpeedOfThatMoment()
{
    Widget_MainView_PTZ panel;
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QPushButton *up = panel.padButton(QStringLiteral("left_top_above"));
    sendMouse(up, QEvent::MouseButtonPress);
    panel.speedSlider()->setValue(70);
    sendMouse(up, QEvent::MouseButtonRelease);
    QCOMPARE(requests(normal), (QList<Request>{{1, 0, 50}, {1, 1, 70}}));
}

void TestPtzPanel::anyMouseButtonStartsAndDoubleClickIsIgnored()
{
    Widget_MainView_PTZ panel;
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QPushButton *right = panel.padButton(QStringLiteral("left_middle_right"));
    sendMouse(right, QEvent::MouseButtonPress, Qt::RightButton);
    sendMouse(right, QEvent::MouseButtonRelease, Qt::RightButton);
    QCOMPARE(requests(normal), (QList<Request>{{4, 0, 50}, {4, 1, 50}}));

    // Drops the two requests of the right button, so the next comparison covers the double click
    // alone.
    normal.clear();
    // A double click arrives as press, release, double click, release.
    sendMouse(right, QEvent::MouseButtonPress);
    sendMouse(right, QEvent::MouseButtonRelease);
    sendMouse(right, QEvent::MouseButtonDblClick);
    sendMouse(right, QEvent::MouseButtonRelease);
    // The double click event itself starts nothing, but the release after it still sends a stop.
    // That makes one start and two stops.
    QCOMPARE(requests(normal), (QList<Request>{{4, 0, 50}, {4, 1, 50}, {4, 1, 50}}));
}

// The pad buttons act on mouse press and release, not on clicked. Space does click the button, and
// yet no movement is requested.
void TestPtzPanel::keyboardMovesNothing()
{
    Widget_MainView_PTZ panel;
    panel.show();
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QPushButton *up = panel.padButton(QStringLiteral("left_top_above"));
    QSignalSpy clicked(up, &QPushButton::clicked);
    QTest::keyClick(up, Qt::Key_Space);
    // Proves that the key reached the button; without this a count of zero requests would say
    // nothing.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(normal.count(), 0);
}

void TestPtzPanel::panelDisabledByItsOwnerSendsNothing()
{
    Widget_MainView_PTZ panel;
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    // Disabling the panel disables its children too, and Qt drops mouse events sent to a disabled
    // widget, even when they are sent to it directly as here.
    panel.setEnabled(false);
    QPushButton *up = panel.padButton(QStringLiteral("left_top_above"));
    sendMouse(up, QEvent::MouseButtonPress);
    sendMouse(up, QEvent::MouseButtonRelease);
    // Auto scan is triggered by a click instead of press and release, so it needs its own check.
    // click() does nothing on a disabled button.
    panel.padButton(QStringLiteral("left_middle_middle"))->click();
    QCOMPARE(normal.count(), 0);
    panel.setEnabled(true);
    sendMouse(up, QEvent::MouseButtonPress);
    // Exactly one start shows that nothing from the disabled time was kept and sent later.
    QCOMPARE(requests(normal), (QList<Request>{{1, 0, 50}}));
}

// The choice between start and stop belongs to the class and not to a panel: a scan started on one
// panel is stopped by the next click on another.
void TestPtzPanel::autoScanToggleIsSharedByAllPanels()
{
    Widget_MainView_PTZ a;
    Widget_MainView_PTZ b;
    QSignalSpy fromA(&a, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QSignalSpy fromB(&b, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    // Bring the shared toggle to "start next" whatever earlier clicks left.
    if (!Widget_MainView_PTZ::autoScanStartsNext())
        a.startOrStopAutoScan();
    // Removes the request that bringing the toggle into position may have sent.
    fromA.clear();
    // A speed different from the default shows which panel's slider a request used.
    b.speedSlider()->setValue(30);

    a.padButton(QStringLiteral("left_middle_middle"))->click();
    QVERIFY(!Widget_MainView_PTZ::autoScanStartsNext());
    b.padButton(QStringLiteral("left_middle_middle"))->click();
    QVERIFY(Widget_MainView_PTZ::autoScanStartsNext());
    QCOMPARE(requests(fromA), (QList<Request>{{21, 0, 50}}));
    // The stop comes from the panel that was clicked and carries that panel's own speed, 30, not
    // the 50 the scan was started with.
    QCOMPARE(requests(fromB), (QList<Request>{{21, 1, 30}}));

    // The toggle outlives the panels that used it.
    {
        // Starts a scan and is destroyed at the end of the block with the toggle left at "stop
        // next".
        Widget_MainView_PTZ gone;
        gone.startOrStopAutoScan();
    }
    Widget_MainView_PTZ later;
    QSignalSpy fromLater(&later, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    later.startOrStopAutoScan();
    // The first request of a brand new panel is therefore a stop. It also leaves the toggle at
    // "start next" again.
    QCOMPARE(requests(fromLater), (QList<Request>{{21, 1, 50}}));
}

// Unlike the direction buttons, the auto scan button answers to clicked, so Space works on it.
// Only the command, 21, is checked, because the shared toggle decides whether it is a start or a
// stop.
void TestPtzPanel::autoScanWorksFromTheKeyboard()
{
    Widget_MainView_PTZ panel;
    panel.show();
    QSignalSpy normal(&panel, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QTest::keyClick(panel.padButton(QStringLiteral("left_middle_middle")), Qt::Key_Space);
    QCOMPARE(normal.count(), 1);
    QCOMPARE(normal.at(0).at(0).value<quint32>(), 21u);
}

// One click moves the speed by one step; at the ends, 0 and 100, a further click leaves it where
// it is.
void TestPtzPanel::speedButtonsStayWithinRange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("expected");
    QTest::newRow("50 minus") << 50 << false << 49;
    QTest::newRow("50 plus") << 50 << true << 51;
    QTest::newRow("0 minus") << 0 << false << 0;
    QTest::newRow("100 plus") << 100 << true << 100;
}

void TestPtzPanel::speedButtonsStayWithinRange()
{
    QFETCH(int, start);
    QFETCH(bool, plus);
    QFETCH(int, expected);
    Widget_MainView_PTZ panel;
    // The initial speed that the expected requests of the other tests rely on.
    QCOMPARE(panel.speedSlider()->value(), 50);
    panel.speedSlider()->setValue(start);
    (plus ? panel.speedPlusButton() : panel.speedMinusButton())->click();
    QCOMPARE(panel.speedSlider()->value(), expected);
}

// Rows count from 0 and preset numbers from 1, so row 31 is number 32. The accepted rows 31, 34,
// 90 and 99 sit directly beside the refused ones and pin down both ends of each block.
void TestPtzPanel::builtInPresetsAreRefused_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("refused");
    QTest::newRow("number 32") << 31 << false;
    // Numbers 33 and 34, and 92 to 99.
    for (int row : {32, 33, 91, 92, 93, 94, 95, 96, 97, 98})
        QTest::addRow("number %d", row + 1) << row << true;
    QTest::newRow("number 35") << 34 << false;
    QTest::newRow("number 91") << 90 << false;
    QTest::newRow("number 100") << 99 << false;
    QTest::newRow("number 255") << 254 << false;
}

void TestPtzPanel::builtInPresetsAreRefused()
{
    QFETCH(int, row);
    QFETCH(bool, refused);
    NoticeCatcher notices;
    Widget_MainView_PTZ panel;
    QSignalSpy preset(&panel, &Widget_MainView_PTZ::ptzPresetCtrlReq);
    panel.presetTable()->setCurrentCell(row, 0);
    panel.presetSetButton()->click();
    if (refused) {
        // A refusal happens in the panel itself: the operator gets the notice and no request goes
        // out.
        QCOMPARE(preset.count(), 0);
        QCOMPARE(notices.texts(), QStringList{QStringLiteral("This is a special built-in PTZ point,can't be set!")});
        QVERIFY(nameCell(panel, row).isEmpty());
    } else {
        // The request carries the row, one less than the number shown. The 91 after it is the set
        // command and has nothing to do with preset 91.
        QCOMPARE(requests(preset), (QList<Request>{{quint32(row), 91}}));
        QVERIFY(notices.notices.isEmpty());
    }
}

void TestPtzPanel::builtInPresetsCanBeCalledAndCleared()
{
    NoticeCatcher notices;
    Widget_MainView_PTZ panel;
    FakeReceiver receiver;
    receiver.attach(&panel);
    // Row 95 is number 96, one of those that cannot be set.
    panel.presetTable()->setCurrentCell(95, 0);
    panel.presetCallButton()->click();
    // A name cell of a built-in preset can only be filled from outside; clearing it is allowed.
    panel.presetTable()->setItem(95, 1, new QTableWidgetItem(QStringLiteral("x")));
    QuestionAnswerer answer;
    answer.arm(QuestionAnswerer::Yes);
    panel.presetClearButton()->click();
    QVERIFY(answer.asked);
    // 93 is the call command and 92 the clear command; both go out with the row and without a
    // notice.
    QCOMPARE(receiver.sent, (QList<Request>{{95, 93}, {95, 92}}));
    QVERIFY(notices.notices.isEmpty());
}

// Walks one row through a refused set, an accepted set, a repeated set, a refused clear and an
// accepted clear, checking the name cell after each.
void TestPtzPanel::presetIsMarkedOnlyAfterTheDeviceAccepted()
{
    Widget_MainView_PTZ panel;
    FakeReceiver receiver;
    receiver.attach(&panel);
    panel.presetTable()->setCurrentCell(4, 0);

    receiver.accept = false;
    panel.presetSetButton()->click();
    QCOMPARE(receiver.sent, (QList<Request>{{4, 91}}));
    QVERIFY(nameCell(panel, 4).isEmpty());

    receiver.accept = true;
    panel.presetSetButton()->click();
    QCOMPARE(nameCell(panel, 4), QStringLiteral("Preset completed"));
    // Setting a marked preset again is allowed: it sends another request and the text stays the
    // same.
    panel.presetSetButton()->click();
    QCOMPARE(nameCell(panel, 4), QStringLiteral("Preset completed"));

    // A refused clear leaves the mark; an accepted one removes it.
    receiver.accept = false;
    QuestionAnswerer first;
    first.arm(QuestionAnswerer::Yes);
    panel.presetClearButton()->click();
    QVERIFY(first.asked);
    QCOMPARE(nameCell(panel, 4), QStringLiteral("Preset completed"));

    receiver.accept = true;
    QuestionAnswerer second;
    second.arm(QuestionAnswerer::Yes);
    panel.presetClearButton()->click();
    QVERIFY(second.asked);
    QVERIFY(nameCell(panel, 4).isEmpty());
    // Three sets and two clears; the refused ones count because they were sent as well.
    QCOMPARE(receiver.sent.size(), 5);
    QCOMPARE(receiver.sent.last(), (Request{4, 92}));
    // No other row was touched.
    for (int r = 0; r < Widget_MainView_PTZ::kPresetCount; ++r)
        QVERIFY2(nameCell(panel, r).isEmpty(), qPrintable(QString::number(r)));
}

void TestPtzPanel::markLandsOnTheRowThatWasSet()
{
    // A receiver that moves the selection before it reports still marks the preset it set.
    Widget_MainView_PTZ panel;
    QObject::connect(&panel, &Widget_MainView_PTZ::ptzPresetCtrlReq, &panel, [&panel](quint32, quint32 command) {
        // Runs while the panel is still emitting its request, so the current row is already 10
        // when the mark is made. The panel has to go by the row it sent, 7.
        panel.presetTable()->setCurrentCell(10, 0);
        if (command == Widget_MainView_PTZ::PresetSet)
            panel.markPresetSet();
    });
    panel.presetTable()->setCurrentCell(7, 0);
    panel.presetSetButton()->click();
    QCOMPARE(nameCell(panel, 7), QStringLiteral("Preset completed"));
    QVERIFY(nameCell(panel, 10).isEmpty());
}

void TestPtzPanel::clearAsksAndSendsOnlyOnYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("yes") << int(QuestionAnswerer::Yes) << true;
    QTest::newRow("cancel") << int(QuestionAnswerer::Cancel) << false;
    QTest::newRow("closed") << int(QuestionAnswerer::Close) << false;
}

void TestPtzPanel::clearAsksAndSendsOnlyOnYes()
{
    QFETCH(int, answer);
    QFETCH(bool, sent);
    Widget_MainView_PTZ panel;
    FakeReceiver receiver;
    receiver.attach(&panel);
    panel.presetTable()->setCurrentCell(2, 0);
    panel.presetSetButton()->click();
    QCOMPARE(nameCell(panel, 2), QStringLiteral("Preset completed"));
    // Forgets the set request, so that only what the clear button sends is compared below.
    receiver.sent.clear();

    QuestionAnswerer answerer;
    answerer.arm(QuestionAnswerer::Answer(answer));
    panel.presetClearButton()->click();
    QVERIFY(answerer.asked);
    QCOMPARE(answerer.title, uiText(1059));
    const QList<Request> expected = sent ? QList<Request>{{2, 92}} : QList<Request>{};
    QCOMPARE(receiver.sent, expected);
    // The mark disappears exactly when the clear was sent; cancelling or closing the question
    // leaves it.
    QCOMPARE(nameCell(panel, 2).isEmpty(), sent);
}

void TestPtzPanel::clearOfAnUnmarkedRowAsksNothing()
{
    Widget_MainView_PTZ panel;
    QSignalSpy preset(&panel, &Widget_MainView_PTZ::ptzPresetCtrlReq);
    panel.presetTable()->setCurrentCell(3, 0);
    QuestionAnswerer answerer;
    answerer.arm(QuestionAnswerer::Yes);
    panel.presetClearButton()->click();
    // Without a question the click returns at once and no event loop has run. Waiting lets the
    // armed timer look for a window, so that asked has a chance to become true.
    QTest::qWait(50);
    QVERIFY(!answerer.asked);
    QCOMPARE(preset.count(), 0);
}

// With no current row the index is -1, and none of the three buttons may send it on. No answerer
// is armed because the clear button must not even ask.
void TestPtzPanel::noCurrentPresetSendsNothing()
{
    Widget_MainView_PTZ panel;
    QSignalSpy preset(&panel, &Widget_MainView_PTZ::ptzPresetCtrlReq);
    panel.presetTable()->setCurrentCell(-1, -1);
    QCOMPARE(panel.presetIndex(), -1);
    panel.presetCallButton()->click();
    panel.presetSetButton()->click();
    panel.presetClearButton()->click();
    QCOMPARE(preset.count(), 0);
}

void TestPtzPanel::cruiseStartsAndStops()
{
    Widget_MainView_PTZ panel;
    QSignalSpy cruise(&panel, &Widget_MainView_PTZ::ptzCruiseCtrlReq);
    panel.cruiseStartButton()->click();
    panel.cruiseStopButton()->click();
    // Here the first value tells start (0) from stop (1); the second is 0 both times.
    QCOMPARE(requests(cruise), (QList<Request>{{0, 0}, {1, 0}}));
}

// Numbers below 10 are padded to two digits: row 0 shows "01", row 9 shows "10" and row 254 shows
// "255".
void TestPtzPanel::presetTableNumbersAndPages()
{
    Widget_MainView_PTZ panel;
    QTableWidget *t = panel.presetTable();
    QCOMPARE(t->rowCount(), 255);
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("01"));
    QCOMPARE(t->item(8, 0)->text(), QStringLiteral("09"));
    QCOMPARE(t->item(9, 0)->text(), QStringLiteral("10"));
    QCOMPARE(t->item(254, 0)->text(), QStringLiteral("255"));
    QCOMPARE(t->currentRow(), 0);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), uiText(1055));
    // The name column is headed "Name", not the program's name (text 0).
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
    QVERIFY(!panel.compactLayout());
    // isVisibleTo() tells whether the combo box would appear if the panel were shown, so the panel
    // can stay hidden.
    QVERIFY(!panel.presetCombo()->isVisibleTo(&panel));

    QCOMPARE(panel.pageStack()->currentIndex(), 0);
    panel.cruisePageButton()->click();
    QCOMPARE(panel.pageStack()->currentIndex(), 1);
    panel.presetPageButton()->click();
    QCOMPARE(panel.pageStack()->currentIndex(), 0);
}

void TestPtzPanel::compactLayoutUsesComboBoxes()
{
    AppConfig::instance()->setFlag(kBrandEdition, true);
    Widget_MainView_PTZ panel;
    QVERIFY(panel.compactLayout());
    QVERIFY(!panel.pageStack()->isVisibleTo(&panel));
    QVERIFY(panel.presetCombo()->isVisibleTo(&panel));
    QVERIFY(!panel.padButton(QStringLiteral("right_middle_middle"))->isVisibleTo(&panel));
    QCOMPARE(panel.presetCombo()->count(), 255);
    QCOMPARE(panel.cruiseCombo()->count(), 1);
    QCOMPARE(panel.cruiseCombo()->currentText(), QStringLiteral("1"));

    FakeReceiver receiver;
    receiver.attach(&panel);
    // Entry 40 of the combo box is sent as 40, just as a table row would be.
    panel.presetCombo()->setCurrentIndex(40);
    panel.presetSetButton()->click();
    panel.presetCallButton()->click();
    // Any preset may be cleared after the question; there is no table to mark.
    QuestionAnswerer answerer;
    answerer.arm(QuestionAnswerer::Yes);
    panel.presetClearButton()->click();
    QVERIFY(answerer.asked);
    // The clear was asked about and sent although no mark exists, unlike in the full layout, where
    // an unmarked row is ignored.
    QCOMPARE(receiver.sent, (QList<Request>{{40, 91}, {40, 93}, {40, 92}}));
    // The receiver accepted the set and called markPresetSet(), which must leave the table
    // untouched in this layout.
    for (int r = 0; r < Widget_MainView_PTZ::kPresetCount; ++r)
        QVERIFY(nameCell(panel, r).isEmpty());

    QSignalSpy cruise(&panel, &Widget_MainView_PTZ::ptzCruiseCtrlReq);
    panel.cruiseStartButton()->click();
    panel.cruiseStopButton()->click();
    QCOMPARE(requests(cruise), (QList<Request>{{0, 0}, {1, 0}}));
}

// Style sheets find widgets by object name, so renaming one would silently lose its style. A count
// of 0 means that no widget may carry that name.
void TestPtzPanel::styleSelectorsAreInPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::newRow("small buttons") << "toolbutton" << 12;
    QTest::newRow("speed") << "ptzhorizontalSlider" << 1;
    QTest::newRow("pages") << "ptzstackedWidget" << 1;
    QTest::newRow("presets") << "presettable" << 1;
    QTest::newRow("auto scan") << "left_middle_middle" << 1;
    QTest::newRow("iris caption") << "right_bottom_middle" << 1;
    QTest::newRow("renamed add") << "m_pBtnAdd" << 0;
    QTest::newRow("renamed cruise stop") << "m_pattern_stop" << 0;
}

void TestPtzPanel::styleSelectorsAreInPlace()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    Widget_MainView_PTZ panel;
    QCOMPARE(panel.findChildren<QWidget *>(name).size(), count);
}

QTEST_MAIN(TestPtzPanel)
#include "tst_ptzpanel.moc"
