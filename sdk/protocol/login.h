#pragma once
// The challenge-response login that opens every device session, inside TLS: both sides prove
// that they know the password key and bind the proof to this very TLS session through its
// exporter value, so a proof relayed into another connection fails.
#include "socketio.h"
#include "tlslink.h"
#include "wire.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace orvadex::proto {

struct Hello
{
    uint8_t encryptionMode = 1;
    uint8_t loginMode = 0;
    QByteArray clientNonce;
    QByteArray user;
    int32_t idType = 0;
    QByteArray serverName;
};

struct Challenge
{
    QByteArray serverNonce;
    uint32_t iterations = 0;
    QByteArray salt;
};

// Parsers of the two login answers a device sends; false on anything out of bounds.
bool parseChallenge(const QByteArray &payload, Challenge *out);
// The outcome word, and on success the device's proof.
bool parseLoginResult(const QByteArray &payload, uint32_t *outcome, QByteArray *deviceProof);

enum class LoginOutcome { Ok, WrongPassword, NoSuchUser, TooManyUsers, Refused, NoConnection };

// Client side, after the TLS handshake: Hello, Challenge, Proof, LoginResult. The device must
// prove itself too; a peer that answers "ok" without knowing the password is refused.
LoginOutcome clientLogin(TlsLink &link, FrameReader &reader, const Hello &hello, const QByteArray &password,
                         int timeoutMs, QString *error);

// What a device keeps of an account: the salt, the iteration count and the PBKDF2 verifier.
struct Verifier
{
    QByteArray salt;
    uint32_t iterations = kDefaultKdfIterations;
    QByteArray key;
};
Verifier makeVerifier(const QByteArray &password, uint32_t iterations = kDefaultKdfIterations);

// Device side: reads Hello, answers with a challenge (also for unknown users, with a salt that
// stays the same for the same name), checks the proof and sends the LoginResult. lookup gives
// the verifier of a user name (nothing: no such user); admit says whether one more session
// fits. Returns the outcome sent (LoginOk ...), or -1 when the client went away. An unknown
// name is given unknownIterations, the count the device's own accounts use, so that it looks
// like any other.
int deviceLogin(TlsLink &link, FrameReader &reader, int timeoutMs,
                const std::function<std::optional<Verifier>(const QByteArray &user)> &lookup,
                const std::function<bool()> &admit, Hello *hello, uint32_t unknownIterations = kDefaultKdfIterations);

bool sendFrame(TlsLink &link, Msg type, const QByteArray &payload, int timeoutMs);

} // namespace orvadex::proto
