#pragma once
// Privacy zone page: up to four masked rectangles per channel, drawn and selected with the
// mouse over the channel's live picture, and one on/off switch per channel. The page holds
// every channel's record and edits one channel at a time.
#include "channelparams.h"
#include "maskzoneeditor.h"
#include "pagepreview.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <atomic>
#include <memory>

class CheckBox;
class CopyWidget;
class QPushButton;
class ZkComboBox;

class PrivacyZonePage : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 2;
    static constexpr int kParamType = 509;
    static constexpr int kItemSize = MaskZoneEditor::kRecordSize;
    // Device-information byte with the maximum number of zones (0 means four).
    static constexpr int kMaxZonesByte = 177;
    // Function bit (status word at 44) of a channel with privacy zones.
    static constexpr uint32_t kZoneAbility = 0x40;
    static constexpr int kAreaWidth = 550;
    static constexpr int kAreaHeight = 400;

    explicit PrivacyZonePage(QWidget *parent = nullptr);
    ~PrivacyZonePage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }
    // One preview of this page runs at a time in the process.
    static bool classPreviewing() { return s_previewing.load(); }

    // The draw callback the player calls on its render thread after each picture.
    static void drawCallback(void *painter, int width, int height, void *user, int x, int y);
    void drawOverlay(QPainter &painter) const;

    ZkComboBox *channelList() const { return m_channels; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *clearButton() const { return m_clear; }
    CheckBox *switchBox() const { return m_switch; }
    QWidget *previewArea() const { return m_area; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const PagePreview &preview() const { return *m_preview; }
    const MaskZoneEditor &editor() const { return m_editor; }
    const QList<QByteArray> &records() const { return m_records.items; }
    // The combo entry the editor shows (-1 before the first load or with no selectable channel).
    int shownEntry() const { return m_nPreSel; }

signals:
    void previewRequest();

public slots:
    void OnCbnSelchangeComboCh();
    void copyWindows();
    void clickCopyButtonOk();
    void doPreview();
    void clearMaskZone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void rebuildChannelList();
    void selectAllChannels();
    // Stores the editor into the record of the shown entry, then shows entry n.
    void storeAndLoad(int entry, bool store, bool load);
    QByteArray *recordOfEntry(int entry);
    void reportEdit();
    bool selectable(int channel) const;

    static std::atomic<bool> s_previewing;

    ChannelParams::Records m_records;
    MaskZoneEditor m_editor;
    int m_nPreSel = -1;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    CheckBox *m_switch = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_area = nullptr;
    std::unique_ptr<PagePreview> m_preview;
    CopyWidget *m_copyWidget = nullptr;
};
