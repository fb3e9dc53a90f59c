/*
 * Two countdown paths end in the same two signals, autoSwitchScreenRequest() and
 * updateRemainTicksRequest(). A page's own path ticks here through m_timer; the global path
 * arrives as distributor signals, which the slots drop while m_independent is set. Switching to
 * global stops the own countdown first, so one page is not turned from both sides. The global
 * values sit in one record behind global(), filled from the settings by the first
 * restoreSwitchState() and written back on global start and stop. The widgets hold unapplied
 * choices until a Start button copies them into that record or into the members.
 */
#include "screenswitchctrlmenu.h"

#include "mainviewstatus.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTextTitle = 692;
constexpr int kTextSoleTab = 693;
constexpr int kTextIndependent = 694;
constexpr int kTextSync = 695;
constexpr int kTextInterval = 696;
constexpr int kTextStart = 697;
constexpr int kScreenSwitchCtrlMenuTextStop = 698;
constexpr int kTextGlobalTab = 699;
constexpr int kTextForceSync = 700;
constexpr int kTextRunning = 701;
constexpr int kTextCountdown = 702;
// Captions under the slider, one for each position from 1 to 5. They must keep the order and
// number of kIntervalSeconds, because the code does not tie the two tables together.
constexpr int kIntervalTexts[] = {1508, 1510, 1512, 1514, 1515};

constexpr int kScreenSwitchCtrlMenuWidth = 331;
constexpr int kScreenSwitchCtrlMenuHeight = 239;

constexpr const char *kStyleSheet =
    "QSlider { background-color: rgb(45, 45, 50); }\n"
    "QSlider::groove:horizontal { height: 5px; border-radius: 2px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(150, 150, 150), stop:1 rgb(110, 110, 110)); }\n"
    "QSlider::handle:horizontal { width: 8px; height: 10px; margin: -3px 0; border-radius: 3px;"
    " background: rgb(170, 170, 170); }\n"
    "QRadioButton, QCheckBox { color: white; }\n";

// The global sequence: one for every live page of the process.
struct GlobalSwitch
{
    // A slider position from 1 to 5, not seconds; intervalSeconds() converts it.
    int interval = 1;
    bool forceSync = false;
    bool running = false;
    // Set by the first read or write of the settings, so that later restores in the same process
    // do not read old values over the current ones.
    bool loaded = false;
};

// The record is made on the first call and handed out by reference, so a change made through one
// popup is seen by the others as soon as they read it.
GlobalSwitch &global()
{
    static GlobalSwitch state;
    return state;
}

QSlider *intervalSlider(QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QStringLiteral("screenSwitchSlider"));
    s->setRange(ScreenSwitchCtrlMenu::kMinInterval, ScreenSwitchCtrlMenu::kMaxInterval);
    s->setPageStep(1);
    s->setSingleStep(1);
    s->setTickPosition(QSlider::TicksAbove);
    s->setTickInterval(1);
    return s;
}

QHBoxLayout *intervalLabels(QWidget *parent)
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < int(std::size(kIntervalTexts)); ++i) {
        auto *l = new QLabel(uiText(kIntervalTexts[i]), parent);
        // The first caption sits at the left end, the last at the right end and the three between
        // are centred in equal shares of the row, roughly under their slider ticks.
        Qt::Alignment align = Qt::AlignHCenter;
        if (i == 0)
            align = Qt::AlignLeft;
        else if (i == int(std::size(kIntervalTexts)) - 1)
            align = Qt::AlignRight;
        l->setAlignment(align | Qt::AlignVCenter);
        row->addWidget(l, 1);
    }
    return row;
}

} // namespace

