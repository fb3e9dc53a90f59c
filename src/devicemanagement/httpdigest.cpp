/*
 * Answers a server's Digest challenge in two steps. pickChallenge splits the header values into
 * schemes with parameters and keeps the first one it can answer; authorization then hashes the
 * credentials with that challenge and builds the reply header. No state is kept between calls, so
 * the caller supplies the cnonce and the nonce count. The algorithm text in the Challenge links
 * the steps: it selects the hash and the session form.
 */
#include "httpdigest.h"

#include <QCryptographicHash>
#include <QHash>

namespace HttpDigest {

namespace {

struct Parsed
{
    QByteArray scheme;
    QHash<QByteArray, QByteArray> params;
};

// Bytes from 128 up fail whether char is signed (negative, so below the blank) or unsigned (above
// 126).
bool isTokenChar(char c)
{
    return c > ' ' && c < 127 && c != ',' && c != '=' && c != '"';
}

// Splits one header value into its challenges: a scheme token, then name=value parameters
// (values quoted or bare) separated by commas, up to the next scheme token.
QList<Parsed> parseChallenges(const QByteArray &value)
{
    QList<Parsed> out;
    qsizetype i = 0;
    const qsizetype n = value.size();
    // Commas may be skipped only between items. Around "=" they must stay: in "realm=,nonce=x" the
    // realm is empty and must not take "nonce" as its value.
    auto skip = [&](bool commas) {
        while (i < n && (value[i] == ' ' || value[i] == '\t' || (commas && value[i] == ',')))
            ++i;
    };
    while (i < n) {
        skip(true);
        const qsizetype start = i;
        while (i < n && isTokenChar(value[i]))
            ++i;
        const QByteArray token = value.mid(start, i - start);
        // Also reached after trailing blanks or commas. Without this return the loop would never
        // advance past such a character.
        if (token.isEmpty())
            return out; // stray character: stop at what was understood
        skip(false);
        // A "=" after the token decides its role: 'Basic realm="a", Digest nonce="b"' gives basic
        // with realm a, then digest with nonce b.
        if (i < n && value[i] == '=') {
            ++i;
            skip(false);
            QByteArray v;
            if (i < n && value[i] == '"') {
                ++i;
                while (i < n && value[i] != '"') {
                    // An escaped character is taken literally, so \" does not end the value.
                    if (value[i] == '\\' && i + 1 < n)
                        ++i;
                    v += value[i++];
                }
                if (i >= n)
                    return out; // unterminated quote
                ++i;
            } else {
                const qsizetype vs = i;
                while (i < n && isTokenChar(value[i]))
                    ++i;
                v = value.mid(vs, i - vs);
            }
            if (out.isEmpty())
                return out; // a parameter before any scheme
            // Lower-case names make the lookups case-insensitive; a repeated parameter replaces
            // the earlier one.
            out.last().params.insert(token.toLower(), v);
        } else {
            out.append({token.toLower(), {}});
        }
    }
    return out;
}

QCryptographicHash::Algorithm hashOf(const QByteArray &algorithm)
{
    // The prefix test also covers the "-sess" form; pickChallenge lets only MD5 and SHA-256 names
    // through.
    return algorithm.startsWith("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
}

QByteArray hex(QCryptographicHash::Algorithm algorithm, const QByteArray &text)
{
    return QCryptographicHash::hash(text, algorithm).toHex();
}

QByteArray quoted(const QByteArray &text)
{
    QByteArray out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

bool pickChallenge(const QList<QByteArray> &headerValues, Challenge *challenge)
{
    for (const QByteArray &value : headerValues) {
        if (value.size() > kMaxHeaderLength)
            continue;
        for (const Parsed &p : parseChallenges(value)) {
            if (p.scheme != "digest")
                continue;
            Challenge c;
            c.realm = p.params.value("realm");
            c.nonce = p.params.value("nonce");
            c.opaque = p.params.value("opaque");
            c.algorithm = p.params.value("algorithm", "MD5").toUpper();
            const QList<QByteArray> qops = p.params.value("qop").split(',');
            for (const QByteArray &q : qops)
                c.qopAuth = c.qopAuth || q.trimmed().toLower() == "auth";
            const bool known = c.algorithm == "MD5" || c.algorithm == "MD5-SESS" || c.algorithm == "SHA-256"
                               || c.algorithm == "SHA-256-SESS";
            // A qop list without "auth" (auth-int only) cannot be answered here.
            const bool protection = c.qopAuth || !p.params.contains("qop");
            const bool sess = c.algorithm.endsWith("-SESS");
            // The session form hashes the cnonce into HA1, and the cnonce is sent only with qop,
            // so it needs qop "auth".
            if (c.nonce.isEmpty() || !known || !protection || (sess && !c.qopAuth))
                continue;
            // authorization tests for the lower-case suffix and sends this text back.
            c.algorithm.replace("-SESS", "-sess");
            *challenge = c;
            return true;
        }
    }
    return false;
}

QByteArray authorization(const Challenge &c, const QByteArray &method, const QByteArray &uri, const QString &user,
                         const QString &password, const QByteArray &cnonce, quint32 nonceCount)
{
    const QCryptographicHash::Algorithm h = hashOf(c.algorithm);
    const QByteArray userBytes = user.toUtf8();
    QByteArray ha1 = hex(h, userBytes + ':' + c.realm + ':' + password.toUtf8());
    if (c.algorithm.endsWith("-sess"))
        ha1 = hex(h, ha1 + ':' + c.nonce + ':' + cnonce);
    const QByteArray ha2 = hex(h, method + ':' + uri);
    // Eight hex digits, zero-padded: 1 becomes "00000001", 26 becomes "0000001a".
    const QByteArray nc = QByteArray::number(nonceCount, 16).rightJustified(8, '0');
    const QByteArray response = c.qopAuth ? hex(h, ha1 + ':' + c.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                          : hex(h, ha1 + ':' + c.nonce + ':' + ha2);
    QByteArray out = "Digest username=" + quoted(userBytes) + ", realm=" + quoted(c.realm) + ", nonce="
        + quoted(c.nonce) + ", uri=" + quoted(uri) + ", algorithm=" + c.algorithm + ", response=" + quoted(response);
    if (!c.opaque.isEmpty())
        out += ", opaque=" + quoted(c.opaque);
    // The server recomputes the response from these values, so they must be the very ones hashed
    // above.
    if (c.qopAuth)
        out += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
    return out;
}

} // namespace HttpDigest
