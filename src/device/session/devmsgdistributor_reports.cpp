// Device status reports: the letter markers of live cells and the dated report file.
#include "devmsgdistributor.h"
#include "sessionhelpers.h"
#include "common/zklogcategories.h"

#include "zkdevice.h"

#include "common/appconfig.h"
#include "db/zkgroupchannel.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {
constexpr int kReportLabelWidth = 40; // the label field ends where the channel abilities start
constexpr int kMotionMask = 20;
constexpr int kAlarmInputMask = 28;
constexpr int kLine3Mask = 32;
constexpr int kDiskStates = 36;
constexpr int kDiskCount = 8;
constexpr int kRecordStates = 300;
constexpr int kLine5Mask = 336;
constexpr int kSMask = 344;
constexpr int kSaoCode = 372;
constexpr int kHighMotionMask = 380;
constexpr int kHighAlarmInputMask = 412;
constexpr int kHighRecordStates = 416;

// Edition report-file prefixes.
const char *const kStatusPrefix = "DeviceStatus";
const char *const kReportPrefix = "DeviceReport";

uint8_t byteAt(const QByteArray &data, int offset)
{
    return offset >= 0 && offset < data.size() ? uint8_t(data.at(offset)) : 0;
}

bool bitAt(const QByteArray &data, int offset, int n)
{
    return (wordAt(data, offset) >> (n % 32)) & 1u;
}

QByteArray fullReport(const QByteArray &report)
{
    QByteArray full = report.left(DevMsgDistributor::kStatusReportSize);
    if (full.size() < DevMsgDistributor::kStatusReportSize)
        full.append(QByteArray(DevMsgDistributor::kStatusReportSize - full.size(), '\0'));
    return full;
}

// "yyyy-MM-dd;hh:mm:ss;" from a time laid out as bytes 0-6 of a status report.
QString recordTime(const QByteArray &data, int offset)
{
    const int year = byteAt(data, offset) | (byteAt(data, offset + 1) << 8);
    return QString::asprintf("%04d-%02d-%02d;%02d:%02d:%02d;", year, byteAt(data, offset + 2),
                             byteAt(data, offset + 3), byteAt(data, offset + 4), byteAt(data, offset + 5),
                             byteAt(data, offset + 6));
}

QString reportLabel(const ZKDevice *device)
{
    const auto *label = reinterpret_cast<const char *>(device->devInfo.data() + ZKDevInfoRecord::kReportLabel);
    return QString::fromUtf8(label, qsizetype(qstrnlen(label, kReportLabelWidth)));
}
} // namespace

QList<ZKCellMarker> DevMsgDistributor::cellMarkers(const QByteArray &report, int length, int deviceKind, int n)
{
    QList<ZKCellMarker> ops;
    auto set = [&](int code, int slot, int variant, bool on) { ops.append(ZKCellMarker{code, slot, variant, on}); };
    set(191, 3, 1, false);
    set(192, 2, 1, false);
    set(212, 1, 1, false);
    set(213, 0, 1, false);
    set(194, 4, 0, false);
    set(195, 5, 0, false);
    set(204, 6, 0, false);

    const bool flag18 = edition(18);
    const bool flag48 = edition(48);
    const bool low = n < 32;
    const uint8_t state = byteAt(report, low ? kRecordStates + n : kHighRecordStates + n);
    const bool motion = low ? bitAt(report, kMotionMask, n) : bitAt(report, kHighMotionMask + 4 * (n / 32), n);
    const bool input = low ? bitAt(report, kAlarmInputMask, n)
                           : bitAt(report, kHighAlarmInputMask + 4 * (n / 32), n);

    if (!flag18 && !flag48 && deviceKind == 4) {
        const uint32_t code = wordAt(report, kSaoCode);
        static const bool s[8] = {false, true, false, false, true, true, false, true};
        static const bool a[8] = {false, false, false, true, false, true, true, true};
        static const bool o[8] = {false, false, true, false, true, false, true, true};
        const int c = code < 8 ? int(code) : 0;
        set(194, 4, 0, s[c]);
        set(195, 5, 0, a[c]);
        set(204, 6, 0, o[c]);
    }
    if (!flag48) {
        if (state == 3 || state == 5)
            set(191, 3, 1, true);
        if (motion)
            set(191, 3, 0, true);
    }
    if (!flag18 && !flag48) {
        if (state == 4 || state == 5)
            set(192, 2, 1, true);
        if (state == 1)
            set(212, 1, 1, true);
        if (input)
            set(192, 2, 0, true);
        if (state == 6)
            set(194, 4, 1, true);
        if (bitAt(report, kSMask + 4 * (n / 32), n))
            set(194, 4, 0, true);
        qCDebug(lcDevice) << "----------";
        if (n == 0) {
            int disk = byteAt(report, kDiskStates);
            // A short answer carries no disk states.
            if (disk == 0 && length < kStatusReportSize)
                disk = 1;
            qCDebug(lcDevice) << "disk state:" << disk;
            if (disk != 1)
                set(213, 0, 1, true);
        }
    }
    return ops;
}