ScreenSwitchCtrlMenu::ScreenSwitchCtrlMenu(QWidget *parent, DevMsgDistributor *distributor, ZKTickerFactory tickers)
    : QFrame(parent), m_distributor(distributor ? distributor : DevMsgDistributor::instance())
{
    // An empty factory means the ordinary timer. The ticker must exist before a countdown can
    // start, and the destructor uses it without a null check.
    if (!tickers)
        tickers = makeTimerTicker;
    m_timer = tickers(this);
    m_timer->timeout = [this] { processSoleScreenSwitch(); };

    // The form comes before the radio connections: checking the independent radio in buildForm()
    // then does not yet run setIndependent().
    buildForm();
    connectDistributor();
    connect(m_soleStart, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doSoleApplyBtnClicked);
    connect(m_globalStart, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doGlobalApplyBtnClicked);
    connect(m_soleStop, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doSoleStopBtnClicked);
    connect(m_globalStop, &QPushButton::clicked, this, &ScreenSwitchCtrlMenu::doGlobalStopBtnClicked);
    // The two radios exclude each other, so one click toggles both. The slot of the radio that
    // went off receives false and returns at once.
    connect(m_radioSync, &QRadioButton::toggled, this, &ScreenSwitchCtrlMenu::setSyncWithGlobal);
    connect(m_radioIndependent, &QRadioButton::toggled, this, &ScreenSwitchCtrlMenu::setIndependent);
}

// The distributor may come up after the page; the popup then attaches on its next use.
DevMsgDistributor *ScreenSwitchCtrlMenu::connectDistributor()
{
    // The pointer clears itself when the distributor is destroyed. m_connectedTo is dropped with
    // it, otherwise a new distributor at the same address would pass for the one already
    // connected.
    if (!m_distributor) {
        m_connectedTo = nullptr;
        m_distributor = DevMsgDistributor::instance();
    }
    // This runs on every showing and every global command. A second set of connections to the same
    // distributor would deliver each signal twice and turn the grid two pages at a time.
    if (!m_distributor || m_connectedTo == m_distributor.data())
        return m_distributor;
    m_connectedTo = m_distributor.data();
    connect(m_distributor, &DevMsgDistributor::multiScreenSwitchRequest, this,
            &ScreenSwitchCtrlMenu::processGlobalScreenSwitch);
    connect(m_distributor, &DevMsgDistributor::syncAllScreenSwitchRequest, this,
            &ScreenSwitchCtrlMenu::doSyncWithGlobal);
    connect(m_distributor, &DevMsgDistributor::screenSwitchRemainTick, this,
            &ScreenSwitchCtrlMenu::processGlobalRemainTicks);
    return m_distributor;
}

ScreenSwitchCtrlMenu::~ScreenSwitchCtrlMenu()
{
    // The ticker's callback captures this, so counting ends before the members are torn down.
    m_timer->stop();
}

void ScreenSwitchCtrlMenu::buildForm()
{
    setObjectName(QStringLiteral("ScreenSwitchCtrlMenu"));
    setWindowFlags(Qt::Popup);
    resize(kScreenSwitchCtrlMenuWidth, kScreenSwitchCtrlMenuHeight);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setStyleSheet(QString::fromLatin1(kStyleSheet));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_title = new QLabel(uiText(kTextTitle), this);
    m_title->setObjectName(QStringLiteral("screenSwitchTitle"));
    layout->addWidget(m_title);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("screenSwitchMenuTabWidget"));
    m_tabs->tabBar()->setObjectName(QStringLiteral("screenSwitchMenuTabBar"));
    m_tabs->tabBar()->setDrawBase(false);
    m_tabs->addTab(buildSolePage(), uiText(kTextSoleTab));
    m_tabs->addTab(buildGlobalPage(), uiText(kTextGlobalTab));
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);

    m_soleSlider->setValue(m_soleInterval);
    m_radioIndependent->setChecked(true);
    showSoleControls(false);
    showGlobalControls();
}

// The page is built without a parent because addTab() takes it over. Both radios share the page as
// parent, which is what makes them exclusive.
QWidget *ScreenSwitchCtrlMenu::buildSolePage()
{
    auto *page = new QWidget();
    auto *v = new QVBoxLayout(page);
    auto *radios = new QHBoxLayout();
    m_radioIndependent = new QRadioButton(uiText(kTextIndependent), page);
    m_radioIndependent->setObjectName(QStringLiteral("screenSwitchRadioBox"));
    m_radioSync = new QRadioButton(uiText(kTextSync), page);
    m_radioSync->setObjectName(QStringLiteral("screenSwitchRadioBox"));
    radios->addWidget(m_radioIndependent);
    radios->addWidget(m_radioSync);
    v->addLayout(radios);
    m_soleIntervalLabel = new QLabel(uiText(kTextInterval), page);
    v->addWidget(m_soleIntervalLabel);
    m_soleSlider = intervalSlider(page);
    v->addWidget(m_soleSlider);
    v->addLayout(intervalLabels(page));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_soleStart = new QPushButton(uiText(kTextStart), page);
    m_soleStop = new QPushButton(uiText(kScreenSwitchCtrlMenuTextStop), page);
    buttons->addWidget(m_soleStart);
    buttons->addWidget(m_soleStop);
    v->addLayout(buttons);
    return page;
}

