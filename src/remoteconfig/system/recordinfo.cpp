/*
 * Supplies the headings, one column width and the row texts for a table that ChannelTablePage
 * runs, decoding each raw record by the byte offsets in RecordInfoParam.
 */
#include "recordinfo.h"
#include "recordwords.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"

#include <QTableWidget>

namespace ri = orvadex::rec::RecordInfoParam;

namespace {
constexpr int kTextVideoStream = 623;
constexpr int kHeaderTexts[] = {1489, 2129, 1275, 706, 319, 317};
constexpr int kKindColumnWidth = 150;

} // namespace

RecordInfo::RecordInfo(QWidget *parent)
    : ChannelTablePage(parent, kPageIndex, ri::kType, ri::kSize, kTextTitle)
{
}

QStringList RecordInfo::headers() const
{
    QStringList h;
    // The shared texts may carry a colon for use as field labels; headings go without it.
    for (int text : kHeaderTexts)
        h << uiText(text).remove(QLatin1Char(':'));
    return h;
}

void RecordInfo::setColumnWidths()
{
    table()->setColumnWidth(2, kKindColumnWidth);
}

// Reads at fixed offsets without a length check, so the record must hold ri::kSize bytes. Low
// bytes come first: a width stored as 0x80 0x07 shows as 1920.
QStringList RecordInfo::cells(const QByteArray &record, int, int) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    return {uiText(b[ri::Recording] ? kTextOn : kTextOff),
            b[ri::StreamKind] ? QStringLiteral("Compound Stream") : uiText(kTextVideoStream),
            QString::number(b[ri::FrameRate]),
            QString::number(orvadex::rec::u32At(b, ri::Bitrate)),
            QStringLiteral("%1 x %2").arg(u16At(b, ri::Width)).arg(u16At(b, ri::Height))};
}
