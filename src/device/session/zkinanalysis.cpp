/*
 * Decodes the rule blocks of single channels into lists of lines, areas and regions, and holds
 * such lists for one channel behind locks. The parsers keep no state and do not touch the store.
 * Setters replace whole lists and getters copy them out under the same mutex, so a reader works on
 * its own copy while the next update comes in.
 */
#include "zkinanalysis.h"

#include "zkrecordview.h"

#include <QMutexLocker>

#include <cmath>

ZKLineRule ZKLineRule::fromLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool twoWay)
{
    ZKLineRule r;
    r.x1 = x1;
    r.y1 = y1;
    r.x2 = x2;
    r.y2 = y2;
    // The point p lies on the line, one eighth of its length before the middle; turning that
    // offset by 90 degrees gives the arrow tips. For (0,0) to (80,0) the middle is (40,0) and p is
    // (30,0), so the tips are (40,-10) and, if two-way, (40,10).
    const int mx = int(std::trunc((x1 + x2) * 0.5));
    const int my = int(std::trunc((y1 + y2) * 0.5));
    const int px = int(std::trunc(0.625 * x1 + 0.375 * x2));
    const int py = int(std::trunc(0.625 * y1 + 0.375 * y2));
    r.mx = int16_t(mx);
    r.my = int16_t(my);
    r.ax = int16_t(mx + my - py);
    r.ay = int16_t(my + px - mx);
    if (twoWay) {
        r.bx = int16_t(mx + py - my);
        r.by = int16_t(mx + my - px);
    }
    return r;
}

void ZKInAnalysis::setPeaRules(const QVector<ZKLineRule> &lines, const QVector<ZKAreaRule> &areas)
{
    // One lock spans both lists, so a reader cannot get new lines together with old areas.
    QMutexLocker lock(&m_peaMutex);
    m_lines = lines;
    m_areas = areas;
}

void ZKInAnalysis::setOscRules(const QVector<ZKObjectRegion> &regions)
{
    QMutexLocker lock(&m_oscMutex);
    m_regions = regions;
}

void ZKInAnalysis::peaRules(QVector<ZKLineRule> &lines, QVector<ZKAreaRule> &areas) const
{
    QMutexLocker lock(&m_peaMutex);
    lines = m_lines;
    areas = m_areas;
}

void ZKInAnalysis::oscRules(QVector<ZKObjectRegion> &regions) const
{
    QMutexLocker lock(&m_oscMutex);
    regions = m_regions;
}

bool ZKInAnalysis::hasPeaRules() const
{
    QMutexLocker lock(&m_peaMutex);
    return !m_lines.isEmpty() || !m_areas.isEmpty();
}

bool ZKInAnalysis::hasOscRules() const
{
    QMutexLocker lock(&m_oscMutex);
    return !m_regions.isEmpty();
}

namespace ZKAnalyticsMessages {

ZKPeaBlock parsePeaBlock(const char *block)
{
    ZKPeaBlock out;
    const ZKRecordView b(block, kPeaBlockSize);
    if (b.u8(0) == 0)
        return out;
    const uint8_t valid = b.u8(1), isArea = b.u8(2), twoWay = b.u8(3);
    for (int i = 0; i < kRulesPerChannel; ++i) {
        if (!((valid >> i) & 1))
            continue;
        out.found = true;
        // Slots are 32 bytes wide whatever the rule type: rule 2 starts at 72, and rule 7 ends
        // exactly at 264, the block size. A line uses only the first 8 bytes of its slot.
        const size_t rule = 8 + 32 * size_t(i);
        if ((isArea >> i) & 1) {
            ZKAreaRule area;
            for (int v = 0; v < 16; ++v)
                area.values[v] = b.i16(rule + 2 * size_t(v));
            out.areas.append(area);
        } else {
            out.lines.append(ZKLineRule::fromLine(b.i16(rule), b.i16(rule + 2), b.i16(rule + 4),
                                                  b.i16(rule + 6), (twoWay >> i) & 1));
        }
    }
    return out;
}

ZKOscBlock parseOscBlock(const char *block)
{
    ZKOscBlock out;
    const ZKRecordView b(block, kOscBlockSize);
    if (b.u8(0) == 0)
        return out;
    const uint8_t valid = b.u8(1);
    for (int i = 0; i < kRulesPerChannel; ++i) {
        if (!((valid >> i) & 1))
            continue;
        const uint8_t boxes = b.u8(8 + size_t(i));
        for (int j = 0; j < kBoxesPerRule; ++j) {
            if (!((boxes >> j) & 1))
                continue;
            // Set per box and not per rule, so a valid rule without boxes does not count as found.
            out.found = true;
            // Each rule has four boxes of 8 bytes: rule 1, box 2 is at 16 + 8 * 6 = 64.
            const size_t box = 16 + 8 * size_t(4 * i + j);
            ZKObjectRegion region;
            for (int v = 0; v < 4; ++v)
                region.values[v] = b.i16(box + 2 * size_t(v));
            out.regions.append(region);
        }
    }
    return out;
}

int completeBlocks(const QByteArray &data, int blockSize, unsigned channelNum)
{
    // The division drops a partial block at the end: 600 bytes in blocks of 264 give 2, even with
    // four channels.
    return int(qMin<qint64>(data.size() / blockSize, qint64(channelNum)));
}

} // namespace ZKAnalyticsMessages