QWidget *ScreenSwitchCtrlMenu::buildGlobalPage()
{
    auto *page = new QWidget();
    auto *v = new QVBoxLayout(page);
    m_globalIntervalLabel = new QLabel(uiText(kTextInterval), page);
    v->addWidget(m_globalIntervalLabel);
    m_globalSlider = intervalSlider(page);
    v->addWidget(m_globalSlider);
    v->addLayout(intervalLabels(page));
    m_forceSync = new QCheckBox(uiText(kTextForceSync), page);
    v->addWidget(m_forceSync);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_globalStart = new QPushButton(uiText(kTextStart), page);
    m_globalStop = new QPushButton(uiText(kScreenSwitchCtrlMenuTextStop), page);
    buttons->addWidget(m_globalStart);
    buttons->addWidget(m_globalStop);
    v->addLayout(buttons);
    return page;
}

// Position 0 becomes 1 and position 9 becomes 5; values already in range pass unchanged.
int ScreenSwitchCtrlMenu::clampInterval(int interval)
{
    return qBound(kMinInterval, interval, kMaxInterval);
}

// Positions start at 1 and the table at 0: position 4 reads entry 3, which is 180 seconds, while
// an invalid 0 is first raised to 1 and gives 20.
int ScreenSwitchCtrlMenu::intervalSeconds(int interval)
{
    return kIntervalSeconds[size_t(clampInterval(interval) - kMinInterval)];
}

QString ScreenSwitchCtrlMenu::countdownText(int seconds)
{
    return uiText(kTextCountdown).arg(seconds);
}

int ScreenSwitchCtrlMenu::globalInterval()
{
    return global().interval;
}

bool ScreenSwitchCtrlMenu::globalForceSync()
{
    return global().forceSync;
}

bool ScreenSwitchCtrlMenu::globalRunning()
{
    return global().running;
}

void ScreenSwitchCtrlMenu::resetGlobalState()
{
    global() = GlobalSwitch{};
}

void ScreenSwitchCtrlMenu::writeGlobalSettings()
{
    GlobalSwitch &g = global();
    // Marks the values as current, so a first restore that comes after a global start does not
    // read the settings again. Without an AppConfig the state lasts just as long as the process.
    g.loaded = true;
    if (AppConfig *c = AppConfig::instance()) {
        c->screenAutoSwitchInterval.setValue(g.interval);
        c->screenAutoSwitchForceSync.setValue(g.forceSync);
        c->screenAutoSwitchIsOn.setValue(g.running);
    }
}

void ScreenSwitchCtrlMenu::loadGlobalSettings()
{
    GlobalSwitch &g = global();
    // Set even when there is no AppConfig: the defaults then stand and later restores do not try
    // again.
    g.loaded = true;
    if (AppConfig *c = AppConfig::instance()) {
        g.interval = clampInterval(c->screenAutoSwitchInterval.value());
        g.forceSync = c->screenAutoSwitchForceSync.value();
        g.running = c->screenAutoSwitchIsOn.value();
    }
}

void ScreenSwitchCtrlMenu::showSoleControls(bool running)
{
    m_soleStart->setText(uiText(running ? kTextRunning : kTextStart));
    // Reads m_independent, so callers set that member first. A page that follows the global
    // sequence cannot stop it from this tab.
    m_soleStop->setEnabled(running && m_independent);
}

void ScreenSwitchCtrlMenu::showGlobalControls()
{
    const GlobalSwitch &g = global();
    // Shows the applied values, so a slider or box the operator moved without pressing Start goes
    // back.
    m_globalSlider->setValue(g.interval);
    m_forceSync->setChecked(g.forceSync);
    m_globalStart->setText(uiText(g.running ? kTextRunning : kTextStart));
    m_globalStop->setEnabled(g.running);
}