void DevMsgDistributor::updateLiveCellIcons(const QByteArray &report, ZKDevice *device)
{
    if (!device)
        return;
    if (report.isEmpty()) {
        qWarning() << "status report of" << device->Name << "refused: empty";
        return;
    }
    const QByteArray full = fullReport(report);
    ZKSubsystemHooks *hooks = subsystemHooks();
    const QList<ZKGroupChannel *> channels = hooks->liveCellChannels(device);
    for (ZKGroupChannel *channel : channels) {
        if (!channel || channel->device() != device)
            continue;
        if (channel->NO >= ZKDevice::kMaxChannels) {
            qWarning() << "status report of" << device->Name << ": no channel" << channel->NO;
            continue;
        }
        hooks->applyLiveCellMarkers(channel, cellMarkers(full, int(report.size()), device->kind, channel->NO));
    }
}

void DevMsgDistributor::cacheStatusReport(const QByteArray &report, ZKDevice *device)
{
    if (!device)
        return;
    if (report.isEmpty()) {
        qWarning() << "status report of" << device->Name << "refused: empty";
        return;
    }
    m_statusReports.insert(device, fullReport(report));
    if (!m_reportDevices.contains(device))
        m_reportDevices.append(device);
    if (m_statusReports.size() == m_expectedReportCount) {
        m_allStatusReportsIn = true;
        emit StatusReportAllGet();
    }
}

void DevMsgDistributor::setExpectedReportCount(int count)
{
    m_expectedReportCount = count;
    // A new run: answers of an earlier run that came late must not complete this one.
    m_channelRecordReplies = 0;
}

void DevMsgDistributor::countLastRecordReport()
{
    ++m_channelRecordReplies;
    if (m_channelRecordReplies == m_expectedReportCount) {
        m_allChannelRecordsIn = true;
        m_channelRecordReplies = 0;
        emit LastReportAllGet();
    }
}

QStringList DevMsgDistributor::statusReportLines(ZKDevice *device, const QByteArray &reportIn, const QDateTime &now)
{
    const QByteArray report = fullReport(reportIn);
    const QString t = reportLabel(device);
    const int c = int(qMin<unsigned>(device->ChannelNum, ZKDevice::kMaxChannels));
    QStringList lines;

    QString line = t + QStringLiteral(";01;");
    if (byteAt(report, kDiskStates) == 0) {
        line += QStringLiteral("0;");
    } else {
        for (int k = 0; k < kDiskCount && byteAt(report, kDiskStates + k) != 0; ++k)
            line += QStringLiteral("1;");
    }
    line.chop(1);
    lines << line;

    line = t + QStringLiteral(";02;");
    for (int k = 0; k < 32; ++k)
        line += QString::number(byteAt(report, kRecordStates + k)) + QLatin1Char(';');
    for (int n = 32; n < c; ++n)
        line += QString::number(byteAt(report, kHighRecordStates + n)) + QLatin1Char(';');
    line.chop(1);
    lines << line;

    auto maskLine = [&](const char *number, int offset) {
        QString l = t + QLatin1String(number);
        for (int n = 0; n < c; ++n)
            l += (bitAt(report, offset, n) ? QStringLiteral("1;") : QStringLiteral("0;"));
        l.chop(1);
        return l;
    };
    lines << maskLine(";03;", kLine3Mask);

    lines << t + QStringLiteral(";04;") + recordTime(report, 0) + now.toString(QStringLiteral("yyyy-MM-dd"))
                 + QLatin1Char(';') + now.toString(QStringLiteral("hh:mm:ss"));

    lines << maskLine(";05;", kLine5Mask);

    line = t + QStringLiteral(";06;");
    for (int n = 0; n < c; ++n) {
        const int offset = n * ZKDevice::kRecordReportSize;
        line += QString::asprintf("%02d", n + 1) + QLatin1Char(';')
                + QString::number(byteAt(device->recordReports, offset + 9)) + QLatin1Char(';')
                + recordTime(device->recordReports, offset);
    }
    line.chop(1);
    lines << line;
    return lines;
}

QString DevMsgDistributor::writeStatusReport()
{
    if (m_reportDevices.isEmpty())
        return {};
    m_allStatusReportsIn = false;
    m_allChannelRecordsIn = false;
    const AppConfig *config = AppConfig::instance();
    const QString folder = config ? config->reportPath.value() : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning() << "report folder" << folder << "cannot be created";
        return {};
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString prefix = QString::fromLatin1(edition(31) ? kStatusPrefix : kReportPrefix);
    const QString path = folder + QLatin1Char('/') + prefix + now.toString(QStringLiteral("yyyyMMdd"))
                         + now.toString(QStringLiteral("hhmmss")) + QStringLiteral(".txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning() << "report file" << path << "cannot be written:" << file.errorString();
        return {};
    }
    for (ZKDevice *device : std::as_const(m_reportDevices)) {
        const QStringList lines = statusReportLines(device, m_statusReports.value(device), now);
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    file.close();
    m_reportDevices.clear();
    m_statusReports.clear();
    subsystemHooks()->notice(path, 3, 3000);
    return path;
}
