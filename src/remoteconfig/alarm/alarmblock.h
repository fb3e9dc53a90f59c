#pragma once
// The alarm block page: four switches of the device's alarm handling and the choice that
// belongs to the fourth (the record switch), shown only while it is on (parameter 582, one
// record). Reserved bytes go back as the device sent them.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class AlarmBlock : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 41;
    static constexpr int kTitleText = 1934;
    static constexpr int kSwitchTexts[] = {1935, 1936, 1473, 1937};
    static constexpr int kChoiceText = 1470;
    static constexpr int kChoiceTexts[] = {1505, 1507, 1508, 1509};

    explicit AlarmBlock(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    CheckBox *switch1() const { return m_switch1; }
    CheckBox *switch2() const { return m_switch2; }
    CheckBox *switch3() const { return m_switch3; }
    CheckBox *recordSwitch() const { return m_record4; }
    ComboBox *choiceList() const { return m_choice; }
    QLabel *choiceLabel() const { return m_choiceLabel; }

public slots:
    void OnEnableRecordChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    QByteArray m_record;
    bool m_read = false;
    CheckBox *m_switch1 = nullptr;
    CheckBox *m_switch2 = nullptr;
    CheckBox *m_switch3 = nullptr;
    CheckBox *m_record4 = nullptr;
    QLabel *m_choiceLabel = nullptr;
    ComboBox *m_choice = nullptr;
};
