#pragma once
// The lens occlusion page: detection of a covered lens on or off, with a second switch and a
// level 1 to 6 that apply only while it is on (parameter 592). The device delivers one record
// per channel; the page shows the last and writes one record for every channel (channel -1),
// asking first when the channels' settings differ.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class LensShade : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 36;
    static constexpr int kTitleText = 1969;
    static constexpr int kSwitchText = 1970;
    static constexpr int kSecondText = 1971;
    static constexpr int kLevelText = 348;
    static constexpr int kOffText = 1493;
    static constexpr int kOnText = 1494;
    static constexpr int kDifferText = 4440;

    explicit LensShade(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    // The channels' records differed in what the page shows when they were read.
    bool channelsDiffer() const { return m_differ; }
    ComboBox *switchList() const { return m_switch; }
    ComboBox *secondList() const { return m_second; }
    ComboBox *levelList() const { return m_level; }

public slots:
    void OnODSwitchChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    QByteArray m_record;
    bool m_read = false;
    bool m_differ = false;
    ComboBox *m_switch = nullptr;
    ComboBox *m_second = nullptr;
    ComboBox *m_level = nullptr;
};
