/*
 * Lays out a cross of move buttons above a zoom slider and turns input into signals; the panel
 * neither moves nor scales a map. The four direction and two zoom buttons have this panel as event
 * filter: a press emits the signal at once and starts m_repeat, whose timeouts click the held
 * button until the release stops it. The fit button has no filter and works by a plain click. The
 * slider forwards its value, and the zoom buttons leave it where it is, so the receiver has to
 * bring it in line.
 */
#include "widget_emap_movepanel.h"

#include "common/model_servicelocator.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *makeButton(QWidget *parent, const char *formName)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(formName));
    b->setFixedSize(25, 25);
    return b;
}

void setSkinIcon(QToolButton *button, const char *icon)
{
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(icon))));
    button->setIconSize(QSize(30, 30));
    button->setText(QString());
    // Replaces the form name given by makeButton(). The seven buttons end up with this one name,
    // so reach them through the accessors and not by object name.
    button->setObjectName(QStringLiteral("emapmovepanelbutton"));
}

} // namespace

Widget_emap_movePanel::Widget_emap_movePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_emap_movePanel"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(90, 250);
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("widget"));
    holder->setGeometry(2, 2, 91, 247);
    auto *grid = new QGridLayout(holder);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    m_up = makeButton(holder, "m_pButtonTop");
    m_left = makeButton(holder, "m_pButtonLtft");
    m_full = makeButton(holder, "m_pButtonFull");
    m_right = makeButton(holder, "m_pButtonRight");
    m_right->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_down = makeButton(holder, "m_pButtonBottom");
    grid->addWidget(m_up, 0, 1);
    grid->addWidget(m_left, 1, 0);
    grid->addWidget(m_full, 1, 1);
    grid->addWidget(m_right, 1, 2);
    grid->addWidget(m_down, 2, 1);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    m_zoomIn = makeButton(holder, "m_pSliderBarAdd");
    m_slider = new QSlider(Qt::Vertical, holder);
    m_slider->setObjectName(QStringLiteral("verticalSlider"));
    m_slider->setFixedSize(25, 100);
    m_slider->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The slider starts at 0, so this range lifts it to 33 and emits valueChanged(). That happens
    // before the signal is connected, so no valueChangedReq() leaves the constructor.
    m_slider->setRange(kSliderMin, kSliderMax);
    m_slider->setTracking(true);
    m_slider->setTickInterval(10);
    m_zoomOut = makeButton(holder, "m_pSliderbaReduce");
    column->addWidget(m_zoomIn);
    column->addWidget(m_slider);
    column->addWidget(m_zoomOut);
    grid->addLayout(column, 3, 1);

    m_repeat = new QTimer(this);
    m_repeat->setInterval(kRepeatMs);
    for (QToolButton *b : {m_up, m_left, m_full, m_right, m_down, m_zoomIn, m_zoomOut})
        b->setObjectName(QStringLiteral("movePanelButton"));
    m_slider->setObjectName(QStringLiteral("movePanelSlider"));
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setTickPosition(QSlider::TicksBothSides);

    // On the filtered buttons these connections serve the clicks that moveContinue() makes; the
    // mouse press itself is reported by eventFilter().
    connect(m_down, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToDown);
    connect(m_right, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToRight);
    connect(m_up, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToUp);
    connect(m_left, &QToolButton::clicked, this, &Widget_emap_movePanel::forwordToLeft);
    connect(m_full, &QToolButton::clicked, this, &Widget_emap_movePanel::fullScreen);
    connect(m_zoomIn, &QToolButton::clicked, this, &Widget_emap_movePanel::larger);
    connect(m_zoomOut, &QToolButton::clicked, this, &Widget_emap_movePanel::smaller);
    connect(m_slider, &QSlider::valueChanged, this, &Widget_emap_movePanel::valueChangedReq);
    connect(m_repeat, &QTimer::timeout, this, &Widget_emap_movePanel::moveContinue);
    for (QToolButton *b : {m_down, m_right, m_up, m_left, m_zoomIn, m_zoomOut})
        b->installEventFilter(this);

    setSkinIcon(m_up, "emap-move-up");
    setSkinIcon(m_left, "emap-move-left");
    setSkinIcon(m_full, "emap-full-screen");
    setSkinIcon(m_right, "emap-move-right");
    setSkinIcon(m_down, "emap-move-down");
    setSkinIcon(m_zoomIn, "emap-scacle-add");
    setSkinIcon(m_zoomOut, "emap-scacle-reduce");
}

bool Widget_emap_movePanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    // The first signal comes with the press, the next ones from the timer: a button held for 400
    // ms gives three, at 0, 150 and 300 ms.
    if (event->type() == QEvent::MouseButtonPress) {
        if (button == m_down)
            emit forwordToDown();
        else if (button == m_right)
            emit forwordToRight();
        else if (button == m_up)
            emit forwordToUp();
        else if (button == m_left)
            emit forwordToLeft();
        else if (button == m_zoomIn)
            emit larger();
        else if (button == m_zoomOut)
            emit smaller();
        m_repeatButton = button;
        m_repeat->start();
        // The event ends here. If the button saw both the press and the release, it would emit
        // clicked as well and add one more step.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        m_repeatButton = nullptr;
        m_repeat->stop();
        return true;
    }
    return false;
}

void Widget_emap_movePanel::moveContinue()
{
    // click() emits clicked without sending a mouse event, so it does not come back through
    // eventFilter() and restart the timer.
    if (m_repeatButton)
        m_repeatButton->click();
}
