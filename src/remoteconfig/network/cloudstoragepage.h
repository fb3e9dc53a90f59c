#pragma once
// The cloud storage page: the master switch, the cloud type (devices of cloud variant 3), the
// channels stored in the cloud, the upload options and texts (parameter 551, or 563 with 256
// channels on variant 3); the activation of the cloud account (command 321), whose answer names
// the activation page the browser opens, and the check for and upgrade of the cloud service
// (command 337), each confirmed by the operator.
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
class RecScheduleBox;

class CloudStoragePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 19;
    static constexpr int kTextHeading = 26;
    static constexpr int kTextTooManyChannels = 1772;
    static constexpr int kTextUpgradeQuestion = 2141;
    static constexpr int kTextUpgradeOffered = 2136;
    static constexpr int kTextUpgradeNotSent = 4381;

    explicit CloudStoragePage(QWidget *parent = nullptr);
    ~CloudStoragePage() override;

    void initPage() override;
    int readParam() override;
    // The device offers no factory values of these settings.
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    int cloudVariant() const { return m_variant; }
    bool extended() const;
    // The text of the receiver row (every variant but 3), which the cloud e-mail test names.
    QString receiverText() const;

    // The flags the dialog sees: those of the container.
    void setCommandState(RemoteCommandPage *owner) { m_owner = owner; }

    // How the operator is asked (the upgrade questions): true for OK. Tests replace it; an empty
    // runner restores the modal question.
    using ConfirmRunner = std::function<bool(const QString &text)>;
    static void setConfirmRunner(ConfirmRunner runner);

    void unbindTestReceiver();
    void unbindUpgradeReceiver();
    // The last reply of either command: code (signed byte 1 for the activation), text, length
    // and command number; empty until one arrived.
    const RemoteCommandReply &result() const { return m_result; }
    bool resultArrived() const { return m_resultArrived; }
    const RemoteCommand &activation() const { return m_activate; }
    const RemoteCommand &upgrade() const { return m_upgrade; }
    // The record the page edits (551 or 563 by the variant).
    const QByteArray &record() const { return extended() ? m_extRecord : m_record; }
    QString lastMessage() const { return m_lastMessage; }

    ComboBox *enableBox() const { return m_enable; }
    ComboBox *cloudTypeBox() const { return m_cloudType; }
    RecScheduleBox *channelBox() const { return m_channels; }
    ComboBox *optionBox() const { return m_option; }
    ComboBox *switchBox() const { return m_switch; }
    LineEdit *shortTextEdit() const { return m_shortText; }
    LineEdit *longTextEdit() const { return m_longText; }
    QLabel *cloudTypeLabel() const { return m_cloudTypeLabel; }
    QLabel *longTextLabel() const { return m_longTextLabel; }
    QPushButton *activateButton() const { return m_activateButton; }
    QPushButton *emailButton() const { return m_emailButton; }
    QPushButton *upgradeButton() const { return m_upgradeButton; }

    // The second question, after a check offered an upgrade: on OK the upgrade is sent.
    void confirmUpgrade();

public slots:
    int OnBtnCloudStorageTest();
    int OnBtnUpgradeCloudStorage();
    void OnCurrentIndexChanged(int index);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void showRecord();
    bool ask(int textId);
    int sendUpgrade(uint8_t subRequest);
    void message(int textId);
    // Takes the answer of an upgrade command; true when a check offered an upgrade.
    bool takeUpgradeReply();
    RemoteCommandPage &state();

    QByteArray m_record;
    QByteArray m_extRecord;
    int m_variant = 0;
    bool m_loaded = false;
    RemoteCommand m_activate;
    RemoteCommand m_upgrade;
    RemoteCommandReply m_result;
    bool m_resultArrived = false;
    RemoteCommandPage *m_owner = nullptr;
    std::unique_ptr<RemoteCommandPage> m_ownState; // without a container
    QString m_lastMessage;

    ComboBox *m_enable = nullptr;
    ComboBox *m_cloudType = nullptr;
    RecScheduleBox *m_channels = nullptr;
    ComboBox *m_option = nullptr;
    ComboBox *m_switch = nullptr;
    LineEdit *m_shortText = nullptr;
    LineEdit *m_longText = nullptr;
    QLabel *m_cloudTypeLabel = nullptr;
    QLabel *m_longTextLabel = nullptr;
    QPushButton *m_activateButton = nullptr;
    QPushButton *m_emailButton = nullptr;
    QPushButton *m_upgradeButton = nullptr;
    QGridLayout *m_grid = nullptr;
};
