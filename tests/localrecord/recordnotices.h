#pragma once
// The toasts shown, the alarm-log types and Loop Recording's System Log rows written while it lives.
#include "device/session/zksubsystemhooks.h"
#include "log/zklog.h"
#include "log/zklogstruct.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QStringList>

struct RecordNotices
{
    QStringList toasts;
    QList<int> alarms;
    QStringList loopRows; // what each Loop Recording row says

    RecordNotices()
    {
        QCoreApplication::processEvents(); // toasts still on their way from earlier cases
        setToastHandler([this](const QString &text) { toasts << text; });
        m_logged = QObject::connect(ZKLog::instance(), &ZKLog::writeLog, ZKLog::instance(), [this](ZKLogStruct *r) {
            if (const auto *alarm = qobject_cast<ZKAlarmLog *>(r))
                alarms << alarm->logType;
            if (const auto *row = qobject_cast<ZKSystemLog *>(r); row && row->logType == kLogSystemLoopRecording)
                loopRows << row->Comment;
        }, Qt::DirectConnection);
    }
    ~RecordNotices()
    {
        QObject::disconnect(m_logged);
        setToastHandler({});
    }
    RecordNotices(const RecordNotices &) = delete;
    RecordNotices &operator=(const RecordNotices &) = delete;

private:
    QMetaObject::Connection m_logged;
};

// The standing notices in view, by key, and every one told, while it lives.
struct StandingNotices
{
    QMap<QString, QString> standing;
    QStringList shown;

    StandingNotices()
    {
        setStandingNoticeHandlers(
            [this](const QString &key, const QString &text) {
                standing.insert(key, text);
                shown << text;
            },
            [this](const QString &key) { standing.remove(key); });
    }
    ~StandingNotices() { setStandingNoticeHandlers({}, {}); }
    StandingNotices(const StandingNotices &) = delete;
    StandingNotices &operator=(const StandingNotices &) = delete;
};
