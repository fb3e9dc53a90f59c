/*
 * Drives the dialog's input widgets and checks which changes count as a user's edit. A test sets
 * the global editArmed, changes a widget and drains the posted events. It then reads the page's
 * edit counter, the page's slot in pageModified and, where a shell is involved, the shell's report
 * counter. Changes made from code, or made while unarmed, are expected to leave all of these
 * alone. The flags are globals shared by the whole program, so each test has to start from a reset
 * state. One further group of rows checks the byte limit of the text field.
 */
#include "remoteconfigtestsupport.h"
#include "testwait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>

class TestChangeTracking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // QtTest calls this before each test function and again before each data row, so an armed flag
    // or a modified slot left by one row can't make the next one pass or fail.
    void init() { RemoteConfig::resetFlags(); }

    void widgetTriggerReports_data();
    void widgetTriggerReports();
    void reportReachesPageThroughNestedContainers();
    void widgetOutsideAnyPageReportsNothing();
    void pageOutsideShellKeepsFlagOnly();
    void twoQuickEditsLeaveOnePageModified();
    void comboWheelChangesNothingAndDoesNotScroll();
    void lineEditKeepsByteLimit_data();
    void lineEditKeepsByteLimit();
    void resetClearsEveryFlag();
};

namespace {

// A shown shell with one page, built anew for each row. The member order matters: page is
// constructed with &shell and holder with page, so shell has to come first. The raw pointers need
// no delete, because the Qt parents own them.
struct Fixture
{
    FakeShell shell;
    // The 12 is the slot widgetTriggerReports() reads back from pageModified, so the two numbers
    // have to change together.
    FakePage *page = new FakePage(&shell, 12);
    QWidget *holder = new QWidget(page); // a group frame between the page and its widgets
    Fixture()
    {
        new QVBoxLayout(holder);
        page->resize(500, 380);
        holder->resize(500, 380);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell, kEventWaitMs));
    }
    // Adds the widget to the holder's layout and shows it at once. The window is already visible
    // by then, and a child added late isn't shown by the time addWidget() returns, yet the trigger
    // sends its events straight away.
    template<class W> W *add(W *w)
    {
        holder->layout()->addWidget(w);
        w->show();
        return w;
    }
};

using Trigger = std::function<void(Fixture &)>;

} // namespace

// Lets a std::function travel through QVariant, which addColumn() and QFETCH need. The macro has
// to stand at global scope and before the first use of the type as a column.
Q_DECLARE_METATYPE(Trigger)

