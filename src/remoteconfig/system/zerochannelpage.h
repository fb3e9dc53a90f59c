#pragma once
// The zero-channel page: switches the device's zero channel (one extra stream that shows
// several channels in one split picture) on or off, with its picture option, frame and bit
// rate, split layout, switch time and the channel of each of the 32 split windows (parameter
// 601). After a save the console counts the zero channel as one more channel of the device.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <vector>

class ComboBox;
class GroupBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

class ZeroChannelPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 51;
    static constexpr int kTextTitle = 398;
    static constexpr int kTextOn = 1494;
    static constexpr int kTextOption = 233;
    static constexpr int kTextBitrate = 707;
    static constexpr int kTextFrameRate = 706;
    static constexpr int kTextSplit = 399;
    static constexpr int kTextSwitchTime = 400;
    static constexpr int kWindows = 32;
    static constexpr int kFillers = 10;
    // Split windows name channel indexes below the "no channel" mark 32.
    static constexpr int kMaxChannels = 32;

    explicit ZeroChannelPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // Window layout of one screen: the window numbers (from 0; 32 and above are fillers) and
    // their grid cells (row, column, row span, column span), for a split mode and a screen.
    struct Placement
    {
        int window;
        int row;
        int column;
        int span;
    };
    static std::vector<Placement> screenLayout(int mode, int screen);
    static int windowsPerScreen(int mode);
    static int gridSize(int mode);

    GroupBox *onOffBox() const { return m_onOff; }
    ComboBox *optionBox() const { return m_option; }
    ComboBox *bitrateBox() const { return m_bitrate; }
    ComboBox *frameRateBox() const { return m_frameRate; }
    ComboBox *splitBox() const { return m_split; }
    ComboBox *switchTimeBox() const { return m_switchTime; }
    ComboBox *windowBox(int window) const { return m_windowBoxes[size_t(window)]; }
    QFrame *windowCell(int window) const { return m_cells[size_t(window)]; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    int currentScreen() const { return m_screen; }
    int currentMode() const { return m_mode; }
    // Windows shown now, in window order.
    QList<int> shownWindows() const;
    const QByteArray &record() const { return m_record; }

public slots:
    void onChangedSpliteScreen(int mode);
    void onPreviousPage();
    void onNextPage();
    void onChangedChlOrder(int nIndex);
    void onChangedFPS(int nIndex);

protected:
    void customEvent(QEvent *event) override;

private:
    int query(bool defaults);
    void recordToForm();
    void formToRecord();
    void takeOutCells();
    void layOutScreen();
    void updateDevice();

    QByteArray m_record;
    bool m_read = false;
    GroupBox *m_onOff = nullptr;
    ComboBox *m_option = nullptr;
    ComboBox *m_bitrate = nullptr;
    ComboBox *m_frameRate = nullptr;
    ComboBox *m_split = nullptr;
    ComboBox *m_switchTime = nullptr;
    QFrame *m_windowArea = nullptr;
    QGridLayout *m_grid = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    std::array<QFrame *, kWindows> m_cells{};
    std::array<ComboBox *, kWindows> m_windowBoxes{};
    std::array<QFrame *, kFillers> m_fillers{};
    int m_mode = -1;
    int m_n = 2;
    int m_perScreen = 4;
    int m_screen = 0;
    int m_channels = 0;
};
