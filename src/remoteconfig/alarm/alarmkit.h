#pragma once
// The alarm kit page: the sensors of a wireless alarm kit (parameter 595, one record per
// sensor) in a list; a sensor opens in the panel of its type: settings for door contacts, PIR
// detectors and remote controls, a name for shock sensors, the week schedule for sirens. The
// page writes every record back; sensors are neither added nor removed here.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>

class AlarmKitMain;
class AlarmKitSub1;
class AlarmKitSub2;
class AlarmKitSub3;
class QPushButton;

class AlarmKit : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 43;
    static constexpr int kTitleText = 1991;
    static constexpr int kExitText = 68;
    static constexpr int kNumberRefusedText = 4441;
    // A kit of more sensors than this is not taken (nothing of such an answer is kept).
    static constexpr int kMaxSensors = 256;
    enum Panel { ListPanel = 0, NamePanel, SchedulePanel, SettingsPanel };

    explicit AlarmKit(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // Shows sensor records as a read delivers them: the list, and the open panel refilled (or
    // the list again when its sensor is gone or of another type now).
    void showRecords(const QList<QByteArray> &records);
    // Leaves the open panel (storing it into its record) and opens the panel for the record.
    void showPanel(Panel panel, int record);
    // The panel a sensor type opens.
    static Panel panelFor(int sensorType);

    Panel openPanel() const { return m_panel; }
    int openRecord() const { return m_open; }
    const QList<QByteArray> &records() const { return m_records; }
    AlarmKitMain *listPanel() const { return m_main; }
    AlarmKitSub1 *namePanel() const { return m_sub1; }
    AlarmKitSub2 *schedulePanel() const { return m_sub2; }
    AlarmKitSub3 *settingsPanel() const { return m_sub3; }
    QPushButton *exitButton() const { return m_exit; }

public slots:
    void OnCellClicked(int row, int col);
    void OnBtnExitClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    // Stores the open panel into its record; false when its number is refused (the record then
    // keeps its number and the operator is told).
    bool storeOpenPanel();
    void fillPanel(Panel panel, int record);

    QList<QByteArray> m_records;
    bool m_read = false;
    Panel m_panel = ListPanel;
    int m_open = 0;
    AlarmKitMain *m_main = nullptr;
    AlarmKitSub1 *m_sub1 = nullptr;
    AlarmKitSub2 *m_sub2 = nullptr;
    AlarmKitSub3 *m_sub3 = nullptr;
    QPushButton *m_exit = nullptr;
};
