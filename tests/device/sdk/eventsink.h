/*
 * Turns each custom event into a plain SeenEvent that tests can inspect later. Qt hands the event
 * to customEvent, which picks the cast by event type, copies the fields out and appends the result
 * to events. Tests then filter that list by type through ofType.
 */
#pragma once
// Collects the custom device events posted to it, with the thread they were handled on.
#include "device/sdk/zkevents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QThread>

struct SeenEvent
{
    int type = 0;
    int code = 0;
    qintptr userValue = 0;
    QByteArray payload;
    qintptr second = 0;
    int third = 0;
    bool onGuiThread = false;
};

class EventSink : public QObject
{
public:
    QList<SeenEvent> events;

    // Returns copies in order of arrival, so first() on the result is the earliest event of that
    // type.
    QList<SeenEvent> ofType(int type) const
    {
        QList<SeenEvent> out;
        for (const auto &e : events)
            if (e.type == type)
                out << e;
        return out;
    }

protected:
    void customEvent(QEvent *event) override
    {
        // Fields are copied because Qt deletes a posted event once it is delivered; those a type
        // does not carry keep their defaults.
        SeenEvent s;
        s.type = int(event->type());
        s.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        switch (s.type) {
        case ZKEvent::Connect:
        case ZKEvent::ConnectExtra:
        case ZKEvent::PlayStatus: {
            auto *e = static_cast<QConnectEvent *>(event);
            s.code = e->code();
            s.userValue = e->userValue();
            break;
        }
        case ZKEvent::DeviceMessage:
        case ZKEvent::RemoteReply:
        case ZKEvent::Analysis: {
            auto *e = static_cast<QAlaramEvent *>(event);
            s.code = e->code();
            s.userValue = e->userValue();
            s.payload = e->payload();
            break;
        }
        case ZKEvent::SearchHit: {
            auto *e = static_cast<QDevDataEvent *>(event);
            s.userValue = e->userValue();
            s.payload = e->payload();
            break;
        }
        case ZKEvent::UpgradeProgress: {
            auto *e = static_cast<QFileEvent *>(event);
            s.code = e->code();
            s.second = e->second();
            s.third = e->third();
            s.userValue = e->userValue();
            break;
        }
        // This event has no user value to read here, so the receiver pointer is stored in that
        // field.
        case ZKEvent::QueryLog: {
            auto *e = static_cast<QQueryLogEvent *>(event);
            s.payload = e->payload();
            s.userValue = qintptr(e->receiver());
            break;
        }
        // An unlisted type is still recorded, with just its type and thread flag.
        default:
            break;
        }
        events << s;
    }
};
