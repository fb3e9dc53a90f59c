/*
 * Declares a page with two roles: as a ParamDlg it reads, shows and writes one record, and as a
 * RemoteCommandPage it lets its shell start a reboot, find the matching button and fetch the
 * reply. Both roles meet in rebootPending(), since the record is not loaded again while a command
 * is pending. The accessors hand out the page's own widgets, which stay owned by the page.
 */
#pragma once
// The maintenance page: the device's automatic maintenance schedule (parameter 525) and the
// reboot of the device (command 303) or of chosen IP channels (command 329).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>

#include <array>

class QGroupBox;
class QLabel;

class MaintainPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 29;
    // One bit per channel in a 32-bit mask, so this cannot grow without a wider mask in the reboot
    // command.
    static constexpr int kIpChannels = 32;

    explicit MaintainPage(QWidget *parent = nullptr);
    ~MaintainPage() override;

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override;
    int writeParam() override;

    // RemoteCommandPage: Reboot and RebootIpc.
    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }

    bool rebootPending() const { return pending[Reboot] || pending[RebootIpc]; }
    bool newerDevice() const;
    const QByteArray &record() const { return m_record; }
    ComboBox *onOffCombo() const { return m_onOff; }
    ComboBox *periodCombo() const { return m_period; }
    ComboBox *dayCombo() const { return m_day; }
    ComboBox *meridiemCombo() const { return m_meridiem; }
    ComboBox *optionCombo() const { return m_option; }
    TimeEdit *timeEdit() const { return m_time; }
    CheckBox *ipChannelBox(int i) const { return m_ipBoxes[size_t(i)]; }
    QGroupBox *ipGroup() const { return m_ipGroup; }
    PushButton *rebootButton() const { return m_reboot; }
    PushButton *rebootIpcButton() const { return m_rebootIpc; }

public slots:
    // Public because initPage() and load() are not the sole callers: the signals of the on/off and
    // period lists end in these two slots.
    void disableChose(int index);
    void timeChose(int index);
    int OnBtnInstantReboot();
    int OnBtnInstantRebootIPC();
    void unbindRebootReceiver();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void fillOptionRow();
    int sendReboot(Command command, const QByteArray &block);

    // Kept between load and write, so that bytes without a control return to the device unchanged.
    QByteArray m_record;
    std::array<RemoteCommandReply, 2> m_replies; // Reboot, RebootIpc
    ComboBox *m_onOff = nullptr;
    ComboBox *m_period = nullptr;
    ComboBox *m_day = nullptr;
    QWidget *m_dayHolder = nullptr;
    TimeEdit *m_time = nullptr;
    ComboBox *m_meridiem = nullptr;
    QLabel *m_optionLabel = nullptr;
    ComboBox *m_option = nullptr;
    PushButton *m_reboot = nullptr;
    QGroupBox *m_ipGroup = nullptr;
    // Index i stands for channel i + 1.
    std::array<CheckBox *, kIpChannels> m_ipBoxes{};
    PushButton *m_rebootIpc = nullptr;
};