void TestChangeTracking::widgetTriggerReports_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<Trigger>("trigger");
    // One expected value for three places: the page's counter, its modified flag and the shell's
    // counter.
    QTest::addColumn<bool>("reports");

    // Filling the empty box moves its index from -1 to 0. In the armed rows this happens while
    // armed, so the setCurrentIndex row also requires that filling the box isn't reported. Key
    // Down then goes from 0 to 1.
    auto combo = [](Fixture &f) {
        auto *c = f.add(new ComboBox(f.holder));
        c->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        return c;
    };
    auto comboByKey = [combo](Fixture &f) { QTest::keyClick(combo(f), Qt::Key_Down); };
    auto comboByCode = [combo](Fixture &f) { combo(f)->setCurrentIndex(2); };
    QTest::newRow("combo key, armed") << true << Trigger(comboByKey) << true;
    QTest::newRow("combo key, unarmed") << false << Trigger(comboByKey) << false;
    QTest::newRow("combo setCurrentIndex, armed") << true << Trigger(comboByCode) << false;

    auto lineTyped = [](Fixture &f) { QTest::keyClicks(f.add(new LineEdit(f.holder, 16)), QStringLiteral("ab")); };
    auto lineByCode = [](Fixture &f) { f.add(new LineEdit(f.holder, 16))->setText(QStringLiteral("ab")); };
    QTest::newRow("line typed, armed") << true << Trigger(lineTyped) << true;
    QTest::newRow("line typed, unarmed") << false << Trigger(lineTyped) << false;
    QTest::newRow("line setText, armed") << true << Trigger(lineByCode) << false;

    // The space bar toggles the box with the mouse nowhere near any check box.
    auto checkBySpace = [](Fixture &f) { QTest::keyClick(f.add(new CheckBox(f.holder)), Qt::Key_Space); };
    // Clicks near the top left corner, where the indicator is. The layout may stretch the box far
    // beyond it, and a click in the middle of the empty part would not toggle anything.
    auto checkByMouse = [](Fixture &f) { QTest::mouseClick(f.add(new CheckBox(f.holder)), Qt::LeftButton, {}, QPoint(5, 5)); };
    auto checkByCode = [](Fixture &f) { f.add(new CheckBox(f.holder))->setChecked(true); };
    QTest::newRow("check box space, armed") << true << Trigger(checkBySpace) << true;
    QTest::newRow("check box mouse, armed") << true << Trigger(checkByMouse) << true;
    QTest::newRow("check box space, unarmed") << false << Trigger(checkBySpace) << false;
    QTest::newRow("check box setChecked, armed") << true << Trigger(checkByCode) << false;

    // The value starts at 0 and one Right key adds a single step, giving 1. Checking it here shows
    // that the key really arrived, so the unarmed row can't pass merely because nothing moved.
    auto sliderKey = [](Fixture &f) {
        auto *s = f.add(new Slider(Qt::Horizontal, f.holder));
        s->setRange(0, 10);
        QTest::keyClick(s, Qt::Key_Right);
        QCOMPARE(s->value(), 1);
    };
    auto sliderByCode = [](Fixture &f) { f.add(new Slider(Qt::Horizontal, f.holder))->setValue(5); };
    QTest::newRow("slider key, armed") << true << Trigger(sliderKey) << true;
    QTest::newRow("slider key, unarmed") << false << Trigger(sliderKey) << false;
    QTest::newRow("slider setValue, armed") << true << Trigger(sliderByCode) << false;

    auto buttonClick = [](Fixture &f) {
        auto *b = f.add(new PushButton(f.holder));
        b->setText(QStringLiteral("Apply"));
        // The click goes to the middle of the button, so a fixed size keeps that point well inside
        // it.
        b->setFixedSize(80, 24);
        QTest::mouseClick(b, Qt::LeftButton);
    };
    // setDown() changes the pressed look without sending clicked(), so it must not count as an
    // edit.
    auto buttonByCode = [](Fixture &f) { f.add(new PushButton(f.holder))->setDown(true); };
    QTest::newRow("push button click, armed") << true << Trigger(buttonClick) << true;
    QTest::newRow("push button click, unarmed") << false << Trigger(buttonClick) << false;
    QTest::newRow("push button setDown, armed") << true << Trigger(buttonByCode) << false;

    auto groupClick = [](Fixture &f) {
        auto *g = f.add(new GroupBox(f.holder));
        g->setTitle(QStringLiteral("group"));
        g->setMinimumSize(120, 60);
        emit g->clicked(false); // what a click on the title's check box sends
    };
    auto groupByCode = [](Fixture &f) { f.add(new GroupBox(f.holder))->setChecked(false); };
    QTest::newRow("group box click, armed") << true << Trigger(groupClick) << true;
    QTest::newRow("group box setChecked, armed") << true << Trigger(groupByCode) << false;

    auto timeNoFocus = [](Fixture &f) { f.add(new TimeEdit(f.holder))->setTime(QTime(3, 4)); };
    // The focus events are sent by hand, so the row doesn't depend on the window system handing
    // out focus. timeEditHasFocus is global and has to be false again once the field has lost
    // focus, or it would describe a widget that is no longer in use.
    auto timeTyped = [](Fixture &f) {
        auto *t = f.add(new TimeEdit(f.holder));
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(t, &in);
        QTest::keyClick(t, Qt::Key_Up);
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(t, &out);
        QVERIFY(!timeEditHasFocus);
    };
    QTest::newRow("time edit setTime without focus, armed") << true << Trigger(timeNoFocus) << false;
    QTest::newRow("time edit typed with focus, armed") << true << Trigger(timeTyped) << true;
    QTest::newRow("time edit typed with focus, unarmed") << false << Trigger(timeTyped) << false;

    auto dateKey = [](Fixture &f) {
        auto *d = f.add(new DateEdit(f.holder));
        QTest::keyClick(d, Qt::Key_Up);
    };
    QTest::newRow("date edit key, armed") << true << Trigger(dateKey) << true;
    QTest::newRow("date edit key, unarmed") << false << Trigger(dateKey) << false;
}

