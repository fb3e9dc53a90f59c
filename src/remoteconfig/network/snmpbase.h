#pragma once
// The SNMP page: the device's SNMPv1 and SNMPv2c agent with its two texts, and the trap
// switch with the trap text, receiver address and two trap kinds (parameter 1001).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class SnmpBase : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 40;
    static constexpr int kTextHeading = 1944;
    static constexpr int kTextTitle = 1631;

    // Rows: the two version texts, then the four trap rows.
    enum Row { VersionText1Row = 0, VersionText2Row, TrapTextRow, TrapAddressRow, TrapFlagARow, TrapFlagBRow, kRowCount };

    explicit SnmpBase(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    CheckBox *v1Switch() const { return m_v1; }
    CheckBox *v2cSwitch() const { return m_v2c; }
    CheckBox *trapSwitch() const { return m_trap; }
    LineEdit *textEdit(Row row) const;
    LineEdit *trapAddressEdit() const { return m_trapAddress; }
    CheckBox *trapFlagA() const { return m_flagA; }
    CheckBox *trapFlagB() const { return m_flagB; }
    // The row's label and control are shown (visible to the page).
    bool rowShown(Row row) const;

public slots:
    void OnSNMPV1Clicked();
    void OnSNMPV2CClicked();
    void OnSNMPTrapClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void setRowVisible(Row row, bool visible);
    void versionSwitchChanged(CheckBox *self, CheckBox *other);

    QByteArray m_record;
    bool m_readOnce = false;
    CheckBox *m_v1 = nullptr;
    CheckBox *m_v2c = nullptr;
    CheckBox *m_trap = nullptr;
    LineEdit *m_text1 = nullptr;
    LineEdit *m_text2 = nullptr;
    LineEdit *m_trapText = nullptr;
    LineEdit *m_trapAddress = nullptr;
    CheckBox *m_flagA = nullptr;
    CheckBox *m_flagB = nullptr;
    QLabel *m_labels[kRowCount] = {};
    QWidget *m_controls[kRowCount] = {};
};
