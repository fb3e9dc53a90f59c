// Sequence mode: a page's own countdown driven by injected ticks, the global sequence counted by
// the message distributor (start, force sync, stop), the three settings and the restore of a
// saved state, with intervals out of range brought back into 1..5.
#include "livetestsupport.h"

#include "common/appconfig.h"
#include "device/session/devmsgdistributor.h"
#include "liveview/mainviewstatus.h"
#include "liveview/screenswitchctrlmenu.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

// Time passes in these tests when fire() is called, so a countdown of minutes runs at once and the
// same way each time. start() and stop() just record what the code under test asked for.
class ManualTicker : public ZKTicker
{
public:
    void start(int milliseconds) override
    {
        m_active = true;
        // stop() leaves this value alone, so interval() still answers the last requested period
        // after the ticker was stopped.
        m_ms = milliseconds;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const { return m_ms; }
    // One call stands for one elapsed period. A ticker that was stopped, or has no callback set,
    // swallows the call, so a test may fire it after a stop without turning a page.
    void fire()
    {
        if (m_active && timeout)
            timeout();
    }

private:
    bool m_active = false;
    int m_ms = 0;
};

// Hands out tickers the test keeps a pointer to.
struct Clock
{
    // Plain pointers in order of creation. The caller of the factory owns the tickers, so an entry
    // dangles as soon as its owner is destroyed; init() empties the list for that reason.
    QList<ManualTicker *> tickers;
    // The returned function captures this Clock, which must therefore outlive whatever keeps the
    // factory. The QObject argument is ignored, as ownership goes through the returned pointer.
    ZKTickerFactory factory()
    {
        return [this](QObject *) {
            auto t = std::make_unique<ManualTicker>();
            // Noted before the pointer is handed over. Moving a unique_ptr does not move the
            // object, so the noted address stays good.
            tickers << t.get();
            return t;
        };
    }
};

// Built from the same text table the page is compared with elsewhere, so the expected string
// follows the loaded texts instead of repeating them here.
QString countdown(int seconds)
{
    return uiText(702).arg(seconds);
}

} // namespace

// Qt Test runs init() and cleanup() around each case and each data row, so a case can rely on
// interval 1, no force sync, nothing running, and a fresh distributor. Pages are local to the
// cases and share state through the static part of ScreenSwitchCtrlMenu, the distributor and
// AppConfig.
class TestScreenSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ownCountdownTurnsOncePerPeriod_data();
    void ownCountdownTurnsOncePerPeriod();
    void ownStopClearsTheText();
    void ownStartWhileSynchronisedDoesNothing();
    void globalStartMovesFollowingPagesOnly();
    void globalStartWithForceSyncMovesEveryPage();
    void globalTicksReachOnlySynchronisedPages();
    void globalStopClearsTheTexts();
    void storedIntervalIsClamped_data();
    void storedIntervalIsClamped();
    void layoutIntervalIsClamped_data();
    void layoutIntervalIsClamped();
    void settingsRoundTrip();
    void twoRestoresStartTheGlobalSequenceOnce();
    void savedStateRoundTrip();
    void stopAllStopsBothSequences();
    void distributorStartedAfterThePageIsUsed();

private:
    std::unique_ptr<ScreenSwitchCtrlMenu> makeMenu();

    // Declared before the distributor and so destroyed after it, because the distributor was given
    // a factory that points back to this clock.
    Clock m_clock;
    std::unique_ptr<DevMsgDistributor> m_distributor;
};

void TestScreenSwitch::initTestCase()
{
    loadLiveTexts();
    // init() and the cases use the instance without testing it, so the run stops here when there
    // is none.
    QVERIFY(AppConfig::instance());
}

// Puts back the three places where a former case can leave traces: the stored settings, the static
// state shared by the pages, and the list of tickers.
void TestScreenSwitch::init()
{
    AppConfig *c = AppConfig::instance();
    c->screenAutoSwitchInterval.setValue(1);
    c->screenAutoSwitchForceSync.setValue(false);
    c->screenAutoSwitchIsOn.setValue(false);
    ScreenSwitchCtrlMenu::resetGlobalState();
    // The entries of the previous case point to destroyed tickers. Clearing before the distributor
    // is built also puts its tickers at the front of the list, ahead of those of any page.
    m_clock.tickers.clear();
    m_distributor = std::make_unique<DevMsgDistributor>(nullptr, m_clock.factory());
}

