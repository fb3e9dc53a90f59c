#pragma once
// What the record and channel information pages share: a read-only table with one row per
// channel the device reports present, labelled as a local or an IP channel. The pages give the
// record type, the columns and the cells of one record.
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

class QTableWidget;

class ChannelTablePage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kTextChannel = 1487;
    static constexpr int kTextOn = 1494;
    static constexpr int kTextOff = 1493;

    ChannelTablePage(QWidget *parent, int pageIndex, int type, int itemSize, int titleText);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override { return 0; }
    // Nothing on the page is the device's to take.
    int writeParam() override { return 0; }

    QTableWidget *table() const { return m_table; }
    const QList<QByteArray> &records() const { return m_records; }

protected:
    virtual QStringList headers() const = 0;
    virtual void setColumnWidths() = 0;
    // Columns 1 on of a present record; j is its position, local the local channel count.
    virtual QStringList cells(const QByteArray &record, int j, int localChannels) const = 0;
    void customEvent(QEvent *event) override;

private:
    void fillTable();

    int m_pageIndex;
    int m_type;
    int m_itemSize;
    QList<QByteArray> m_records;
    QTableWidget *m_table = nullptr;
};
