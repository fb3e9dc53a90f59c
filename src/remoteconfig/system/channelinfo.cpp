#include "channelinfo.h"
#include "recordwords.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/network/netfields.h"

#include <QTableWidget>

namespace ci = orvadex::rec::ChannelInfoParam;

namespace {
constexpr int kChannelInfoHeaderTexts[] = {1489, 189, 1131, 621, 624, 1887, 1872, 1861};
constexpr int kTextIpOnline = 179;
constexpr int kTextIpOffline = 178;

} // namespace

ChannelInfo::ChannelInfo(QWidget *parent)
    : ChannelTablePage(parent, kPageIndex, ci::kType, ci::kSize, kTextTitle)
{
}

QStringList ChannelInfo::headers() const
{
    QStringList h;
    for (int text : kChannelInfoHeaderTexts)
        h << uiText(text);
    return h;
}

void ChannelInfo::setColumnWidths()
{
    table()->setColumnWidth(0, 100);
    table()->setColumnWidth(1, 100);
    table()->setColumnWidth(2, 80);
    for (int c = 3; c <= 5; ++c)
        table()->setColumnWidth(c, 200);
}

QStringList ChannelInfo::cells(const QByteArray &record, int j, int localChannels) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    const bool local = j < localChannels;
    const bool on = b[ci::State] != 0;
    // The name ends in its own field, never in the stream fields behind it.
    QStringList out{NetFields::readText(b, ci::Name, ci::NameWidth),
                    uiText(local ? (on ? kTextOn : kTextOff) : (on ? kTextIpOnline : kTextIpOffline))};
    for (int s = 0; s < ci::kStreams; ++s) {
        if (!(b[ci::Streams] & (1u << s))) {
            out << uiText(kTextNone);
            continue;
        }
        out << QStringLiteral("%1 x %2, %3Fps, %4Kbps")
                   .arg(u16At(b, ci::Widths + 2 * s))
                   .arg(u16At(b, ci::Heights + 2 * s))
                   .arg(b[ci::FrameRates + s])
                   .arg(orvadex::rec::u32At(b, ci::Bitrates + 4 * s));
    }
    out << uiText(b[ci::Flags] & 0x01 ? kTextYes : kTextNone);
    out << uiText(b[ci::Flags] & 0x02 ? kTextYes : kTextNone);
    return out;
}
