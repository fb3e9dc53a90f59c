#pragma once
// The firmware upgrade page: uploads a firmware file to the device, or a camera firmware file to
// chosen IP cameras, and follows the upgrade's progress. One upgrade runs at a time and each
// end stops only its own upgrade.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QPointer>
#include <QString>

#include <array>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class UpgradeRelay;

class FirmwareUpdatePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 26;
    static constexpr int kIpChannels = 32;
    static constexpr int kTextNoFile = 4744;
    enum Mode { DeviceMode, CameraMode };

    FirmwareUpdatePage(QWidget *parent = nullptr, int idType = 0);
    ~FirmwareUpdatePage() override;

    void initPage() override;
    int readParam() override { return 0; }
    int loadDefaultParam() override { return 0; }
    int writeParam() override { return 1; }

    // The upgrade kind of the device (3, 0 or 1) and of a camera file (5 ".sw", 4 ".img",
    // judged by the file's suffix only; -1 for neither).
    int deviceUpgradeKind() const;
    static int cameraUpgradeKind(const QString &path);
    int transferValue() const { return m_idType == 0 || m_idType == 1 ? 0 : 50; }
    uint32_t cameraChannelMask() const;

    void setDevicePath(const QString &path);
    void setCameraPath(const QString &path);
    QString devicePath() const { return m_devicePath; }
    QString cameraPath() const { return m_cameraPath; }
    int deviceHandle() const { return m_deviceHandle; }
    int cameraHandle() const { return m_cameraHandle; }
    Mode mode() const { return m_mode; }
    QLineEdit *deviceStatus() const { return m_status[DeviceMode]; }
    QLineEdit *cameraStatus() const { return m_status[CameraMode]; }
    QProgressBar *deviceProgress() const { return m_progress[DeviceMode]; }
    QProgressBar *cameraProgress() const { return m_progress[CameraMode]; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *cameraStartButton() const { return m_cameraStart; }
    CheckBox *ipChannelBox(int i) const { return m_ipBoxes[size_t(i)]; }
    QGroupBox *ipGroup() const { return m_ipGroup; }

    // One progress or end event of the running upgrade (the relay hands it over).
    void upgradeEvent(int code, qintptr value);

public slots:
    void showfiledialog();
    void showIPCfiledialog();
    void fileDialogClickOk();
    void IPCfileDialogClickOk();
    void fileDialogClickCancel();
    void IPCfileDialogClickCancel();
    void clickCheckbox();
    void clickedButtonStart();
    void IPCclickedButtonStart();
    void clickedButtonStop();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openFileDialog(Mode mode);
    void applyFileRule();
    void finish(Mode mode, int text);
    void showText(Mode mode, const QString &text);
    bool start(Mode mode);

    int m_idType = 0;
    Mode m_mode = DeviceMode;
    QString m_devicePath;
    QString m_cameraPath;
    int m_deviceHandle = 0;
    int m_cameraHandle = 0;
    UpgradeRelay *m_relay = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QLineEdit *m_devicePathEdit = nullptr;
    QLineEdit *m_cameraPathEdit = nullptr;
    std::array<QLineEdit *, 2> m_status{};
    std::array<QProgressBar *, 2> m_progress{};
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_cameraStart = nullptr;
    QWidget *m_cameraPart = nullptr;
    QGroupBox *m_ipGroup = nullptr;
    std::array<CheckBox *, kIpChannels> m_ipBoxes{};
};
