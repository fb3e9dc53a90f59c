#pragma once
// The GB/T 28181 page of IP cameras: whether the camera registers with a SIP server, its
// device and alarm-input IDs, the server's ID, address and port, and the SIP password
// (parameter 1002).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class GB28181 : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 42;
    static constexpr int kTextTitle = 1631;
    enum Row { DeviceIdRow = 0, AlarmInputIdRow, ServerIdRow, ServerIpRow, PortRow, PasswordRow, kRowCount };

    explicit GB28181(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    CheckBox *enableBox() const { return m_enable; }
    LineEdit *field(Row row) const { return m_fields[row]; }
    QLabel *label(Row row) const { return m_labels[row]; }

public slots:
    void OnEnableChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();

    QByteArray m_record;
    bool m_readOnce = false;
    CheckBox *m_enable = nullptr;
    LineEdit *m_fields[kRowCount] = {};
    QLabel *m_labels[kRowCount] = {};
};
