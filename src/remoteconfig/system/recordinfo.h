#pragma once
// The record information page: per channel, whether the device records it and the stream it
// records (parameter 702), read only.
#include "channeltablepage.h"

class RecordInfo : public ChannelTablePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 52;
    static constexpr int kTextTitle = 2128;

    explicit RecordInfo(QWidget *parent = nullptr);

protected:
    QStringList headers() const override;
    void setColumnWidths() override;
    QStringList cells(const QByteArray &record, int j, int localChannels) const override;
};
