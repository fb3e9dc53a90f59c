#include "zkalarmpopuphost.h"

#include "common/model_servicelocator.h"
#include "common/zklogcategories.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/windowfront.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {
ZKAlarmPopupWindowHost::ContentFactory g_factory;

// The open pop-ups with the channel each one shows.
struct OpenPopup {
    QPointer<QWidget> window;
    QPointer<ZKGroupChannel> channel;
};
std::vector<OpenPopup> g_popups;

bool mayWatch(const ZKGroupChannel *channel)
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && rights->canLiveView(channel);
}

// Another user logged in: a pop-up of a channel he may not watch goes, through the alarm list
// as its close button would.
void closeUnwatchable()
{
    const std::vector<OpenPopup> popups = g_popups;
    for (const OpenPopup &popup : popups) {
        if (!popup.window || mayWatch(popup.channel))
            continue;
        QPointer<QWidget> window = popup.window;
        QMetaObject::invokeMethod(window, "sendCloseReq", Qt::DirectConnection);
        if (window)
            window->close();
    }
    std::erase_if(g_popups, [](const OpenPopup &p) { return !p.window; });
}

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
    if (!alarms)
        return;
    alarms->setPopupHost(instance());
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        QObject::connect(users, &ZKUsersModel::curUserChangeSingal, alarms, &closeUnwatchable);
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
    // No picture of a channel the logged-in user may not watch, not even an empty frame for it.
    if (channel && !mayWatch(channel)) {
        qCDebug(lcDevice) << "no alarm pop-up: the logged-in user may not watch the channel";
        return nullptr;
    }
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
    std::erase_if(g_popups, [](const OpenPopup &p) { return !p.window; });
    g_popups.push_back({dialog, channel});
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
