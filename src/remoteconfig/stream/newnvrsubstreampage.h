#pragma once
// Sub-stream page of newer recorders and cameras: per channel the resolution, frame rate,
// bitrate (from the list, typed, or suggested by the frame rate), rate control and its level,
// codec and profile. Each channel's record carries what the channel offers (the layout of the
// newer main stream, with a shorter bitrate list); the lists are rebuilt from it. The
// mobile-stream page is the same page with an on/off switch per channel.
#include "remoteconfig/channelmask.h"
#include "remoteconfig/paramdlg.h"

#include <QList>

#include <array>

class ComboBox;
class CopyWidget;
class LineEdit;
class QLabel;
class QPushButton;
class ZkComboBox;

class NewNVRSubStreamPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 8;
    static constexpr int kBitrateValues = 24;
    static constexpr int kFpsTableSize = 25;
    using FpsTable = std::array<int, kFpsTableSize>;

    // Widget rows of the form, in order.
    enum Row { ResolutionRow, FpsRow, CodecRow, ProfileRow, ModeRow, BitrateRow, OptionRow, AudioRow, ValueRow, RateRow, LevelRow, RowCount };

    explicit NewNVRSubStreamPage(QWidget *parent = nullptr);
    ~NewNVRSubStreamPage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // Kbps at a position of the bitrate list; -1 outside it.
    static int bitrateKbps(int position);
    // The bitrate a frame rate suggests: the table at that position, its last value from 25 on.
    static int suggestedBitrate(const FpsTable &table, int fps);
    static const FpsTable &subStreamTable();
    static const FpsTable &mobileStreamTable();
    // Copies the rate-control level, the option switch (when both channels offer it), the bitrate
    // mode, bitrate, list position and frame rate to a target that offers the size of the
    // source's entry, naming the target's own entry and keeping the frame rate and bitrate within
    // what that entry offers. False (target unchanged) when the target lacks the size.
    static bool copyStream(const QByteArray &source, int sourceEntry, QByteArray &target);

    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *resolutionList() const { return m_resolution; }
    ComboBox *frameRateList() const { return m_fps; }
    ComboBox *codecList() const { return m_codec; }
    ComboBox *profileList() const { return m_profile; }
    ComboBox *bitrateModeList() const { return m_mode; }
    ComboBox *bitrateList() const { return m_bitrate; }
    LineEdit *customField() const { return m_custom; }
    QLabel *rangeLabel() const { return m_range; }
    ComboBox *optionList() const { return m_option; }
    LineEdit *valueField() const { return m_optionValue; }
    ComboBox *rateControlList() const { return m_rateControl; }
    ComboBox *levelList() const { return m_level; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    bool rowShown(int row) const;
    const QList<QByteArray> &items() const { return m_items; }
    QString lastRefusal() const { return m_refusal; }
    int minimumBitrate() const { return m_min; }
    int maximumBitrate() const { return m_max; }

protected:
    // What tells the sub-stream and mobile-stream pages apart.
    struct Variant
    {
        int pageIndex;
        int paramType;
        int titleText;
        int abilityBit;
        const FpsTable *table;
        bool ipChannelsOnly;  // hybrid recorders list their connected IP channels only
        bool resolutionKeepsBitrates; // a chosen resolution rebuilds the frame rates only
    };
    NewNVRSubStreamPage(QWidget *parent, const Variant &variant);

    // The mobile page's on/off switch: shown from and stored into the record.
    virtual void showSwitch(const QByteArray &) {}
    virtual void storeSwitch(QByteArray &) {}
    // The layout slot above the channel row the mobile page puts its switch in.
    QLayout *switchSlot() const { return m_switchSlot; }
    // Widgets the stream switch enables and disables together.
    QList<QWidget *> switchedWidgets() const;

    void customEvent(QEvent *event) override;

private slots:
    void OnChannelChanged(int nCurrentIndex);
    void OnResChanged(int nCurrentIndex);
    void OnBitrateModeChanged(int nCurrentIndex);
    void OnClickBtnCopy();
    void OnClickCopyButtonOk();
    void OnFpsChanged(int nCurrentIndex);
    void OnRateCtrlChanged(int nCurrentIndex);
    void OnVideoCodeTypeChanged(int nCurrentIndex);

private:
    void build();
    int load(bool defaults);
    void rebuildChannelList(bool defaults);
    void showChannel();
    void storeChannel();
    void fillFrameRates(int minFps, int maxFps, int frameRate);
    void fillBitrates(uint32_t mask, int select);
    void setRowShown(int row, bool shown);
    void setBitrateWidgets(bool typed);
    int shownChannel() const;
    int currentChannel() const;
    bool thirdModeRules() const;
    bool channelAble(int channel) const;
    bool channelOnline(int channel) const;
    int statusCode(int channel) const;
    int encoderOption(int channel) const;
    bool hasItem(int channel) const { return channel >= 0 && channel < m_items.size(); }

    Variant m_variant;
    QList<QByteArray> m_items;
    ZKChannelMask m_capable{};
    int m_shown = -1;
    int m_min = 0;
    int m_max = 0;
    bool m_typedShown = false;
    QString m_refusal;
    QList<QWidget *> m_rowLabels;
    QList<QWidget *> m_rowFields;
    QLayout *m_switchSlot = nullptr;
    ZkComboBox *m_channels = nullptr;
    QPushButton *m_copy = nullptr;
    ComboBox *m_resolution = nullptr;
    ComboBox *m_fps = nullptr;
    ComboBox *m_codec = nullptr;
    ComboBox *m_profile = nullptr;
    ComboBox *m_mode = nullptr;
    ComboBox *m_bitrate = nullptr;
    LineEdit *m_custom = nullptr;
    QLabel *m_range = nullptr;
    ComboBox *m_option = nullptr;
    ComboBox *m_audio = nullptr;
    LineEdit *m_optionValue = nullptr;
    QLabel *m_valueHint = nullptr;
    ComboBox *m_rateControl = nullptr;
    ComboBox *m_level = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
