#pragma once
// Devices of the second family in the emulator: they speak JSON command messages over the
// device protocol's framing (TLS 1.3, login by challenge and response) and answer
// the UDP discovery probe. See sdk/protocol/JSONPROTOCOL.md.
#include "protocol/tlslink.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <string>

namespace orvadex::emu {

struct JsonDeviceOptions
{
    QByteArray host = "127.0.0.1";
    uint16_t port = 0;           // 0: every device picks a free port; else port, port+1, ... (keptports.h)
    int devices = 1;
    int discoveryPort = -1;      // -1: no discovery; 0: a free port; else that port (7971)
    QByteArray user = "admin";
    QByteArray password = "admin123";
    int channels = 4;
    QString stateDir;               // device keys kept across restarts when set
    uint32_t kdfIterations = 10000; // PBKDF2 iterations of the password verifier (the least the SDK accepts)
};

class JsonDevices
{
public:
    explicit JsonDevices(JsonDeviceOptions options);
    ~JsonDevices();
    JsonDevices(const JsonDevices &) = delete;
    JsonDevices &operator=(const JsonDevices &) = delete;

    bool start(QString *error);
    void stop();

    int deviceCount() const;
    uint16_t port(int device) const;
    uint16_t discoveryPort() const;
    int channels(int device) const;

    // Sends a device message (for example ALARMINFO) to every logged-in session of the device.
    void pushMessage(int device, const std::string &jsonText);
    // Command messages the device received, oldest first, as the device read them: the newest
    // 1000.
    QList<QByteArray> commands(int device) const;
    // The address the device names in its discovery answer (default: the listening host).
    void setAnnouncedAddress(int device, const QByteArray &address);
    int sessionCount(int device) const;
    // Threads the devices hold: their listeners' and one for each connection still open.
    int threadCount() const;
    // Logins that reached the device since it started, taken or refused: unlike the sessions,
    // a count that never goes down.
    int loginAttempts(int device) const;
    // The fingerprint of the device's TLS certificate; replaceCertificate gives the device a
    // new key pair, as after a factory reset.
    QByteArray certificateFingerprint(int device) const;
    void replaceCertificate(int device);
    // The device answers every command with cut-off JSON text (a broken peer).
    void setMalformedReplies(int device, bool on);
    // The device stops answering and sending but keeps its connections open.
    void setSilent(int device, bool on);

    // The recording schedule every channel follows: in every hour a normal recording from
    // hh:00:00 to hh:01:00 (type 0) and an alarm recording from hh:01:00 to hh:02:00 (type 1).
    static constexpr int kRecordingSeconds = 60;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// The key pair and certificate of an emulated device: in the state folder as <stem>.crt and
// <stem>.key (made once), or without a state folder one per stem for the life of the process,
// so that a device restarted in the same process keeps its certificate.
proto::DeviceIdentity emulatorIdentity(const QString &stateDir, const QString &stem, const QByteArray &name,
                                       QString *error);

// Name of a recording on the device: "ch<cc>_<yyyyMMddHHmmss>_<yyyyMMddHHmmss>.rf".
std::string jsonRecordingName(int channel, int64_t startUtc, int64_t endUtc);

} // namespace orvadex::emu
