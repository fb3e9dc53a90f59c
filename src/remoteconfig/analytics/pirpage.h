#pragma once
// PIR detection page: per channel, the detection switch, its sensitivity, the detection area
// drawn as six vertices over the channel's live picture, and what an alarm sets off (recording
// of chosen channels, alarm outputs, further actions). The page holds every channel's record
// (parameter 723) and edits one channel at a time. Three variants: the linkage only (alarm menu
// of display-model devices), the detection only (display menu), and everything but the switch
// box (devices with the polygon area).
#include "pirarea.h"

#include "protocol/pirparams.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <array>
#include <memory>

class CopyWidget;
class PagePreview;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RecScheduleBox;
class ZkComboBox;

class PirPage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    enum Variant { LinkageVariant = 0, DetectionVariant = 1, PolygonVariant = 2 };
    static constexpr int kLinkagePageIndex = 66;
    static constexpr int kDetectionPageIndex = 67;
    static constexpr int kPolygonPageIndex = 65;
    static constexpr int kParamType = orvadex::rec::PirParam::kType;
    static constexpr int kItemSize = orvadex::rec::PirParam::kSize;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    static constexpr int kMaxChannels = 64;
    static constexpr int kAlarmOutputsByte = 169;
    static constexpr int kPolygonByte = 461;
    static constexpr uint8_t kDisplayModel = '2';
    static constexpr uint32_t kPirAbility = 0x80;
    static constexpr uint32_t kPirPreviewAbility = 0x100;

    // The variant the alarm menu's PIR entry creates for a device (index 65 or 66); -1 when the
    // device takes the zones page instead.
    static int alarmVariant(uint8_t modelByte, uint8_t polygonByte);

    PirPage(QWidget *parent, int variant, const ZKDevInfoRecord &info);
    ~PirPage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override;

    // The player's draw callback (render thread); user is the page.
    static void drawCallback(void *painter, int width, int height, void *user, int x, int y);

    // Moves values between the controls and the records: store into the shown entry's record,
    // show the entry's record. False when the store met an area the device cannot take (the
    // record keeps its own area and took the other values; nothing was shown).
    bool OnSelectChange(int entry, bool store, bool load);
    void applyMode(int variant);

    int variant() const { return m_variant; }
    int pageIndex() const;
    int currentEntry() const { return m_current; }
    int alarmOutputs() const { return m_outputs; }
    bool pirAvailable() const { return m_available; }
    bool outputTimeShifted() const { return m_shifted; }
    const QList<QByteArray> &records() const { return m_records; }
    PirArea &area() { return m_area; }
    const PagePreview &preview() const { return *m_preview; }

    ZkComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    QGroupBox *detectionGroup() const { return m_detectionGroup; }
    QWidget *detectionContainer() const { return m_container; }
    QComboBox *switchBox() const { return m_switchBox; }
    QComboBox *sensitivityBox() const { return m_sensitivity; }
    QLabel *infoText() const { return m_info; }
    QGroupBox *recordGroup() const { return m_recordGroup; }
    QComboBox *recordTimeBox() const { return m_recordTime; }
    QComboBox *outputList() const { return m_outputList; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    QComboBox *list1472() const { return m_list1472; }
    QComboBox *list1477() const { return m_list1477; }
    QCheckBox *box1472() const { return m_box1472; }
    QCheckBox *box1475() const { return m_box1475; }
    QCheckBox *box1476() const { return m_box1476; }
    QCheckBox *pushBox() const { return m_push; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QCheckBox *channelBox(int i) const { return i >= 0 && i < kMaxChannels ? m_channelBoxes[size_t(i)] : nullptr; }
    QWidget *videoArea() const { return m_video; }
    QPushButton *selectAllButton() const { return m_selectAll; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *areaHint() const { return m_hint; }

signals:
    void previewRequest();

public slots:
    void doPreview();
    void setAllEnable(bool on);
    void setRecordEnable(bool on);
    void copyWindows();
    void clickCopyButtonOk();
    void OnBnClickedCheckAll();
    void OnBnClickedCheckCh01();
    void OnCbnSelchangeComboCh();
    void clearMaskZone();
    void selectAllZone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void rebuildChannelList(bool hybridRule);
    QByteArray *recordOfEntry(int entry);
    bool previewable(int channel) const;
    // The detection switch the page shows: its group box, or the display model's switch box.
    bool detectionOn() const;
    // The sensitivity follows the switch, and stays off where the channel has no PIR or is an
    // IP channel of a hybrid recorder.
    void applySensitivityRule(bool switchOn);
    void setVideoColumn(bool on);
    int sendRecords();
    // Why the device cannot take the area, for the operator; and a toast saying so where the
    // record keeps its own area.
    QString areaProblemText(PirArea::Problem problem) const;
    void tellAreaKept(PirArea::Problem problem);
    void refuseChannel(int channel);
    bool storeForm(QByteArray &record);
    void showForm(const QByteArray &record);
    void repaintPreview();
    bool hybrid() const;
    int localChannels() const;

    const int m_variant;
    const bool m_displayModel;
    const bool m_plainContainer;
    QList<QByteArray> m_records;
    int m_current = -1;
    int m_delivered = 0; // records the last read brought
    int m_outputs = 0;
    bool m_shifted = false;
    bool m_available = true;
    bool m_recordEnable = true;
    bool m_channelChange = false;
    bool m_videoOut = false;

    PirArea m_area;
    std::unique_ptr<PagePreview> m_preview;

    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    GroupBox *m_detectionGroup = nullptr;
    QWidget *m_container = nullptr;
    QHBoxLayout *m_containerLayout = nullptr;
    QLabel *m_switchLabel = nullptr;
    ComboBox *m_switchBox = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    ComboBox *m_sensitivity = nullptr;
    QLabel *m_info = nullptr;
    GroupBox *m_recordGroup = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    ComboBox *m_recordTime = nullptr;
    CheckBox *m_allBox = nullptr;
    QWidget *m_channelGroup = nullptr;
    std::array<CheckBox *, kMaxChannels> m_channelBoxes{};
    QGridLayout *m_linkage = nullptr;
    QLabel *m_label1472 = nullptr;
    ComboBox *m_list1472 = nullptr;
    CheckBox *m_box1472 = nullptr;
    QLabel *m_outputLabel = nullptr;
    ComboBox *m_outputList = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    QLabel *m_outputTimeLabel = nullptr;
    ComboBox *m_outputTime = nullptr;
    CheckBox *m_box1475 = nullptr;
    CheckBox *m_box1476 = nullptr;
    QLabel *m_label1477 = nullptr;
    ComboBox *m_list1477 = nullptr;
    CheckBox *m_push = nullptr;
    QWidget *m_rightColumn = nullptr;
    QWidget *m_video = nullptr;
    PushButton *m_selectAll = nullptr;
    PushButton *m_clear = nullptr;
    QLabel *m_hint = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
