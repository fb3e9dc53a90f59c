#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QVector>

#include <cstdint>

// A perimeter line rule with its middle and the tips of its direction arrows (-1 where unset).
struct ZKLineRule
{
    int16_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    int16_t mx = -1, my = -1;
    int16_t ax = -1, ay = -1;
    int16_t bx = -1, by = -1;

    // Middle and arrow tips: on the perpendicular through the middle, one eighth of the line away.
    static ZKLineRule fromLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool twoWay);
    bool operator==(const ZKLineRule &o) const = default;
};
static_assert(sizeof(ZKLineRule) == 20, "a line rule is 20 bytes");

// An area rule: its 32 bytes as the device sent them.
struct ZKAreaRule
{
    int16_t values[16] = {};
    bool operator==(const ZKAreaRule &o) const = default;
};
static_assert(sizeof(ZKAreaRule) == 32, "an area rule is 32 bytes");

// An object region: four values as sent.
struct ZKObjectRegion
{
    int16_t values[4] = {};
    bool operator==(const ZKObjectRegion &o) const = default;
};
static_assert(sizeof(ZKObjectRegion) == 8, "an object region is 8 bytes");

// The analytics rules of one channel. Filled on the GUI thread, read from the play SDK's draw
// threads, so every family has its own lock.
class ZKInAnalysis : public QObject
{
    Q_OBJECT
public:
    explicit ZKInAnalysis(QObject *parent = nullptr) : QObject(parent) {}

    void setPeaRules(const QVector<ZKLineRule> &lines, const QVector<ZKAreaRule> &areas);
    void setOscRules(const QVector<ZKObjectRegion> &regions);
    void peaRules(QVector<ZKLineRule> &lines, QVector<ZKAreaRule> &areas) const;
    void oscRules(QVector<ZKObjectRegion> &regions) const;
    bool hasPeaRules() const;
    bool hasOscRules() const;

private:
    QVector<ZKLineRule> m_lines;
    QVector<ZKAreaRule> m_areas;
    QVector<ZKObjectRegion> m_regions;
    mutable QMutex m_peaMutex;
    mutable QMutex m_oscMutex;
};

// The rules of one channel's block of message 205 or 206.
struct ZKPeaBlock
{
    bool found = false;
    QVector<ZKLineRule> lines;
    QVector<ZKAreaRule> areas;
};
struct ZKOscBlock
{
    bool found = false;
    QVector<ZKObjectRegion> regions;
};

namespace ZKAnalyticsMessages {
constexpr int kPeaBlockSize = 264;
constexpr int kOscBlockSize = 272;
constexpr int kRulesPerChannel = 8;
constexpr int kBoxesPerRule = 4;

// Parses one channel's block; the caller hands only complete blocks.
ZKPeaBlock parsePeaBlock(const char *block);
ZKOscBlock parseOscBlock(const char *block);
// Number of complete blocks of the given size in the message, at most channelNum.
int completeBlocks(const QByteArray &data, int blockSize, unsigned channelNum);
}
