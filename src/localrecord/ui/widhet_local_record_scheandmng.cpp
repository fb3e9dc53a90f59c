/*
 * Switches between two pages that share one layout below a row of buttons and a thin dividing
 * line. Both pages are built with the widget and live as long as it does; a click only hides one
 * and shows the other, so what a page holds survives the switch.
 */
#include "widhet_local_record_scheandmng.h"
#include "widget_local_record_runninginfo.h"
#include "widget_local_record_schedule.h"

#include "common/uitexttable.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kManagementText = 1291;
constexpr int kScheduleText = 1292;
constexpr int kCutoffHeight = 5;
// With x1 equal to x2 the gradient is vertical, and it runs upward from y 0.636 to 0.296. Grey
// holds up to 0.48 of that way, about y 0.47, then fades to white; the padding extends both
// colours to the edges.
const char kCutoffStyle[] =
    "background-color: qlineargradient(spread:pad, x1:1, y1:0.636, x2:1, y2:0.296, "
    "stop:0.480226 rgba(191, 191, 191, 255), stop:1 rgba(255, 255, 255, 255));";
} // namespace

// The parent also serves as the host window until setParentWindow names another, which does not
// reparent the widget.
Widhet_Local_record_ScheAndMng::Widhet_Local_record_ScheAndMng(QWidget *parent)
    : QFrame(parent)
    , m_hostWindow(parent)
{
    setObjectName(QStringLiteral("Widhet_Local_record_ScheAndMng"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(12);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    // Read first so that only the left and top margins change.
    const QMargins margins = buttons->contentsMargins();
    buttons->setContentsMargins(5, 5, margins.right(), margins.bottom());
    // Iterates over the addresses of the members, so each new button is stored in its field. Equal
    // minimum and maximum heights fix the height, while the width may vary from 130 to 170.
    for (QPushButton **button : {&m_recordMngShow, &m_recordScheShow}) {
        *button = new QPushButton(this);
        (*button)->setMinimumSize(kSwitchButtonMinWidth, kSwitchButtonHeight);
        (*button)->setMaximumSize(kSwitchButtonMaxWidth, kSwitchButtonHeight);
        buttons->addWidget(*button);
    }
    m_recordMngShow->setObjectName(QStringLiteral("m_recordMngShow"));
    m_recordScheShow->setObjectName(QStringLiteral("m_recordScheShow"));
    buttons->addSpacerItem(new QSpacerItem(198, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);

    m_cutoffFrame = new QFrame(this);
    m_cutoffFrame->setObjectName(QStringLiteral("m_cutoffFrame"));
    m_cutoffFrame->setFixedHeight(kCutoffHeight);
    m_cutoffFrame->setFrameShape(QFrame::StyledPanel);
    m_cutoffFrame->setFrameShadow(QFrame::Raised);
    m_cutoffFrame->setStyleSheet(QLatin1String(kCutoffStyle));
    layout->addWidget(m_cutoffFrame);

    m_widgetLayout = new QHBoxLayout;
    m_widgetLayout->setObjectName(QStringLiteral("m_widgetlayput"));
    m_widgetLayout->setSpacing(0);
    layout->addLayout(m_widgetLayout, 1);

    // Needs m_widgetLayout, to which it adds the pages.
    createPages();
    connect(m_recordMngShow, &QPushButton::clicked, this, &Widhet_Local_record_ScheAndMng::RecoedmanagerShow);
    connect(m_recordScheShow, &QPushButton::clicked, this, &Widhet_Local_record_ScheAndMng::ReocrdSCheduleShow);
    // Replaces the name set at the start, so lookups and style sheet selectors must use this one.
    setObjectName(QStringLiteral("LocalRecordScheAndMng"));
    m_cutoffFrame->setObjectName(QStringLiteral("cutoffFram"));
    retranslate();
}

Widhet_Local_record_ScheAndMng::~Widhet_Local_record_ScheAndMng()
{
    // Deleting a child takes it off its parent's list, so the base destructor does not delete the
    // pages again.
    delete m_runningInfoPage;
    delete m_schedulePage;
}

void Widhet_Local_record_ScheAndMng::createPages()
{
    m_runningInfoPage = new Widget_local_record_RunningInfo(this);
    m_schedulePage = new Widget_local_record_schedule(this);
    // An explicit hide keeps this page from appearing along with its parent, and a hidden widget
    // takes no room in the layout.
    m_schedulePage->hide();
    m_runningInfoPage->show();
    m_widgetLayout->addWidget(m_runningInfoPage);
    m_widgetLayout->addWidget(m_schedulePage);
}

void Widhet_Local_record_ScheAndMng::retranslate()
{
    m_recordMngShow->setText(uiText(kManagementText));
    m_recordScheShow->setText(uiText(kScheduleText));
}

void Widhet_Local_record_ScheAndMng::RecoedmanagerShow()
{
    m_schedulePage->hide();
    m_runningInfoPage->show();
}

void Widhet_Local_record_ScheAndMng::ReocrdSCheduleShow()
{
    m_schedulePage->show();
    m_runningInfoPage->hide();
}
