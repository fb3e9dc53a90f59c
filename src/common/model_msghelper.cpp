#include "model_msghelper.h"
#include "widget_popup.h"

#include <QGuiApplication>
#include <QScreen>

Model_MsgHelper::Model_MsgHelper(QObject *parent)
    : QObject(parent)
{
}

Widget_Popup *Model_MsgHelper::showMessage(const QString &text, int kind, int milliseconds)
{
    if (text.isEmpty())
        return nullptr;
    auto *popup = new Widget_Popup(milliseconds);
    if (!popup->setContent(text, kind)) {
        delete popup;
        return nullptr;
    }
    connect(popup, &Widget_Popup::openVideoRequest, this, &Model_MsgHelper::openVideoFileRequest);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    popup->move(Widget_Popup::cornerPosition(area, popup->size()));
    popup->show();
    return popup;
}

Widget_Popup *Model_MsgHelper::showText(const QString &text)
{
    return showMessage(text, Text, kDefaultMilliseconds);
}

Widget_Popup *Model_MsgHelper::showText(const QString &text, int milliseconds)
{
    return showMessage(text, Text, milliseconds);
}

void Model_MsgHelper::setParentWindow(QWidget *window)
{
    m_parentWindow = window;
}
