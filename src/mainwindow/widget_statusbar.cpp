/*
 * Builds the button row of the status area and turns clicks on it into signals. Three flags hold
 * its state (auto-hide, collapsed, sound), and each changes together with the icon of its button.
 * The row folds nothing away itself: HideClicked carries the new state to whoever is connected.
 * New alarms enter through doAlarmInserted, which reads the kind and hands it to countAlarmKind to
 * raise one counter. The sound flag is taken from the configuration on construction and written
 * back on destruction.
 */
#include "widget_statusbar.h"
#include "shelleditions.h"
#include "statusareahooks.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/alarmui/alarmflicker.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>

Widget_StatusBar::Widget_StatusBar(bool autoHide, bool collapsed, QWidget *parent)
    : QFrame(parent)
    , m_bAutoHide(autoHide)
    , m_bCollapsed(collapsed)
{
    m_pCounters = new AlarmFlicker(this);
    // The counters stay out of sight until countAlarmKind has counted a first alarm.
    m_pCounters->hide();
    m_pBtnAlarm = new QPushButton(uiText(1175), this);
    m_pBtnAlarm->setObjectName(tr("Alarm"));
    m_pBtnAlarm->setFixedSize(75, 25);
    m_pBtnEvent = new QPushButton(uiText(1176), this);
    m_pBtnEvent->setObjectName(tr("Event"));
    m_pBtnEvent->setFixedSize(75, 25);
    m_pBtnEvent->hide();
    m_pBtnClear = new QToolButton(this);
    m_pBtnClear->setToolTip(uiText(1177));
    m_pBtnAutoHide = new QToolButton(this);
    m_pBtnAutoHide->setToolTip(uiText(1178));
    m_pBtnMax = new QToolButton(this);
    m_pBtnMax->setToolTip(uiText(1179));
    m_pBtnHide = new QToolButton(this);
    m_pBtnHide->setToolTip(uiText(1180));
    m_pBtnSound = new QToolButton(this);
    m_pBtnSound->setToolTip(uiText(1181));

    m_pBtnClear->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("clearinfo"))));
    setIcon(m_pBtnSound, &m_soundIcon, QStringLiteral("AlarmSoundOff"));
    // Without a configuration the sound flag stays false, the button keeps the AlarmSoundOff icon
    // set above and applySound is not called.
    if (AppConfig *config = Model_ServiceLocator::config()) {
        m_bSoundOn = config->alarmSound.value();
        if (m_bSoundOn)
            setIcon(m_pBtnSound, &m_soundIcon, QStringLiteral("AlarmSoundOn"));
        StatusAreaHooks::applySound(m_bSoundOn);
    }
    setIcon(m_pBtnAutoHide, &m_autoHideIcon,
            m_bAutoHide ? QStringLiteral("enableautohide") : QStringLiteral("disableautohide"));
    m_pBtnMax->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("statusbarmax"))));
    setIcon(m_pBtnHide, &m_hideIcon,
            m_bCollapsed ? QStringLiteral("statusbarshow") : QStringLiteral("statusbarhide"));

    connect(m_pBtnAlarm, &QPushButton::clicked, this, &Widget_StatusBar::btnAlarmClicked);
    connect(m_pBtnEvent, &QPushButton::clicked, this, &Widget_StatusBar::btnEventClicked);
    connect(m_pBtnClear, &QToolButton::clicked, this, &Widget_StatusBar::btnClearClicked);
    connect(m_pBtnAutoHide, &QToolButton::clicked, this, &Widget_StatusBar::btnAutoHideClicked);
    connect(m_pBtnMax, &QToolButton::clicked, this, &Widget_StatusBar::btnMaxClicked);
    connect(m_pBtnHide, &QToolButton::clicked, this, &Widget_StatusBar::btnHideClicked);
    connect(m_pBtnSound, &QToolButton::clicked, this, &Widget_StatusBar::btnAlarmSoundClicked);
    // Only the button depends on the edition. The stored sound setting has been applied above in
    // either case.
    if (!ShellEdition::isSet(ShellEdition::partnerEditionA) && !ShellEdition::isSet(ShellEdition::brandEdition))
        m_pBtnSound->hide();

    setObjectName(QStringLiteral("widget_statusbar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pRow = new QHBoxLayout(this);
    auto *lists = new QHBoxLayout;
    lists->addWidget(m_pBtnAlarm);
    lists->addWidget(m_pBtnEvent);
    m_pRow->addLayout(lists);
    m_pRow->addWidget(m_pBtnClear);
    m_pRow->addWidget(m_pBtnSound);
    m_pRow->addWidget(m_pCounters);
    m_pRow->addStretch(1);
    m_pRow->addWidget(m_pBtnAutoHide);
    m_pRow->addWidget(m_pBtnMax);
    m_pRow->addWidget(m_pBtnHide);
    m_pRow->setSpacing(3);
    m_pRow->setContentsMargins(5, 0, 5, 0);

    // All five share one object name, so a style sheet rule for that name reaches them all. To
    // tell them apart in code, use the accessors.
    for (QToolButton *button : {m_pBtnClear, m_pBtnAutoHide, m_pBtnMax, m_pBtnHide, m_pBtnSound}) {
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setObjectName(QStringLiteral("toolbutton"));
    }
    setAutoFillBackground(true);
}

Widget_StatusBar::~Widget_StatusBar()
{
    // The configuration is fetched again rather than kept from the constructor. If there is none
    // by now, the last sound state is dropped.
    if (AppConfig *config = Model_ServiceLocator::config())
        config->alarmSound.setValue(m_bSoundOn);
}

// A QIcon does not give back the name it was made from, so the name is kept in slot for the icon
// name accessors. The slot passed must be the member that belongs to the button.
void Widget_StatusBar::setIcon(QToolButton *button, QString *slot, const QString &name)
{
    *slot = name;
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(name)));
}

