#pragma once
// Framing, message codes and login proofs of the device protocol (see PROTOCOL.md in this
// folder). The connection itself runs TLS 1.3 (tlslink.h).
#include "bytes.h"

#include <QtCore/QByteArray>
#include <cstdint>
#include <optional>

namespace orvadex::proto {

constexpr uint32_t kMagic = 0x5844564F; // "OVDX"
constexpr uint8_t kVersion = 1;
constexpr int kHeaderSize = 24;
constexpr uint32_t kMaxPayload = 4u * 1024 * 1024;
constexpr int kNonceSize = 16;
constexpr int kProofSize = 32;
constexpr int kSaltSize = 16;
constexpr int kMaxSaltSize = 64;
// Bounds of the PBKDF2 iteration count a device may state: a stranger cannot make a login
// burn seconds of CPU, nor offer a key that is cheap to guess.
constexpr uint32_t kMinKdfIterations = 10000;
constexpr uint32_t kMaxKdfIterations = 2000000;
constexpr uint32_t kDefaultKdfIterations = 100000;
constexpr int kMaxUserName = 64;
constexpr int kMaxServerName = 255;

enum FrameFlag : uint8_t {
    FlagReply = 0x02, // answer to the request with the same request id
};

enum class Msg : uint16_t {
    // login
    Hello = 0x0001,
    Challenge = 0x0002,
    Proof = 0x0003,
    LoginResult = 0x0004,
    // control plane
    GetDevInfo = 0x0010,
    PtzControl = 0x0011,
    QueryParam = 0x0020,
    SetParam = 0x0021,
    RemoteTest = 0x0030,
    RemoteTestReply = 0x0031,
    SimpleCmd = 0x0032,
    DeviceMessage = 0x0040,
    AlarmSubscribe = 0x0041,
    QueryLog = 0x0050,
    UpgradeStart = 0x0060,
    UpgradeData = 0x0061,
    UpgradeProgress = 0x0062,
    UpgradeStop = 0x0063,
    Keepalive = 0x0070,
    // second device family: JSON command text carried as a payload
    JsonCommand = 0x0100,
    // media plane (0x0200..0x02FF): preview, playback, download and talk streams
    StreamStart = 0x0200,
    StreamData = 0x0201,
    StreamStop = 0x0202,
    StreamStatus = 0x0203,
    QueryRecord = 0x0204,
    StreamControl = 0x0205,
    Capture = 0x0206,
    // LAN search over UDP
    SearchProbe = 0x0400,
    SearchHit = 0x0401,
    SetNetwork = 0x0402,
    SetNetworkResult = 0x0403,
    SetNetworkChallenge = 0x0404,
    SetNetworkChallengeReply = 0x0405,
};

// Result words carried in replies.
enum Status : uint32_t {
    StatusOk = 0,
    StatusFailed = 1,
    StatusUnsupported = 2,
    StatusBadRequest = 3,
};

// Login outcome in LoginResult.
enum LoginStatus : uint32_t {
    LoginOk = 0,
    LoginWrongPassword = 1,
    LoginNoSuchUser = 2,
    LoginTooManyUsers = 3,
    LoginBadRequest = 4,
};

// Parameter query kinds.
enum ParamKind : uint32_t { ParamCurrent = 0, ParamDefault = 1, ParamTemporary = 2 };

struct FrameHeader
{
    uint32_t magic = kMagic;
    uint8_t version = kVersion;
    uint8_t flags = 0;
    uint16_t type = 0;
    uint32_t requestId = 0;
    uint32_t stream = 0; // 0 = control; media streams use their own ids
    uint32_t seq = 0; // unused, 0
    uint32_t length = 0;
};

struct Frame
{
    FrameHeader header;
    QByteArray payload;
    Msg type() const { return Msg(header.type); }
};

QByteArray encodeHeader(const FrameHeader &h);
// Parses and checks a header: magic, version, payload bound. Empty on a bad header.
std::optional<FrameHeader> decodeHeader(const QByteArray &bytes, uint32_t maxPayload = kMaxPayload);
QByteArray encodeFrame(FrameHeader h, const QByteArray &payload);

// Accumulates stream bytes and yields whole frames; a bad header poisons the decoder.
class FrameDecoder
{
public:
    explicit FrameDecoder(uint32_t maxPayload = kMaxPayload) : m_max(maxPayload) {}
    void feed(const QByteArray &bytes);
    // Next frame when one is complete; sets failed() on a malformed header.
    std::optional<Frame> next();
    bool failed() const { return m_failed; }
    // Bytes of a frame that is not whole yet are held.
    bool midFrame() const { return m_pos < m_buffer.size(); }

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_pos = 0; // start of the first frame not yet taken
    uint32_t m_max;
    bool m_failed = false;
};

// Login inside TLS: keyed hashes over both nonces and the session's exporter value, so the
// password never crosses the wire and a proof is worth nothing on another connection.
QByteArray randomBytes(int n);
// PBKDF2-HMAC-SHA256 of the password: the verifier a device keeps instead of the password.
QByteArray passwordVerifier(const QByteArray &password, const QByteArray &salt, uint32_t iterations);
QByteArray clientProof(const QByteArray &verifier, const QByteArray &exporter, const QByteArray &clientNonce,
                       const QByteArray &serverNonce, const QByteArray &user);
QByteArray deviceProof(const QByteArray &verifier, const QByteArray &exporter, const QByteArray &clientNonce,
                       const QByteArray &serverNonce, const QByteArray &user);
bool constantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace orvadex::proto
