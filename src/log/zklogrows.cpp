/*
 * Builds display entries from the rows of an executed log search. readLogRows steps through the
 * query once; for each row it reads the columns by position, creates the entry class of the table,
 * fills in codes and texts, and appends the entry. Three caches live for one call: names by table
 * and ID, content texts, and type texts. The positions must match the column lists of
 * logSelectSql, since no column is found by name.
 */
#include "zklogrows.h"
#include "zklogstruct.h"
#include "zklogtypetables.h"
#include "zklog.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Names and texts repeat on nearly every row: each one is looked up once per search.
class NameCache
{
public:
    explicit NameCache(const LogNameLookup &lookup) : m_lookup(lookup) {}

    QString name(int table, qint64 id)
    {
        // No ID, or no lookup function, gives an empty name without touching the cache.
        if (id <= 0 || !m_lookup)
            return QString();
        QHash<qint64, QString> &names = m_names[table];
        auto it = names.constFind(id);
        // An empty answer is cached as well, so the ID of a missing row is asked for once.
        if (it == names.constEnd())
            it = names.insert(id, m_lookup(QString::fromLatin1(kTables[table]), id));
        return *it;
    }

    // Indexed by the enum below, as is m_names: the order here and in the enum must agree.
    static constexpr const char *kTables[] = {"TUser", "TGroup", "TGroupDevice", "TGroupChannel"};

private:
    // Only a reference: the lookup has to outlive the cache, as readLogRows' parameter does.
    const LogNameLookup &m_lookup;
    QHash<qint64, QString> m_names[4];
};
enum { UserNames = 0, GroupNames = 1, GroupDeviceNames = 2, ChannelNames = 3 };

template <typename Text>
const QString &cachedText(QHash<quint64, QString> &cache, quint32 type, quint32 content, Text text)
{
    // Type in the upper 32 bits, content in the lower: type 2 with content 3 gives 8589934595,
    // which no other pair shares.
    const quint64 key = (quint64(type) << 32) | content;
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, text());
    // Refers into the hash; a later insert may move it, so callers copy or join the text at once.
    return *it;
}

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
    // 300 becomes 0, where a plain cast would give 44.
    return code <= 0xFF ? quint8(code) : 0;
}

template <typename Record>
void readObjects(Record *record, const QSqlQuery &query, NameCache &names, const QString &comment)
{
    record->groupId = idAt(query, 2);
    record->groupDeviceId = idAt(query, 3);
    record->groupChannelId = idAt(query, 4);
    record->GroupName = names.name(GroupNames, record->groupId);
    record->GroupDeviceName = names.name(GroupDeviceNames, record->groupDeviceId);
    record->GroupChannelName = names.name(ChannelNames, record->groupChannelId);
    // An entry stored after its group device or channel was deleted kept their names instead.
    LogObjectNames kept;
    if (!logKeptNames(comment, &kept))
        return;
    // A name found by ID wins: the kept one fills in only where the row has no ID and no name was
    // found.
    if (record->groupDeviceId == 0 && record->GroupDeviceName.isEmpty())
        record->GroupDeviceName = kept.groupDevice;
    if (record->groupChannelId == 0 && record->GroupChannelName.isEmpty())
        record->GroupChannelName = kept.channel;
}

} // namespace

QList<ZKLogStruct *> readLogRows(LogTable table, QSqlQuery &query, const LogNameLookup &lookup)
{
    NameCache names(lookup);
    QHash<quint64, QString> contents;
    QHash<quint64, QString> types;
    QList<ZKLogStruct *> records;
    // System rows have no object columns: time, type, content and comment stand at 2 to 5 there
    // and at 5 to 8 in the other tables.
    const int timeColumn = table == LogTable::System ? 2 : 5;
    while (query.next()) {
        const qint64 userId = idAt(query, 1);
        const QString userName = names.name(UserNames, userId);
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
            // Content is 0 in the key because this text depends on the type alone. Type texts use
            // the same key, so they need a hash of their own.
            record->Content = prefix + cachedText(contents, type, 0, [&] { return LogTexts::systemTypeName(type); });
            // Loop Recording's rows say what it did.
            if (type == kLogSystemLoopRecording && !comment.isEmpty())
                record->Content = prefix + comment;
            record->Type = cachedText(types, type, 0, [&] { return LogTexts::systemTypeText(type); });
            entry = record;
            break;
        }
        case LogTable::Operation: {
            auto *record = new ZKOperationLog;
            record->userId = userId;
            // Must come before the comment fallback below, which tests the IDs and names set here.
            readObjects(record, query, names, comment);
            record->logType = narrowType(type);
            record->contentCode = content;
            record->Content = prefix + cachedText(contents, type, content,
                                                  [&] { return LogTexts::operationContentText(type, content); });
            record->Type = cachedText(types, type, 0, [&] { return LogTexts::operationTypeText(type); });
            // Device entries name a device that is not (or not only) in the group tree.
            if (record->groupDeviceId == 0 && record->GroupDeviceName.isEmpty() && !logKeptNames(comment))
                record->GroupDeviceName = comment;
            entry = record;
            break;
        }
        case LogTable::Alarm: {
            auto *record = new ZKAlarmLog;
            record->userId = userId;
            readObjects(record, query, names, comment);
            record->logType = narrowType(type);
            record->contentCode = content;
            // Unlike in the other two tables, the text gets no user prefix.
            record->Content = cachedText(contents, type, 0, [&] { return LogTexts::alarmContentText(type); });
            record->Type = cachedText(types, type, 0, [&] { return LogTexts::alarmTypeText(type); });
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
