#include "zkstartupcheck.h"

#include "common/passwordcipher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_serial{0};
constexpr int kMaxReportedFindings = 5;

struct RequiredTable {
    const char *name;
    const char *columns;
};

// Columns added by start-up upgrades of older files (TUser.version, TUser.RememberToken,
// TDevice.FactoryType, TDevice.encode) are not listed.
constexpr RequiredTable kRequired[] = {
    {"TDevice", "ID Address Port User Password ChannelNum Name DeviceID IDType IsVirtualDevice"},
    {"TGroup", "ID Name OrderNum"},
    {"TGroupDevice", "ID Name DeviceID GroupID OrderNum"},
    {"TGroupChannel", "ID Name GroupDeviceID NO StreamType StreamContent StreamProtocol OrderNum VirtualChID"},
    {"TUser", "ID Name Password Type ParentUserID LoginTimes LastLoginTime DeviceOP GroupOP LogOP EmapOP "
              "LocalRecordSchuOP AlarmConfig GetReportOP"},
    {"TDeviceRight", "UserID DeviceID DeviceConfig Dualtalk"},
    {"TChannelRight", "UserID GroupChannelID LiveView PTZControl Capture Record Playback DownloadRecord "
                      "RemoteRecord LocalPlayBack"},
    {"TSystemLog", "ID UserID HappenTime LogType Content Comment"},
    {"TOperationLog", "ID UserID GroupID GroupDeviceID GroupChannelID HappenTime LogType Content Comment"},
    {"TAlarmLog", "ID UserID GroupID GroupDeviceID GroupChannelID HappenTime LogType Content Comment"},
};

// A read-only connection of its own, removed when the object goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_name(QStringLiteral("orvadex-startcheck-%1").arg(++g_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        m_open = db.open();
        if (!m_open)
            m_error = db.lastError().text();
    }
    ~ReadOnlyFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(m_name, false)); }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// A file cut short still shows its catalogue on the first page; the header's page count tells.
bool cutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = file.read(100);
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false; // SQLite itself refuses what is not a database
    const auto u16 = [&h](int at) { return (quint32(quint8(h[at])) << 8) | quint8(h[at + 1]); };
    const auto u32 = [&u16](int at) { return (u16(at) << 16) | u16(at + 2); };
    const qint64 pageSize = u16(16) == 1 ? 65536 : u16(16);
    const qint64 pages = u32(28);
    // The count is valid only when written by the same change as the header's counter.
    if (pages == 0 || u32(24) != u32(92))
        return false;
    return pages * pageSize > file.size();
}

// A console stopped in the middle of a write leaves a hot journal beside its file. SQLite puts
// the file back from it on the first read, which a read-only connection cannot do: the file was
// refused as unusable ("attempt to write a readonly database") although nothing was damaged.
void rollBackInterruptedWrite(const QString &path)
{
    const QFileInfo journal(path + QStringLiteral("-journal"));
    if (!journal.isFile() || journal.size() == 0)
        return;
    const QString name = QStringLiteral("orvadex-startrollback-%1").arg(++g_serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            // The first read takes the shared lock, and SQLite rolls the journal back then; a
            // failure is left to the read-only checks that follow, which report it.
            q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// SQLite's own check of every page and of every index against its table: a page overwritten
// with other bytes passes the catalogue and column checks but not this one. The quick check reads
// every page too but does not compare an index with its table, so an index that lost an entry
// passed it, and the next write to that table failed as malformed. The comparison costs about
// five times the quick check: 0.9 s against 0.2 s on a busy console's month (95 MB: 620,000 log
// entries, 150,000 recorded files; bench_startupdatabase) on an idle machine; a console at a load
// of 13 took 3.7 s. The start runs it on a thread of its own while its splash says so.
QStringList pageProblems(const ReadOnlyFile &file)
{
    QSqlQuery q = file.query();
    if (!q.exec(QStringLiteral("PRAGMA integrity_check(%1)").arg(kMaxReportedFindings)))
        return {QStringLiteral("its pages cannot be checked: %1").arg(q.lastError().text())};
    QStringList findings;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            findings << line;
    }
    if (q.lastError().isValid())
        findings << q.lastError().text();
    return findings;
}

// What tells that nothing wrote to a file: its size, time and header, whose change counter every
// write moves. A start checks its database twice (before and after preparing the per-user
// files); the second time the slow page and index check is skipped when the file is unchanged.
struct FileStamp {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QByteArray header;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp{info.canonicalFilePath(), info.size(), info.lastModified(), {}};
    QFile file(path);
    // Commits in a write-ahead log leave the file itself as it was: such a file is always checked.
    if (!QFileInfo::exists(path + QStringLiteral("-wal")) && file.open(QIODevice::ReadOnly))
        stamp.header = file.read(100);
    return stamp;
}

std::mutex g_soundMutex;
FileStamp g_lastSound;

} // namespace

