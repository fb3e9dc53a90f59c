#pragma once
// Main-stream page of newer recorders and cameras: per channel the resolution, frame rate,
// video codec and profile, bitrate (from the list, typed or recommended) and rate control. Each
// channel's record says what the channel can do: up to eight resolutions, each with its
// frame-rate range and the bitrates it allows; the lists are rebuilt from it.
#include "remoteconfig/channelmask.h"
#include "remoteconfig/paramdlg.h"

#include <QList>
#include <QPair>

class ComboBox;
class CopyWidget;
class LineEdit;
class QLabel;
class QHBoxLayout;
class QPushButton;
class ZkComboBox;

class NewNVRMainStreamPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 5;
    static constexpr int kBitrateStrings = 30;
    static constexpr int k3072Index = 28;

    // One resolution entry of a record.
    struct Resolution
    {
        int minFps = 0;
        int maxFps = 0;
        int width = 0;
        int height = 0;
        uint32_t mask = 0;
        bool empty() const { return width == 0 || height == 0; }
    };

    explicit NewNVRMainStreamPage(QWidget *parent = nullptr);
    ~NewNVRMainStreamPage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // Kbps of a bitrate-strings index; -1 outside the list.
    static int bitrateKbps(int index);
    // The shown bitrate list of a mask: (text, list index) in shown order ("3072" before
    // "4096", and only beside it).
    static QList<QPair<QString, int>> bitrateEntries(uint32_t mask);
    // Kbps the recommendation table gives; -1 for a size it does not name.
    static int recommendedBitrate(int width, int height, int fps);
    // A typed bitrate within [minimum, maximum]; a text that is no whole number gives minimum.
    static int clampedBitrate(const QString &text, int minimum, int maximum);
    static Resolution resolutionAt(const QByteArray &record, int k);
    // Copies the source's stream settings to a target that offers the source's resolution,
    // naming the target's own entry and keeping its frame rate and bitrate within what that
    // entry allows. False (target unchanged) when the target lacks the resolution.
    static bool copyStream(const QByteArray &source, QByteArray &target);
    // The lists every stream page of newer devices fills alike: channels, bitrate modes, the
    // option switch, rate control and its levels, codecs, audio codecs, and the profiles of the
    // chosen codec.
    struct StreamLists
    {
        QComboBox *channels, *mode, *option, *rateControl, *level, *codec, *profile, *audio;
    };
    // Every channel of the page's device, named as every page names it.
    static void fillStreamLists(const StreamLists &lists, const ParamDlg &page);
    static void fillProfiles(QComboBox *profile, int codecIndex);
    // The channel row every stream page of newer devices opens with: label, channel list, Copy.
    static QHBoxLayout *channelRow(QWidget *page, ZkComboBox *&channels, QPushButton *&copy);

    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *resolutionList() const { return m_resolution; }
    ComboBox *frameRateList() const { return m_fps; }
    ComboBox *codecList() const { return m_codec; }
    ComboBox *profileList() const { return m_profile; }
    ComboBox *bitrateModeList() const { return m_mode; }
    ComboBox *bitrateList() const { return m_bitrate; }
    LineEdit *customField() const { return m_custom; }
    LineEdit *keyFrameField() const { return m_optionValue; }
    QLabel *rangeLabel() const { return m_range; }
    ComboBox *rateControlList() const { return m_rateControl; }
    ComboBox *levelList() const { return m_level; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    bool rowShown(int row) const;
    const QList<QByteArray> &items() const { return m_items; }
    QString lastRefusal() const { return m_refusal; }
    int minimumBitrate() const { return m_min; }
    int maximumBitrate() const { return m_max; }

private slots:
    void OnChannelChanged(int nCurrentIndex);
    void OnResChanged(int nCurrentIndex);
    void OnFpsChanged(int nCurrentIndex);
    void OnBitrateModeChanged(int nCurrentIndex);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnRateCtrlChanged(int nCurrentIndex);
    void OnVideoCodeTypeChanged(int nCurrentIndex);

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    void rebuildChannelList(bool hybridNumbering);
    void showChannel();
    void storeChannel();
    // The key-frame value is usable (or out of the operator's reach); otherwise says so, named.
    bool valueAcceptable();
    void fillBitrates(uint32_t mask, int selectIndex);
    void applyRecommendation(int fps);
    void showStreamMaxima(int channel);
    void setRowShown(int row, bool shown);
    int shownChannel() const;
    bool edition9Rules() const;
    int channelProtocol(int channel) const;
    int channelDevType(int channel) const;
    bool hasItem(int channel) const { return channel >= 0 && channel < m_items.size(); }

    QList<QByteArray> m_items;
    ZKChannelMask m_mask{};
    int m_row = -1;
    int m_min = 0;
    int m_max = 0;
    int m_width = 0;
    int m_height = 0;
    QString m_refusal;
    QList<QWidget *> m_rowLabels;
    QList<QWidget *> m_rowFields;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    ComboBox *m_resolution = nullptr;
    ComboBox *m_fps = nullptr;
    ComboBox *m_codec = nullptr;
    ComboBox *m_profile = nullptr;
    ComboBox *m_mode = nullptr;
    ComboBox *m_bitrate = nullptr;
    LineEdit *m_custom = nullptr;
    QLabel *m_unit = nullptr;
    QLabel *m_range = nullptr;
    ComboBox *m_amr = nullptr;
    QLabel *m_maxFps = nullptr;
    QLabel *m_maxBitrate = nullptr;
    ComboBox *m_option = nullptr;
    ComboBox *m_audio = nullptr;
    LineEdit *m_optionValue = nullptr;
    ComboBox *m_rateControl = nullptr;
    ComboBox *m_level = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
