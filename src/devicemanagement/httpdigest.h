#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// HTTP Digest access authentication (RFC 7616) on the client side: the only scheme the console
// answers with a device's credentials. A challenge of any other scheme (Basic sends the password
// itself) is never answered.
namespace HttpDigest {

// Outside bytes: longer header values are refused.
constexpr int kMaxHeaderLength = 4096;

struct Challenge
{
    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    QByteArray algorithm;   // "MD5", "MD5-sess", "SHA-256" or "SHA-256-sess"
    bool qopAuth = false;   // the server offers qop "auth"; false: the RFC 2069 form
};

// The first Digest challenge the header values ("WWW-Authenticate", each may hold several
// challenges) offer with an algorithm and protection the console can answer. False when there
// is none.
bool pickChallenge(const QList<QByteArray> &headerValues, Challenge *challenge);

// The "Authorization" header value answering the challenge for this request.
QByteArray authorization(const Challenge &challenge, const QByteArray &method, const QByteArray &uri,
                         const QString &user, const QString &password, const QByteArray &cnonce,
                         quint32 nonceCount = 1);

} // namespace HttpDigest
