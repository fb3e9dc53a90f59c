#pragma once
// The channel information page: per channel its name, its state and the streams the device
// serves for it (parameter 701), read only.
#include "channeltablepage.h"

class ChannelInfo : public ChannelTablePage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 53;
    static constexpr int kTextTitle = 2127;
    static constexpr int kTextNone = 2130;
    static constexpr int kTextYes = 2131;

    explicit ChannelInfo(QWidget *parent = nullptr);

protected:
    QStringList headers() const override;
    void setColumnWidths() override;
    QStringList cells(const QByteArray &record, int j, int localChannels) const override;
};
