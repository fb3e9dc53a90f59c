#pragma once
// The cloud page of the configuration dialog: the cloud storage page and the cloud e-mail page,
// one shown at a time. The e-mail settings are written only once the operator has opened them.
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

class CloudEmailPage;
class CloudStoragePage;

class CloudStorage_And_EmailPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 19;

    explicit CloudStorage_And_EmailPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    CloudStoragePage *storagePage() const { return m_storage; }
    CloudEmailPage *emailPage() const { return m_email; }
    bool emailVisited() const { return m_emailVisited; }

    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command command) override;
    bool replyArrived(Command command) const override;

public slots:
    void OnBtnClickedButtonEmailAndReturn();

protected:
    void customEvent(QEvent *event) override;

private:
    void bindInner(ParamDlg *page);

    CloudStoragePage *m_storage = nullptr;
    CloudEmailPage *m_email = nullptr;
    bool m_emailVisited = false;
};