// By now the pages of the case, being locals, are gone, so none outlives the distributor it was
// given.
void TestScreenSwitch::cleanup()
{
    m_distributor.reset();
    ScreenSwitchCtrlMenu::resetGlobalState();
}

// A case that needs the page's own ticker takes tickers.last() right after this call; making
// another page first would give it the wrong one.
std::unique_ptr<ScreenSwitchCtrlMenu> TestScreenSwitch::makeMenu()
{
    return std::make_unique<ScreenSwitchCtrlMenu>(nullptr, m_distributor.get(), m_clock.factory());
}

// The steps are not even: positions 1 to 3 add 20 seconds each, while 4 and 5 stand for three and
// five minutes.
void TestScreenSwitch::ownCountdownTurnsOncePerPeriod_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("seconds");
    QTest::newRow("1") << 1 << 20;
    QTest::newRow("2") << 2 << 40;
    QTest::newRow("3") << 3 << 60;
    QTest::newRow("4") << 4 << 180;
    QTest::newRow("5") << 5 << 300;
}

// For slider 1 the page has to send the texts for 19 down to 0. After 19 ticks no turn may have
// happened, and the 20th gives both the text for 0 and the turn.
void TestScreenSwitch::ownCountdownTurnsOncePerPeriod()
{
    QFETCH(int, slider);
    QFETCH(int, seconds);
    auto menu = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    // Attached before the start, so a text sent by the start itself would be caught too and would
    // break the comparison below, which begins at seconds - 1.
    QSignalSpy texts(menu.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy turns(menu.get(), &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);

    menu->soleSlider()->setValue(slider);
    menu->soleStartButton()->click();
    QVERIFY(own->isActive());
    // One tick per second, which is why the number of fire() calls below equals the number of
    // seconds.
    QCOMPARE(own->interval(), 1000);
    QVERIFY(menu->isSoleRunning());
    QCOMPARE(menu->soleStartButton()->text(), uiText(701));
    QVERIFY(menu->soleStopButton()->isEnabled());

    QStringList expected;
    for (int s = seconds - 1; s >= 0; --s)
        expected << countdown(s);
    for (int i = 0; i < seconds - 1; ++i)
        own->fire();
    QCOMPARE(turns.count(), 0);
    own->fire();
    QCOMPARE(turns.count(), 1);
    // Collected before the second period begins, since the spy goes on recording.
    QStringList got;
    for (const auto &args : texts)
        got << args.at(0).toString();
    QCOMPARE(got, expected);

    // The next period is as long and turns once again.
    for (int i = 0; i < seconds - 1; ++i)
        own->fire();
    QCOMPARE(turns.count(), 1);
    own->fire();
    QCOMPARE(turns.count(), 2);
}

// One tick first puts a countdown on show, so that there is a text to clear; the stop then has to
// send an empty one as its last.
void TestScreenSwitch::ownStopClearsTheText()
{
    auto menu = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    QSignalSpy texts(menu.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    menu->soleStartButton()->click();
    own->fire();
    menu->soleStopButton()->click();
    QVERIFY(!own->isActive());
    QVERIFY(!menu->isSoleRunning());
    QCOMPARE(texts.last().at(0).toString(), QString());
    QCOMPARE(menu->soleStartButton()->text(), uiText(697));
    QVERIFY(!menu->soleStopButton()->isEnabled());
}

void TestScreenSwitch::ownStartWhileSynchronisedDoesNothing()
{
    auto menu = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    menu->syncRadio()->setChecked(true);
    QVERIFY(!menu->isIndependent());
    QVERIFY(!menu->soleStartButton()->isEnabled());
    QVERIFY(!menu->soleSlider()->isEnabled());
    // A click on a disabled button has no effect in Qt, so the slot is called directly to show
    // that it refuses by itself while the page follows the global sequence.
    menu->doSoleApplyBtnClicked();
    QVERIFY(!own->isActive());
    QVERIFY(!menu->isSoleRunning());

    menu->independentRadio()->setChecked(true);
    QVERIFY(menu->isIndependent());
    QVERIFY(menu->soleStartButton()->isEnabled());
}

// The first page runs its own countdown and the second follows. Without force sync the global
// start has to leave the first one independent and ticking, while the second shows the global
// interval 2 and the running caption.
void TestScreenSwitch::globalStartMovesFollowingPagesOnly()
{
    auto first = makeMenu();
    ManualTicker *firstOwn = m_clock.tickers.last();
    auto second = makeMenu();
    first->soleStartButton()->click();
    second->syncRadio()->setChecked(true);

    second->globalSlider()->setValue(2);
    second->globalStartButton()->click();
    QVERIFY(ScreenSwitchCtrlMenu::globalRunning());
    // Interval 2 stands for 40 seconds, and no tick has passed yet.
    QCOMPARE(m_distributor->screenSwitchRemain(), 40);
    QVERIFY(first->isIndependent());
    QVERIFY(firstOwn->isActive());
    QVERIFY(!second->isIndependent());
    QCOMPARE(second->soleStartButton()->text(), uiText(701));
    QCOMPARE(second->soleSlider()->value(), 2);
    QCOMPARE(second->globalStartButton()->text(), uiText(701));
    QVERIFY(second->globalStopButton()->isEnabled());
}

// The first page starts out independent with its own countdown at interval 3. The forced start has
// to stop that ticker and turn the page into a follower of the 180-second global sequence.
void TestScreenSwitch::globalStartWithForceSyncMovesEveryPage()
{
    auto first = makeMenu();
    ManualTicker *firstOwn = m_clock.tickers.last();
    auto second = makeMenu();
    first->soleSlider()->setValue(3);
    first->soleStartButton()->click();
    QVERIFY(firstOwn->isActive());

    second->globalSlider()->setValue(4);
    second->forceSyncBox()->setChecked(true);
    second->globalStartButton()->click();

    QVERIFY(ScreenSwitchCtrlMenu::globalForceSync());
    for (ScreenSwitchCtrlMenu *m : {first.get(), second.get()}) {
        QVERIFY(!m->isIndependent());
        // A following page is not running its own sequence, although its start button carries the
        // running caption: the caption reflects the global one.
        QVERIFY(!m->isSoleRunning());
        QVERIFY(m->syncRadio()->isChecked());
        QCOMPARE(m->soleStartButton()->text(), uiText(701));
    }
    QVERIFY(!firstOwn->isActive());
    QCOMPARE(m_distributor->screenSwitchRemain(), 180);
    AppConfig *c = AppConfig::instance();
    QCOMPARE(c->screenAutoSwitchInterval.value(), 4);
    QCOMPARE(c->screenAutoSwitchForceSync.value(), true);
    QCOMPARE(c->screenAutoSwitchIsOn.value(), true);
}

// Ticks are given straight to the distributor. With interval 1, twenty of them make one period:
// twenty texts from 19 to 0 and a single turn for the follower, nothing at all for the independent
// page.
void TestScreenSwitch::globalTicksReachOnlySynchronisedPages()
{
    auto independent = makeMenu();
    auto following = makeMenu();
    following->syncRadio()->setChecked(true);
    following->globalSlider()->setValue(1);
    following->globalStartButton()->click();

    QSignalSpy independentTexts(independent.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy independentTurns(independent.get(), &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    QSignalSpy texts(following.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy turns(following.get(), &ScreenSwitchCtrlMenu::autoSwitchScreenRequest);
    for (int i = 0; i < 20; ++i)
        m_distributor->processScreenSwitch();
    QCOMPARE(turns.count(), 1);
    QCOMPARE(texts.count(), 20);
    QCOMPARE(texts.first().at(0).toString(), countdown(19));
    QCOMPARE(texts.last().at(0).toString(), countdown(0));
    QCOMPARE(independentTexts.count(), 0);
    QCOMPARE(independentTurns.count(), 0);
}

// The spies are attached after the start and one tick, so each page's count of 1 is the text sent
// by the stop alone.
void TestScreenSwitch::globalStopClearsTheTexts()
{
    auto first = makeMenu();
    auto second = makeMenu();
    first->syncRadio()->setChecked(true);
    second->syncRadio()->setChecked(true);
    first->globalStartButton()->click();
    m_distributor->processScreenSwitch();

    QSignalSpy firstTexts(first.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    QSignalSpy secondTexts(second.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    first->globalStopButton()->click();
    QVERIFY(!ScreenSwitchCtrlMenu::globalRunning());
    QCOMPARE(firstTexts.count(), 1);
    QCOMPARE(firstTexts.last().at(0).toString(), QString());
    QCOMPARE(secondTexts.count(), 1);
    QCOMPARE(secondTexts.last().at(0).toString(), QString());
    QCOMPARE(first->globalStartButton()->text(), uiText(697));
    QVERIFY(!first->globalStopButton()->isEnabled());
    QCOMPARE(first->soleStartButton()->text(), uiText(697));
    QCOMPARE(AppConfig::instance()->screenAutoSwitchIsOn.value(), false);

    // A second stop has nothing to stop.
    first->globalStopButton()->setEnabled(true);
    // The stop had disabled the button, so it is enabled by hand to let the click through. The
    // count staying at 1 shows that no second empty text is sent.
    first->globalStopButton()->click();
    QCOMPARE(firstTexts.count(), 1);
}

// Values below the range end at 1 and values above it at 5; 3 and the upper limit 5 pass
// unchanged.
void TestScreenSwitch::storedIntervalIsClamped_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("seconds");
    QTest::newRow("0") << 0 << 1 << 20;
    QTest::newRow("-3") << -3 << 1 << 20;
    QTest::newRow("3") << 3 << 3 << 60;
    QTest::newRow("5") << 5 << 5 << 300;
    QTest::newRow("9") << 9 << 5 << 300;
}

void TestScreenSwitch::storedIntervalIsClamped()
{
    QFETCH(int, stored);
    QFETCH(int, interval);
    QFETCH(int, seconds);
    AppConfig *c = AppConfig::instance();
    c->screenAutoSwitchInterval.setValue(stored);
    c->screenAutoSwitchIsOn.setValue(true);
    auto menu = makeMenu();
    // The arguments are the page's interval, whether it is independent, and whether its own
    // sequence is on. The global sequence starts from the stored settings even though this page is
    // independent.
    menu->restoreSwitchState(1, true, false);
    QCOMPARE(ScreenSwitchCtrlMenu::globalInterval(), interval);
    QVERIFY(ScreenSwitchCtrlMenu::globalRunning());
    QCOMPARE(m_distributor->screenSwitchRemain(), seconds);
}

void TestScreenSwitch::layoutIntervalIsClamped_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("seconds");
    QTest::newRow("0") << 0 << 1 << 20;
    QTest::newRow("2") << 2 << 2 << 40;
    QTest::newRow("9") << 9 << 5 << 300;
}

// The same limits for the interval saved with a page. Its own countdown starts at once, and the
// full period is still left because no tick was fired.
void TestScreenSwitch::layoutIntervalIsClamped()
{
    QFETCH(int, saved);
    QFETCH(int, interval);
    QFETCH(int, seconds);
    auto menu = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    menu->restoreSwitchState(saved, true, true);
    QCOMPARE(menu->soleInterval(), interval);
    QVERIFY(own->isActive());
    QCOMPARE(menu->remainingSeconds(), seconds);
}

void TestScreenSwitch::settingsRoundTrip()
{
    {
        auto menu = makeMenu();
        menu->globalSlider()->setValue(3);
        menu->forceSyncBox()->setChecked(true);
        menu->globalStartButton()->click();
    }
    AppConfig::sync();
    // Stopped at the distributor and not through the page's button, so the stored on setting
    // survives and the restore below starts the sequence again.
    m_distributor->stopScreenSwitch();
    // Without this the values could still come from the static state, and the check would prove
    // nothing about the stored settings.
    ScreenSwitchCtrlMenu::resetGlobalState();
    QCOMPARE(ScreenSwitchCtrlMenu::globalRunning(), false);

    auto menu = makeMenu();
    // The page's own interval 2 differs from the stored global 3 on purpose: the checks show that
    // the global sequence takes 3.
    menu->restoreSwitchState(2, false, false);
    QCOMPARE(ScreenSwitchCtrlMenu::globalInterval(), 3);
    QVERIFY(ScreenSwitchCtrlMenu::globalForceSync());
    QVERIFY(ScreenSwitchCtrlMenu::globalRunning());
    QCOMPARE(m_distributor->screenSwitchRemain(), 60);
    QCOMPARE(menu->globalSlider()->value(), 3);
    QVERIFY(menu->forceSyncBox()->isChecked());
    QCOMPARE(menu->globalStartButton()->text(), uiText(701));
    QVERIFY(!menu->isIndependent());
    QCOMPARE(menu->soleStartButton()->text(), uiText(701));

    // A stop through the page does store the off setting. The next restore then starts nothing but
    // still brings back interval 3.
    menu->globalStopButton()->click();
    AppConfig::sync();
    ScreenSwitchCtrlMenu::resetGlobalState();
    auto later = makeMenu();
    later->restoreSwitchState(1, true, false);
    QVERIFY(!ScreenSwitchCtrlMenu::globalRunning());
    QCOMPARE(ScreenSwitchCtrlMenu::globalInterval(), 3);
}

// Interval 2 gives 40 seconds, and one tick between the two restores leaves 39. A second start
// would show as 40 again and as a second signal.
void TestScreenSwitch::twoRestoresStartTheGlobalSequenceOnce()
{
    AppConfig::instance()->screenAutoSwitchIsOn.setValue(true);
    AppConfig::instance()->screenAutoSwitchInterval.setValue(2);
    QSignalSpy starts(m_distributor.get(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    auto first = makeMenu();
    auto second = makeMenu();
    first->restoreSwitchState(1, false, false);
    m_distributor->processScreenSwitch();
    second->restoreSwitchState(1, false, false);
    QCOMPARE(starts.count(), 1);
    // The running countdown was not started over by the second restore.
    QCOMPARE(m_distributor->screenSwitchRemain(), 39);
}

// Saves a running independent page through switchState(), restores it into another page, and reads
// that one back through getSwitchState(). The remaining seconds are not part of the three saved
// values, so the restored countdown begins at the full 180.
void TestScreenSwitch::savedStateRoundTrip()
{
    auto menu = makeMenu();
    menu->soleSlider()->setValue(4);
    menu->soleStartButton()->click();
    MainViewStatus status;
    menu->switchState(status);
    QCOMPARE(status.autoSwitchInterval, 4);
    QCOMPARE(status.autoSwitchIndependent, true);
    QCOMPARE(status.autoSwitchIsOn, true);

    auto restored = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    restored->applySwitchState({status.autoSwitchInterval, status.autoSwitchIndependent, status.autoSwitchIsOn});
    MainViewStatus again;
    restored->getSwitchState(again);
    QCOMPARE(again.autoSwitchInterval, 4);
    QCOMPARE(again.autoSwitchIndependent, true);
    QCOMPARE(again.autoSwitchIsOn, true);
    QVERIFY(own->isActive());
    QCOMPARE(restored->remainingSeconds(), 180);
    QCOMPARE(restored->soleStartButton()->text(), uiText(701));
    QVERIFY(restored->independentRadio()->isChecked());

    auto following = makeMenu();
    // Following the global sequence and running an own one exclude each other: the on flag given
    // here is dropped, and the page reports it as off when saved again.
    following->restoreSwitchState(2, false, true);
    MainViewStatus third;
    following->switchState(third);
    QCOMPARE(third.autoSwitchIndependent, false);
    QCOMPARE(third.autoSwitchIsOn, false);
    QVERIFY(following->syncRadio()->isChecked());
}

// The global start comes without force sync, so it leaves the page's own countdown running and
// both sequences are active when everything is stopped.
void TestScreenSwitch::stopAllStopsBothSequences()
{
    auto menu = makeMenu();
    ManualTicker *own = m_clock.tickers.last();
    menu->soleStartButton()->click();
    menu->globalStartButton()->click();
    QVERIFY(own->isActive());
    QVERIFY(ScreenSwitchCtrlMenu::globalRunning());
    menu->stopAllSwitching();
    QVERIFY(!own->isActive());
    QVERIFY(!ScreenSwitchCtrlMenu::globalRunning());
    QVERIFY(!m_clock.tickers.at(1)->isActive());
}

// The page gets no distributor and none exists when it is built, so it has to look one up when its
// button is pressed. A pointer taken just once at construction would leave the sequence unstarted.
void TestScreenSwitch::distributorStartedAfterThePageIsUsed()
{
    m_distributor.reset();
    QVERIFY(!DevMsgDistributor::instance());
    auto menu = std::make_unique<ScreenSwitchCtrlMenu>(nullptr, nullptr, m_clock.factory());
    menu->syncRadio()->setChecked(true);
    m_distributor = std::make_unique<DevMsgDistributor>(nullptr, m_clock.factory());

    QSignalSpy texts(menu.get(), &ScreenSwitchCtrlMenu::updateRemainTicksRequest);
    menu->globalStartButton()->click();
    QCOMPARE(m_distributor->screenSwitchRemain(), 20);
    m_distributor->processScreenSwitch();
    QCOMPARE(texts.last().at(0).toString(), countdown(19));
}

QTEST_MAIN(TestScreenSwitch)
#include "tst_screenswitch.moc"
