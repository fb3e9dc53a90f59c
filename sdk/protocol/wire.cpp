#include "wire.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

#include <openssl/evp.h>

namespace orvadex::proto {

QByteArray encodeHeader(const FrameHeader &h)
{
    ByteWriter w;
    w.u32(h.magic).u8(h.version).u8(h.flags).u16(h.type).u32(h.requestId).u32(h.stream).u32(h.seq).u32(h.length);
    return w.take();
}

std::optional<FrameHeader> decodeHeader(const QByteArray &bytes, uint32_t maxPayload)
{
    ByteReader r(bytes);
    FrameHeader h;
    h.magic = r.u32();
    h.version = r.u8();
    h.flags = r.u8();
    h.type = r.u16();
    h.requestId = r.u32();
    h.stream = r.u32();
    h.seq = r.u32();
    h.length = r.u32();
    if (!r.ok() || h.magic != kMagic || h.version != kVersion || h.length > maxPayload)
        return std::nullopt;
    return h;
}

QByteArray encodeFrame(FrameHeader h, const QByteArray &payload)
{
    h.length = uint32_t(payload.size());
    return encodeHeader(h) + payload;
}

std::optional<Frame> FrameDecoder::next()
{
    if (m_failed || m_buffer.size() < kHeaderSize)
        return std::nullopt;
    const auto h = decodeHeader(m_buffer.left(kHeaderSize), m_max);
    if (!h) {
        m_failed = true;
        return std::nullopt;
    }
    if (qsizetype(m_buffer.size()) < qsizetype(kHeaderSize) + qsizetype(h->length))
        return std::nullopt;
    Frame f{*h, m_buffer.mid(kHeaderSize, qsizetype(h->length))};
    m_buffer.remove(0, kHeaderSize + qsizetype(h->length));
    return f;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator::system()->generate(out.begin(), out.end());
    return out;
}

static QByteArray hmac(const QByteArray &key, const QByteArray &msg)
{
    return QMessageAuthenticationCode::hash(msg, key, QCryptographicHash::Sha256);
}

QByteArray passwordVerifier(const QByteArray &password, const QByteArray &salt, uint32_t iterations)
{
    QByteArray out(kProofSize, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), int(iterations), EVP_sha256(), kProofSize,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

QByteArray clientProof(const QByteArray &verifier, const QByteArray &exporter, const QByteArray &cn, const QByteArray &sn,
                       const QByteArray &user)
{
    return hmac(verifier, "orvadex-login" + exporter + cn + sn + user);
}

QByteArray deviceProof(const QByteArray &verifier, const QByteArray &exporter, const QByteArray &cn, const QByteArray &sn,
                       const QByteArray &user)
{
    return hmac(verifier, "orvadex-device" + exporter + sn + cn + user);
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace orvadex::proto
