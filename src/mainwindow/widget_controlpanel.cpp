/*
 * Builds the home page from one table that gives each feature button its caption, icon and grid
 * cell. A click travels from the inner icon button through ZKToolButton to a request signal of the
 * page, which opens nothing itself. Hovering takes a similar path, but carries the icon button
 * along: showInfo reads that button's text and looks up the description belonging to it. The
 * caption is therefore both the visible label and the lookup key, and both sides must come from
 * the same UI texts.
 */
#include "widget_controlpanel.h"
#include "shelleditions.h"

#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {
struct ButtonSpec {
    int caption;  // UI text; 0 for the fixed "Device Info"
    const char *icon;
    int row;      // -1: not placed
    int column;
};

// The entries must stay in the order of the Button enum, because the constructor uses one index
// for both. That order is not the screen order: Import is entry 6 but stands in row 0, column 2,
// left of Log, which is entry 2.
constexpr ButtonSpec kButtons[Widget_ControlPanel::ButtonCount] = {
    {910, "mainview", 0, 0},
    {911, "playback", 0, 1},
    {912, "log", 0, 3},
    {913, "account", 1, 0},
    {914, "device", -1, -1},
    {915, "system", 1, 2},
    {916, "importgroup", 0, 2},
    {917, "filemanagement", 1, 1},
    {918, "emap-manager", 1, 3},
    {919, "local_playback", 2, 0},
    {920, "local_record_schedule", 2, 1},
    {921, "alarm-config", 2, 2},
    {0, "DevInfo", 2, 3},
};

// Caption text -> description text.
constexpr int kDescriptions[][2] = {
    {910, 923}, {911, 924}, {912, 925}, {913, 926}, {914, 927}, {915, 928},
    {916, 929}, {917, 930}, {918, 931}, {919, 932}, {920, 933}, {921, 935},
};
} // namespace

ToolButton::ToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("zktoolbutton"));
    // The button's own text is not drawn, but it stays readable through text(), which showInfo
    // depends on.
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void ToolButton::enterEvent(QEnterEvent *event)
{
    // Passes itself along so that the receiver can tell which button was entered.
    emit mouseEnter(this);
    QToolButton::enterEvent(event);
}

ZKToolButton::ZKToolButton(QWidget *parent)
    : QWidget(parent)
    , m_pColumn(new QVBoxLayout(this))
    , m_pButton(new ToolButton(nullptr))
    , m_pCaption(new QLabel)
{
    connect(m_pButton, &ToolButton::clicked, this, &ZKToolButton::clicked);
    connect(m_pButton, &ToolButton::mouseEnter, this, &ZKToolButton::mouseEnter);
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);
    // Both widgets were created without a parent; adding them to a layout installed on this widget
    // makes them its children, and so they are deleted with it.
    m_pColumn->addWidget(m_pButton, 0, Qt::AlignHCenter);
    m_pColumn->addWidget(m_pCaption, 0, Qt::AlignHCenter);
    m_pCaption->setWordWrap(true);
    m_pCaption->setAlignment(Qt::AlignHCenter);
    // The caption's width depends on its font, which a style sheet can change at any time, so the
    // label's own events are watched.
    m_pCaption->installEventFilter(this);
}

void ZKToolButton::setText(const QString &text)
{
    // The text goes to both: the button keeps it as the key for the description, the label shows
    // it.
    m_pButton->setText(text);
    m_pCaption->setText(text);
    fitCaption();
}

void ZKToolButton::setIconSize(const QSize &size)
{
    m_pButton->setIconSize(size);
    // Kept as the lower limit of the caption's width, which is why the caption has to be fitted
    // again.
    m_iconWidth = size.width();
    fitCaption();
}

bool ZKToolButton::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class result is returned, so the label still handles
    // the change itself.
    if (watched == m_pCaption && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
                                  || event->type() == QEvent::Polish))
        fitCaption();
    return QWidget::eventFilter(watched, event);
}

