/*
 * Turns an alarm block from a group device into one entry of the alarm list. The constructor does
 * the decoding: it copies the group and device names, looks up the channel, translates the state
 * into text and writes the log entry. A block that is too short or a channel that is not found
 * leaves the record invalid, and its sequence number goes back to the shared counter. toRow()
 * later builds table cells from the stored values, including the picture and recording paths that
 * were set after construction.
 */
#include "zkalarmrecord.h"

#include "zkalarmstrategy.h"

#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "log/zklog.h"

#include <QBrush>
#include <QFileInfo>
#include <QStandardItem>


namespace {
// Number of the last listed alarm, shared by all records; the constructor raises it first and
// takes the step back if the record turns out invalid.
qint64 g_sequence = 0;

enum RecordText {
    TextMotionOn = 324,
    TextMotionOff = 325,
    TextInputOn = 326,
    TextInputOff = 327,
    TextVideoLossOn = 328,
    TextVideoLossOff = 329,
    TextMotionType = 330,
    TextInputType = 331,
    TextUnknownType = 332,
    TextNoPicture = 333,
    TextNoRecording = 334,
};

// Little-endian 32-bit word n of the block, or false when the block is too short.
bool word(const QByteArray &block, int n, qint32 *out)
{
    // Word n ends at byte (n + 1) * 4, so word 1 needs a block of at least 8 bytes.
    if (block.size() < (n + 1) * 4)
        return false;
    // Starts at the highest byte and shifts down: the bytes 05 01 00 00 give 0x00000105, which is
    // 261. Building it bytewise keeps the result independent of the host's byte order and
    // alignment.
    quint32 raw = 0;
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | quint8(block.at(n * 4 + i));
    *out = qint32(raw);
    return true;
}

QString fileNameOf(const QString &path)
{
    // Both separators count, whichever comes last. Without one, lastIndexOf() gives -1 and mid(0)
    // returns the whole string.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QStandardItem *pathItem(const QString &path, int emptyText)
{
    // An empty path means no file was recorded for the alarm, so the cell shows the given text in
    // the default colour; blue marks the cells that name a file.
    if (path.isEmpty())
        return new QStandardItem(uiText(emptyText));
    auto *item = new QStandardItem(fileNameOf(path));
    item->setForeground(QBrush(Qt::blue));
    return item;
}
} // namespace

void Model_Alarm::resetSequence()
{
    g_sequence = 0;
}

qint64 Model_Alarm::lastSequence()
{
    return g_sequence;
}

ZKGroupChannel *Model_Alarm::findChannelByNumber(ZKGroupDevice *groupDevice, int number)
{
    if (!groupDevice)
        return nullptr;
    // The number is compared with the channel's NO, not its position in the list; the first match
    // wins.
    for (ZKGroupChannel *c : groupDevice->channels())
        if (c->NO == number)
            return c;
    return nullptr;
}

QString Model_Alarm::hddStateText(int state)
{
    switch (state) {
    case 0: return QStringLiteral("HDD ERROR");
    case 1: return QStringLiteral("OK");
    case 2: return QStringLiteral("HDD UNFORMAT");
    case 3: return QStringLiteral("ERROR");
    case 4: return QStringLiteral("FULL");
    case 5: return QStringLiteral("BAD");
    default: return QStringLiteral("Error!");
    }
}

Model_Alarm::Model_Alarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type, QObject *parent)
    : QObject(parent)
    , m_type(type)
    , m_groupDevice(groupDevice)
{
    m_sequence = ++g_sequence;
    // The names are copied, so the row stays readable after the device has left the tree and the
    // guarded pointers have become null.
    if (groupDevice) {
        if (const ZKGroup *group = groupDevice->parentGroup())
            m_groupName = group->Name;
        m_deviceName = groupDevice->Name;
    }

    if (type >= AlarmMotion && type <= AlarmVideoLoss) {
        qint32 number = 0, state = 0;
        ZKGroupChannel *channel = nullptr;
        // A short block leaves channel null, so it ends in the same invalid branch as an unknown
        // channel number.
        if (!word(block, 0, &number) || !word(block, 1, &state)) {
            qWarning("alarm of type %d: block of %lld bytes is too short", type, qlonglong(block.size()));
        } else {
            channel = findChannelByNumber(groupDevice, number);
        }
        if (!channel) {
            m_valid = false;
        } else {
            m_channel = channel;
            m_time = QDateTime::currentDateTime();
            m_channelName = channel->Name;
            // The alarm type itself is the index, so both arrays must keep the order motion,
            // input, video loss.
            static const int onText[] = {TextMotionOn, TextInputOn, TextVideoLossOn};
            static const int offText[] = {TextMotionOff, TextInputOff, TextVideoLossOff};
            // Any state other than 0 or 1 leaves the description empty and m_state at 0, yet the
            // record stays valid and is logged.
            if (state == 1) {
                m_state = 1;
                m_description = uiText(onText[type]);
            } else if (state == 0) {
                m_description = uiText(offText[type]);
            }
            if (type == AlarmMotion)
                logAlarmMotion(channel);
            else if (type == AlarmInput)
                logAlarmInput(channel);
            else
                logAlarmVideoLoss(channel);
        }
    } else if (type == AlarmHdd) {
        m_time = QDateTime::currentDateTime();
        m_state = 1;
        // Disk reports name no channel, so the record is attached to the device's channel 0. A
        // null device finds no channel either, which is why the other branch can use groupDevice
        // without a check.
        ZKGroupChannel *channel = findChannelByNumber(groupDevice, 0);
        if (!channel || block.isEmpty()) {
            if (block.isEmpty())
                qWarning("disk alarm without a disk state");
            m_valid = false;
        } else {
            m_channel = channel;
            m_channelName = channel->Name;
            // Read as unsigned, so a byte of 0x80 or more becomes 128 to 255 and not a negative
            // state.
            const int disk = quint8(block.at(0));
            m_description = hddStateText(disk);
            // The list shows every report; the log only a change of the device's disk state
            // (reports name no disk, so the state is the device's).
            const bool changed = groupDevice->loggedDiskState != disk;
            // Stored even when nothing is logged, so a return to OK counts as a change: the states
            // 4, 4, 1, 4 log "full" twice, for the first and the last report.
            groupDevice->loggedDiskState = disk;
            if (changed) {
                if (disk == 2)
                    logAlarmHddUnformatted(groupDevice);
                else if (disk == 4)
                    logAlarmHddFull(groupDevice);
                else if (disk != 1)
                    // A failed disk is logged whatever state names it ("HDD ERROR", "ERROR", an
                    // unknown one, "BAD"): the log's one disk-error entry says "HDD Error".
                    logAlarmHddBad(groupDevice);
            }
        }
    }

    // With the counter at 7, an invalid record takes 8 and sets it back to 7, so the next one gets
    // 8 again. This relies on no other record being made in between.
    if (!m_valid)
        --g_sequence; // an alarm that is not listed takes no number
}