void ScreenSwitchCtrlMenu::setSoleControlsEnabled(bool enabled)
{
    m_soleSlider->setEnabled(enabled);
    m_soleStart->setEnabled(enabled);
    // Enabling leaves the stop button alone, since that also depends on a running countdown;
    // setIndependent() settles it through showSoleControls() right afterwards.
    if (!enabled)
        m_soleStop->setEnabled(false);
}

// Begins a full interval, also when a countdown is already running. The seconds are copied here,
// so moving the slider later changes nothing until the next Start: position 2 gives 40 ticks
// before the first turn.
void ScreenSwitchCtrlMenu::startSoleCountdown()
{
    m_intervalSeconds = intervalSeconds(m_soleInterval);
    m_remain = m_intervalSeconds;
    m_timer->start(kTickMs);
    m_soleRunning = true;
    showSoleControls(true);
}

void ScreenSwitchCtrlMenu::doSoleApplyBtnClicked()
{
    if (m_radioSync->isChecked())
        return;
    m_soleInterval = clampInterval(m_soleSlider->value());
    m_independent = m_radioIndependent->isChecked();
    if (!m_independent)
        return;
    startSoleCountdown();
}

void ScreenSwitchCtrlMenu::processSoleScreenSwitch()
{
    // With 20 seconds, the first 19 ticks report 19 down to 1. The twentieth reports 0, reloads 20
    // and asks for the next screen. The reload comes before the signal, so a receiver already sees
    // the new round.
    --m_remain;
    if (m_remain > 0) {
        emit updateRemainTicksRequest(countdownText(m_remain));
        return;
    }
    emit updateRemainTicksRequest(countdownText(0));
    m_remain = m_intervalSeconds;
    emit autoSwitchScreenRequest();
}

void ScreenSwitchCtrlMenu::doSoleStopBtnClicked()
{
    // Returning here also keeps the text of a page that follows the global sequence: the empty
    // text below would blank a countdown that is not its own.
    if (!m_soleRunning)
        return;
    m_timer->stop();
    m_soleRunning = false;
    m_soleStart->setText(uiText(kTextStart));
    m_soleStop->setEnabled(false);
    emit updateRemainTicksRequest(QString());
}

void ScreenSwitchCtrlMenu::setSyncWithGlobal(bool on)
{
    if (!on)
        return;
    // The own countdown has to end before the page follows the global one, or both would turn the
    // grid.
    if (m_soleRunning)
        doSoleStopBtnClicked();
    if (!m_radioSync->isChecked()) {
        // Callers other than the radio itself get here with the radio still off. Checking it also
        // unchecks its partner, so both are silenced to keep the slots from running again inside
        // this one.
        const QSignalBlocker block(m_radioSync);
        const QSignalBlocker blockOther(m_radioIndependent);
        m_radioSync->setChecked(true);
    }
    m_independent = false;
    setSoleControlsEnabled(false);
    // Just the display changes. m_soleInterval keeps the page's own choice, and setIndependent()
    // puts it back on the slider.
    m_soleSlider->setValue(global().interval);
    // While the global sequence runs, its next tick replaces the countdown text; otherwise no tick
    // would come and the old text is cleared here.
    if (global().running) {
        m_soleStart->setText(uiText(kTextRunning));
    } else {
        m_soleStart->setText(uiText(kTextStart));
        emit updateRemainTicksRequest(QString());
    }
}

// Gives the page back its own interval and controls but starts no countdown; that takes the Start
// button or a restore with isOn set.
void ScreenSwitchCtrlMenu::setIndependent(bool on)
{
    if (!on)
        return;
    if (!m_radioIndependent->isChecked()) {
        const QSignalBlocker block(m_radioIndependent);
        const QSignalBlocker blockOther(m_radioSync);
        m_radioIndependent->setChecked(true);
    }
    m_soleSlider->setValue(m_soleInterval);
    m_independent = true;
    setSoleControlsEnabled(true);
    showSoleControls(m_soleRunning);
    if (!m_soleRunning)
        emit updateRemainTicksRequest(QString());
}

