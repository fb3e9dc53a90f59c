#pragma once
// A maintenance-like page for the end-to-end tests: reboot (303), IP-channel reboot (329) and
// disk format (309) sent through the device SDK, replies taken from its reply events.
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QPushButton>

class CommandTestPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr uint16_t kReboot = 303;
    static constexpr uint16_t kRebootIpc = 329;
    static constexpr uint16_t kFormat = 309;

    explicit CommandTestPage(QWidget *parent);

    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 0; }

    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }
    int formatResult() const override { return m_format; }

    QPushButton *reboot = nullptr;
    QPushButton *rebootIpc = nullptr;
    QPushButton *format = nullptr;
    // Replies that reached any command test page, over all of them.
    static int &repliesReceived();

protected:
    void customEvent(QEvent *event) override;

private:
    static uint16_t numberOf(Command command);
    std::array<RemoteCommandReply, kCommandCount> m_replies{};
    int m_format = 0;
};
