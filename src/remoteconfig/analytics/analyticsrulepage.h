#pragma once
// The skeleton of an analytics rule page: one record per channel of a parameter type, read and
// written for all channels at once; one channel shown at a time over its live picture, with the
// function switch, the alarm linkage, a sensitivity and the rules drawn with the mouse. A save
// leaves the function on for the shown channel only and is refused while, on an IP channel, a
// function of the other group is on. The perimeter, stationary object, line crossing,
// pedestrian, face and crossing count pages derive from it and state their record layout.
#include "quadruleeditor.h"
#include "ruleoverlay.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include "protocol/detectionparams.h"

#include <QByteArray>
#include <QList>
#include <QPoint>

#include <atomic>
#include <memory>

class CheckBox;
class ComboBox;
class GroupBox;
class PagePreview;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPainter;
class QPushButton;
class QVBoxLayout;
class RecScheduleBox;
class ZkComboBox;

class AnalyticsRulePage : public ParamDlg, public RemotePreviewPage, public RemoteAnalyticsPage
{
    Q_OBJECT
public:
    // Where a page's record keeps what the skeleton shows; -1: the record has no such field.
    struct Layout
    {
        int pageIndex = -1;
        int paramType = 0;
        int itemSize = 0;
        int function = -1;         // Analytics::Function
        int titleText = 0;         // the information label
        int sensitivityOffset = 28;
        int ruleOptionOffset = 27;
        int codesOffset = 29;      // direction or object-type codes, two bits per rule
        int aiChannelOffset = 30;  // the channel the device analyses, -1 none
        int pointsOffset = 32;     // four rules of four corners, 16 bytes per rule
        int tailOffset = 288;      // bytes copied with the analysis channel's settings
        int tailSize = 40;
        QString noSupportText;     // toast when no channel offers the function
        int noSupportResult = 1;   // readParam's result then
    };

    static constexpr int kMaxChannels = 64;
    // Bytes 8 to 24, shared by every rule record; the link flags are 20 to 23, check boxes 1469,
    // 1475, 1476 and 1472.
    static constexpr int kSwitchByte = orvadex::rec::detection::Switch;
    static constexpr int kLinkChoice1 = orvadex::rec::detection::LinkChoiceA;
    static constexpr int kOutputOption = orvadex::rec::detection::OutputTime;
    static constexpr int kLinkChoice2 = orvadex::rec::detection::LinkChoiceB;
    static constexpr int kAlarmOutputs = orvadex::rec::detection::Outputs;
    static constexpr int kMaxAlarmOutputs = orvadex::rec::detection::OutputsWidth;
    static constexpr int kChannelMask = orvadex::rec::detection::ChannelMask;
    static constexpr int kLinkFlags = orvadex::rec::detection::RecordSwitch;
    static constexpr int kRuleSwitches = orvadex::rec::detection::RuleSwitch;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    static constexpr int kCameraKind = 4;

    AnalyticsRulePage(QWidget *parent, int channelCount, const Layout &layout, RuleOverlay::Style style);
    ~AnalyticsRulePage() override;

    // ParamDlg
    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // Preview of the shown channel; 0 also when nothing started.
    int startPreview();
    void startPreviewIfIdle() override { startPreview(); }
    void stopPreview() override;
    bool isPreviewing() const override;

    // Save all's view of the page.
    int analyticsFunction() const override { return m_layout.function; }
    int pendingSwitchChannel() const override;

    // The player's draw callback (render thread); user is the page.
    static void drawCallback(void *painter, int width, int height, void *user, int x, int y);
    void drawOverlay(QPainter &painter);

