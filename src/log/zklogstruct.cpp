/*
 * Stores log entries and tracks how each attempt ended. A derived write() opens its table as the
 * writer through insertAsWriter, inserts itself, and passes the outcome to finishWrite, which
 * records the status and decides whether the entry keeps the database gate. After a successful
 * write the entry holds that gate and gives it back in its destructor, so a stored entry must be
 * deleted before readers can go on.
 */
#include "zklogstruct.h"
#include "zklogtables.h"

#include "db/zkgrouptables.h"

namespace {

// Opens the entry's table as the writer and inserts it; a refused open (readers alive) is busy.
template <typename Table, typename Record, typename... Depth>
ZKLogStruct::WriteStatus insertAsWriter(const Record &record, bool *opened, Depth... depth)
{
    // isBusy() is read right after the open because it tells how this open went.
    Table table(true);
    *opened = !ZKDatabase::isBusy();
    if (!*opened)
        return ZKLogStruct::WriteStatus::Busy;
    return table.insert(record, depth...);
}

} // namespace

ZKLogStruct::ZKLogStruct(QObject *parent)
    : QObject(parent)
    , idsTakenAt(ZKGroupTreeIds::now())
{
}

ZKLogStruct::~ZKLogStruct()
{
    if (m_holdsWriter)
        ZKDatabase::writerDone();
}

bool ZKLogStruct::write()
{
    setWriteStatus(WriteStatus::Failed);
    return false;
}

void ZKLogStruct::setWriteStatus(WriteStatus status)
{
    m_writeStatus = status;
    // Busy is not counted, so waiting for readers never uses up an entry's tries.
    if (status == WriteStatus::Failed)
        ++m_failedWrites;
}

bool ZKLogStruct::finishWrite(bool openedAsWriter, WriteStatus status)
{
    setWriteStatus(status);
    // Nothing is released after a refused open: the gate was not taken.
    if (openedAsWriter) {
        if (status == WriteStatus::Written && !m_holdsWriter)
            m_holdsWriter = true;
        else if (status != WriteStatus::Written)
            ZKDatabase::writerDone();
    }
    return status == WriteStatus::Written;
}

ZKSystemLog::ZKSystemLog(QObject *parent) : ZKLogStruct(parent) {}

ZKSystemLog::ZKSystemLog(int type)
    : contentCode(quint32(type))
    , logType(quint8(type))
{
}

bool ZKSystemLog::write()
{
    bool opened = false;
    const WriteStatus status = insertAsWriter<ZKSystemLogTable>(*this, &opened);
    return finishWrite(opened, status);
}

ZKOperationLog::ZKOperationLog(QObject *parent) : ZKLogStruct(parent) {}

ZKOperationLog::ZKOperationLog(int type, int content, int depth)
    : contentCode(quint32(content))
    , logType(quint8(type))
    , depth(depth)
{
}

bool ZKOperationLog::write()
{
    bool opened = false;
    const WriteStatus status = insertAsWriter<ZKOperationLogTable>(*this, &opened, depth);
    return finishWrite(opened, status);
}

ZKAlarmLog::ZKAlarmLog(QObject *parent) : ZKLogStruct(parent) {}

ZKAlarmLog::ZKAlarmLog(int type, int depth)
    : contentCode(quint32(type))
    , logType(quint8(type))
    , depth(depth)
{
}

bool ZKAlarmLog::write()
{
    bool opened = false;
    const WriteStatus status = insertAsWriter<ZKAlarmLogTable>(*this, &opened, depth);
    return finishWrite(opened, status);
}
