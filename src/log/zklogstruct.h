#pragma once

#include <QObject>
#include <QString>

// One log entry in memory: a row read back from a log table, a device log item, an imported
// entry, or a new entry on its way to the log writer. Passed between threads by pointer.
class ZKLogStruct : public QObject
{
    Q_OBJECT
public:
    // What the last write() did with the entry.
    enum class WriteStatus {
        NotTried,
        Written,   // the row is stored
        Busy,      // the database had readers or was locked: try again at a later pass
        Failed,    // the statement failed: retrying may not help
    };

    explicit ZKLogStruct(QObject *parent = nullptr);
    ~ZKLogStruct() override;

    // Stores the entry in its log table. True only when the row is stored; an entry of no
    // table is never stored.
    virtual bool write();

    WriteStatus writeStatus() const { return m_writeStatus; }
    // Failed writes so far; the writer gives an entry up after a few.
    int failedWrites() const { return m_failedWrites; }

    QString UserName;
    QString GroupName;
    QString GroupDeviceName;
    QString GroupChannelName;
    QString HappenTime;
    QString Content;
    QString Type;
    QString Comment;
    bool flushNow = false;
    // When the entry was made, on the count of IDs the group tables give out: an ID given out
    // later names a row added after the one the entry is about.
    quint64 idsTakenAt = 0;

protected:
    void setWriteStatus(WriteStatus status);
    // Ends a write through an exclusive table object. A stored entry keeps readers waiting
    // until it is destroyed; any other outcome lets them go at once.
    bool finishWrite(bool openedAsWriter, WriteStatus status);

private:
    WriteStatus m_writeStatus = WriteStatus::NotTried;
    int m_failedWrites = 0;
    // Only the entry whose write holds the database gate releases it.
    bool m_holdsWriter = false;
};

// Which object columns of an operation or alarm row an entry fills.
enum LogDepth { LogDepthUser = 1, LogDepthGroup = 2, LogDepthGroupDevice = 4, LogDepthChannel = 5 };

class ZKSystemLog : public ZKLogStruct
{
    Q_OBJECT
public:
    explicit ZKSystemLog(QObject *parent = nullptr);
    // A new entry: the type is also its content code.
    explicit ZKSystemLog(int type);
    bool write() override;

    qint64 userId = 0;
    quint32 contentCode = 0;
    quint8 logType = 0;
};

class ZKOperationLog : public ZKLogStruct
{
    Q_OBJECT
public:
    explicit ZKOperationLog(QObject *parent = nullptr);
    ZKOperationLog(int type, int content, int depth);
    bool write() override;

    qint64 userId = 0;
    qint64 groupId = 0;
    qint64 groupDeviceId = 0;
    qint64 groupChannelId = 0;
    quint32 contentCode = 0;
    quint8 logType = 0;
    int depth = LogDepthUser;
};

class ZKAlarmLog : public ZKLogStruct
{
    Q_OBJECT
public:
    explicit ZKAlarmLog(QObject *parent = nullptr);
    // A new entry: the type is also its content code.
    ZKAlarmLog(int type, int depth);
    bool write() override;

    qint64 userId = 0;
    qint64 groupId = 0;
    qint64 groupDeviceId = 0;
    qint64 groupChannelId = 0;
    quint32 contentCode = 0;
    quint8 logType = 0;
    int depth = LogDepthUser;
};
