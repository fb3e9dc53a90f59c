#pragma once
// The FTP page: the FTP server the device sends files to, its port and account, an on/off
// switch and a folder text (parameter 549; cameras add one channel item with two upload
// switches). The device tests the server and account (command 323) and answers later.
#include "remotecommand.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QLabel;

struct FtpTestFields
{
    QString server;
    QString port;
    QString user;
    QString password;
};

class FTPPage : public ParamDlg, public RemoteCommandPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 14;
    static constexpr int kTextHeading = 1459;
    static constexpr int kTextTooLong = 4360;
    static constexpr int kServerChars = 15;
    static constexpr int kAccountChars = 63;
    static constexpr int kTextChars = 95;

    explicit FTPPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // The test record of the form; false when a text does not fit it whole (nothing to send).
    static bool testRecord(const FtpTestFields &fields, QByteArray *record);

    int testFtp();
    void unbindTestReceiver();

    int startCommand(Command command) override;
    QAbstractButton *commandButton(Command command) const override;
    RemoteCommandReply reply(Command command) const override;
    void unbindCommand(Command command) override;
    QWidget *commandWidget(Command) override { return this; }
    bool replyArrived(Command command) const override;

    const QByteArray &record() const { return m_record; }
    const QByteArray &channelItem() const { return m_item; }
    const RemoteCommand &test() const { return m_test; }
    QString lastMessage() const { return m_lastMessage; }
    bool camera() const;

    ComboBox *enableBox() const { return m_enable; }
    LineEdit *serverEdit() const { return m_server; }
    LineEdit *portEdit() const { return m_port; }
    LineEdit *userEdit() const { return m_user; }
    LineEdit *passwordEdit() const { return m_password; }
    LineEdit *numberEdit() const { return m_number; }
    LineEdit *textEdit() const { return m_text; }
    CheckBox *uploadBox1() const { return m_box1; }
    CheckBox *uploadBox2() const { return m_box2; }
    QPushButton *testButton() const { return m_testButton; }

public slots:
    void OnCurrentIndexChanged(int index);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void showRecord();
    int refuse(const QString &text, QWidget *focus);

    QByteArray m_record;
    QByteArray m_item;
    bool m_loaded = false;
    RemoteCommand m_test;
    QString m_lastMessage;

    ComboBox *m_enable = nullptr;
    LineEdit *m_server = nullptr;
    LineEdit *m_port = nullptr;
    LineEdit *m_user = nullptr;
    LineEdit *m_password = nullptr;
    LineEdit *m_number = nullptr;
    LineEdit *m_text = nullptr;
    QLabel *m_numberLabel = nullptr;
    QLabel *m_numberUnit = nullptr;
    QLabel *m_textLabel = nullptr;
    CheckBox *m_box1 = nullptr;
    CheckBox *m_box2 = nullptr;
    QList<QWidget *> m_switched; // what follows the switch
    QPushButton *m_testButton = nullptr;
};
