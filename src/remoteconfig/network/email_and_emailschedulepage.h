#pragma once
// The e-mail settings page of the configuration dialog: the e-mail page and, on devices with an
// e-mail schedule, a schedule page (the hourly one, or the week grid on newer recorders), one
// shown at a time. The schedule is written only once the operator has opened it.
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

class EmailPage;

class Email_And_EmailSchedulePage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 10;
    static constexpr int kEmailScheduleMode = 1;

    explicit Email_And_EmailSchedulePage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    EmailPage *emailPage() const { return m_email; }
    // Null on devices without an e-mail schedule.
    ParamDlg *schedulePage() const { return m_schedule; }
    bool scheduleVisited() const { return m_scheduleVisited; }
    // Whether a device of this kind and model gets the week-grid schedule.
    static bool weekGridSchedule(int kind, int model);

    int startCommand(Command command) override;
    void cancelCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    QAbstractButton *cancelButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command command) override;
    bool replyArrived(Command command) const override;

public slots:
    void emailPageSwitchEmailSchedule();

protected:
    void customEvent(QEvent *event) override;

private:
    void bindInner(ParamDlg *page);

    EmailPage *m_email = nullptr;
    ParamDlg *m_schedule = nullptr;
    bool m_scheduleVisited = false;
};