// As wide as the icon, or as the caption's longest word where that is wider (the larger skin's
// font): the caption wraps between words and never cuts one.
void ZKToolButton::fitCaption()
{
    int widest = 0;
    const QFontMetrics metrics = m_pCaption->fontMetrics();
    for (const QString &word : m_pCaption->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // What the label's frame and margins take from its width. It is added to the longest word,
    // which has to fit inside the contents: with an icon of 80, a word of 90 and a frame of 4 the
    // caption becomes 94 wide, while a word of 50 leaves it at 80.
    const int frame = m_pCaption->width() - m_pCaption->contentsRect().width();
    // Has to come before the height, which is computed for the width set here.
    m_pCaption->setFixedWidth(std::max(m_iconWidth, widest + frame));
    // As tall as its lines: a long name ("Local Record Schedule") may take three.
    m_pCaption->setMinimumHeight(m_pCaption->heightForWidth(m_pCaption->width()));
}

void ZKToolButton::setIcon(const QIcon &icon)
{
    m_pButton->setIcon(icon);
}

Widget_ControlPanel::Widget_ControlPanel(QWidget *parent)
    : QFrame(parent)
{
    // Hidden and unplaced buttons are created too, so that every index of the array is valid for
    // the loops, the connections and button().
    for (auto &button : m_buttons)
        button = new ZKToolButton(this);
    // An explicit hide lasts when the page itself is shown. Device has no grid cell either, while
    // DeviceInfo keeps its cell in row 2, column 3 and would appear there once shown.
    m_buttons[Device]->hide();
    m_buttons[DeviceInfo]->hide();
    // Any one of these three editions is enough to hide the four features; their cells and
    // connections remain.
    if (ShellEdition::isSet(ShellEdition::partnerEditionA) || ShellEdition::isSet(ShellEdition::partnerEditionB)
        || ShellEdition::isSet(ShellEdition::brandEdition)) {
        for (Button b : {EMap, LocalPlayback, LocalRecordSchedule, AlarmConfig})
            m_buttons[b]->hide();
    }

    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonSpec &spec = kButtons[i];
        m_buttons[i]->setText(spec.caption ? uiText(spec.caption) : QStringLiteral("Device Info"));
        m_buttons[i]->setIconSize(QSize(kIconSize, kIconSize));
        m_buttons[i]->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(spec.icon))));
    }

    m_pInfo = new QLabel(uiText(922));
    m_pInfo->setFixedHeight(kInfoHeight);
    if (ShellEdition::isSet(ShellEdition::partnerEditionG))
        m_pInfo->setStyleSheet(QStringLiteral("Color:rgb(255,153,0)"));

    // Stops before DeviceInfo, which has no entry in kDescriptions, so entering it leaves the line
    // as it is. This relies on DeviceInfo being the last button in the enum.
    for (int i = 0; i < DeviceInfo; ++i)
        connect(m_buttons[i], &ZKToolButton::mouseEnter, this, &Widget_ControlPanel::showInfo);
    connect(m_buttons[MainView], &ZKToolButton::clicked, this, &Widget_ControlPanel::mainviewRequest);
    connect(m_buttons[Playback], &ZKToolButton::clicked, this, &Widget_ControlPanel::playbackRequest);
    connect(m_buttons[Log], &ZKToolButton::clicked, this, &Widget_ControlPanel::logRequest);
    connect(m_buttons[Account], &ZKToolButton::clicked, this, &Widget_ControlPanel::accountRequest);
    connect(m_buttons[Device], &ZKToolButton::clicked, this, &Widget_ControlPanel::deviceRequest);
    connect(m_buttons[System], &ZKToolButton::clicked, this, &Widget_ControlPanel::systemRequest);
    connect(m_buttons[Import], &ZKToolButton::clicked, this, &Widget_ControlPanel::importRequest);
    connect(m_buttons[File], &ZKToolButton::clicked, this, &Widget_ControlPanel::fileRequest);
    connect(m_buttons[EMap], &ZKToolButton::clicked, this, &Widget_ControlPanel::eMapRequest);
    connect(m_buttons[LocalPlayback], &ZKToolButton::clicked, this, &Widget_ControlPanel::localPlayBackRequest);
    connect(m_buttons[LocalRecordSchedule], &ZKToolButton::clicked, this,
            &Widget_ControlPanel::localRecordScheduleReq);
    connect(m_buttons[AlarmConfig], &ZKToolButton::clicked, this, &Widget_ControlPanel::AlarmConfigReq);
    connect(m_buttons[DeviceInfo], &ZKToolButton::clicked, this, &Widget_ControlPanel::GetDevInfoReq);

    m_pGrid = new QGridLayout;
    for (int i = 0; i < ButtonCount; ++i) {
        // A row of -1 leaves the button a child of the page without a place in the layout.
        if (kButtons[i].row >= 0)
            m_pGrid->addWidget(m_buttons[i], kButtons[i].row, kButtons[i].column);
    }
    m_pGrid->setVerticalSpacing(kSpacing);
    m_pGrid->setHorizontalSpacing(kSpacing);
    m_pRow = new QHBoxLayout;
    m_pRow->addLayout(m_pGrid);
    // Takes the spare width, so the grid stays at the left; the stretch in the column below
    // likewise keeps the description line at the bottom.
    m_pRow->addStretch(0);
    m_pRow->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    m_pColumn = new QVBoxLayout(this);
    m_pColumn->addLayout(m_pRow);
    m_pColumn->addStretch(0);
    m_pColumn->addWidget(m_pInfo);
    m_pColumn->setContentsMargins(35, 0, 35, 35);

    setObjectName(QStringLiteral("widget_controlpanel"));
    m_pInfo->setObjectName(QStringLiteral("info"));
    setAutoFillBackground(true);
}

QString Widget_ControlPanel::programFileName()
{
    return programDisplayName(QCoreApplication::applicationFilePath());
}

// Searches by displayed text, fetching each caption anew through uiText. If two captions had the
// same text, the earlier pair would win.
QString Widget_ControlPanel::descriptionFor(const QString &caption)
{
    for (const auto &pair : kDescriptions) {
        if (caption == uiText(pair[0])) {
            QString text = uiText(pair[1]);
            // Only the account description (913 leads to 926) gets the program's name put in for
            // %1.
            if (pair[0] == 913)
                text.replace(QStringLiteral("%1"), programFileName());
            return text;
        }
    }
    return QString();
}

void Widget_ControlPanel::showInfo(ToolButton *const btn)
{
    // A null button clears the line, and so does a text without a description.
    m_pInfo->setText(btn ? descriptionFor(btn->text()) : QString());
}
