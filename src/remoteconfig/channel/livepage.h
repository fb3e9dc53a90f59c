#pragma once
// Live display page of classic recorders: per channel the name and where and whether the
// recorder shows it, and two display switches (device-wide, or per channel on some models).
#include "channelparams.h"

#include "remoteconfig/paramdlg.h"

class ComboBox;
class CopyWidget;
class LineEdit;
class QPushButton;
class ZkComboBox;

class LivePage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 0;
    static constexpr int kParamType = 501;
    static constexpr int kHeaderSize = 8;
    static constexpr int kItemSize = 104;
    // Header bytes.
    static constexpr int kHeaderSettingA = 4;
    static constexpr int kHeaderSettingB = 5;
    // Channel record bytes.
    static constexpr int kNamePosition = 8;
    static constexpr int kNameDisplay = 9;
    static constexpr int kSettingA = 10;
    static constexpr int kSettingB = 11;
    static constexpr int kShortName = 12;
    static constexpr int kShortNameWidth = 20;
    static constexpr int kLongName = 40;
    static constexpr int kLongNameWidth = 32;
    // Typed names: 8 bytes, or 32 with the long-name capability.
    static constexpr int kShortNameLimit = 8;
    static constexpr int kLongNameCapability = 240;
    static constexpr uint8_t kLongNameBit = 0x40;

    explicit LivePage(QWidget *parent = nullptr);
    ~LivePage() override;

    void initPage() override;
    int writeParam() override;

    void showChannel(int channel, bool store);
    bool longNames() const;
    // Display setting B is kept per channel on these models.
    bool perChannelSettingB() const { return m_model == 2 || m_model == 3; }

    ZkComboBox *channelList() const { return m_channels; }
    LineEdit *nameEdit() const { return m_name; }
    ComboBox *namePosition() const { return m_position; }
    ComboBox *nameDisplay() const { return m_display; }
    ComboBox *settingA() const { return m_settingA; }
    ComboBox *settingB() const { return m_settingB; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const ChannelParams::Records &records() const { return m_records; }
    int currentChannel() const { return m_current; }

public slots:
    void copyWindows();
    void clickCopyButtonOk();
    void comboBoxChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    void storeChannel(int channel);

    ChannelParams::Records m_records;
    int m_current = 0;
    uint8_t m_model = 0;
    ZkComboBox *m_channels = nullptr;
    LineEdit *m_name = nullptr;
    ComboBox *m_position = nullptr;
    ComboBox *m_display = nullptr;
    ComboBox *m_settingA = nullptr;
    ComboBox *m_settingB = nullptr;
    QPushButton *m_copy = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
