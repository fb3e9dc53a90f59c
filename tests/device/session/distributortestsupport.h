/*
 * Lets a test drive timer-based code by hand and see what that code asks of its surroundings.
 * FakeClock hands out tickers through a factory, and advance() moves their shared time and calls
 * their timeouts directly, without an event loop. PageRecorder stores the hook calls in public
 * lists and answers queries from fields the test sets. The payload builders make the little-endian
 * alarm bytes to feed in, and TestDatabaseSql runs the SQL a test needs.
 */
#pragma once
// A clock the distributor's timers run on, so the 500 ms drain and the one-second countdown are
// stepped by the test, and hooks that record what the distributor asks of the pages above it.
#include "db/zkdatabase.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <memory>

class FakeClock
{
public:
    // Registers itself with the clock by raw pointer; the holder of the unique_ptr owns it. Either
    // side may go first, because each destructor undoes the link in the other.
    class Ticker : public ZKTicker
    {
    public:
        explicit Ticker(FakeClock *clock) : m_clock(clock) { clock->m_tickers.append(this); }
        ~Ticker() override
        {
            if (m_clock)
                m_clock->m_tickers.removeOne(this);
        }
        void start(int ms) override
        {
            // Starting again replaces the pending tick: start(500) at time 200 is due at 700,
            // whatever was due before.
            m_interval = ms;
            m_due = m_clock->now + ms;
            m_active = true;
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }

        FakeClock *m_clock;
        int m_interval = 0;
        qint64 m_due = 0;
        bool m_active = false;
    };

    ~FakeClock()
    {
        // Tickers that outlive the clock lose their pointer to it, so their destructors don't
        // touch the freed list. start() still needs a living clock.
        for (Ticker *t : std::as_const(m_tickers))
            t->m_clock = nullptr;
    }

    ZKTickerFactory factory()
    {
        // The lambda keeps a plain pointer to this clock, so it may only be called while the clock
        // lives. The QObject argument is ignored.
        return [this](QObject *) { return std::make_unique<Ticker>(this); };
    }

    // Moves the time on, firing every tick that falls due, in time order.
    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        for (;;) {
            Ticker *next = nullptr;
            // The list is searched anew for each tick, as a timeout may start, stop, create or
            // destroy tickers. With equal due times the strict comparison picks the ticker
            // registered first.
            for (Ticker *t : std::as_const(m_tickers))
                if (t->m_active && t->m_due <= end && (!next || t->m_due < next->m_due))
                    next = t;
            if (!next)
                break;
            // The time stands at the tick itself while its timeout runs, so a ticker started in
            // there counts from this moment and not from the end of the step.
            now = next->m_due;
            // Rearmed before the call, so a start() or stop() inside the timeout has the last
            // word. Counting from the due time keeps the period exact: a 500 ms ticker started at
            // 0 fires at 500 and 1000 during advance(1200) and is next due at 1500. An interval of
            // 0 would loop here until the timeout stops it.
            next->m_due += next->m_interval;
            if (next->timeout)
                next->timeout();
        }
        now = end;
    }

    qint64 now = 0;

private:
    QList<Ticker *> m_tickers;
};

// What the distributor asked of the alarm list and the pages.
class PageRecorder : public ZKChainedHooks
{
public:
    QStringList calls;
    QList<QPair<int, int>> alarms;          // (channel from word 0, type)
    QList<ZKGroupDevice *> alarmTargets;
    QList<QByteArray> alarmBlocks;
    QStringList toasts;
    QList<std::tuple<QString, int, int>> notices;
    QList<ZKGroupChannel *> cellChannels;    // answered to liveCellChannels
    QList<QPair<ZKGroupChannel *, QList<ZKCellMarker>>> markers;
    // The answer of liveVideoLossPane for whatever device and channel is asked.
    bool videoLossPane = false;

    void addAlarm(ZKGroupDevice *gd, const QByteArray &block, int type) override
    {
        // Reads four bytes without a size check, so the block must hold at least word 0.
        alarms << qMakePair(int(qFromLittleEndian<int32_t>(block.constData())), type);
        alarmTargets << gd;
        alarmBlocks << block;
    }
    void stopLiveChannel(ZKGroupChannel *) override { calls << QStringLiteral("live"); }
    void stopPlaybackChannel(ZKGroupChannel *) override { calls << QStringLiteral("playback"); }
    void stopLocalPlaybackChannel(ZKGroupChannel *) override { calls << QStringLiteral("localplayback"); }
    void forgetRememberedChannel(ZKGroupChannel *) override { calls << QStringLiteral("remembered"); }
    void stopLiveMainStreams(ZKDevice *) override { calls << QStringLiteral("liveMainStreams"); }
    void stopAllPlayback() override { calls << QStringLiteral("allPlayback"); }
    void stopPlaybackAndDownloads() override { calls << QStringLiteral("playbackAndDownloads"); }
    void refreshLiveSoundButtons() override { calls << QStringLiteral("soundButtons"); }
    bool liveVideoLossPane(ZKDevice *, int) override { return videoLossPane; }
    void setLiveVideoLoss(ZKDevice *, int channel, bool lost) override
    {
        // The bool is written as a number: channel 3 losing its video is recorded as "videoLoss 3
        // 1".
        calls << QStringLiteral("videoLoss %1 %2").arg(channel).arg(lost);
    }
    QList<ZKGroupChannel *> liveCellChannels(ZKDevice *) override { return cellChannels; }
    void applyLiveCellMarkers(ZKGroupChannel *c, const QList<ZKCellMarker> &m) override { markers << qMakePair(c, m); }
    void toast(const QString &text) override { toasts << text; }
    void notice(const QString &text, int kind, int ms) override { notices << std::make_tuple(text, kind, ms); }
};

// A channel alarm payload: the mask form (channel and state words, with the 256-bit words from
// byte 24 and 56) or the single form (channel index, state).
inline QByteArray maskAlarm(int size, const QList<QPair<int, int>> &channelStates)
{
    QByteArray p(size, '\0');
    auto orBit = [&](int offset, int bit) {
        // Bits whose word doesn't fit the requested size are dropped, so a short payload can be
        // built; channel 255 needs 88 bytes for its state word at 84.
        if (offset + 4 > p.size())
            return;
        const uint32_t w = qFromLittleEndian<uint32_t>(p.constData() + offset) | (1u << bit);
        qToLittleEndian<uint32_t>(w, p.data() + offset);
    };
    for (const auto &[n, state] : channelStates) {
        // Channel 40 sets bit 8 of the words at 28 and 60. Channels below 32 go only to the words
        // at 0 and 4; the first words at 24 and 56 stay zero.
        const int channelWord = n < 32 ? 0 : 24 + 4 * (n / 32);
        const int stateWord = n < 32 ? 4 : 56 + 4 * (n / 32);
        orBit(channelWord, n % 32);
        // A state of 0 still names the channel in the channel word, and only its state bit stays
        // clear.
        if (state)
            orBit(stateWord, n % 32);
    }
    return p;
}

// Word 0 is the index itself here, not a bit: channel 3 is written as 3, where the mask form would
// hold 8.
inline QByteArray singleAlarm(int channel, int state)
{
    QByteArray p(8, '\0');
    qToLittleEndian<int32_t>(channel, p.data());
    qToLittleEndian<int32_t>(state, p.data() + 4);
    return p;
}

struct TestDatabaseSql
{
    static void run(const QByteArray &sql)
    {
        ZKDatabase db;
        // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
        // caller goes on.
        QVERIFY2(db.exec(QString::fromUtf8(sql), {}, "test"), sql.constData());
    }
};
