#pragma once
// The skeleton of the older-generation rule pages (perimeter-and-line rules on 566, area rules on
// 568): one 328-byte record per channel, the channel's switch as a checkable group, the alarm
// linkage in one panel and the rules in the other, the live picture of the shown channel with
// the rules painted over it, and a copy of the shown channel to others. The pages state the rule
// bytes (24 on), their panel, their painting and their mouse editing.
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"
#include "remoteconfig/channel/pagepreview.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QSize>

#include <atomic>
#include <memory>

class CheckBox;
class ComboBox;
class CopyWidget;
class GroupBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class RecScheduleBox;
class ZkComboBox;

// Conversions between the 704 x 576 device space and the video area of the older pages: -1
// marks an unset coordinate in both spaces and is kept as it is.
namespace OlderGeometry {
constexpr int kUnset = -1;
// Truncated toward zero.
int toArea(int device, int areaExtent, int deviceExtent);
int toDevice(int area, int areaExtent, int deviceExtent);
// With 0.5 added before truncating (the area page's rectangles).
int toAreaRounded(int device, int areaExtent, int deviceExtent);
int toDeviceRounded(int area, int areaExtent, int deviceExtent);
} // namespace OlderGeometry

class OlderRulePage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kItemSize = 328;
    static constexpr int kMaxChannels = 64;
    static constexpr int kSwitchByte = 8;
    static constexpr int kChoice1477 = 9;
    static constexpr int kChoice1478 = 10;
    static constexpr int kChoice1470 = 11;
    static constexpr int kOutputs = 12;
    static constexpr int kOutputRoom = 4;
    static constexpr int kRecordMask = 16;
    static constexpr int kFlags = 20; // 20 to 23: check boxes 1469, 1475, 1476, 1472
    static constexpr int kRuleSwitches = 24;
    static constexpr int kRuleTypes = 25;
    static constexpr int kCopyFirst = 8;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    static constexpr int kDeviceWidth = 704;
    static constexpr int kDeviceHeight = 576;
    static constexpr int kRules = 4;

    struct Setup
    {
        int pageIndex;
        int paramType;
        int titleText;
    };

    OlderRulePage(QWidget *parent, int channelTotal, const Setup &setup);
    ~OlderRulePage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    void startPreview();
    void startPreviewIfIdle() override { startPreview(); }
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }

    static void drawCallback(void *painter, int width, int height, void *user, int x, int y);
    void drawOverlay(QPainter &painter);

    const QList<QByteArray> &records() const { return m_records; }
    int recordCount() const { return m_count; }
    int shownChannel() const { return m_shown; }
    int outputCount() const { return m_outputs; }
    GroupBox *channelGroup() const { return m_group; }
    ZkComboBox *channelBox() const { return m_channelBox; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *alarmButton() const { return m_alarmButton; }
    QPushButton *ruleButton() const { return m_ruleButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QGroupBox *alarmPanel() const { return m_alarmPanel; }
    QGroupBox *rulePanel() const { return m_rulePanel; }
    ComboBox *choice1477() const { return m_choice1477; }
    ComboBox *choice1478() const { return m_choice1478; }
    ComboBox *choice1470() const { return m_choice1470; }
    ComboBox *outputBox() const { return m_outputBox; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    RecScheduleBox *recordStrip() const { return m_recordStrip; }
    CheckBox *flagBox(int i) const { return i >= 0 && i < 4 ? m_flags[i] : nullptr; }
    CopyWidget *copyWidget() const { return m_copy; }
    QWidget *videoArea() const { return m_area; }
    const PagePreview &preview() const { return *m_preview; }

public slots:
    void OnComboChannelChanged(int index);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnClickBtnAlarmSet();
    void OnClickBtnRuleSet();
    void OnChkRecordStatusChange();
    virtual void OnClickBtnClear() = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

    virtual std::atomic<bool> &classPreviewFlag() = 0;
    // The record's rules into the page's shapes, and back.
    virtual void showRules(const QByteArray &record) = 0;
    virtual void storeRules(QByteArray &record) = 0;
    // Non-empty: the save is refused with this toast.
    virtual QString saveRefusal() const { return {}; }
    // Render thread.
    virtual void paintRules(QPainter &painter) = 0;
    virtual void mousePressed(QPoint at) = 0;
    virtual void mouseMoved(QPoint) {}
    virtual void mouseReleased(QPoint) {}
    virtual PagePreview::StreamChoice previewStream(int channel) const = 0;
    // Device-dependent lists and controls of the page, after the shared ones.
    virtual void initRules() {}

    // Shows the channel in the channel box; stores the form into the shown channel's record
    // (exclusive: every other channel's switch off).
    void showChannel();
    void storeChannel(bool exclusive);
    void reportChange();
    void repaint();
    void toast(const QString &text) const;
    bool editingOn() const;
    QSize areaSize() const { return m_areaSize; }
    QGridLayout *alarmGrid() const { return m_alarmGrid; }
    QGridLayout *ruleGrid() const { return m_ruleGrid; }
    QLabel *channelLabel() const { return m_channelLabel; }
    QLabel *label1477() const { return m_label1477; }

    QList<QByteArray> m_records;

private:
    void buildForm();

    const Setup m_setup;
    const int m_channelTotal;
    int m_count = 0;
    int m_shown = -1;
    int m_outputs = 0;
    bool m_changePosted = false;
    QSize m_areaSize{kAreaWidth, kAreaHeight};
    std::unique_ptr<PagePreview> m_preview;

    GroupBox *m_group = nullptr;
    QLabel *m_channelLabel = nullptr;
    ZkComboBox *m_channelBox = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_alarmButton = nullptr;
    QPushButton *m_ruleButton = nullptr;
    QGroupBox *m_alarmPanel = nullptr;
    QGroupBox *m_rulePanel = nullptr;
    QGridLayout *m_alarmGrid = nullptr;
    QGridLayout *m_ruleGrid = nullptr;
    QLabel *m_label1477 = nullptr;
    ComboBox *m_choice1477 = nullptr;
    ComboBox *m_choice1478 = nullptr;
    ComboBox *m_choice1470 = nullptr;
    ComboBox *m_outputBox = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    RecScheduleBox *m_recordStrip = nullptr;
    CheckBox *m_flags[4] = {};
    QWidget *m_area = nullptr;
    QPushButton *m_clearButton = nullptr;
    CopyWidget *m_copy = nullptr;
};
