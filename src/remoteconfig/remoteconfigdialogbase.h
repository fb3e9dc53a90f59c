#pragma once
// The remote-configuration dialog of one device: a title bar over the configuration shell.
// Callers construct it on the stack and run it with exec().
#include <QDialog>
#include <QPointer>

class Dialog_TitleBar;
class RemoteSetWidget;
class ZKDevice;

class RemoteConfigDialogBase : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTitleText = 611;
    static constexpr int kTextNotSupported = 7720;
    static constexpr int kTextMessageTitle = 1631;

    RemoteConfigDialogBase(ZKDevice *device, QWidget *parent);
    ~RemoteConfigDialogBase() override;

    RemoteSetWidget *shell() const { return m_shell; }
    Dialog_TitleBar *titleBar() const { return m_titleBar; }

    // Opens the dialog for the device and runs it (the runner the live page and the device
    // management page call). A device without configuration pages gets a message over the
    // parent instead (RemoteConfig::showMessage).
    static void run(ZKDevice *device, QWidget *parent);
    // False for a device of the JSON-command family: its adapter answers only the live pane's
    // picture colours, which no configuration page reads, so every page would be a failed read.
    static bool offersPages(const ZKDevice *device);
    // Tests watch the dialog that run() opened; the hook gets it once it is shown.
    static void setOpenedHook(void (*hook)(RemoteConfigDialogBase *dialog));

public slots:
    void moveWindow(QPoint offset);
    void doCloseDialog();

protected:
    void done(int result) override;

private:
    Dialog_TitleBar *m_titleBar = nullptr;
    RemoteSetWidget *m_shell = nullptr;
    QPointer<ZKDevice> m_device;
};