void TestChangeTracking::widgetTriggerReports()
{
    QFETCH(bool, armed);
    QFETCH(Trigger, trigger);
    QFETCH(bool, reports);

    Fixture f;
    // Armed after the fixture is built but before the trigger creates its widget, so creating and
    // filling the widget must stay silent too.
    editArmed = armed;
    trigger(f);
    drainPostedEvents();
    // Compared as "more than zero" because one trigger may report several times: typing "ab" is
    // two edits.
    QCOMPARE(f.page->edits > 0, reports);
    QCOMPARE(pageModified[12], reports);
    QCOMPARE(f.shell.reports > 0, reports);
}

// Tests how far up a widget looks for its page. The loop stacks eight containers below the page,
// which makes the page the ninth parent counted from the first button. The second button has two
// more containers above it, so the page is its eleventh parent and the counter stays at 1.
void TestChangeTracking::reportReachesPageThroughNestedContainers()
{
    FakeShell shell;
    auto *page = new FakePage(&shell, 3);
    QWidget *w = page;
    for (int i = 0; i < 8; ++i)
        w = new QWidget(w);
    auto *button = new PushButton(w); // nine widgets between the button and the page
    editArmed = true;
    emit button->clicked();
    drainPostedEvents();
    QCOMPARE(page->edits, 1);
    QCOMPARE(shell.reports, 1);

    // Eleven levels down the page is out of reach.
    auto *deeper = new PushButton(new QWidget(new QWidget(w)));
    emit deeper->clicked();
    drainPostedEvents();
    QCOMPARE(page->edits, 1);
}

// The page is a sibling of the button's container, not one of its parents. A search that looked
// anywhere but up the button's own parent chain could find it and would raise the counter.
void TestChangeTracking::widgetOutsideAnyPageReportsNothing()
{
    FakeShell shell;
    auto *page = new FakePage(&shell);
    Q_UNUSED(page)
    auto *outside = new PushButton(new QWidget(&shell)); // under the dialog, beside the page
    editArmed = true;
    emit outside->clicked();
    drainPostedEvents();
    QCOMPARE(shell.reports, 0);
    QVERIFY(std::none_of(pageModified.begin(), pageModified.end(), [](bool b) { return b; }));
}

// The page has no shell above it. The edit must still be counted and flagged, and the missing
// shell must be tolerated.
void TestChangeTracking::pageOutsideShellKeepsFlagOnly()
{
    QWidget top;
    auto *page = new FakePage(new QWidget(&top), 5);
    auto *box = new CheckBox(page);
    editArmed = true;
    emit box->clicked();
    drainPostedEvents();
    QCOMPARE(page->edits, 1);
    QVERIFY(pageModified[5]);
}

// Two keys give two edits and two shell reports, but the modified state is one bool per page, so
// exactly one slot ends up true. "xy" is well under the limit of 8, so neither key is refused.
void TestChangeTracking::twoQuickEditsLeaveOnePageModified()
{
    FakeShell shell;
    auto *page = new FakePage(&shell, 0);
    auto *edit = new LineEdit(page, 8);
    editArmed = true;
    QTest::keyClicks(edit, QStringLiteral("xy"));
    drainPostedEvents();
    QCOMPARE(page->edits, 2);
    QCOMPARE(shell.reports, 2);
    QVERIFY(pageModified[0]);
    QCOMPARE(std::count(pageModified.begin(), pageModified.end(), true), 1);
}

void TestChangeTracking::comboWheelChangesNothingAndDoesNotScroll()
{
    FakeShell shell;
    auto *page = new FakePage(&shell);
    auto *combo = new ComboBox(page);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    editArmed = true;
    // An angle of -120 is one notch down, which would take an ordinary combo box from entry 0 to
    // entry 1.
    QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(combo, &wheel);
    // An ignored wheel event would be passed on to the parent and could scroll the page, so the
    // combo has to accept it although it does nothing with it.
    QVERIFY(wheel.isAccepted());
    QCOMPARE(combo->currentIndex(), 0);
    drainPostedEvents();
    QCOMPARE(page->edits, 0);
}

