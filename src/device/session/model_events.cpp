/*
 * Keeps timestamped text events in arrival order and mirrors them into a table model with the
 * newest on top. Adding an event and rebuilding the table both insert at row 0, which turns the
 * oldest-first list into newest-first rows.
 */
#include "model_events.h"

#include "common/uitexttable.h"

#include <QStandardItemModel>

namespace {
enum EventsText { TextEventTimeHeader = 345, TextEventHeader = 346 };
}

Model_Event::Model_Event(const QString &text, QObject *parent)
    : QObject(parent)
    , time(QDateTime::currentDateTime())
    , text(text)
{
}

QList<QStandardItem *> Model_Event::toRow() const
{
    return {new QStandardItem(time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))), new QStandardItem(text)};
}

Model_Events::Model_Events(QObject *parent)
    : QObject(parent)
    , m_rows(new QStandardItemModel(this))
{
}

void Model_Events::setHeaders()
{
    const int texts[] = {TextEventTimeHeader, TextEventHeader};
    for (int column = 0; column < 2; ++column) {
        auto *item = new QStandardItem(uiText(texts[column]));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_rows->setHorizontalHeaderItem(column, item);
    }
}

void Model_Events::addEvent(const QString &text)
{
    auto *event = new Model_Event(text, this);
    m_events.append(event);
    // An empty model has no columns yet, so the first event also brings the headers.
    if (m_rows->columnCount() == 0)
        setHeaders();
    m_rows->insertRow(0, event->toRow());
}

void Model_Events::refreshRows()
{
    // clear() removes the header items along with the rows, so they are set again.
    m_rows->clear();
    setHeaders();
    for (const Model_Event *event : std::as_const(m_events))
        m_rows->insertRow(0, event->toRow());
}
