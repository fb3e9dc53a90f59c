#pragma once
// The device users page: the device's accounts (parameter 505). With the account editor a list
// of at most seven accounts beside a form of name, password, enable and rights; without it a
// read-only table, and on recorders of kind 3 the login account's password. Password fields
// start empty and an empty field leaves the stored password as it is.
#include "deviceuserparam.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QVector>

#include <array>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class RecScheduleBox;

class UsersPage : public ParamDlg, public RemoteUsersPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 23;
    static constexpr int kMaxListed = 7;
    static constexpr int kRightBoxes = 10;

    explicit UsersPage(QWidget *parent = nullptr);
    ~UsersPage() override;

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override;
    int writeParam() override;

    // RemoteUsersPage
    QLineEdit *passwordEntry() const override;
    QLineEdit *confirmationEntry() const override;
    QLineEdit *oldPasswordEntry() const override { return m_editCurrentPassword; }
    QComboBox *passwordUseChoice() const override;
    bool checkCurrentPassword() override;
    void connectUserList() override;

    bool classicMode() const { return m_classic; }
    const QVector<DeviceUserParam> &accounts() const { return m_users; }
    int currentIndex() const { return m_curIndex; }
    QListWidget *userList() const { return m_listUser; }
    QTableWidget *userTable() const { return m_tableUser; }
    LineEdit *userNameEdit() const { return m_editUsername; }
    ComboBox *useChoice() const { return m_comboUse; }
    CheckBox *rightBox(int bit) const { return m_rights[size_t(bit)]; }
    CheckBox *channelBox(DeviceUserParam::Right r) const { return m_channelBoxes[size_t(r)]; }
    RecScheduleBox *channelStrip(DeviceUserParam::Right r) const { return m_strips[size_t(r)]; }
    QGroupBox *rightsGroup() const { return m_rightsGroup; }
    QGroupBox *channelGroup() const { return m_channelGroup; }

    // The password rule of the device and edition: byte limit and placeholder.
    struct PasswordRule
    {
        int limit;
        QString placeholder;
    };
    PasswordRule passwordRule() const;

    // Tests replace the notices and prompts: a notice (UI text) and the current-password
    // prompt (null result: cancelled).
    using NoticeRunner = std::function<void(const QString &)>;
    using PromptRunner = std::function<std::optional<QString>()>;
    static void setNoticeRunner(NoticeRunner r);
    static void setPromptRunner(PromptRunner r);
    QString lastNotice() const { return m_lastNotice; }

public slots:
    void OnCbnSelchangeComboUse();
    void OnCbnSelchangeComboUsepsw();
    void OnBnClickedCheckRecback();
    void OnBnClickedCheckBackup();
    void OnBnClickedCheckPtz();
    void OnBnClickedCheckPview();
    void OnLbnSelchangeListUser();
    void OnEnKillfocusEditUsername();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void showAccount(const DeviceUserParam &r);
    void updateControls();
    void packRights();
    bool storeAccount(DeviceUserParam &r);
    bool storeLoginPassword();
    void addTableRow(int number, const DeviceUserParam &r);
    bool longPasswords() const;
    bool longNames() const;
    bool nameTakenByOther(const QString &name) const;
    QString expectedCurrentPassword() const;
    void notice(const QString &text);

    QVector<DeviceUserParam> m_users;
    QByteArray m_header;
    int m_userCount = 0;
    int m_curIndex = 0;
    int m_firstPasswordOn = 0;
    std::array<int, kMaxListed> m_passwordOnAtLoad{};
    bool m_firstAccountLocked = false;
    bool m_classic = true;
    bool m_read = false;
    QString m_lastNotice;

    QListWidget *m_listUser = nullptr;
    LineEdit *m_editUsername = nullptr;
    ComboBox *m_comboUsepsw = nullptr;
    ComboBox *m_comboUse = nullptr;
    QLineEdit *m_editCurrentPassword = nullptr;
    LineEdit *m_editPassword = nullptr;
    LineEdit *m_editConfirm = nullptr;
    QLabel *m_labelUsepsw = nullptr;
    QLabel *m_labelCurrent = nullptr;
    QLabel *m_labelUse = nullptr;
    QLabel *m_labelPassword = nullptr;
    QLabel *m_labelConfirm = nullptr;
    QGroupBox *m_accountGroup = nullptr;
    QGroupBox *m_rightsGroup = nullptr;
    QGroupBox *m_channelGroup = nullptr;
    std::array<CheckBox *, kRightBoxes> m_rights{};
    CheckBox *m_previewRight = nullptr; // box 615 of single cameras
    std::array<CheckBox *, 4> m_channelBoxes{};
    std::array<RecScheduleBox *, 4> m_strips{};
    QTableWidget *m_tableUser = nullptr;
    class QVBoxLayout *m_column = nullptr;
    class QGridLayout *m_grid = nullptr;
};
