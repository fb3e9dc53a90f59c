/*
 * Splits a row of buttons between a bar and a pop-up according to the width at hand.
 * updateLayout() is the heart of it: it takes both lists apart, fills the bar from the left, then
 * from the right, and gives what is left over to the pop-up through setWidgets(). Resizing, a new
 * side margin and hiding a widget lead there. Buttons move between the two parents as the width
 * changes, and a null entry in a list keeps its index. Bar and pop-up also close together, through
 * hideEvent() and the event filter.
 */
#include "widget_video_controlbar.h"

#include "common/model_servicelocator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

// --- overflow pop-up -------------------------------------------------------------------------

Widget_Video_Controlbar_Menu::Widget_Video_Controlbar_Menu(QWidget *bar, const QList<QWidget *> &first,
                                                           const QList<QWidget *> &second)
    : QFrame(bar, Qt::Popup), m_bar(bar)
{
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(kPadding / 2, 0, kPadding / 2, 0);
    m_row->setSpacing(kSpacing);
    m_box->addLayout(m_row);
    setWidgets(first + second);
}

// The widgets must have their final widths before this call, because the pop-up's fixed width is
// summed from them. One button of 30 and two of 23 give 10 + 34 + 27 + 27 = 98. An empty list
// leaves a height of 0.
void Widget_Video_Controlbar_Menu::setWidgets(const QList<QWidget *> &widgets)
{
    while (QLayoutItem *item = m_row->takeAt(0))
        delete item; // the widgets themselves stay
    m_widgets = widgets;
    int width = kPadding;
    for (QWidget *w : widgets) {
        m_row->addWidget(w);
        w->show();
        width += w->width() + kSpacing;
    }
    setFixedSize(width, widgets.isEmpty() ? 0 : kHeight);
}

void Widget_Video_Controlbar_Menu::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    if (QWidget *video = m_bar ? m_bar->parentWidget() : nullptr) {
        // sendEvent() delivers before it returns, so an event on the stack is enough.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(video, &leave);
    }
}

// --- the bar ---------------------------------------------------------------------------------

Widget_Video_Controlbar::Widget_Video_Controlbar(QWidget *parent) : Widget_Video_Controlbar(parent, {}, {}) {}

Widget_Video_Controlbar::Widget_Video_Controlbar(QWidget *parent, const QList<QWidget *> &left,
                                                 const QList<QWidget *> &right)
    : QFrame(parent), m_left(left), m_right(right)
{
    build();
}

void Widget_Video_Controlbar::build()
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(5, 2, 5, 2);
    m_layout->setSpacing(kSpacing);
    for (QWidget *w : std::as_const(m_left)) {
        if (!w)
            continue;
        // The fixed widths are what updateLayout() reckons with when it counts places. setParent()
        // also hides the widget, so nothing shows until a layout places it.
        w->setFixedWidth(kLeftWidth);
        w->setObjectName(QStringLiteral("left"));
        w->setParent(this);
    }
    for (QWidget *w : std::as_const(m_right)) {
        if (!w)
            continue;
        w->setFixedWidth(kRightWidth);
        w->setObjectName(QStringLiteral("right"));
        w->setParent(this);
    }
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("right"));
    m_menuButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("menubutton"))));
    m_menuButton->setIconSize(QSize(8, 8));
    m_menuButton->hide();
    m_menu = new Widget_Video_Controlbar_Menu(this, {}, {});
    m_menu->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    connect(m_menuButton, &QToolButton::clicked, this, &Widget_Video_Controlbar::showMenu);
    m_menu->installEventFilter(this);
}

void Widget_Video_Controlbar::setSideMargin(int margin)
{
    m_sideMargin = margin;
    updateLayout();
}

// Takes effect at the next updateLayout(); the caller has to ask for it.
void Widget_Video_Controlbar::setHideSixthRight(bool hide)
{
    m_hideSixthRight = hide;
}

void Widget_Video_Controlbar::setWidgetHidden(QWidget *widget, bool hidden)
{
    if (!widget || m_keptHidden.contains(widget) == hidden)
        return;
    if (hidden)
        m_keptHidden << widget;
    else
        m_keptHidden.removeAll(widget);
    updateLayout();
}

