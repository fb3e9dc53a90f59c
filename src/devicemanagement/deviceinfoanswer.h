#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A device's answer to "/action/getDeviceInfo", read into the texts the device information
// panel shows. The answer comes from the network, so it is read with bounds: a body that is too
// large, not JSON, or not a JSON object is refused whole; a member of another type than
// expected, or an integer outside the 32-bit range, shows as an empty cell; disk and channel
// rows are capped.
struct DeviceInfoAnswer
{
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxDisks = 64;
    static constexpr int kMaxChannels = 256;

    QString deviceIp;
    QString p2pHostName;
    QString deviceName;
    QString httpPort;
    QString rtspPort;
    QString hddNumbers;
    // One row per disk: number, status, total, free, recording time left.
    QList<QStringList> disks;
    // One row per channel: label, live, record, motion, main fps, main kbps, sub fps, sub kbps.
    QList<QStringList> channels;

    // False (and nothing set) when the body is refused.
    static bool parse(const QByteArray &body, DeviceInfoAnswer *answer);
    // The text of a disk's "status" member; empty for an unknown value.
    static QString diskStatusText(qint64 status);
};
