#pragma once
// One cell of the remote playback page with its row of the time line, filled by the day search
// the page asks the device for.
#include "device/sdk/qzkadapter.h"
#include "device/sdk/recordquery.h"
#include "device/sdk/zkevents.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QWidget>

#include <memory>

// Collects the entries of a day search, which arrive before the search call returns.
class DaySearchSink : public QObject
{
public:
    QList<RecordFileEntry> entries;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) != ZKEvent::RecordEntry)
            return;
        RecordFileEntry e;
        if (RecordFileEntry::fromBytes(static_cast<QDevDataEvent *>(event)->payload(), &e))
            entries << e;
    }
};

// The day's entries of the channel; false when the session refused the search.
inline bool searchDay(QZKFactory *session, uint32_t channel, const QDate &day, QList<RecordFileEntry> *entries)
{
    DaySearchSink sink;
    const RecordQueryRequest q =
        recordQuery(101, channel, QDateTime(day, QTime(0, 0), Qt::UTC), QDateTime(day, QTime(23, 59, 59), Qt::UTC), -1,
                    &sink, 1);
    if (QZKAdapterQueryRecordEx(session, &q, 0) != 0)
        return false;
    *entries = sink.entries;
    return true;
}

// The page as the playback page lays it out: the cell in row 1 of a four-row time line.
struct PlaybackCellPage
{
    std::unique_ptr<QWidget> m_page;
    Widget_Playback_TimeCtrl *m_ruler = nullptr;
    Widget_Playback_Video *m_cell = nullptr;
    Widget_Playback_Video *m_current = nullptr;

    void showCellPage(ZKGroupChannel *channel, const QDate &day)
    {
        m_page = std::make_unique<QWidget>();
        m_page->resize(1000, 460);
        m_ruler = new Widget_Playback_TimeCtrl(m_page.get(), 4);
        m_ruler->setWindowCount(4);
        m_ruler->setGeometry(0, 320, 1000, m_ruler->height());
        m_current = nullptr;
        m_cell = new Widget_Playback_Video(m_page.get(), &m_current, m_ruler);
        m_cell->setGeometry(0, 0, 400, 300);
        m_cell->setCellIndex(1);
        m_cell->setChannel(channel);
        m_cell->setSearchDate(day);
        m_page->show();
    }
    // The entries in the cell's row, alarm recordings in red as the page shows them.
    void fillCellRow(const QList<RecordFileEntry> &entries)
    {
        for (const RecordFileEntry &e : entries) {
            RecordSegment s;
            s.colour = e.recordType == 4 ? 0xffff0000 : 0xff10aa10;
            s.entry = e;
            m_ruler->addRecord(1, s);
        }
        m_cell->setHasRecords(true);
    }
};
