#pragma once

#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QStandardItem;

// One entry of the alarm list: what alarm, where, when, what it means, and which picture and
// recording the client made for it. Making a record writes its alarm log entry.
class Model_Alarm : public QObject
{
    Q_OBJECT
public:
    // Item role of the time cell that carries the record (the first user role + 1).
    static constexpr int kRecordRole = Qt::UserRole + 1;
    static constexpr int kColumns = 8;

    // block: the normalised alarm of one channel (word 0 channel number, word 1 state) for
    // types 0 to 2, or the disk-state block (byte 0) for type 3.
    Model_Alarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type, QObject *parent = nullptr);
    ~Model_Alarm() override = default;

    // The process-wide sequence counter, reset by the alarm list's clearAlarms().
    static void resetSequence();
    static qint64 lastSequence();

    static ZKGroupChannel *findChannelByNumber(ZKGroupDevice *groupDevice, int number);
    // Text of a disk state (type 3 alarms).
    static QString hddStateText(int state);

    QString alarmTypeText() const;
    // The type as the alarm table shows it (column 4).
    QString typeColumnText() const;
    QList<QStandardItem *> toRow() const;

    qint64 sequence() const { return m_sequence; }
    QString groupName() const { return m_groupName; }
    QString deviceName() const { return m_deviceName; }
    QString channelName() const { return m_channelName; }
    QDateTime time() const { return m_time; }
    int type() const { return m_type; }
    QString description() const { return m_description; }
    bool isValid() const { return m_valid; }
    int state() const { return m_state; }
    QString capturePath() const { return m_capturePath; }
    QString recordPath() const { return m_recordPath; }
    void setCapturePath(const QString &path) { m_capturePath = path; }
    void setRecordPath(const QString &path) { m_recordPath = path; }
    // The channel the alarm came from (null once it is gone from the tree).
    ZKGroupChannel *channel() const { return m_channel; }
    ZKGroupDevice *groupDevice() const { return m_groupDevice; }

private:
    qint64 m_sequence = 0;
    QString m_groupName;
    QString m_deviceName;
    QString m_channelName;
    QDateTime m_time;
    int m_type = 0;
    QString m_description;
    bool m_valid = true;
    int m_state = 0;
    QString m_capturePath;
    QString m_recordPath;
    QPointer<ZKGroupChannel> m_channel;
    QPointer<ZKGroupDevice> m_groupDevice;
};
