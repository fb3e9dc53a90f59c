#pragma once
// The mobile access page: the name, password and port through which mobile clients reach the
// device (parameter 527).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class MobilePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 11;
    static constexpr int kTextHeading = 310;
    static constexpr int kTextEmptyName = 314;
    static constexpr int kTextTitle = 1631;
    // What the operator may type into the name and password fields.
    static constexpr int kTypedBytes = 16;

    explicit MobilePage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    const QByteArray &record() const { return m_record; }
    LineEdit *nameEdit() const { return m_name; }
    LineEdit *passwordEdit() const { return m_password; }
    LineEdit *portEdit() const { return m_port; }

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    int refuse(int textId, QWidget *focus);

    QByteArray m_record;
    bool m_readOnce = false;
    LineEdit *m_name = nullptr;
    LineEdit *m_password = nullptr;
    LineEdit *m_port = nullptr;
};
