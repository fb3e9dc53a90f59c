/*
 * Packs and parses frame headers, cuts a byte stream into frames and computes the login hashes.
 * Received bytes enter through feed(), after which next() is called until it returns nothing. For
 * the login, passwordVerifier() derives the key with which clientProof() and deviceProof() are
 * computed.
 */
#include "wire.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

#include <openssl/evp.h>

namespace orvadex::proto {

QByteArray encodeHeader(const FrameHeader &h)
{
    ByteWriter w;
    // Order and widths must match decodeHeader(): 4+1+1+2+4+4+4+4 = 24 bytes, kHeaderSize.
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

void FrameDecoder::feed(const QByteArray &bytes)
{
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    m_buffer.append(bytes); // shares the bytes when nothing is buffered
}

void FrameDecoder::compact()
{
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
}

std::optional<Frame> FrameDecoder::next()
{
    // Frames are read at an offset: the bytes after a frame are moved once, when the decoder
    // waits for more, instead of after every frame of a large read.
    const qsizetype available = m_buffer.size() - m_pos;
    if (m_failed || available < qsizetype(kHeaderSize)) {
        compact();
        return std::nullopt;
    }
    // A view without a copy, valid only while m_buffer is unchanged.
    const auto h = decodeHeader(QByteArray::fromRawData(m_buffer.constData() + m_pos, kHeaderSize), m_max);
    if (!h) {
        // Final: without a valid length the start of the next frame is unknown.
        m_failed = true;
        return std::nullopt;
    }
    // Two frames with payloads of 100 and 50 take 124 and 74 bytes. If 150 have arrived, the first
    // is returned, and the 26 left over move to the front to wait for 48 more.
    if (available < qsizetype(kHeaderSize) + qsizetype(h->length)) {
        compact();
        return std::nullopt;
    }
    Frame f{*h, QByteArray(m_buffer.constData() + m_pos + kHeaderSize, qsizetype(h->length))};
    m_pos += kHeaderSize + qsizetype(h->length);
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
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
    // Qt takes the message first and the key second, the reverse of this function.
    return QMessageAuthenticationCode::hash(msg, key, QCryptographicHash::Sha256);
}

// Empty on failure. The iteration bounds are not checked here.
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
    // The parts are joined without lengths, which is unambiguous only while all but the last,
    // user, have fixed sizes.
    return hmac(verifier, "orvadex-login" + exporter + cn + sn + user);
}

QByteArray deviceProof(const QByteArray &verifier, const QByteArray &exporter, const QByteArray &cn, const QByteArray &sn,
                       const QByteArray &user)
{
    // Another prefix and swapped nonces, so a client's proof cannot be echoed as the device's.
    return hmac(verifier, "orvadex-device" + exporter + sn + cn + user);
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Visits every byte, so the time does not show where the first difference lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace orvadex::proto
