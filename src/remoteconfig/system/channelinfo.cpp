#include "channelinfo.h"
#include "recordwords.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/network/netfields.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <iterator>

namespace ci = orvadex::rec::ChannelInfoParam;

namespace {
constexpr int kChannelInfoHeaderTexts[] = {1489, 189, 1131, 621, 624, 1887, 1872, 1861};
// Shares of the table's width: the three stream columns hold "704 x 576, 25Fps, 2048Kbps".
constexpr int kChannelInfoColumnWeights[] = {8, 8, 7, 10, 10, 10, 9, 12};
// Room a header section keeps around its text.
constexpr int kChannelInfoHeaderPadding = 10;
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
    // Eight columns of 100 to 200 pixels overran the 650-pixel table, so that the ones past the
    // edge were cut: the columns share the table's width instead, the streams taking most, and
    // headers and cells that do not fit on one line wrap.
    QTableWidget *t = table();
    t->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    t->setWordWrap(true);
    const int available = t->width() - 2 * t->frameWidth() - t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t);
    int weightSum = 0;
    for (int w : kChannelInfoColumnWeights)
        weightSum += w;
    int used = 0;
    const int last = int(std::size(kChannelInfoColumnWeights)) - 1;
    for (int c = 0; c < last; ++c) {
        const int width = available * kChannelInfoColumnWeights[c] / weightSum;
        t->setColumnWidth(c, width);
        used += width;
    }
    t->setColumnWidth(last, available - used);
    // The header is as high as its most wrapped text.
    QHeaderView *header = t->horizontalHeader();
    int height = 0;
    for (int c = 0; c < t->columnCount(); ++c)
        if (const QTableWidgetItem *item = t->horizontalHeaderItem(c))
            height = std::max(height, header->fontMetrics()
                                          .boundingRect(QRect(0, 0, t->columnWidth(c) - kChannelInfoHeaderPadding, 1000),
                                                        Qt::AlignCenter | Qt::TextWordWrap, item->text())
                                          .height());
    header->setFixedHeight(height + kChannelInfoHeaderPadding);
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
