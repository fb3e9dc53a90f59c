#include "widget_dialogbase.h"

Widget_DialogBase::Widget_DialogBase(QWidget *parent)
    : QWidget(parent)
{
}

Widget_DialogBase::Widget_DialogBase(void *userData, QWidget *parent)
    : QWidget(parent)
    , m_userData(userData)
{
}
