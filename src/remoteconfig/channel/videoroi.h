#pragma once
// Region-of-interest page of an IP camera: for each of its three streams eight regions, each a
// rectangle over the picture with an on/off, a mode, a level and a value. The rectangle of the
// chosen region is drawn, moved and resized over the camera's live picture.
#include "channelparams.h"
#include "pagepreview.h"
#include "roirecteditor.h"

#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"

#include <atomic>
#include <memory>

class ComboBox;
class LineEdit;
class QLabel;
class RubberWidget;

class VideoRoi : public ParamDlg, public RemotePreviewPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 44;
    static constexpr int kParamType = 591;
    static constexpr int kItemSize = 208;
    static constexpr int kStreams = 3;
    static constexpr int kRegions = 8;
    static constexpr int kFirstRegion = 8;
    static constexpr int kRegionSize = 24;
    // Region bytes.
    static constexpr int kChoice1 = 1;
    static constexpr int kChoice2 = 2;
    static constexpr int kLevel = 3;
    static constexpr int kValue = 4;
    static constexpr int kRect = 8;
    static constexpr int kMaxValue = 255;
    static constexpr int kAreaWidth = 375;
    static constexpr int kAreaHeight = 300;
    static constexpr int kPreviewChannel = 0;

    explicit VideoRoi(QWidget *parent = nullptr);
    ~VideoRoi() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    void startPreviewIfIdle() override;
    void stopPreview() override;
    bool isPreviewing() const override { return m_preview->isPreviewing(); }
    static bool classPreviewing() { return s_previewing.load(); }

    static void drawCallback(void *painter, int width, int height, void *user, int x, int y);
    void drawOverlay(QPainter &painter) const;

    ComboBox *streamList() const { return m_stream; }
    ComboBox *regionList() const { return m_region; }
    ComboBox *firstChoice() const { return m_choice1; }
    ComboBox *secondChoice() const { return m_choice2; }
    ComboBox *levelList() const { return m_level; }
    LineEdit *valueEdit() const { return m_value; }
    RubberWidget *previewArea() const { return m_area; }
    const PagePreview &preview() const { return *m_preview; }
    const RoiRectEditor &editor() const { return m_editor; }
    const QList<QByteArray> &records() const { return m_records.items; }

signals:
    void previewRequest();

public slots:
    void doPreview();
    void OnSteamTypeChanged(int index);
    void OnRegionIDChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    // The shown region of the shown stream: into the boxes and the editor, and back.
    void showRegion();
    void storeRegion();
    int regionOffset() const;
    bool hasShownRecord() const;
    void reportEdit();
    void followSwitch();

    static std::atomic<bool> s_previewing;

    ChannelParams::Records m_records;
    RoiRectEditor m_editor;
    int m_streamIndex = -1;
    int m_regionIndex = -1;
    ComboBox *m_stream = nullptr;
    ComboBox *m_region = nullptr;
    ComboBox *m_choice1 = nullptr;
    ComboBox *m_choice2 = nullptr;
    ComboBox *m_level = nullptr;
    LineEdit *m_value = nullptr;
    QList<QLabel *> m_labels;
    RubberWidget *m_area = nullptr;
    std::unique_ptr<PagePreview> m_preview;
};
