#pragma once
// The RTSP page: the device's RTSP service on or off, whether clients must authenticate, its
// port and its user name and password (parameter 548).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class RTSPPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 13;
    static constexpr int kFieldBytes = 1000;
    static constexpr int kTextChars = 31;
    static constexpr int kMinPassword = 6;
    static constexpr int kTextHeading = 1453;
    static constexpr int kTextNoUser = 1668;
    static constexpr int kTextShortPassword = 1669;
    static constexpr int kTextTitle = 1631;

    explicit RTSPPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    ComboBox *enableBox() const { return m_enable; }
    ComboBox *authBox() const { return m_auth; }
    LineEdit *portEdit() const { return m_port; }
    LineEdit *userEdit() const { return m_user; }
    LineEdit *passwordEdit() const { return m_password; }
    QLabel *instruction() const { return m_instruction; }
    // Row r's label (0 enable, 1 authentication, 2 port, 3 user, 4 password).
    QLabel *rowLabel(int row) const { return m_labels[row]; }

    // The diagnostic line of a read: every field but the password in the clear.
    static QString describe(const QByteArray &record);

public slots:
    void OnCurrentIndexChanged(int index);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void hideRow(int row);
    // Shows the refusal; the write's result (1).
    int refuseNamed(int textId, int row, QWidget *focus);
    int refuse(int textId, QWidget *focus);

    QByteArray m_record;
    QByteArray m_base;
    ComboBox *m_enable = nullptr;
    ComboBox *m_auth = nullptr;
    LineEdit *m_port = nullptr;
    LineEdit *m_user = nullptr;
    LineEdit *m_password = nullptr;
    QLabel *m_instruction = nullptr;
    QLabel *m_labels[5] = {};
    bool m_readOnce = false;
};