void ScreenSwitchCtrlMenu::doSyncWithGlobal()
{
    // Pages that already follow are refreshed. Independent pages are pulled over just when the
    // global start was made with the force option.
    if (!m_independent || global().forceSync)
        setSyncWithGlobal(true);
}

void ScreenSwitchCtrlMenu::doGlobalApplyBtnClicked()
{
    // The record is complete before the distributor is called, because the pages that answer its
    // signal read forceSync, interval and running from it. The distributor takes milliseconds:
    // position 3 gives 60 seconds, passed as 60000.
    GlobalSwitch &g = global();
    g.interval = clampInterval(m_globalSlider->value());
    g.forceSync = m_forceSync->isChecked();
    g.running = true;
    writeGlobalSettings();
    m_globalStart->setText(uiText(kTextRunning));
    m_globalStop->setEnabled(true);
    // The distributor answers with syncAllScreenSwitchRequest, which moves the pages over.
    if (DevMsgDistributor *d = connectDistributor())
        d->startScreenSwitch(intervalSeconds(g.interval) * 1000);
}

void ScreenSwitchCtrlMenu::processGlobalRemainTicks(int remain)
{
    if (m_independent)
        return;
    // A negative remainder means there is no countdown to show and clears the text; 0 is still
    // shown as a number.
    emit updateRemainTicksRequest(remain < 0 ? QString() : countdownText(remain));
}

void ScreenSwitchCtrlMenu::processGlobalScreenSwitch()
{
    if (!m_independent)
        emit autoSwitchScreenRequest();
}

void ScreenSwitchCtrlMenu::doGlobalStopBtnClicked()
{
    GlobalSwitch &g = global();
    if (!g.running)
        return;
    if (DevMsgDistributor *d = connectDistributor())
        d->stopScreenSwitch();
    g.running = false;
    m_globalStart->setText(uiText(kTextStart));
    m_globalStop->setEnabled(false);
    // A following page mirrors the global state on its own tab, so its caption changes too. Popups
    // that are closed now read the record when they are next shown.
    if (!m_independent)
        m_soleStart->setText(uiText(kTextStart));
    writeGlobalSettings();
}

void ScreenSwitchCtrlMenu::stopAll()
{
    doSoleStopBtnClicked();
    doGlobalStopBtnClicked();
}

void ScreenSwitchCtrlMenu::switchState(MainViewStatus &status) const
{
    // The applied interval is saved, not an unapplied slider position. The on flag covers the
    // page's own countdown, so a page following the global sequence saves false.
    status.autoSwitchInterval = m_soleInterval;
    status.autoSwitchIndependent = m_independent;
    status.autoSwitchIsOn = m_soleRunning;
}

void ScreenSwitchCtrlMenu::restoreSwitchState(int interval, bool independent, bool isOn)
{
    GlobalSwitch &g = global();
    // The first page restored in the process reads the global settings and resumes a global
    // sequence that was left on. Later pages skip this, so they do not restart its countdown.
    if (!g.loaded) {
        loadGlobalSettings();
        DevMsgDistributor *d = connectDistributor();
        if (g.running && d)
            d->startScreenSwitch(intervalSeconds(g.interval) * 1000);
        showGlobalControls();
    }

    // Ends a countdown from the previous layout before its interval is replaced. The new interval
    // is stored before setIndependent(), which puts it on the slider; isOn has no effect on a page
    // that follows the global sequence.
    if (m_soleRunning)
        doSoleStopBtnClicked();
    m_soleInterval = clampInterval(interval);
    m_independent = independent;
    if (independent) {
        setIndependent(true);
        if (isOn)
            startSoleCountdown();
    } else {
        setSyncWithGlobal(true);
    }
}

void ScreenSwitchCtrlMenu::showEvent(QShowEvent *event)
{
    // Global values may have changed through another page while this popup was closed, so the
    // controls are refreshed before it appears. Reapplying the current mode leaves a running own
    // countdown untouched.
    connectDistributor();
    showGlobalControls();
    if (m_independent) {
        setIndependent(true);
    } else {
        setSyncWithGlobal(true);
    }
    QFrame::showEvent(event);
}
