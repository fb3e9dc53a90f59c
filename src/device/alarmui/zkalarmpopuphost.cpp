#include "zkalarmpopuphost.h"

#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/windowfront.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace {
ZKAlarmPopupWindowHost::ContentFactory g_factory;

QWidget *widgetOf(QObject *object)
{
    return qobject_cast<QWidget *>(object);
}
} // namespace

ZKAlarmPopupWindowHost *ZKAlarmPopupWindowHost::instance()
{
    static ZKAlarmPopupWindowHost host;
    return &host;
}

void ZKAlarmPopupWindowHost::setContentFactory(ContentFactory factory)
{
    g_factory = std::move(factory);
}

void ZKAlarmPopupWindowHost::install(Model_Alarms *alarms)
{
    if (alarms)
        alarms->setPopupHost(instance());
}

int ZKAlarmPopupWindowHost::openDialogCount() const
{
    return g_dialogCount;
}

QRect ZKAlarmPopupWindowHost::screenGeometry(QObject *mainWindow) const
{
    const QWidget *window = widgetOf(mainWindow);
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

QRect ZKAlarmPopupWindowHost::workingDialogGeometry() const
{
    // A modal dialog (the download dialog, a question) first; else a dialog the operator has
    // active. The main window and the pop-ups themselves are nothing to keep clear of.
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog) {
        dialog = QApplication::activeWindow();
        if (dialog && (!qobject_cast<QDialog *>(dialog) || dialog == WindowFront::mainWindow()
                       || dialog->testAttribute(Qt::WA_ShowWithoutActivating)))
            dialog = nullptr;
    }
    return dialog && dialog->isVisible() ? dialog->frameGeometry() : QRect();
}

QObject *ZKAlarmPopupWindowHost::createPopup(ZKGroupChannel *channel, const QString &title)
{
    QWidget *content = g_factory ? g_factory(channel) : nullptr;
    if (!content) {
        content = new QWidget;
        content->setObjectName(QStringLiteral("alarmPopupPicture"));
        content->setFixedSize(kContentWidth, kContentHeight);
    }
    auto *dialog = new Dialog_Base(content, title, nullptr, false);
    // The title bar's label is narrower than a long device name: the title is shortened in its
    // middle, so that the channel number at its end stays readable, and is whole in the tip.
    if (QLabel *label = dialog->titleBar()->titleLabel()) {
        label->setFixedWidth(kTitleWidth);
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideMiddle, kTitleWidth));
        label->setToolTip(title);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // In front, kept above, but without the keyboard: the operator may be typing elsewhere.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->setModal(false);
    return dialog;
}

void ZKAlarmPopupWindowHost::activate(QObject *popup)
{
    WindowFront::raiseAndActivate(widgetOf(popup));
}

bool ZKAlarmPopupWindowHost::isVisible(QObject *popup) const
{
    const QWidget *w = widgetOf(popup);
    return w && w->isVisible();
}

QRect ZKAlarmPopupWindowHost::rect(QObject *popup) const
{
    const QWidget *w = widgetOf(popup);
    return w ? w->rect() : QRect();
}

void ZKAlarmPopupWindowHost::setGeometry(QObject *popup, const QRect &geometry)
{
    if (QWidget *w = widgetOf(popup))
        w->setGeometry(geometry);
}

void ZKAlarmPopupWindowHost::move(QObject *popup, const QPoint &position)
{
    if (QWidget *w = widgetOf(popup))
        w->move(position);
}

void ZKAlarmPopupWindowHost::show(QObject *popup)
{
    if (QWidget *w = widgetOf(popup))
        w->show();
}

void ZKAlarmPopupWindowHost::close(QObject *popup)
{
    if (QWidget *w = widgetOf(popup))
        w->close();
}