// Each row runs against a limit of 8 bytes of UTF-8, not 8 characters. "abcde" plus the euro sign
// is 5 + 3 = 8 and fits, while "abcdef" plus the same sign is 9 and loses the whole sign. A paste
// keeps what fits: after "ab" there is room for 6 bytes of the ten digits. The cut column says
// whether the tool tip about the limit is expected.
void TestChangeTracking::lineEditKeepsByteLimit_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cut");

    const QString euro = QString::fromUtf8("\xE2\x82\xAC"); // three bytes
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
    QTest::newRow("eight ASCII fit") << QString() << QStringLiteral("abcdefgh") << false << QStringLiteral("abcdefgh") << false;
    QTest::newRow("ninth ASCII removed") << QStringLiteral("abcdefgh") << QStringLiteral("i") << false << QStringLiteral("abcdefgh") << true;
    QTest::newRow("three-byte char into six bytes removed") << QStringLiteral("abcdef") << euro << false << QStringLiteral("abcdef") << true;
    QTest::newRow("three-byte char into five bytes kept") << QStringLiteral("abcde") << euro << false << QStringLiteral("abcde") + euro << false;
    QTest::newRow("paste cut to the limit") << QStringLiteral("ab") << QStringLiteral("0123456789") << true << QStringLiteral("ab012345") << true;
    // Nine bytes: the limit falls inside the first euro sign, which goes whole.
    QTest::newRow("paste cut before a split character") << QStringLiteral("abcd") << (QStringLiteral("xy") + euro + euro) << true
                                                         << QStringLiteral("abcdxy") << true;
    // 1 + 4 = 5 bytes leave room for 3, so the second emoji goes entirely. Cutting between its two
    // UTF-16 units would leave half a character.
    QTest::newRow("paste of surrogate pairs cut whole") << QStringLiteral("a") << (grin + grin) << true << (QStringLiteral("a") + grin) << true;
    // "|" marks the cursor: the pasted text is cut, the text after the cursor stays.
    QTest::newRow("paste into the middle cut at its end") << QStringLiteral("ab|cdef") << QStringLiteral("123") << true
                                                          << QStringLiteral("ab12cdef") << true;
}

void TestChangeTracking::lineEditKeepsByteLimit()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(QString, expected);
    QFETCH(bool, cut);

    FakeShell shell;
    auto *page = new FakePage(&shell, 2);
    auto *edit = new LineEdit(page, 8);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell, kEventWaitMs));
    // The position is taken before the bar is removed and stays valid afterwards, since just the
    // text in front of it counts. Without a bar the result is -1 and the cursor goes to the end.
    const int marker = int(start.indexOf(QLatin1Char('|')));
    start.remove(QLatin1Char('|'));
    edit->setText(start);
    edit->setCursorPosition(marker >= 0 ? marker : int(start.size()));
    // A tip left over from an earlier row would otherwise satisfy the visibility check below.
    QToolTip::hideText();
    editArmed = true;
    if (paste) {
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        // One key event per character, whatever its script (keyClicks takes Latin-1 only).
        for (const uint c : typed.toUcs4()) {
            // toUcs4() yields one value per code point, so the emoji arrives as a single key event
            // carrying both of its UTF-16 units.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
            QCoreApplication::sendEvent(edit, &press);
        }
    }
    QCOMPARE(edit->text(), expected);
    QVERIFY(edit->text().toUtf8().size() <= 8);
    if (cut) {
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kEventWaitMs);
        QCOMPARE(QToolTip::text(), uiText(221) + QStringLiteral(" 8 ") + uiText(222));
    }
    drainPostedEvents();
    QVERIFY(page->edits > 0); // a cut edit is still an edit
    QToolTip::hideText();
}

// Sets one flag of each sort by hand and expects the reset to clear them all. The other tests rely
// on this, since init() calls the same function.
void TestChangeTracking::resetClearsEveryFlag()
{
    editArmed = true;
    checkBoxMouseInside = true;
    timeEditHasFocus = true;
    pageModified[67] = true;
    RemoteConfig::resetFlags();
    QVERIFY(!editArmed && !checkBoxMouseInside && !timeEditHasFocus && !pageModified[67]);
}

QTEST_MAIN(TestChangeTracking)
#include "tst_changetracking.moc"