bool ZKStartupCheck::checkSchema(const QString &path, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The database \"%1\" does not exist.").arg(path));
    rollBackInterruptedWrite(path);
    if (cutShort(path))
        return fail(QStringLiteral("The database \"%1\" is cut short (damaged). It was left as it is; restore it "
                                   "from a backup or move it away to start with an empty one.").arg(path));
    ReadOnlyFile file(path);
    if (!file.isOpen())
        return fail(QStringLiteral("The database \"%1\" cannot be opened: %2").arg(path, file.error()));
    QSqlQuery q = file.query();
    // The whole header and catalogue are read here: a file that is not SQLite fails now.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return fail(QStringLiteral("The file \"%1\" is not a usable database: %2").arg(path, q.lastError().text()));
    QStringList present;
    while (q.next())
        present << q.value(0).toString();
    if (q.lastError().isValid())
        return fail(QStringLiteral("The file \"%1\" is not a usable database: %2").arg(path, q.lastError().text()));

    QStringList problems;
    for (const RequiredTable &t : kRequired) {
        const QString table = QLatin1String(t.name);
        if (!present.contains(table)) {
            problems << QStringLiteral("table %1 is missing").arg(table);
            continue;
        }
        QSqlQuery info = file.query();
        if (!info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
            problems << QStringLiteral("table %1 cannot be read").arg(table);
            continue;
        }
        QStringList columns;
        while (info.next())
            columns << info.value(1).toString();
        QStringList missing;
        for (const QString &c : QString::fromLatin1(t.columns).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!columns.contains(c, Qt::CaseInsensitive))
                missing << c;
        if (!missing.isEmpty())
            problems << QStringLiteral("table %1 lacks the columns %2").arg(table, missing.join(QStringLiteral(", ")));
    }
    const FileStamp stamp = stampOf(path);
    if (problems.isEmpty()) {
        std::lock_guard<std::mutex> lock(g_soundMutex);
        if (stamp.header.isEmpty() || !(stamp == g_lastSound))
            problems = pageProblems(file);
        g_lastSound = problems.isEmpty() ? stamp : FileStamp();
    }
    if (!problems.isEmpty())
        return fail(QStringLiteral("The database \"%1\" is damaged (%2). It was left as it is; restore it from a "
                                   "backup or move it away to start with an empty one.")
                        .arg(path, problems.join(QStringLiteral("; "))));
    return true;
}

QString ZKStartupCheck::checkDeviceSecrets(const QString &path)
{
    const QString keyFile = PasswordCipher::effectiveSecretKeyFile();
    int sealed = 0;
    int unopened = 0;
    const PasswordCipher::KeyState state = PasswordCipher::secretKeyState();
    {
        ReadOnlyFile file(path);
        QSqlQuery q = file.query();
        if (file.isOpen() && q.exec(QStringLiteral("SELECT Password FROM TDevice WHERE Password LIKE 'v2:%'"))) {
            while (q.next()) {
                ++sealed;
                // The key file is read only when it is sound; a missing one is not created here.
                if (state == PasswordCipher::KeyState::Ready && !PasswordCipher::openSecret(q.value(0).toString(), nullptr))
                    ++unopened;
            }
        }
    }
    QString problem;
    switch (state) {
    case PasswordCipher::KeyState::Ready:
        if (unopened > 0)
            problem = QStringLiteral("The key file \"%1\" does not open %2 of the %3 stored device passwords: it was "
                                     "replaced.").arg(keyFile).arg(unopened).arg(sealed);
        break;
    case PasswordCipher::KeyState::Missing:
        if (sealed > 0)
            problem = QStringLiteral("The key file \"%1\" that opens the %2 stored device passwords is missing.")
                          .arg(keyFile).arg(sealed);
        break;
    case PasswordCipher::KeyState::Unreadable:
        problem = QStringLiteral("The key file \"%1\" that opens the stored device passwords cannot be read.").arg(keyFile);
        break;
    case PasswordCipher::KeyState::Damaged:
        problem = QStringLiteral("The key file \"%1\" that opens the stored device passwords is damaged.").arg(keyFile);
        break;
    }
    PasswordCipher::holdSealing(!problem.isEmpty());
    if (problem.isEmpty())
        return {};
    return problem + QStringLiteral(" Restore it from a backup and start again; until then the stored passwords are "
                                    "kept as they are and no device password is saved.");
}
