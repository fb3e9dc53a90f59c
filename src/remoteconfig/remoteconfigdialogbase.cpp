#include "remoteconfigdialogbase.h"

#include "pageconventions.h"
#include "remotesetwidget.h"

#include "common/appidentity.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"

#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {
void (*g_openedHook)(RemoteConfigDialogBase *) = nullptr;
}

RemoteConfigDialogBase::RemoteConfigDialogBase(ZKDevice *device, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
{
    // A frameless tool window; the window manager keeps managing it so that its fields take
    // keyboard focus.
    setWindowFlags(Dialog_Base::frameFlags(false));
    setObjectName(QStringLiteral("dialog_base"));
    setWindowIcon(QIcon(appWindowIconPath()));
    setModal(true);

    m_titleBar = new Dialog_TitleBar(this);
    m_titleBar->setTitle(uiText(kTitleText));
    // The heading also names the window where the bar does not show (task switchers).
    setWindowTitle(m_titleBar->title());
    m_shell = new RemoteSetWidget(this);
    m_shell->setDevice(device);
    m_shell->openFirstPage();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_shell);

    if (device)
        connect(device, &ZKDevice::loginSuccessful, m_shell, &RemoteSetWidget::deviceConnectStatus);
    connect(m_titleBar, &Dialog_TitleBar::closeRequest, this, &RemoteConfigDialogBase::doCloseDialog);
    connect(m_titleBar, &Dialog_TitleBar::moveWindowRequest, this, &RemoteConfigDialogBase::moveWindow);
}

RemoteConfigDialogBase::~RemoteConfigDialogBase()
{
    m_shell->shutdown();
}

void RemoteConfigDialogBase::moveWindow(QPoint offset)
{
    move(pos() + offset);
}

void RemoteConfigDialogBase::doCloseDialog()
{
    m_shell->stopPreview();
    m_shell->unbindPendingCommands();
    accept();
}

void RemoteConfigDialogBase::done(int result)
{
    // Escape, the window's close and accept all end here: previews stop and no reply may
    // reach a page after the dialog is gone.
    m_shell->shutdown();
    QDialog::done(result);
}

void RemoteConfigDialogBase::setOpenedHook(void (*hook)(RemoteConfigDialogBase *))
{
    g_openedHook = hook;
}

bool RemoteConfigDialogBase::offersPages(const ZKDevice *device)
{
    return device && device->offersRemoteConfig();
}

void RemoteConfigDialogBase::run(ZKDevice *device, QWidget *parent)
{
    if (device && !offersPages(device)) {
        // Over the window the operator asked from: a notice elsewhere goes unseen, and the
        // action would seem to do nothing.
        RemoteConfig::showNotice(parent, uiText(kTextNotSupported), uiText(kTextMessageTitle));
        return;
    }
    RemoteConfigDialogBase dialog(device, parent);
    if (g_openedHook)
        QTimer::singleShot(0, &dialog, [&dialog] { g_openedHook(&dialog); });
    dialog.exec();
}
