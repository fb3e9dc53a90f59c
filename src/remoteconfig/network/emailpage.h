#pragma once
// The e-mail page: the device's mail server, port, encryption, sender, password, receivers and
// mode (parameter 514), and the e-mail test the device runs (command 301, or 413 on devices
// with three receivers). The test's answer arrives later as a reply event; a page opened while
// a test of an earlier opening still runs attaches to it.
#include "remotecommand.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>
#include <QString>

class QFormLayout;
class QLabel;

// What the test record is made of: the form's texts and choices.
struct EmailTestFields
{
    int encryption = 0;
    QString port;
    QString server;
    QString sender;
    QString password;
    QString receivers[3];
    QString user;
};

class EmailPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 10;
    static constexpr int kFieldBytes = 32;
    static constexpr int kDefaultServerPort = 2525;
    static constexpr int kModeOff = 0;
    static constexpr int kModeOn = 1;
    static constexpr int kModeDefaultServer = 2;
    static constexpr int kExtendedByte = 287;
    static constexpr uint8_t kExtendedBit = 0x10;
    static constexpr int kTextHeading = 49;
    static constexpr int kTextNoPort = 23;
    static constexpr int kTextNoServer = 24;
    static constexpr int kTextNoSender = 25;
    static constexpr int kTextPort = 53;
    static constexpr int kTextServer = 54;
    static constexpr int kTextReceiver = 57;

    explicit EmailPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // The device offers the e-mail schedule (decided by initPage).
    bool hasSchedule() const { return m_hasSchedule; }
    bool extended() const;
    // The test record of the form on a device with or without three receivers.
    static QByteArray testRecord(const EmailTestFields &fields, bool extended);
    // The server mode 2 puts in: a setting, a neutral placeholder unless one was set.
    static QString defaultServer();
    // The port field's text as the record's port.
    static int32_t portValue(const QString &text);
    // Whether a device of this record and edition offers the e-mail schedule.
    static bool scheduleOffered(const ZKDevInfoRecord &info);

    // The flags the dialog sees: those of the container when the page is inside one.
    void setCommandState(RemoteCommandPage *owner) { m_owner = owner; }
    RemoteCommandPage &commandState() { return m_owner ? *m_owner : *this; }

    bool rebindTestReceiver();
    void unbindTestReceiver();

    int startCommand(Command command) override;
    void cancelCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    QAbstractButton *cancelButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }
    bool replyArrived(Command command) const override;

    const QByteArray &record() const { return m_record; }
    const RemoteCommand &test() const { return m_test; }
    QString lastMessage() const { return m_lastMessage; }

    ComboBox *modeBox() const { return m_mode; }
    ComboBox *encryptionBox() const { return m_encryption; }
    ComboBox *optionBox() const { return m_option; }
    LineEdit *portEdit() const { return m_port; }
    LineEdit *serverEdit() const { return m_server; }
    LineEdit *userEdit() const { return m_user; }
    LineEdit *passwordEdit() const { return m_password; }
    LineEdit *senderEdit() const { return m_sender; }
    LineEdit *receiverEdit(int i) const { return m_receivers[i]; }
    QLabel *passwordLabel() const { return m_passwordLabel; }
    QPushButton *testButton() const { return m_testButton; }
    QPushButton *cancelTestButton() const { return m_cancelButton; }
    QPushButton *scheduleButton() const { return m_scheduleButton; }
    QWidget *settingsGroup() const { return m_group; }

public slots:
    void disableChose(int index);
    void OnCbnSelchangeComboSsl() {}
    void OnBnClickedBtnSchedule() {}
    int OnBtnEMailTest();
    int OnBtnCancel() { return 1; }

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    int load(bool defaults);
    void showRecord();
    int refuse(int textId, QWidget *focus);
    void setRowShown(QWidget *field, bool shown);
    EmailTestFields formFields() const;

    QByteArray m_record;
    RemoteCommand m_test;
    RemoteCommandPage *m_owner = nullptr;
    bool m_justLoaded = false;
    bool m_hasSchedule = false;
    bool m_loaded = false;
    QString m_lastMessage;

    ComboBox *m_mode = nullptr;
    ComboBox *m_encryption = nullptr;
    ComboBox *m_option = nullptr;
    LineEdit *m_port = nullptr;
    LineEdit *m_server = nullptr;
    LineEdit *m_user = nullptr;
    LineEdit *m_password = nullptr;
    LineEdit *m_sender = nullptr;
    LineEdit *m_receivers[3] = {};
    QLabel *m_encryptionLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLabel *m_receiverLabels[3] = {};
    QPushButton *m_scheduleButton = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QWidget *m_group = nullptr;
    QFormLayout *m_form = nullptr;
};
