#pragma once
// Record parameters page: per channel the recording switch, the recorded stream and a further
// switch (per channel on some models, device-wide on others), and two device-wide choices, one
// of them the length of the recorded pieces.
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/paramdlg.h"

class ComboBox;
class CopyWidget;
class QFormLayout;
class QLabel;
class QPushButton;
class ZkComboBox;

class RecParaPage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 3;
    static constexpr int kParamType = 519;
    static constexpr int kHeaderSize = 8;
    static constexpr int kItemSize = 12;
    // Header bytes.
    static constexpr int kHeaderSetting601 = 4;
    static constexpr int kHeaderDuration = 5;
    static constexpr int kHeaderSwitch607 = 6;
    // Channel record bytes.
    static constexpr int kSwitch602 = 8;
    static constexpr int kStream = 9;
    static constexpr int kSwitch607 = 10;
    // Recorded stream values: main, sub, the third stream, and both streams.
    static constexpr int kMainStream = 0;
    static constexpr int kSubStream = 1;
    static constexpr int kThirdStream = 2;
    static constexpr int kDoubleStream = 3;

    explicit RecParaPage(QWidget *parent = nullptr);
    ~RecParaPage() override;

    void initPage() override;
    int writeParam() override;

    // The durations (minutes) offered for a device kind and the edition's short-durations flag.
    static QList<int> durations(int kind, bool shortEdition);
    // The recorded-stream entries: (text, value).
    static QList<QPair<QString, int>> streams(uint32_t word416, bool doubleStreamEdition);
    // Switch 607 is kept per channel (record byte 10) rather than device-wide (header byte 6).
    bool perChannelSwitch607() const;
    bool isHybrid() const;

    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *switch602() const { return m_switch602; }
    ComboBox *duration() const { return m_duration; }
    ComboBox *stream() const { return m_stream; }
    ComboBox *switch607() const { return m_switch607; }
    ComboBox *setting601() const { return m_setting601; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const ChannelParams::Records &records() const { return m_records; }
    int currentChannel() const { return m_current; }

public slots:
    void copyWindows();
    void clickCopyButtonOk();
    void doChannelComboBoxChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    void rebuildChannelList();
    void storeChannel(int channel);
    void showChannel(int channel);
    void removeRow(QWidget *input);

    ChannelParams::Records m_records;
    int m_current = 0;
    uint8_t m_model = 0;
    int m_kind = 0;
    ZkComboBox *m_channels = nullptr;
    ComboBox *m_switch602 = nullptr;
    ComboBox *m_duration = nullptr;
    ComboBox *m_stream = nullptr;
    ComboBox *m_switch607 = nullptr;
    ComboBox *m_setting601 = nullptr;
    QLabel *m_switch607Label = nullptr;
    QPushButton *m_copy = nullptr;
    CopyWidget *m_copyWidget = nullptr;
    QFormLayout *m_form = nullptr;
};
