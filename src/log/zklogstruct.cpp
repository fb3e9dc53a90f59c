#include "zklogstruct.h"

ZKLogStruct::ZKLogStruct(QObject *parent)
    : QObject(parent)
{
}

ZKLogStruct::~ZKLogStruct() = default;

bool ZKLogStruct::write()
{
    setWriteStatus(WriteStatus::Failed);
    return false;
}

void ZKLogStruct::setWriteStatus(WriteStatus status)
{
    m_writeStatus = status;
    if (status == WriteStatus::Failed)
        ++m_failedWrites;
}

ZKSystemLog::ZKSystemLog(QObject *parent) : ZKLogStruct(parent) {}

ZKSystemLog::ZKSystemLog(int type)
    : contentCode(quint32(type))
    , logType(quint8(type))
{
}

bool ZKSystemLog::write() { return ZKLogStruct::write(); }

ZKOperationLog::ZKOperationLog(QObject *parent) : ZKLogStruct(parent) {}

ZKOperationLog::ZKOperationLog(int type, int content, int depth)
    : contentCode(quint32(content))
    , logType(quint8(type))
    , depth(depth)
{
}

bool ZKOperationLog::write() { return ZKLogStruct::write(); }

ZKAlarmLog::ZKAlarmLog(QObject *parent) : ZKLogStruct(parent) {}

ZKAlarmLog::ZKAlarmLog(int type, int depth)
    : contentCode(quint32(type))
    , logType(quint8(type))
    , depth(depth)
{
}

bool ZKAlarmLog::write() { return ZKLogStruct::write(); }
