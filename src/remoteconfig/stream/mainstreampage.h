#pragma once
// Main-stream page of classic recorders: per channel the resolution, frame rate, bitrate, level
// and two switches, and the recorder's resolution mode. The offered values follow from the
// device's information record by the rules of MainStreamRules; the channels together must stay
// within the recorder's frame budget.
#include "mainstreamrules.h"
#include "remoteconfig/paramdlg.h"

class ComboBox;
class QFormLayout;
class CopyWidget;
class QLabel;
class QPushButton;
class ZkComboBox;

class MainStreamPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 5;

    explicit MainStreamPage(QWidget *parent = nullptr);
    ~MainStreamPage() override;

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    // -1 when the frame budget refuses the save: the page told the operator, nothing was sent
    // and every edit stays.
    int writeParam() override;

    // False after telling the operator the channels' frame rates exceed the budget.
    bool checkFrameBudget();

    const MainStreamRules::Device &rules() const { return m_device; }
    bool explicitFrameRates() const { return m_explicit; }
    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *modeList() const { return m_mode; }
    QLabel *modeLabel() const { return m_modeLabel; }
    ComboBox *resolutionList() const { return m_resolution; }
    ComboBox *frameRateList() const { return m_fps; }
    ComboBox *bitrateList() const { return m_bitrate; }
    QLabel *bitrateLabel() const { return m_bitrateLabel; }
    ComboBox *levelList() const { return m_level; }
    ComboBox *optionList() const { return m_option; }
    ComboBox *amrList() const { return m_amr; }
    QLabel *maxFrameRateLabel() const { return m_maxFps; }
    QLabel *maxBitrateLabel() const { return m_maxBitrate; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    const QByteArray &header() const { return m_header; }
    const QList<QByteArray> &items() const { return m_items; }
    int currentChannel() const { return m_current; }

private slots:
    void doChannelComboBoxChanged();
    void copyWindows();
    void clickCopyButtonOk();
    void doChannelComboBoxMianfps();
    void doChannelComboBoxMainresolution();
    void doChannelComboBoxMode();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults);
    // Stores the shown lists into the current channel's record (with the budget check when
    // asked: a store that breaks the budget is undone and false returned), then shows channel.
    bool changeChannel(int channel, bool store, bool checkBudget);
    void storeChannel(int channel);
    void showChannel(int channel);
    void showStreamMaxima(int channel);
    void buildResolutionList();
    void updateOptionSwitchRow();
    void fillFrameRates(const MainStreamRules::Entries &entries);
    void fill(ComboBox *list, const MainStreamRules::Entries &entries);
    MainStreamRules::Selection selection() const;
    int currentMode() const;
    bool hasItem(int channel) const { return channel >= 0 && channel < m_items.size(); }

    MainStreamRules::Device m_device;
    QByteArray m_header;
    QList<QByteArray> m_items;
    int m_current = 0;
    bool m_explicit = false;
    bool m_haveInfo = false;
    int m_channelCount = 0;
    int m_budget = 0;
    int m_budget960 = 0;
    int m_optionChannels = 0;
    QFormLayout *m_form = nullptr;
    ZkComboBox *m_channels = nullptr;
    QLabel *m_modeLabel = nullptr;
    ComboBox *m_mode = nullptr;
    ComboBox *m_resolution = nullptr;
    ComboBox *m_fps = nullptr;
    QLabel *m_bitrateLabel = nullptr;
    ComboBox *m_bitrate = nullptr;
    QLabel *m_amrLabel = nullptr;
    ComboBox *m_amr = nullptr;
    QLabel *m_maxFps = nullptr;
    QLabel *m_maxBitrate = nullptr;
    QLabel *m_levelLabel = nullptr;
    ComboBox *m_level = nullptr;
    QLabel *m_optionLabel = nullptr;
    ComboBox *m_option = nullptr;
    QPushButton *m_copy = nullptr;
    CopyWidget *m_copyWidget = nullptr;
};
