#pragma once
// Firmware upgrade over FTP, as a device runs it after the console's command 320: the device
// fetches the image named by its upgrade settings from an FTP server (libcurl), reports its
// progress as message 203 (byte 0 percent, byte 1 state) and installs the image only when its
// SHA-256 is the one the upgrade settings name.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <atomic>
#include <functional>

namespace orvadex::emu {

// Message 203 states.
enum FtpUpgradeState { FtpUpgradeRunning = 1, FtpUpgradeDone = 2, FtpUpgradeFailed = 3 };

// Byte 332 of the status report: what the device says of its upgrade.
enum FtpUpgradeOfferCode { FtpNoOffer = 0, FtpOffered = 1, FtpStartAtOnce = 5 };

struct FtpUpgradeOffer
{
    QByteArray url;            // ftp://host:port/path
    QByteArray user;
    QByteArray password;
    QByteArray sha256;         // the image's expected SHA-256 (32 bytes)
    bool startAtOnce = false;  // the status report asks the console to start without asking
    qint64 bytesPerSecond = 0; // transfer pace (0: as fast as the link goes)
    bool isNull() const { return url.isEmpty(); }
};

constexpr qint64 kMaxFirmwareSize = 64 * 1024 * 1024;

// Fetches and checks the image; reports whole percents through progress while the transfer
// runs. Stops early when stopping turns true. On success the image is in *image.
bool fetchFirmware(const FtpUpgradeOffer &offer, const std::function<void(int percent)> &progress,
                   const std::atomic<bool> &stopping, QByteArray *image, QString *error);

// The payload of message 203.
QByteArray ftpUpgradeMessage(int percent, int state);

} // namespace orvadex::emu
