#pragma once
// The DDNS page: which dynamic-DNS service the device uses (from those its masks offer), the
// host name or, at services that register devices by ID, the device's ID, the account and the
// on/off switch (parameter 512). The device tests the settings (command 302) and fetches its ID
// (command 403); both answer later as reply events.
#include "remotecommand.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>
#include <QString>
#include <QPair>
#include <QStringList>

class QGridLayout;
class QLabel;

// What the DDNS test record is made of: the form's values.
struct DdnsTestFields
{
    int serverId = 0;
    QString host;
    QString suffix;
    QString user;
    QString password;
    int userLogin = 0;
    bool enabled = false;
};

class DDNSPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 12;
    static constexpr int kFieldBytes = 32;
    static constexpr int kTextHeading = 41;
    static constexpr int kTextNoIdNoPassword = 1777;
    static constexpr int kTextNoHost = 4742;

    explicit DDNSPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // The display names of the server ids for a device kind; false for kinds other than 0, 3
    // and 4 (which get the kind-0 names all the same).
    static bool ddnsServerNames(int kind, QStringList *names);
    // The rows the masks offer: (name, id) for every offered id the list names, in id order.
    static QList<QPair<QString, int>> offeredServers(int kind, uint32_t mask, uint32_t maskHigh);
    // Services that register devices by ID rather than by host name.
    static bool idService(int id);
    // The fixed domain suffix of a service (empty for services without one).
    static QString serverSuffix(int id);
    static QByteArray testRecord(const DdnsTestFields &fields);

    bool rebindReceivers();
    void unbindTestReceiver();
    void unbindGetIdReceiver();

    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }
    bool replyArrived(Command command) const override;
    void setApplyAfterTest(bool on) override { m_duplicationConfirmed = on; }

    const QByteArray &record() const { return m_record; }
    const RemoteCommand &test() const { return m_test; }
    const RemoteCommand &getId() const { return m_getId; }
    QString lastMessage() const { return m_lastMessage; }
    bool duplicationConfirmed() const { return m_duplicationConfirmed; }

    GroupBox *ddnsGroup() const { return m_group; }
    ComboBox *serverBox() const { return m_server; }
    ComboBox *userLoginBox() const { return m_userLogin; }
    LineEdit *hostEdit() const { return m_host; }
    LineEdit *userEdit() const { return m_user; }
    LineEdit *passwordEdit() const { return m_password; }
    LineEdit *auxTextEdit() const { return m_auxText; }
    LineEdit *auxStatusEdit() const { return m_auxStatus; }
    QLabel *hostLabel() const { return m_hostLabel; }
    QLabel *suffixLabel() const { return m_suffix; }
    QPushButton *testButton() const { return m_testButton; }
    QPushButton *getIdButton() const { return m_getIdButton; }

public slots:
    void OnCbnSelchangeComboAddress();
    void OnBnClickedCheckDdns();
    void OnUserLoginComboxChange();
    int OnBtnDDNSTest();
    int OnGetButtonClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    int load(bool defaults);
    void showRecord();
    void applyServerMode(bool normal);
    void resetHostMemory();
    int currentServerId() const;
    bool idMode() const;
    // Whether the first account of the device has a password (its password switch, or a
    // password text when the device sends one); nothing of the accounts is kept.
    int firstAccountHasPassword(bool *has);
    void takeIdReply(const QByteArray &payload, uint16_t command);

    QByteArray m_record;
    bool m_loaded = false;
    RemoteCommand m_test;
    RemoteCommand m_getId;
    RemoteCommandReply m_idReply;
    bool m_duplicationConfirmed = false;
    QString m_lastMessage;

    // Host-field memory of the two modes.
    bool m_lastModeNormal = true;
    QString m_normalHostText;
    QString m_idHostText;
    bool m_reloadHostName = true;
    bool m_reloadDdnsId = true;

    GroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    ComboBox *m_server = nullptr;
    ComboBox *m_userLogin = nullptr;
    LineEdit *m_host = nullptr;
    LineEdit *m_user = nullptr;
    LineEdit *m_password = nullptr;
    LineEdit *m_auxText = nullptr;
    LineEdit *m_auxStatus = nullptr;
    QLabel *m_hostLabel = nullptr;
    QLabel *m_suffix = nullptr;
    QLabel *m_userLoginLabel = nullptr;
    QLabel *m_userLabel = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLabel *m_auxTextLabel = nullptr;
    QLabel *m_auxStatusLabel = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_getIdButton = nullptr;
};
