#pragma once
// Image settings page: the picture settings of the cameras behind a device's channels, shown
// beside the channel's live picture. Newer recorders keep one record per channel, cameras one
// device-wide record; flips, rotation and the noise, WDR, white balance and defog modes are
// saved the moment they change.
#include "pagepreview.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <atomic>
#include <memory>

class CheckBox;
class ComboBox;
class QLabel;
class QComboBox;
class RemoteSetWidget;
class RubberWidget;
class Slider;

class ImageControl : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 35;
    // Status word 44 bit of a channel with picture settings; status byte 38 value of a camera
    // that rotates and defogs.
    static constexpr uint32_t kImageAbility = 0x800;
    static constexpr int kRotatingCamera = 2;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;

    enum class Form { PerChannel, DeviceWideNewer, DeviceWideOlder };

    explicit ImageControl(QWidget *parent = nullptr);
    ~ImageControl() override;

    // The dialog whose save the immediate choices run.
    void setShell(RemoteSetWidget *shell) { m_shell = shell; }
    Form form() const;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }
    static bool classPreviewing() { return s_previewing.load(); }

    static QStringList shutterTexts();

    QComboBox *channelList() const { return m_channels; }
    ComboBox *option1800() const { return m_option1800; }
    Slider *delayTime() const { return m_delay; }
    CheckBox *lensFlip() const { return m_lensFlip; }
    CheckBox *angleFlip() const { return m_angleFlip; }
    ComboBox *rotation() const { return m_rotation; }
    CheckBox *box2157() const { return m_box2157; }
    ComboBox *noise3D() const { return m_noise3D; }
    ComboBox *wdr() const { return m_wdr; }
    ComboBox *whiteBalance() const { return m_whiteBalance; }
    ComboBox *defogMode() const { return m_defogMode; }
    ComboBox *shutter() const { return m_shutter; }
    ComboBox *iris() const { return m_iris; }
    Slider *redLevel() const { return m_red; }
    // Rows that appear with the choice above them.
    QWidget *noiseLevelRow() const { return m_noiseRow; }
    QWidget *wdrLevelRow() const { return m_wdrRow; }
    QList<QWidget *> gainRows() const { return m_gainRows; }
    QWidget *defogStrengthRow() const { return m_defogRow; }
    QWidget *rotationRow() const { return m_rotationRow; }
    QWidget *defogModeRow() const { return m_defogModeRow; }
    QWidget *previewArea() const;
    const PagePreview &preview() const { return *m_preview; }
    // The records as the page holds them: one per delivered channel, or the device-wide one.
    const QList<QByteArray> &channelRecords() const { return m_store; }
    const QByteArray &deviceRecord() const { return m_single; }
    int currentEntry() const { return m_current; }

signals:
    void previewRequest();
    // A choice that applies at once asked the dialog to save.
    void immediateSave();

public slots:
    void doPreview();
    void OnChannelComboxChange();
    void OnDelayTimeChanged(int value);
    void OnLevelChanged(int value);
    void OnRedLevelChanged(int value);
    void OnGreenLevelChanged(int value);
    void OnBlueLevelChanged(int value);
    void OnWDRLevelChanged(int value);
    void doLensFlipClicked();
    void doAngleFlipClicked();
    void On3DNoiseComChanged(int index);
    void OnWDRComChanged(int index);
    void OnWBComChanged(int index);
    void OnAngleTradChanged(int index);
    void OnDefogModeChanged(int index);
    void OnDefogStrengthChanged(int value);
    void OnIrisChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    enum Remembered { NoiseChoice, WdrChoice, WhiteBalanceChoice, DefogChoice, RotationChoice, kRememberedCount };

    int loaded(bool defaults);
    void rebuildChannelList(bool simple);
    bool selectable(int channel) const;
    QByteArray *recordOfEntry(int entry);
    void exchangeChannel(int entry, bool store, bool show);
    void exchangeDeviceRecord(bool store, bool show);
    // The device-wide forms' way of a record: rotation with box 2157, rows as the page was built.
    void storeDeviceFields(QByteArray &record) const;
    void showDeviceFields(const QByteArray &record);
    void storeFields(QByteArray &record) const;
    void showFields(const QByteArray &record);
    void fillOption1800(bool threeEntries);
    void fillShutter();
    void applyImmediately(Remembered which, int index);
    void requestSave();

    static std::atomic<bool> s_previewing;

    Form m_form = Form::PerChannel;
    QList<QByteArray> m_store;
    QByteArray m_single;
    int m_current = -1;
    int m_remembered[kRememberedCount];
    RemoteSetWidget *m_shell = nullptr;

    QComboBox *m_channels = nullptr;
    ComboBox *m_option1800 = nullptr;
    Slider *m_delay = nullptr;
    QLabel *m_delayValue = nullptr;
    CheckBox *m_lensFlip = nullptr;
    CheckBox *m_angleFlip = nullptr;
    QWidget *m_rotationRow = nullptr;
    ComboBox *m_rotation = nullptr;
    CheckBox *m_box2157 = nullptr;
    ComboBox *m_option1804 = nullptr;
    ComboBox *m_option1805 = nullptr;
    ComboBox *m_noise3D = nullptr;
    QWidget *m_noiseRow = nullptr;
    Slider *m_noiseLevel = nullptr;
    QLabel *m_noiseValue = nullptr;
    ComboBox *m_wdr = nullptr;
    QWidget *m_wdrRow = nullptr;
    Slider *m_wdrLevel = nullptr;
    QLabel *m_wdrValue = nullptr;
    ComboBox *m_option1809 = nullptr;
    ComboBox *m_whiteBalance = nullptr;
    QList<QWidget *> m_gainRows;
    Slider *m_red = nullptr;
    Slider *m_green = nullptr;
    Slider *m_blue = nullptr;
    QLabel *m_redValue = nullptr;
    QLabel *m_greenValue = nullptr;
    QLabel *m_blueValue = nullptr;
    ComboBox *m_option1811 = nullptr;
    ComboBox *m_shutter = nullptr;
    QWidget *m_defogModeRow = nullptr;
    ComboBox *m_defogMode = nullptr;
    QWidget *m_irisRow = nullptr;
    ComboBox *m_iris = nullptr;
    QWidget *m_defogRow = nullptr;
    Slider *m_defogStrength = nullptr;
    QLabel *m_defogValue = nullptr;
    RubberWidget *m_area = nullptr;
    std::unique_ptr<PagePreview> m_preview;
};
