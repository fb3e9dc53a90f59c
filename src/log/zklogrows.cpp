#include "zklogrows.h"
#include "zklogstruct.h"
#include "zklogtypetables.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Names repeat on nearly every row: each one is looked up once per search.
class NameCache
{
public:
    explicit NameCache(const LogNameLookup &lookup) : m_lookup(lookup) {}

    QString name(const QString &table, qint64 id)
    {
        if (id <= 0 || !m_lookup)
            return QString();
        const QString key = table + QLatin1Char(':') + QString::number(id);
        auto it = m_names.constFind(key);
        if (it == m_names.constEnd())
            it = m_names.insert(key, m_lookup(table, id));
        return *it;
    }

private:
    const LogNameLookup &m_lookup;
    QHash<QString, QString> m_names;
};

qint64 idAt(const QSqlQuery &query, int column)
{
    bool ok = false;
    const qint64 id = query.value(column).toLongLong(&ok);
    return ok ? id : 0;
}

// Codes are stored as numbers or number texts; anything else reads as 0, which has no text.
quint32 codeAt(const QSqlQuery &query, int column)
{
    bool ok = false;
    const uint code = query.value(column).toString().trimmed().toUInt(&ok);
    return ok ? code : 0;
}

// The in-memory type is 8 bits wide; a wider stored value is unknown, not a truncated code.
quint8 narrowType(quint32 code)
{
    return code <= 0xFF ? quint8(code) : 0;
}

template <typename Record>
void readObjects(Record *record, const QSqlQuery &query, NameCache &names)
{
    record->groupId = idAt(query, 2);
    record->groupDeviceId = idAt(query, 3);
    record->groupChannelId = idAt(query, 4);
    record->GroupName = names.name(QStringLiteral("TGroup"), record->groupId);
    record->GroupDeviceName = names.name(QStringLiteral("TGroupDevice"), record->groupDeviceId);
    record->GroupChannelName = names.name(QStringLiteral("TGroupChannel"), record->groupChannelId);
}

} // namespace

QList<ZKLogStruct *> readLogRows(LogTable table, QSqlQuery &query, const LogNameLookup &lookup)
{
    NameCache names(lookup);
    QList<ZKLogStruct *> records;
    const int timeColumn = table == LogTable::System ? 2 : 5;
    while (query.next()) {
        const qint64 userId = idAt(query, 1);
        const QString userName = names.name(QStringLiteral("TUser"), userId);
        const QString happenTime = query.value(timeColumn).toString();
        const quint32 type = codeAt(query, timeColumn + 1);
        const quint32 content = codeAt(query, timeColumn + 2);
        const QString comment = query.value(timeColumn + 3).toString();
        const QString prefix = userName + QStringLiteral(": ");

        ZKLogStruct *entry = nullptr;
        switch (table) {
        case LogTable::System: {
            auto *record = new ZKSystemLog;
            record->userId = userId;
            record->logType = narrowType(type);
            record->contentCode = content;
            record->Content = prefix + LogTexts::systemTypeName(type);
            record->Type = LogTexts::systemTypeText(type);
            entry = record;
            break;
        }
        case LogTable::Operation: {
            auto *record = new ZKOperationLog;
            record->userId = userId;
            readObjects(record, query, names);
            record->logType = narrowType(type);
            record->contentCode = content;
            record->Content = prefix + LogTexts::operationContentText(type, content);
            record->Type = LogTexts::operationTypeText(type);
            entry = record;
            break;
        }
        case LogTable::Alarm: {
            auto *record = new ZKAlarmLog;
            record->userId = userId;
            readObjects(record, query, names);
            record->logType = narrowType(type);
            record->contentCode = content;
            record->Content = LogTexts::alarmContentText(type);
            record->Type = LogTexts::alarmTypeText(type);
            entry = record;
            break;
        }
        }
        entry->UserName = userName;
        entry->HappenTime = happenTime;
        entry->Comment = comment;
        records.append(entry);
    }
    return records;
}
