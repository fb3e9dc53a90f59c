#pragma once
// The automatic upgrade page: the device's automatic upgrade settings (parameter 556) and the
// question whether newer firmware exists (command 626). A newer image, once the operator
// agrees, goes to the FTP upgrade list.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QPointer>

class QPushButton;
class ZKDevice;

class AutoUpgrade : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 34;

    explicit AutoUpgrade(QWidget *parent = nullptr);
    ~AutoUpgrade() override;

    void initPage() override;
    int readParam() override { return load(false); }
    int loadDefaultParam() override;
    int writeParam() override;

    // Status 1: newer firmware (Yes hands the device to the FTP upgrade list); 2: upgrading;
    // anything else: the firmware is the latest.
    void showDetectResult(int status);
    // What the device's status reports say of its firmware check: shown when it changes to a
    // result (0 says none), so a report every few seconds does not repeat the message.
    void deviceReported(int status);

    ComboBox *enableCombo() const { return m_enable; }
    CheckBox *checkBox() const { return m_check; }
    QPushButton *detectButton() const { return m_detect; }
    const QByteArray &record() const { return m_record; }
    QString lastMessage() const { return m_lastMessage; }

public slots:
    int OnDetectBtnClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);

    QByteArray m_record;
    ComboBox *m_enable = nullptr;
    CheckBox *m_check = nullptr;
    QPushButton *m_detect = nullptr;
    bool m_bound = false;
    QString m_lastMessage;
    int m_lastReported = 0;
    QPointer<ZKDevice> m_registeredOn; // the device whose autoUpgradePage is this page

};
