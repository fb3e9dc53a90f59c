#pragma once
// The 3G information page: what the device reports of its mobile-network connection, read
// only (parameter 533).
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLineEdit;

class NetInfo3G : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 47;
    static constexpr int kTextTitle = 2111; // its menu text
    static constexpr int kTextValue = 2112;
    static constexpr int kTextName = 2113;
    static constexpr int kTextAddress = 997;

    explicit NetInfo3G(QWidget *parent = nullptr);

    int readParam() override;
    int loadDefaultParam() override { return 0; }
    // Nothing on the page is the device's to take.
    int writeParam() override { return 0; }

    QLineEdit *valueField() const { return m_value; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_address; }

private:
    QByteArray m_record;
    QLineEdit *m_value = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_address = nullptr;
};
