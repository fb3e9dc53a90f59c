/*
 * Supplies the constructors and the style-driven painting that content widgets inherit; the user
 * data is kept as a bare pointer that is not freed here.
 */
#include "widget_dialogbase.h"

#include <QPainter>
#include <QStyleOption>

Widget_DialogBase::Widget_DialogBase(QWidget *parent)
    : QWidget(parent)
{
}

Widget_DialogBase::Widget_DialogBase(void *userData, QWidget *parent)
    : QWidget(parent)
    , m_userData(userData)
{
}

void Widget_DialogBase::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
