/*
 * Counts the holds on files in two process-wide tables, one by cleaned absolute path and one by
 * device and inode. A Hold works out its keys once, adds them, and later subtracts those same
 * keys, so the counts balance even if a file is renamed or deleted in between.
 */
#include "heldrecordfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

QMutex g_heldMutex;
QHash<QString, int> g_heldPaths; // held path -> holds
QHash<QString, int> g_heldNodes; // "device:inode" -> holds

// The cleaning is textual, so it works for a missing file and does not follow links: "/rec/a/../b"
// gives "/rec/b".
QString heldPathKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// Empty when the file is not there.
QString heldNodeKey(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QString::number(quint64(st.st_dev)) + QLatin1Char(':') + QString::number(quint64(st.st_ino));
}

// The caller holds g_heldMutex. A count of 2 drops to 1 and stays; 1 drops to 0 and is erased, as
// isHeld looks only for the key.
void dropHold(QHash<QString, int> &held, const QString &key)
{
    const auto it = held.find(key);
    if (it != held.end() && --it.value() <= 0)
        held.erase(it);
}

} // namespace

namespace HeldRecordFiles {

Hold::Hold(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        m_paths << heldPathKey(path);
        if (const QString node = heldNodeKey(path); !node.isEmpty())
            m_nodes << node;
    }
    // Locked only now, so that the stat calls above keep no other thread waiting.
    QMutexLocker lock(&g_heldMutex);
    for (const QString &key : std::as_const(m_paths))
        ++g_heldPaths[key];
    for (const QString &key : std::as_const(m_nodes))
        ++g_heldNodes[key];
}

Hold::~Hold()
{
    release();
}

Hold::Hold(Hold &&other) noexcept
    : m_paths(std::move(other.m_paths))
    , m_nodes(std::move(other.m_nodes))
{
    // Emptied so that the source's destructor subtracts nothing.
    other.m_paths.clear();
    other.m_nodes.clear();
}

Hold &Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_paths = std::move(other.m_paths);
        m_nodes = std::move(other.m_nodes);
        other.m_paths.clear();
        other.m_nodes.clear();
    }
    return *this;
}

void Hold::release()
{
    if (m_paths.isEmpty() && m_nodes.isEmpty())
        return;
    QMutexLocker lock(&g_heldMutex);
    for (const QString &key : std::as_const(m_paths))
        dropHold(g_heldPaths, key);
    for (const QString &key : std::as_const(m_nodes))
        dropHold(g_heldNodes, key);
    // Empty lists make a second release, such as the destructor's, return early.
    m_paths.clear();
    m_nodes.clear();
}

bool isHeld(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString key = heldPathKey(path);
    const QString node = heldNodeKey(path);
    QMutexLocker lock(&g_heldMutex);
    return g_heldPaths.contains(key) || (!node.isEmpty() && g_heldNodes.contains(node));
}

} // namespace HeldRecordFiles