void Widget_StatusBar::setButtonsVisible(bool visible)
{
    m_pBtnAutoHide->setVisible(visible);
    m_pBtnMax->setVisible(visible);
    m_pBtnHide->setVisible(visible);
}

// Kinds 1 and 2 trade places: the counters follow the order 0, 2, 1, as the check boxes do in
// Widget_StatusBottom::kindsFor. Kind 3 ends in the default branch and is not counted.
int Widget_StatusBar::counterForKind(int kind)
{
    switch (kind) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 1:
        return 2;
    default:
        return -1;
    }
}

// The icon shows what the next click will do, so hide = true gives statusbarshow. HideClicked is
// emitted even if the state was the same before; a directly connected slot must not call setHide
// back, or the two would recurse without end.
void Widget_StatusBar::setHide(bool hide)
{
    setIcon(m_pBtnHide, &m_hideIcon, hide ? QStringLiteral("statusbarshow") : QStringLiteral("statusbarhide"));
    m_bCollapsed = hide;
    emit HideClicked(hide);
}

// For automatic folding: it gives way while the row sits in a tab or the operator has auto-hide
// switched off.
void Widget_StatusBar::setAutoHide(bool hide)
{
    if (m_bInTab || !m_bAutoHide)
        return;
    setHide(hide);
}

// Outside a tab this toggles, so a second click folds the area again. HideClicked goes out before
// AlarmClicked.
void Widget_StatusBar::btnAlarmClicked()
{
    if (!m_bInTab)
        setHide(!m_bCollapsed);
    emit AlarmClicked();
}

// Unlike the alarm button this one only expands; a second click leaves the area open.
void Widget_StatusBar::btnEventClicked()
{
    if (!m_bInTab)
        setHide(false);
    emit EventClicked();
}

void Widget_StatusBar::btnClearClicked()
{
    m_pCounters->resetAll();
    emit ClearClicked();
}

// The icon is picked from the old flag, so the flag must flip afterwards: from true, the icon
// becomes disableautohide and then the flag becomes false.
void Widget_StatusBar::btnAutoHideClicked()
{
    setIcon(m_pBtnAutoHide, &m_autoHideIcon,
            m_bAutoHide ? QStringLiteral("disableautohide") : QStringLiteral("enableautohide"));
    m_bAutoHide = !m_bAutoHide;
    emit AutoHideClicked(m_bAutoHide);
}

void Widget_StatusBar::btnMaxClicked()
{
    emit MaxClicked();
}

// Has the effect of setHide(!m_bCollapsed), and runs in a tab as well.
void Widget_StatusBar::btnHideClicked()
{
    setIcon(m_pBtnHide, &m_hideIcon, m_bCollapsed ? QStringLiteral("statusbarhide") : QStringLiteral("statusbarshow"));
    m_bCollapsed = !m_bCollapsed;
    emit HideClicked(m_bCollapsed);
}

void Widget_StatusBar::btnAlarmSoundClicked()
{
    setIcon(m_pBtnSound, &m_soundIcon, m_bSoundOn ? QStringLiteral("AlarmSoundOff") : QStringLiteral("AlarmSoundOn"));
    m_bSoundOn = !m_bSoundOn;
    emit AlarmSoundClicked(m_bSoundOn);
}

void Widget_StatusBar::doAlarmInserted(Model_Alarm *alarm)
{
    StatusAlarmInfo info;
    if (StatusAreaHooks::readAlarm(alarm, info))
        countAlarmKind(info.kind);
}

// An unknown kind returns before show(), so it cannot bring up the counters.
void Widget_StatusBar::countAlarmKind(int kind)
{
    const int counter = counterForKind(kind);
    if (counter < 0)
        return;
    m_pCounters->button(counter)->increaseCount();
    m_pCounters->show();
}
