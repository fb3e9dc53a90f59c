#pragma once
// The system ID page: one number 0 to 999 that identifies the device to a keyboard or a
// platform (parameter 558). The rest of the record goes back as the device sent it.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class SystemID : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 25;
    static constexpr int kTextTitle = 714;
    static constexpr int kTextLabel = 715;

    explicit SystemID(QWidget *parent = nullptr);

    void initPage() override {}
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    LineEdit *idEdit() const { return m_id; }
    const QByteArray &record() const { return m_record; }

protected:
    void customEvent(QEvent *event) override;

private:
    QByteArray m_record;
    LineEdit *m_id = nullptr;
    bool m_read = false;
};