    const Layout &layout() const { return m_layout; }
    RuleOverlay &overlay() { return m_overlay; }
    const QList<QByteArray> &records() const { return m_records; }
    // The last refusal of a save that names a channel.
    QString lastRefusal() const { return m_lastRefusal; }
    int shownChannel() const { return m_shownChannel; }
    int analysisChannel() const { return m_analysisChannel; }
    int supportedChannels() const { return m_supported; }
    int recordCount() const { return m_count; }
    // The change-tracking boxes and the buttons, for tests and the gallery.
    ZkComboBox *channelBox() const { return m_channelBox; }
    ComboBox *switchBox() const { return m_switchBox; }
    ComboBox *linkChoice1Box() const { return m_linkChoice1; }
    ComboBox *outputOptionBox() const { return m_outputOption; }
    ComboBox *linkChoice2Box() const { return m_linkChoice2; }
    ComboBox *singleOutputBox() const { return m_singleOutput; }
    ComboBox *sensitivityBox() const { return m_sensitivity; }
    ComboBox *ruleOptionBox() const { return m_ruleOption; }
    ComboBox *ruleNumberBox() const { return m_ruleNumber; }
    ComboBox *ruleSwitchBox() const { return m_ruleSwitch; }
    ComboBox *codeBox() const { return m_codeBox; }
    CheckBox *recordCheck() const { return m_linkFlags[0]; }
    CheckBox *linkFlagCheck(int i) const { return i >= 0 && i < 4 ? m_linkFlags[i] : nullptr; }
    RecScheduleBox *channelStrip() const { return m_channelStrip; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QPushButton *linkageButton() const { return m_linkageButton; }
    QPushButton *ruleButton() const { return m_ruleButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QGroupBox *linkagePanel() const { return m_linkagePanel; }
    QGroupBox *rulePanel() const { return m_rulePanel; }
    GroupBox *mainGroup() const { return m_mainGroup; }
    QWidget *videoArea() const { return m_area; }
    // Whether the shown channel's settings and rules can be edited (its function is on).
    bool functionOn() const { return m_functionOn; }
    const PagePreview &preview() const { return *m_preview; }

signals:
    void SetChannelEnableStatuse(int);

public slots:
    void OnComboChannelChanged(int index);
    void OnComboRuleNumberChanged(int rule);
    void OnComboRuleSwitchChanged(int index);
    void OnComboRuleTypeChanged(int code);
    void OnClickBtnClear();
    void OnClickBtnDelete();
    void OnClickBtnAlarmSet();
    void OnClickBtnRuleSet();
    void OnChkRecordStatusChange();
    void OnGroupEnableStatuseChange(int state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

    // The process-wide previewing flag of the page class.
    virtual std::atomic<bool> &classPreviewFlag() = 0;
    // Fills the code box of the rule panel (directions by default).
    virtual void fillCodeBox();
    // Shows the record's rules in the overlay and stores them back; the default reads and writes
    // four rules of four corners at pointsOffset.
    virtual void showRules(const QByteArray &record);
    virtual void storeRules(QByteArray &record);
    // Mouse editing on the video area (four-cornered rules by default).
    virtual void mousePressed(QPoint at);
    virtual void mouseMoved(QPoint at, Qt::MouseButtons buttons);
    virtual void mouseReleased(QPoint at);
    virtual void clearRules();
    virtual void deleteSelectedRule();
    // Painted after the rules, on the render thread.
    virtual void paintExtras(QPainter &) {}
    // The shown channel's rules that a save must refuse (crossed or concave); none by default for
    // pages whose rules are lines.
    virtual bool rulesValid() const;
    // The first channel other than the one shown whose record holds such a rule, -1 when none:
    // the save sends every channel's record.
    virtual int channelWithBadRule() const;

    // The rule chosen in the rule-number box (0 .. 3), -1 without one.
    int drawingRule() const;
    // Whether the channel box has a current entry; read by the render thread.
    bool hasChannelEntry() const { return m_hasChannel.load(); }
    // Acts on a mouse step of the quad editor.
    void apply(const QuadRuleEditor::Outcome &outcome);
    // Posts the page's change once until the next read or save.
    void reportChange();
    // Asks the player to paint its last picture again.
    void repaint();
    void toast(const QString &text) const;
    // A save refused: the message over the dialog; the write result of a refusal.
    int refuseSave(const QString &text);
    QuadRuleEditor &quadEditor() { return m_editor; }
    QSize areaSize() const { return m_areaSize; }
    // Shows the channel chosen in the channel box, and stores the form into the shown channel's
    // record (exclusive: every other channel's function switch off).
    void loadRecordToUi();
    void saveUiToRecord(bool exclusive);
    // A rule point of the shown record lay past the device space (showRules): the operator is told.
    void noteOutsidePoint() { m_outsidePointsSeen = true; }

    QList<QByteArray> m_records;
    QString m_lastRefusal;

private:
    void buildForm();
    void adoptAnalysisChannelSettings(int channel, int analysis);
    void showAlarmOutputs(const QByteArray &record);
    void storeAlarmOutputs(QByteArray &record) const;

    Layout m_layout;
    RuleOverlay m_overlay;
    QuadRuleEditor m_editor;
    QSize m_areaSize{kAreaWidth, kAreaHeight};
    int m_channelCountHint = 0;
    int m_count = 0;
    int m_shownChannel = -1;
    int m_analysisChannel = -1;
    int m_supported = 0;
    int m_outputs = 0;
    uint8_t m_ruleSwitches = 0;
    uint64_t m_editedChannels = 0;
    bool m_changeReported = false;
    bool m_outsidePointsSeen = false;
    bool m_functionOn = true; // what the panels, the buttons and the mouse editing follow
    std::atomic<bool> m_hasChannel{false};
    std::unique_ptr<PagePreview> m_preview;

    GroupBox *m_mainGroup = nullptr;
    QLabel *m_channelLabel = nullptr;
    ZkComboBox *m_channelBox = nullptr;
    ComboBox *m_switchBox = nullptr;
    QPushButton *m_linkageButton = nullptr;
    QPushButton *m_ruleButton = nullptr;
    QGroupBox *m_linkagePanel = nullptr;
    QGroupBox *m_rulePanel = nullptr;
    QLabel *m_outputOptionLabel = nullptr;
    ComboBox *m_outputOption = nullptr;
    QLabel *m_linkChoice1Label = nullptr;
    ComboBox *m_linkChoice1 = nullptr;
    ComboBox *m_linkChoice2 = nullptr;
    QLabel *m_outputsLabel = nullptr;
    ComboBox *m_singleOutput = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    CheckBox *m_linkFlags[4] = {};
    ComboBox *m_sensitivity = nullptr;
    ComboBox *m_ruleOption = nullptr;
    RecScheduleBox *m_channelStrip = nullptr;
    ComboBox *m_ruleNumber = nullptr;
    ComboBox *m_ruleSwitch = nullptr;
    ComboBox *m_codeBox = nullptr;
    QWidget *m_area = nullptr;
    QPushButton *m_clearButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QHBoxLayout *m_outputRow = nullptr;
};
