#pragma once
// Analog channel page of a hybrid recorder: switches its local (analog) channels on and off;
// a local channel switched off frees its place for an IP camera. All local channels are shown
// at once, in a read-only table and as check boxes, and saved together.
#include "remoteconfig/paramdlg.h"

#include <QList>

class CheckBox;
class QTableWidget;

class AnalogCh : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 48;

    explicit AnalogCh(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    int writeParam() override;

    // Local channels the page handles: the device's count, at most 64.
    int localCount() const;
    QTableWidget *table() const { return m_table; }
    CheckBox *channelBox(int i) const { return i >= 0 && i < m_boxes.size() ? m_boxes.at(i) : nullptr; }
    CheckBox *allBox() const { return m_all; }
    const QList<QByteArray> &records() const { return m_records; }

public slots:
    void OnAllClicked();

protected:
    void customEvent(QEvent *event) override;

private:
    void fillTable();

    QList<QByteArray> m_records; // as loaded, channel 0 first
    QList<CheckBox *> m_boxes;
    CheckBox *m_all = nullptr;
    QTableWidget *m_table = nullptr;
};
