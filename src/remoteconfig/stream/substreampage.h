#pragma once
// Sub-stream page of classic recorders: per channel the frame rate and bitrate of the sub-stream
// and two switches. The device gives no per-channel limits: the offered values follow from its
// information record, its type and the tables here. Some devices take only so many frames per
// second over all channels.
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/paramdlg.h"

#include <QPair>

class ComboBox;
class CopyWidget;
class QGroupBox;
class QLabel;
class QPushButton;
class ZkComboBox;

class SubStreamPage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 8;
    static constexpr int kBitrateValues = 20;
    static constexpr int kBudgetPerChannel = 10;
    // Information-record bytes.
    static constexpr int kVideoStandard = 167;
    static constexpr int kOptionChannels = 174;
    static constexpr int kFirstBitrate = 179;
    static constexpr int kLastBitrate = 180;
    static constexpr int kFrameRateClass = 184;
    static constexpr int kResolutionCode = 222;
    static constexpr uint8_t kBitratesFollowFps = 0x10; // byte 244
    static constexpr int kBudgetWord = 280;

    explicit SubStreamPage(QWidget *parent = nullptr);
    ~SubStreamPage() override;

    void initPage() override;
    int writeParam() override;

    // Kbps of a bitrate-table index, -1 outside the table.
    static int bitrateKbps(int index);
    // Table indexes {first, last} offered at a frame rate when the bitrates follow it; {-1, -1}
    // for a frame rate outside the table of the video standard.
    static QPair<int, int> bitrateRange(int fps, bool ntsc);
    // Highest frame rate of a device (type word, frame-rate class, video standard, resolution
    // code and the edition's flag 18).
    static int maxFrameRate(uint64_t typeWord, int frameRateClass, bool ntsc, int resolutionCode, bool edition18);

    bool bitratesFollowFps() const;
    bool checkFrameRateBudget();
    int maxFrameRate() const { return m_maxFps; }

    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *streamSwitch() const { return m_streamSwitch; }
    ComboBox *frameRate() const { return m_fps; }
    ComboBox *bitrate() const { return m_bitrate; }
    ComboBox *optionSwitch() const { return m_option; }
    QLabel *optionLabel() const { return m_optionLabel; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const QList<QByteArray> &items() const { return m_items; }
    int currentChannel() const { return m_current; }

private slots:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void OnCbnSelchangeComboSubresolution() {}
    void OnCbnSelchangeComboSubbitrae() {}
    void OnCbnSelchangeComboSubfps();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    void switchChannel(int channel, bool store);
    bool isFamilyFiveType() const;
    void fillBitrateRange(int fps);
    void storeBitrate(QByteArray &item);
    void showBitrate(uint32_t code);
    bool ntsc() const { return m_standard != 0; }
    int lowRateCap() const { return ntsc() ? 6 : 5; }

    QList<QByteArray> m_items;
    int m_current = -1;
    int m_shownFps = 0;
    int m_maxFps = 25;
    uint64_t m_typeWord = 0;
    int m_kind = 0;
    int m_standard = 0;
    int m_recordCount = 0;
    int m_first = 0;
    int m_last = 0;
    int m_optionChannels = 0;
    ZkComboBox *m_channels = nullptr;
    ComboBox *m_streamSwitch = nullptr;
    ComboBox *m_resolution = nullptr;
    ComboBox *m_fps = nullptr;
    ComboBox *m_bitrate = nullptr;
    ComboBox *m_option = nullptr;
    QLabel *m_optionLabel = nullptr;
    QLabel *m_resolutionLabel = nullptr;
    QLabel *m_streamLabel = nullptr;
    QPushButton *m_copy = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
