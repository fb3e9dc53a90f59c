/*
 * Answers the HTTP device-information action of an emulated device behind Digest authentication.
 * answerDeviceInfoRequest() takes the raw request head, has digestParams() split its Authorization
 * header, recomputes the expected response from the stored DigestSecret and, when the other checks
 * hold, uses up the nonce count through DigestNonces::accept(). A request that fails gets a 401
 * with a new nonce from issue(), so a client without a nonce needs two requests: one to get it,
 * one to prove the password. A request that passes gets deviceInfoJson() or the canned override.
 * The nonce table is shared between requests and locks itself.
 */
#include "deviceweb.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QRandomGenerator>

namespace orvadex::emu {

namespace {

constexpr auto kNonceLifetime = std::chrono::minutes(5);
// Bounds the table that unanswered challenges fill, since a 401 stores a nonce whether or not the
// client comes back.
constexpr size_t kMaxNonces = 256;
constexpr char kActionPath[] = "/action/getDeviceInfo";

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Compares without an early exit, so the time taken tells nothing about the expected value.
bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// The parameters of an "Authorization: Digest ..." header; empty when there is none.
QMap<QByteArray, QByteArray> digestParams(const QByteArray &request)
{
    QMap<QByteArray, QByteArray> params;
    for (const QByteArray &rawLine : request.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "authorization")
            continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        if (!value.toLower().startsWith("digest "))
            return {};
        // Drops the seven characters of "digest ". The scheme was matched in lower case, but the
        // value keeps its case, because the user name, nonce and uri are compared or hashed as
        // sent.
        value = value.mid(7);
        qsizetype i = 0;
        while (i < value.size()) {
            while (i < value.size() && (value[i] == ' ' || value[i] == ','))
                ++i;
            const qsizetype eq = value.indexOf('=', i);
            if (eq < 0)
                break;
            const QByteArray key = value.mid(i, eq - i).trimmed().toLower();
            i = eq + 1;
            QByteArray v;
            // A quoted value ends at its closing quote and not at a comma, so uri="/a?x=1,2" stays
            // one value; a backslash takes the next character as it is. An unquoted value such as
            // qop=auth ends at the comma.
            if (i < value.size() && value[i] == '"') {
                ++i;
                while (i < value.size() && value[i] != '"') {
                    if (value[i] == '\\' && i + 1 < value.size())
                        ++i;
                    v += value[i++];
                }
                ++i; // the closing quote
            } else {
                const qsizetype end = value.indexOf(',', i);
                v = value.mid(i, end < 0 ? -1 : end - i).trimmed();
                i = end < 0 ? value.size() : end;
            }
            if (params.contains(key))
                return {}; // a parameter given twice: refused whole
            params.insert(key, v);
        }
        // The first Authorization header decides; a later one is not looked at.
        return params;
    }
    return params;
}

QByteArray httpAnswer(const QByteArray &status, const QByteArray &extraHeaders, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\n" + extraHeaders + "Content-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

DigestSecret makeDigestSecret(const QByteArray &user, const QByteArray &password)
{
    DigestSecret s;
    s.user = user;
    // The realm is part of the hash, so a changed kDigestRealm would make stored secrets useless,
    // and they could not be made again without the password.
    s.ha1 = md5Hex(user + ':' + kDigestRealm + ':' + password);
    return s;
}

QByteArray DigestNonces::issue()
{
    QByteArray raw(16, '\0');
    // Fills the 16 bytes as four 32-bit words; toHex() turns them into 32 characters.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + raw.size()));
    const QByteArray nonce = raw.toHex();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    // Expired nonces go first, so a fresh one is given up just when 256 of them are still alive.
    // The one given up is the first in key order, and its client gets a new challenge.
    for (auto it = m_nonces.begin(); it != m_nonces.end();)
        it = it->second.until < now ? m_nonces.erase(it) : std::next(it);
    if (m_nonces.size() >= kMaxNonces)
        m_nonces.erase(m_nonces.begin());
    m_nonces[nonce] = Entry{now + kNonceLifetime, 0};
    return nonce;
}

bool DigestNonces::accept(const QByteArray &nonce, uint32_t count)
{
    std::lock_guard lock(m_mutex);
    auto it = m_nonces.find(nonce);
    // Counts must rise: after 5 was taken, 5 and 3 are refused and 6 passes. lastCount starts at
    // 0, so a count of 0 is refused too.
    if (it == m_nonces.end() || it->second.until < std::chrono::steady_clock::now() || count <= it->second.lastCount)
        return false;
    it->second.lastCount = count;
    return true;
}

QByteArray deviceInfoJson(const DeviceWebFacts &facts)
{
    QJsonObject o;
    o.insert(QLatin1String("deviceIp"), QString::fromUtf8(facts.ip));
    o.insert(QLatin1String("p2pHostName"), QString::fromUtf8(facts.p2pId));
    o.insert(QLatin1String("deviceName"), QString::fromUtf8(facts.name));
    o.insert(QLatin1String("httpPort"), facts.httpPort);
    o.insert(QLatin1String("rtspPort"), facts.rtspPort);
    // Two disks: one in use, one not formatted. Sizes in MiB, recording time left in seconds.
    QJsonArray disks;
    disks.append(QJsonObject{{QLatin1String("totalSize"), 1907729}, {QLatin1String("freeSize"), 524288},
                             {QLatin1String("freeTime"), 259200}, {QLatin1String("status"), 1}});
    disks.append(QJsonObject{{QLatin1String("totalSize"), 953869}, {QLatin1String("freeSize"), 953869},
                             {QLatin1String("freeTime"), 0}, {QLatin1String("status"), 2}});
    o.insert(QLatin1String("HddNumbers"), int(disks.size()));
    o.insert(QLatin1String("HddInfo"), disks);
    QJsonArray channels;
    // The index patterns mix the states: channel 0 records and has motion, 1 has neither, 2
    // records, 3 has motion. With 8 analog channels, index 7 reports the video loss.
    for (int i = 0; i < facts.channels; ++i) {
        // The last analog channel of a recorder with several has no camera.
        const bool lost = facts.analogChannels > 1 && i == facts.analogChannels - 1;
        channels.append(QJsonObject{{QLatin1String("videoLoss"), lost},
                                    {QLatin1String("record_status"), i % 2 == 0},
                                    {QLatin1String("motion_status"), i % 3 == 0},
                                    {QLatin1String("mainstream_fps"), 25},
                                    {QLatin1String("mainstream_kbps"), 2048},
                                    {QLatin1String("substream_fps"), 15},
                                    {QLatin1String("substream_kbps"), 512}});
    }
    o.insert(QLatin1String("channel"), channels);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool isDeviceInfoRequest(const QByteArray &requestLine)
{
    // The character after the path must be a space or '?', so a longer path that starts alike is
    // not taken for this action.
    const QByteArray prefix = QByteArray("GET ") + kActionPath;
    return requestLine.startsWith(prefix + ' ') || requestLine.startsWith(prefix + '?');
}

QByteArray answerDeviceInfoRequest(const QByteArray &request, const DigestSecret &secret, DigestNonces &nonces,
                                   const DeviceWebFacts &facts, const WebAnswerOverride &override)
{
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    const QByteArray target = parts.value(1);
    const QMap<QByteArray, QByteArray> p = digestParams(request);
    bool ok = false;
    if (!secret.isNull() && !p.isEmpty()) {
        const QByteArray algorithm = p.value("algorithm", "MD5");
        bool countOk = false;
        const uint32_t count = p.value("nc").toUInt(&countOk, 16);
        const QByteArray ha2 = md5Hex("GET:" + p.value("uri"));
        const QByteArray expected = md5Hex(secret.ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':'
                                           + p.value("cnonce") + ':' + p.value("qop") + ':' + ha2);
        // accept() stands last because it uses the count up: a wrong response stops the chain
        // before it and leaves the client's count unspent. The uri parameter must equal the
        // request target, since the hash covers the parameter and not the request line itself.
        ok = algorithm.toUpper() == "MD5" && p.value("qop") == "auth" && countOk && !p.value("cnonce").isEmpty()
            && p.value("realm") == kDigestRealm && p.value("uri") == target && sameText(p.value("username"), secret.user)
            && sameText(p.value("response").toLower(), expected) && nonces.accept(p.value("nonce"), count);
    }
    if (!ok) {
        const QByteArray challenge = QByteArray("WWW-Authenticate: Digest realm=\"") + kDigestRealm
            + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonces.issue() + "\"\r\n";
        return httpAnswer("401 Unauthorized", challenge, "text/plain", "Unauthorized\n");
    }
    if (override.status != 0) {
        const QByteArray status = override.status == 200 ? QByteArray("200 OK")
                                                          : QByteArray::number(override.status) + " Error";
        return httpAnswer(status, {}, "application/json", override.body);
    }
    return httpAnswer("200 OK", {}, "application/json", deviceInfoJson(facts));
}

} // namespace orvadex::emu
