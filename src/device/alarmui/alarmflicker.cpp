/*
 * Shows alarm counts on push buttons and can pulse them in yellow. Each timer tick moves the alpha
 * one step and asks for a repaint, and paintEvent() draws that alpha over the button. reset()
 * stops the timer, which no method here starts; that is done through pulseTimer().
 */
#include "alarmflicker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

Flicker::Flicker(QWidget *parent)
    : QPushButton(parent)
    , m_timer(new QTimer(this))
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: transparent;border: none; }"));
    connect(m_timer, &QTimer::timeout, this, &Flicker::doTimerTimeOut);
    connect(this, &QPushButton::clicked, this, &Flicker::doClicked);
}

void Flicker::increaseCount()
{
    ++m_count;
    setText(QString::number(m_count));
}

void Flicker::reset()
{
    if (m_timer->isActive())
        m_timer->stop();
    m_count = 0;
    setText(QString());
    m_alpha = 0;
    repaint();
}

void Flicker::doClicked()
{
    reset();
}

void Flicker::doTimerTimeOut()
{
    // Alpha climbs 0, 20 up to 240, then 260 is cut to 255 and the direction turns; it falls 235
    // down to 15, then -5 is cut to 0. A full pulse takes 26 ticks.
    if (m_rising) {
        m_alpha += kAlphaStep;
        if (m_alpha > 255) {
            m_alpha = 255;
            m_rising = false;
        }
    } else {
        m_alpha -= kAlphaStep;
        if (m_alpha < 0) {
            m_alpha = 0;
            m_rising = true;
        }
    }
    update();
}

void Flicker::paintEvent(QPaintEvent *event)
{
    // The button paints first, so the yellow lies over its number and hides it at alpha 255.
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 0, m_alpha));
    painter.drawRect(rect());
}

AlarmFlicker::AlarmFlicker(QWidget *parent)
    : QFrame(parent)
    , m_first(new Flicker(this))
    , m_second(new Flicker(this))
    , m_third(new Flicker(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_first);
    layout->addWidget(m_second);
    layout->addWidget(m_third);
}

void AlarmFlicker::resetAll()
{
    m_first->reset();
    m_second->reset();
    m_third->reset();
}

Flicker *AlarmFlicker::button(int position) const
{
    switch (position) {
    case 0: return m_first;
    case 1: return m_second;
    case 2: return m_third;
    default: return nullptr;
    }
}

Flicker *AlarmFlicker::buttonOfType(int alarmType) const
{
    // Type and position differ: type 1 sits at position 2, type 2 at position 1.
    switch (alarmType) {
    case 0: return m_first;
    case 2: return m_second;
    case 1: return m_third;
    default: return nullptr;
    }
}