void Widget_Video_Controlbar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateLayout();
}

void Widget_Video_Controlbar::updateLayout()
{
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item; // the widgets themselves stay
    m_menuButton->hide();
    for (const QList<QWidget *> *list : {&m_left, &m_right})
        for (QWidget *w : *list)
            if (w) {
                // Widgets may sit in the pop-up from the last layout. All are hidden and brought
                // back to the bar first, so the steps below start from one known state.
                w->hide();
                if (w->parentWidget() != this)
                    w->setParent(this);
            }
    m_shown.clear();
    m_overflow.clear();

    const int available = width() - 2 * m_sideMargin;
    // Each place is reckoned at the left width, for right widgets too. A width of 200 with margins
    // of 5 leaves 190, and 190 / 34 gives 5 places.
    const int places = available / (kLeftWidth + kSpacing);
    const int leftCount = int(m_left.size());
    const int rightCount = int(m_right.size());

    int i = 0;
    for (; i < places && i < leftCount; ++i) {
        if (QWidget *w = m_left[i]) {
            m_layout->addWidget(w);
            // A widget kept hidden still enters the row and uses up its place, but it is not
            // listed as shown.
            if (!m_keptHidden.contains(w)) {
                w->show();
                m_shown << w;
            }
        }
    }
    m_layout->addStretch(1);
    for (; i < leftCount; ++i) {
        QWidget *w = m_left[i];
        if (!w)
            break;
        if (!m_keptHidden.contains(w))
            m_overflow << w;
    }

    int r = 0;
    // Right widgets get the places the left list leaves: 5 places and 3 left widgets allow 2. With
    // more left widgets than places the limit is negative and the whole right list overflows.
    for (; r < rightCount && r < places - leftCount; ++r) {
        QWidget *w = m_right[r];
        if (!w)
            continue;
        m_layout->addWidget(w);
        if ((r == kSixthRight && m_hideSixthRight) || m_keptHidden.contains(w)) {
            w->hide();
        } else {
            w->show();
            m_shown << w;
        }
    }
    for (; r < rightCount; ++r) {
        QWidget *w = m_right[r];
        if (!w || (r == kSixthRight && m_hideSixthRight) || m_keptHidden.contains(w))
            continue;
        m_overflow << w;
    }

    // The menu button comes whenever something went into the pop-up, so that every widget
    // stays reachable; the width rule alone can leave a widget in the pop-up without it.
    const int needed = rightCount * (kSpacing + kRightWidth) + leftCount * (kSpacing + kLeftWidth);
    // With 3 left and 4 right widgets, needed is 4 * 27 + 3 * 34 = 210. An available width of 215
    // passes that test, yet its 6 places hold just 3 of the right ones, so the second condition
    // brings the button.
    if (available < needed || !m_overflow.isEmpty()) {
        m_layout->addWidget(m_menuButton);
        m_menuButton->show();
    }
    if (!m_overflow.isEmpty())
        m_menu->setWidgets(m_overflow);
    else
        m_menu->setWidgets({});
}

void Widget_Video_Controlbar::showMenu()
{
    const QPoint corner = m_menuButton->mapToGlobal(m_menuButton->rect().bottomLeft() + QPoint(0, 1));
    // Lines up the right edges: a pop-up 98 wide under a button 20 wide starts 78 pixels to the
    // left of it.
    m_menu->move(corner - QPoint(m_menu->width() - m_menuButton->width(), 0));
    m_menu->show();
}

void Widget_Video_Controlbar::hideMenu()
{
    m_menu->hide();
}

void Widget_Video_Controlbar::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // The pop-up is a window of its own and has to be closed explicitly. When the bar itself was
    // hidden, isVisible() is already false, so the filter below emits no signal for this.
    if (m_menu->isVisible())
        m_menu->hide();
}

bool Widget_Video_Controlbar::eventFilter(QObject *watched, QEvent *event)
{
    // The pop-up closed by a click elsewhere: the bar goes too.
    if (watched == m_menu && event->type() == QEvent::Hide && isVisible()) {
        hide();
        emit controlBarWasHiden();
    }
    return QFrame::eventFilter(watched, event);
}
