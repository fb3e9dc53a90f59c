/*
 * Runs both ends of the login exchange over an established TLS link: Hello, Challenge, Proof,
 * LoginResult. Each side derives the proofs from the password key, the link's exporter value, both
 * nonces and the user name, so both must feed identical bytes into them. The client checks the
 * device's proof before it reports success, and the device sends its own proof only after the
 * client's has matched. The parsers fill their outputs as they read, so these count only when the
 * parser returns true.
 */
#include "login.h"

#include <QtCore/QCryptographicHash>

namespace orvadex::proto {

bool sendFrame(TlsLink &link, Msg type, const QByteArray &payload, int timeoutMs)
{
    FrameHeader h;
    h.type = uint16_t(type);
    return link.send(encodeFrame(h, payload), timeoutMs);
}

// The iteration count comes from the peer and sets how much work passwordVerifier does next, so it
// is bounded here; trailing bytes or a salt under 8 bytes also fail.
bool parseChallenge(const QByteArray &payload, Challenge *out)
{
    ByteReader r(payload);
    out->serverNonce = r.bytes(kNonceSize);
    out->iterations = r.u32();
    out->salt = r.blob(kMaxSaltSize);
    return r.ok() && r.atEnd() && out->salt.size() >= 8 && out->iterations >= kMinKdfIterations
        && out->iterations <= kMaxKdfIterations;
}

bool parseLoginResult(const QByteArray &payload, uint32_t *outcome, QByteArray *proof)
{
    ByteReader r(payload);
    *outcome = r.u32();
    if (!r.ok())
        return false;
    // A refusal is the four-byte outcome word alone, so anything after it fails, and proof stays
    // untouched.
    if (*outcome != LoginOk)
        return r.atEnd();
    *proof = r.bytes(kProofSize);
    return r.ok() && r.atEnd();
}

LoginOutcome clientLogin(TlsLink &link, FrameReader &reader, const Hello &hello, const QByteArray &password, int timeoutMs,
                         QString *error)
{
    auto broken = [&](const QString &why) {
        if (error)
            *error = why;
        return LoginOutcome::NoConnection;
    };
    // The nonce is fresh for each login; hello.clientNonce is not used on this side.
    const QByteArray clientNonce = randomBytes(kNonceSize);
    ByteWriter w;
    w.u8(hello.encryptionMode).u8(hello.loginMode).u16(0).bytes(clientNonce).str(hello.user.left(kMaxUserName))
        .i32(hello.idType).str(hello.serverName.left(kMaxServerName));
    if (!sendFrame(link, Msg::Hello, w.data(), timeoutMs))
        return broken(QStringLiteral("login cut off"));
    Frame f;
    Challenge ch;
    if (reader.read(link, timeoutMs, &f) != FrameReader::Result::Frame || f.type() != Msg::Challenge)
        return broken(QStringLiteral("no login challenge"));
    if (!parseChallenge(f.payload, &ch))
        return broken(QStringLiteral("malformed login challenge"));
    QByteArray key = passwordVerifier(password, ch.salt, ch.iterations);
    // The name is cut exactly as it was in the Hello, because the device computes its proofs over
    // the name it received.
    const QByteArray user = hello.user.left(kMaxUserName);
    const QByteArray proof = clientProof(key, link.exporter(), clientNonce, ch.serverNonce, user);
    // Computed now, while the key still exists: it is overwritten before anything more is sent.
    const QByteArray expected = deviceProof(key, link.exporter(), clientNonce, ch.serverNonce, user);
    key.fill(0);
    if (!sendFrame(link, Msg::Proof, proof, timeoutMs))
        return broken(QStringLiteral("login cut off"));
    uint32_t outcome = 0;
    QByteArray theirs;
    if (reader.read(link, timeoutMs, &f) != FrameReader::Result::Frame || f.type() != Msg::LoginResult)
        return broken(QStringLiteral("no login result"));
    if (!parseLoginResult(f.payload, &outcome, &theirs))
        return broken(QStringLiteral("malformed login result"));
    switch (outcome) {
    case LoginOk:
        if (!constantTimeEqual(theirs, expected)) {
            if (error)
                *error = QStringLiteral("the device failed to prove that it knows the password");
            return LoginOutcome::Refused;
        }
        return LoginOutcome::Ok;
    case LoginWrongPassword:
        return LoginOutcome::WrongPassword;
    case LoginNoSuchUser:
        return LoginOutcome::NoSuchUser;
    case LoginTooManyUsers:
        return LoginOutcome::TooManyUsers;
    // Also takes LoginBadRequest and codes this side does not know; error stays as it was.
    default:
        return LoginOutcome::Refused;
    }
}

Verifier makeVerifier(const QByteArray &password, uint32_t iterations)
{
    Verifier v;
    // A new salt per call gives equal passwords different keys, so salt, count and key must be
    // kept together.
    v.salt = randomBytes(kSaltSize);
    v.iterations = iterations;
    v.key = passwordVerifier(password, v.salt, iterations);
    return v;
}

int deviceLogin(TlsLink &link, FrameReader &reader, int timeoutMs,
                const std::function<std::optional<Verifier>(const QByteArray &)> &lookup, const std::function<bool()> &admit,
                Hello *hello, uint32_t unknownIterations)
{
    Frame f;
    if (reader.read(link, timeoutMs, &f) != FrameReader::Result::Frame || f.type() != Msg::Hello)
        return -1;
    ByteReader hr(f.payload);
    hello->encryptionMode = hr.u8();
    hello->loginMode = hr.u8();
    // Skips the 16-bit zero the client writes; these reads must keep the order of clientLogin's
    // writes.
    hr.u16();
    hello->clientNonce = hr.bytes(kNonceSize);
    hello->user = hr.str(kMaxUserName);
    hello->idType = hr.i32();
    hello->serverName = hr.str(kMaxServerName);
    ByteWriter res;
    if (!hr.ok()) {
        res.u32(LoginBadRequest);
        sendFrame(link, Msg::LoginResult, res.data(), timeoutMs);
        return LoginBadRequest;
    }
    const std::optional<Verifier> account = lookup(hello->user);
    // An unknown name gets a challenge like any other, with a salt of its own that does not
    // change between attempts, so the answer does not tell which names exist.
    static const QByteArray unknownSecret = randomBytes(32);
    Challenge ch;
    ch.serverNonce = randomBytes(kNonceSize);
    ch.iterations = account ? account->iterations : unknownIterations;
    ch.salt = account ? account->salt
                      : QCryptographicHash::hash(unknownSecret + hello->user, QCryptographicHash::Sha256).left(kSaltSize);
    ByteWriter cw;
    cw.bytes(ch.serverNonce).u32(ch.iterations).blob(ch.salt);
    if (!sendFrame(link, Msg::Challenge, cw.data(), timeoutMs))
        return -1;
    if (reader.read(link, timeoutMs, &f) != FrameReader::Result::Frame || f.type() != Msg::Proof)
        return -1;
    // The order matters: admit is asked only once the proof has matched, so an unknown name or a
    // wrong password never reaches it.
    uint32_t outcome;
    if (!account)
        outcome = LoginNoSuchUser;
    else if (!constantTimeEqual(f.payload, clientProof(account->key, link.exporter(), hello->clientNonce, ch.serverNonce, hello->user)))
        outcome = LoginWrongPassword;
    else if (admit && !admit())
        outcome = LoginTooManyUsers;
    else
        outcome = LoginOk;
    res.u32(outcome);
    if (outcome == LoginOk)
        res.bytes(deviceProof(account->key, link.exporter(), hello->clientNonce, ch.serverNonce, hello->user));
    // A -1 from here can follow an admit that returned true, so it does not mean that admit was
    // not called.
    if (!sendFrame(link, Msg::LoginResult, res.data(), timeoutMs))
        return -1;
    return int(outcome);
}

} // namespace orvadex::proto
