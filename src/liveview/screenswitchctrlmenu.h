#pragma once

#include "device/session/devmsgdistributor.h"

#include <QFrame>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
struct MainViewStatus;

// The sequence-mode popup of a live page. A page either turns its own grid at its own interval
// (counted here) or follows the global sequence that every live page shares (counted by the
// device message distributor and kept in the settings). The popup only asks: the page turns its
// grid on autoSwitchScreenRequest() and shows the countdown of updateRemainTicksRequest().
class ScreenSwitchCtrlMenu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 5;
    static constexpr std::array<int, 5> kIntervalSeconds = {20, 40, 60, 180, 300};

    // The saved sequence state of a page, as the window layout keeps it.
    struct SwitchState
    {
        int interval = 1;
        bool independent = true;
        bool isOn = false;
    };

    // Without a distributor the one alive now is used; the ticker factory gives the one-second
    // countdown timer (tests pass a clock of their own).
    explicit ScreenSwitchCtrlMenu(QWidget *parent = nullptr, DevMsgDistributor *distributor = nullptr,
                                  ZKTickerFactory tickers = {});
    ~ScreenSwitchCtrlMenu() override;

    // Slider positions outside 1..5 (a damaged settings or layout file) are brought into range.
    static int clampInterval(int interval);
    static int intervalSeconds(int interval);

    // The page's part of the window layout.
    void switchState(MainViewStatus &status) const;
    void restoreSwitchState(int interval, bool independent, bool isOn);
    // Stops the page's own and the global sequence.
    void stopAll();
    // The same three under the names the live page uses.
    void getSwitchState(MainViewStatus &status) const { switchState(status); }
    void applySwitchState(const SwitchState &state) { restoreSwitchState(state.interval, state.independent, state.isOn); }
    void stopAllSwitching() { stopAll(); }

    // Process-wide global sequence state.
    static int globalInterval();
    static bool globalForceSync();
    static bool globalRunning();
    // Forgets the global values read from the settings, so the next restore reads them again.
    static void resetGlobalState();

    int soleInterval() const { return m_soleInterval; }
    bool isIndependent() const { return m_independent; }
    bool isSoleRunning() const { return m_soleRunning; }
    int remainingSeconds() const { return m_remain; }

    QTabWidget *tabWidget() const { return m_tabs; }
    QRadioButton *independentRadio() const { return m_radioIndependent; }
    QRadioButton *syncRadio() const { return m_radioSync; }
    QSlider *soleSlider() const { return m_soleSlider; }
    QPushButton *soleStartButton() const { return m_soleStart; }
    QPushButton *soleStopButton() const { return m_soleStop; }
    QSlider *globalSlider() const { return m_globalSlider; }
    QCheckBox *forceSyncBox() const { return m_forceSync; }
    QPushButton *globalStartButton() const { return m_globalStart; }
    QPushButton *globalStopButton() const { return m_globalStop; }

signals:
    void autoSwitchScreenRequest();
    void updateRemainTicksRequest(const QString &text);

public slots:
    void processGlobalScreenSwitch();
    void processGlobalRemainTicks(int remain);
    void processSoleScreenSwitch();
    void doSoleApplyBtnClicked();
    void doGlobalApplyBtnClicked();
    void doSoleStopBtnClicked();
    void doGlobalStopBtnClicked();
    void setSyncWithGlobal(bool on);
    void setIndependent(bool on);
    void doSyncWithGlobal();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    DevMsgDistributor *connectDistributor();
    QWidget *buildSolePage();
    QWidget *buildGlobalPage();
    void startSoleCountdown();
    void showSoleControls(bool running);
    void showGlobalControls();
    void setSoleControlsEnabled(bool enabled);
    static QString countdownText(int seconds);
    static void writeGlobalSettings();
    static void loadGlobalSettings();

    QPointer<DevMsgDistributor> m_distributor;
    const DevMsgDistributor *m_connectedTo = nullptr;
    std::unique_ptr<ZKTicker> m_timer;
    int m_soleInterval = 1;
    bool m_independent = true;
    bool m_soleRunning = false;
    int m_remain = 0;
    int m_intervalSeconds = 0;

    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_radioIndependent = nullptr;
    QRadioButton *m_radioSync = nullptr;
    QLabel *m_soleIntervalLabel = nullptr;
    QSlider *m_soleSlider = nullptr;
    QPushButton *m_soleStart = nullptr;
    QPushButton *m_soleStop = nullptr;
    QLabel *m_globalIntervalLabel = nullptr;
    QSlider *m_globalSlider = nullptr;
    QCheckBox *m_forceSync = nullptr;
    QPushButton *m_globalStart = nullptr;
    QPushButton *m_globalStop = nullptr;
};
