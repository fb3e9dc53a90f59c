#pragma once
// Common ground of the pages that mark a channel's zones over its live picture, as grid cells
// or up to four rectangles (motion detection, PIR zones). The page holds every channel's record
// and edits one channel at a time: the zone editor, the preview under it, the change of channel
// (with a recorder's per-channel grid) and the recording-channel boxes live here; the form
// itself and what a page's record holds are the page's own.
#include "motionarea.h"

#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <QList>

#include <array>
#include <memory>

class CopyWidget;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QGridLayout;
class QPushButton;
class RecScheduleBox;
class RubberWidget;
class ZkComboBox;

class ZoneGridPage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;

    // What of a page's record this base reads and writes.
    struct RecordLayout
    {
        int type = 0;
        int size = 0;
        int gridRows = 0;
        int gridColumns = 0;
        int smallCells = 0;
        int smallCellsWidth = 0;
        int area = 0;
        int areaWidth = 0;
        uint32_t listAbility = 0;
        uint32_t previewAbility = 0;
    };

    ~ZoneGridPage() override;

    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }

    // The player's draw callback (render thread).
    static void drawCallback(void *painter, int width, int height, void *user, int left, int top);

    virtual int pageIndex() const = 0;
    int gridRows() const { return m_rows; }
    int gridColumns() const { return m_columns; }
    const QList<QByteArray> &records() const { return m_records; }
    const MotionArea &area() const { return m_area; }
    const PagePreview &preview() const { return *m_preview; }

    ZkComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    QGroupBox *recordGroup() const { return m_recordGroup; }
    int alarmOutputs() const { return m_outputs; }
    QComboBox *outputList() const { return m_outputList; }
    QComboBox *outputTimeList() const { return m_outputTime; }
    RecScheduleBox *outputStrip() const { return m_outputStrip; }
    QCheckBox *emailBox() const { return m_box1475; }
    QCheckBox *uploadBox() const { return m_box1476; }
    QCheckBox *channelBox(int i) const { return i >= 0 && i < kMaxChannels ? m_channelBoxes[size_t(i)] : nullptr; }

signals:
    void previewRequest();

public slots:
    virtual void doPreview() = 0;
    virtual void clickCopyButtonOk() = 0;
    void setRecordEnable(bool on);
    void copyWindows();
    void OnBnClickedCheckAll();
    void OnBnClickedCheckCh01();
    void OnCbnSelchangeComboCh();
    void clearMaskZone();
    void selectAllZone();
    void DragMouseMoveProcess();

protected:
    static constexpr int kMaxChannels = 64;
    static constexpr int kIpRecorderKind = 3;
    static constexpr int kCameraKind = 4;
    // The area format whose grid each channel's record names.
    static constexpr int kRecordGridFormat = 2;
    static constexpr int kZoneBytes = orvadex::rec::MotionParam::AreaWidth;
    using ZoneBits = std::array<uint8_t, kZoneBytes>;

    ZoneGridPage(QWidget *parent, const RecordLayout &layout);

    virtual void storeForm(QByteArray &record) = 0;
    virtual void showForm(const QByteArray &record) = 0;
    virtual bool linkageOnly() const = 0;
    virtual bool zoneRefused() const = 0;
    virtual bool zoneHoldsRectangles() const = 0;
    // Whether the mouse draws rectangles on the zone widget now.
    virtual bool rectanglesEditable() const = 0;
    // After Clear or Select all changed the zones.
    virtual void zoneButtonEdited(bool rectanglesDeleted) = 0;
    // The sensitivity a hybrid recorder's IP channels do not take.
    virtual QWidget *channelSensitivity() const = 0;
    // Whether the detection switch is on (a page without a switch detects).
    virtual bool detectionOn() const { return true; }
    virtual void channelChosen() {}
    virtual void recordsLoaded(bool /*defaults*/) {}
    virtual bool defaultsListMarksIp() const { return true; }
    virtual int previewDecidingChannel(int channel) const { return channel; }
    virtual void stampRecords(QList<QByteArray> & /*records*/) {}

    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

    // Construction: the zone widget over the live picture in its column, the recording
    // channels' boxes in m_channelGroup.
    void buildZoneColumn(const char *debugName);
    void buildChannelBoxes();
    // initPage: the channel list and its boxes (returns the channel count), a list of numbers
    // from `from` down to 1, and the controls every zone page wires alike.
    int fillChannelEntries(const ZKDevInfoRecord &info);
    static void fillSteps(QComboBox *box, int from);
    void connectZoneControls(QAbstractButton *clear, QAbstractButton *selectAll, int count);
    // What an alarm sets off and the recording, at the same bytes in every zone record: all of
    // it stored at once; shown as the head (boxes cleared, outputs, actions) and the rest.
    void storeLinkage(QByteArray &record, bool outputTimeShown);
    void showLinkage(const QByteArray &record);
    void showLinkageRest(const QByteArray &record);
    // The detection switch's reach over the linkage, the recording group and the zone widget.
    void enableLinkageAndZone(bool on);
    // The record's cells as the zone widget takes them, and back.
    ZoneBits recordCells(const QByteArray &record) const;
    void storeCells(QByteArray &record) const;

    int load(bool defaults);
    bool startZonePreview();
    void exchangeChannel(int entry, bool store, bool show);
    // The sensitivity follows the detection switch, and stays off on a hybrid recorder's IP
    // channels whatever the switch says.
    void applySensitivityRule(bool switchOn);
    QByteArray *recordOfEntry(int entry);
    bool supported(int channel) const;
    bool previewable(int channel) const;
    void rebuildChannelList(bool mixed);
    void takeRecordGrid(int channel);
    void setGrid(int rows, int columns);
    void setVideoColumnShown(bool on);
    void reportEdit();
    void repaintPreview();

    const RecordLayout m_layout;
    int m_gridType = 0;
    int m_rows = 12;
    int m_columns = 15;
    int m_current = -1;
    bool m_recordEnable = true;
    bool m_videoOut = false;
    int m_outputs = 0;
    int m_timeList = 0;
    QList<QByteArray> m_records;

    MotionArea m_area;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    GroupBox *m_recordGroup = nullptr;
    QLabel *m_recordTimeLabel = nullptr;
    ComboBox *m_recordTime = nullptr;
    CheckBox *m_allBox = nullptr;
    QWidget *m_channelGroup = nullptr;
    std::array<CheckBox *, kMaxChannels> m_channelBoxes{};
    QGridLayout *m_linkage = nullptr;
    QLabel *m_outputLabel = nullptr;
    ComboBox *m_outputList = nullptr;
    RecScheduleBox *m_outputStrip = nullptr;
    QLabel *m_outputTimeLabel = nullptr;
    ComboBox *m_outputTime = nullptr;
    QLabel *m_label1477 = nullptr;
    ComboBox *m_list1477 = nullptr;
    CheckBox *m_box1475 = nullptr;
    CheckBox *m_box1476 = nullptr;
    QLabel *m_label1472 = nullptr;
    ComboBox *m_list1472 = nullptr;
    CheckBox *m_box1472 = nullptr;
    CheckBox *m_push = nullptr;
    QWidget *m_rightColumn = nullptr;
    RubberWidget *m_zone = nullptr;
    std::unique_ptr<PagePreview> m_preview;
    CopyWidget *m_copyWidget = nullptr;
};
