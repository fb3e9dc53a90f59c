#pragma once
// The cloud e-mail page: the mail server, port, encryption, sender and password (and, on devices
// of cloud variant 3, the receiver) of the mails the cloud service sends (parameter 552, or 564),
// and the e-mail test the device runs (command 301, the e-mail page's test record).
#include "remotecommand.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;

class CloudEmailPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 19;
    static constexpr int kEnableOff = 0;
    static constexpr int kEnableOn = 1;
    static constexpr int kEnableDefaultServer = 2;
    static constexpr int kDefaultServerPort = 2525;
    static constexpr int kTextHeading = 13;
    static constexpr int kTextBusy = 4380;

    explicit CloudEmailPage(QWidget *parent = nullptr);
    ~CloudEmailPage() override;

    void initPage() override;
    int readParam() override;
    // The device offers no factory values of these settings.
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    int cloudVariant() const { return m_variant; }
    bool extended() const;

    // The flags the dialog sees: those of the container.
    void setCommandState(RemoteCommandPage *owner) { m_owner = owner; }
    // The receiver the test names when the page has no receiver of its own: the cloud storage
    // page's.
    void setReceiverSource(std::function<QString()> source) { m_receiverSource = std::move(source); }

    bool rebindTestReceiver();
    void unbindTestReceiver();
    const RemoteCommand &test() const { return m_test; }
    // The record the page edits (552 or 564 by the variant).
    const QByteArray &record() const { return extended() ? m_extRecord : m_record; }
    QString lastMessage() const { return m_lastMessage; }

    ComboBox *enableBox() const { return m_enable; }
    ComboBox *encryptionBox() const { return m_encryption; }
    LineEdit *portEdit() const { return m_port; }
    LineEdit *serverEdit() const { return m_server; }
    LineEdit *senderEdit() const { return m_sender; }
    LineEdit *passwordEdit() const { return m_password; }
    LineEdit *receiverEdit() const { return m_receiver; }
    QLabel *receiverLabel() const { return m_receiverLabel; }
    QPushButton *testButton() const { return m_testButton; }
    QPushButton *returnButton() const { return m_returnButton; }

public slots:
    void OnComboxChangedEmailEnable(int index);
    int OnBtnCloudEmailTest();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void showRecord();
    int refuse(int textId, QWidget *focus);
    RemoteCommandPage &state();

    QByteArray m_record;
    QByteArray m_extRecord;
    int m_variant = 0;
    bool m_loaded = false;
    RemoteCommand m_test;
    RemoteCommandPage *m_owner = nullptr;
    std::unique_ptr<RemoteCommandPage> m_ownState; // without a container
    std::function<QString()> m_receiverSource;
    QString m_lastMessage;

    ComboBox *m_enable = nullptr;
    ComboBox *m_encryption = nullptr;
    LineEdit *m_port = nullptr;
    LineEdit *m_server = nullptr;
    LineEdit *m_sender = nullptr;
    LineEdit *m_password = nullptr;
    LineEdit *m_receiver = nullptr;
    QLabel *m_receiverLabel = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_returnButton = nullptr;
    QGridLayout *m_grid = nullptr;
};