QString Model_Alarm::alarmTypeText() const
{
    switch (m_type) {
    case AlarmMotion: return uiText(TextMotionType);
    case AlarmInput: return uiText(TextInputType);
    case AlarmVideoLoss: return uiText(TextVideoLossOn);
    case AlarmHdd: return QStringLiteral("HDD Error");
    default: return uiText(TextUnknownType);
    }
}

QString Model_Alarm::typeColumnText() const
{
    return m_type == AlarmHdd ? QStringLiteral("HDD Error!") : alarmTypeText();
}

QList<QStandardItem *> Model_Alarm::toRow() const
{
    auto *time = new QStandardItem(m_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The cell carries a plain pointer that does not keep the record alive, so the row must not be
    // used for lookups once the record is deleted.
    time->setData(QVariant::fromValue(const_cast<Model_Alarm *>(this)), kRecordRole);
    // The order of these eight cells is the column order of the table. The texts are copies, so a
    // path set later shows only after the row is rebuilt or its cell is changed.
    return {time,
            new QStandardItem(m_groupName),
            new QStandardItem(m_deviceName),
            new QStandardItem(m_channelName),
            new QStandardItem(typeColumnText()),
            new QStandardItem(m_description),
            pathItem(m_capturePath, TextNoPicture),
            pathItem(m_recordPath, TextNoRecording)};
}
