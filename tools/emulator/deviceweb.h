#pragma once
// The device's HTTP actions: "/action/getDeviceInfo" answers the device's state as JSON to a
// client that proves the device credentials with HTTP Digest (RFC 7616, MD5 with qop "auth").
// The device keeps H(user:realm:password), never the password, as a web server's digest file does.
#include "ftpupgrade.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <chrono>
#include <map>
#include <mutex>

namespace orvadex::emu {

constexpr char kDigestRealm[] = "Orvadex device";

// What the device keeps of its web password: the account and H(user:realm:password) in hex.
struct DigestSecret
{
    QByteArray user;
    QByteArray ha1; // lower-case hex MD5
    bool isNull() const { return ha1.isEmpty(); }
};
DigestSecret makeDigestSecret(const QByteArray &user, const QByteArray &password);

// The nonces a device has handed out: each lives a while and takes each nonce count once.
class DigestNonces
{
public:
    QByteArray issue();
    // True when the nonce was issued here, is still fresh and the count was not used before.
    bool accept(const QByteArray &nonce, uint32_t count);

private:
    struct Entry
    {
        std::chrono::steady_clock::time_point until;
        uint32_t lastCount = 0;
    };
    std::mutex m_mutex;
    std::map<QByteArray, Entry> m_nonces;
};

// The facts the device-information answer reports.
struct DeviceWebFacts
{
    QByteArray name;
    QByteArray ip;
    QByteArray p2pId;
    int httpPort = 0;
    int rtspPort = 554;
    int channels = 1;
    int analogChannels = 0;
};
QByteArray deviceInfoJson(const DeviceWebFacts &facts);

// A canned answer that replaces the device's own (tests: foreign bodies, error statuses).
struct WebAnswerOverride
{
    int status = 0; // 0: none
    QByteArray body;
};

// One HTTP request of the device-information action; returns the whole HTTP answer. The
// request is the raw request head ("GET ... HTTP/1.1" and its header lines).
QByteArray answerDeviceInfoRequest(const QByteArray &request, const DigestSecret &secret, DigestNonces &nonces,
                                   const DeviceWebFacts &facts, const WebAnswerOverride &override);

// Whether a request head names the device-information action.
bool isDeviceInfoRequest(const QByteArray &requestLine);

// A device's web side and firmware upgrade: its web account, handed-out nonces, and the FTP
// upgrade it offers. Guarded by its own mutex.
struct DeviceWebState
{
    mutable std::mutex mutex;
    DigestSecret secret;
    DigestNonces nonces;
    WebAnswerOverride override;
    int requests = 0;          // device-information requests seen, answered or not
    FtpUpgradeOffer offer;
    bool upgrading = false;
    int upgradeStarts = 0;     // command 320 received
    QByteArray installed;      // the image the last good upgrade installed
};

} // namespace orvadex::emu
