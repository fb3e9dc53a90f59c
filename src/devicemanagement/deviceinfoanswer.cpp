#include "deviceinfoanswer.h"

#include <json/json.h>

#include <limits>
#include <memory>

namespace {

constexpr int kChannelColumns = 8;

bool isInt32(const Json::Value &v)
{
    return v.isInt() || (v.isIntegral() && v.isInt64() && v.asInt64() >= std::numeric_limits<int>::min()
                         && v.asInt64() <= std::numeric_limits<int>::max());
}

// A member as text: a missing member reads as empty, another type shows empty too.
QString textOf(const Json::Value &o, const char *name)
{
    const Json::Value &v = o[name];
    return v.isString() ? QString::fromUtf8(v.asCString()) : QString();
}

// An integer member divided (toward zero) and followed by a unit: a missing member reads as 0;
// another type or a number outside the 32-bit range shows as an empty cell.
QString numberOf(const Json::Value &o, const char *name, int divisor = 1, const char *unit = "")
{
    const Json::Value &v = o[name];
    if (v.isNull())
        return QString::number(0) + QLatin1String(unit);
    if (!isInt32(v))
        return QString();
    return QString::number(v.asInt() / divisor) + QLatin1String(unit);
}

// A missing member is false; a number counts when not 0; anything else is false.
bool flagOf(const Json::Value &o, const char *name)
{
    const Json::Value &v = o[name];
    if (v.isBool())
        return v.asBool();
    if (isInt32(v))
        return v.asInt() != 0;
    return false;
}

const Json::Value &elementOf(const Json::Value &array, Json::ArrayIndex i)
{
    static const Json::Value empty(Json::objectValue);
    if (!array.isArray() || i >= array.size() || !array[i].isObject())
        return empty;
    return array[i];
}

} // namespace

QString DeviceInfoAnswer::diskStatusText(qint64 status)
{
    switch (status) {
    case 0: return QStringLiteral("NONE");
    case 1: return QStringLiteral("OK");
    case 2: return QStringLiteral("UNFORMAT");
    case 3: return QStringLiteral("READONLY");
    case 4: return QStringLiteral("FULL");
    case 5: return QStringLiteral("BAD");
    default: return QString();
    }
}

bool DeviceInfoAnswer::parse(const QByteArray &body, DeviceInfoAnswer *answer)
{
    if (body.isEmpty() || body.size() > kMaxBodyBytes)
        return false;
    Json::CharReaderBuilder builder; // the default mode: comments allowed
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(body.constData(), body.constData() + body.size(), &root, &errors) || !root.isObject())
            return false;
    } catch (const std::exception &) {
        return false; // nesting beyond the limit
    }

    DeviceInfoAnswer a;
    a.deviceIp = textOf(root, "deviceIp");
    a.p2pHostName = textOf(root, "p2pHostName");
    a.deviceName = textOf(root, "deviceName");
    a.httpPort = numberOf(root, "httpPort");
    a.rtspPort = numberOf(root, "rtspPort");
    a.hddNumbers = numberOf(root, "HddNumbers");

    // As many disk rows as the device counts, up to the cap; rows past the end of "HddInfo"
    // read as empty disks.
    const Json::Value &hddNumbers = root["HddNumbers"];
    const int diskRows = isInt32(hddNumbers) ? qBound(0, hddNumbers.asInt(), kMaxDisks) : 0;
    const Json::Value &hddInfo = root["HddInfo"];
    for (int i = 0; i < diskRows; ++i) {
        const Json::Value &disk = elementOf(hddInfo, Json::ArrayIndex(i));
        const Json::Value &status = disk["status"];
        QString statusText;
        if (status.isNull())
            statusText = diskStatusText(0);
        else if (isInt32(status))
            statusText = diskStatusText(status.asInt());
        a.disks << QStringList{QString::number(i + 1), statusText, numberOf(disk, "totalSize", 1024, "G"),
                               numberOf(disk, "freeSize", 1024, "G"), numberOf(disk, "freeTime", 3600, "H")};
    }

    const Json::Value &channels = root["channel"];
    const int channelRows = channels.isArray() ? int(qMin<Json::ArrayIndex>(channels.size(), kMaxChannels)) : 0;
    for (int g = 0; g < channelRows; ++g) {
        const Json::Value &ch = elementOf(channels, Json::ArrayIndex(g));
        QStringList row(kChannelColumns);
        row[0] = QStringLiteral("CH") + QString::number(g + 1);
        const bool lost = flagOf(ch, "videoLoss");
        row[1] = lost ? QStringLiteral("OFF") : QStringLiteral("ON");
        if (!lost) {
            row[2] = flagOf(ch, "record_status") ? QStringLiteral("ON") : QStringLiteral("OFF");
            row[3] = flagOf(ch, "motion_status") ? QStringLiteral("ON") : QStringLiteral("OFF");
            row[4] = numberOf(ch, "mainstream_fps");
            row[5] = numberOf(ch, "mainstream_kbps");
            row[6] = numberOf(ch, "substream_fps");
            row[7] = numberOf(ch, "substream_kbps");
        }
        a.channels << row;
    }
    *answer = std::move(a);
    return true;
}
