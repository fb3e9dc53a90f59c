#include "wire.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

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

QByteArray passwordKey(const QByteArray &password)
{
    return QCryptographicHash::hash("orvadex-password:" + password, QCryptographicHash::Sha256);
}

QByteArray clientProof(const QByteArray &pwKey, const QByteArray &cn, const QByteArray &sn, const QByteArray &user)
{
    return hmac(pwKey, "orvadex-login" + cn + sn + user);
}

QByteArray deviceProof(const QByteArray &pwKey, const QByteArray &cn, const QByteArray &sn, const QByteArray &user)
{
    return hmac(pwKey, "orvadex-device" + sn + cn + user);
}

QByteArray sessionSecret(const QByteArray &pwKey, const QByteArray &cn, const QByteArray &sn)
{
    return hmac(pwKey, "orvadex-session" + cn + sn);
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

bool mustSeal(Msg type, uint8_t encryptionMode)
{
    switch (type) {
    case Msg::Hello:
    case Msg::Challenge:
    case Msg::Proof:
    case Msg::LoginResult:
    case Msg::SearchProbe:
    case Msg::SearchHit:
    case Msg::SetNetwork:
    case Msg::SetNetworkResult:
        return false;
    case Msg::QueryParam:
    case Msg::SetParam:
        return true;
    default:
        return encryptionMode == 1;
    }
}

SessionCipher::SessionCipher(const QByteArray &secret, bool clientToDevice)
{
    const QByteArray c2d = hmac(secret, "enc-c2d"), d2c = hmac(secret, "enc-d2c");
    const QByteArray mc2d = hmac(secret, "mac-c2d"), md2c = hmac(secret, "mac-d2c");
    m_encKey = clientToDevice ? c2d : d2c;
    m_macKey = clientToDevice ? mc2d : md2c;
    m_peerEncKey = clientToDevice ? d2c : c2d;
    m_peerMacKey = clientToDevice ? md2c : mc2d;
}

static QByteArray streamBlocks(const QByteArray &key, uint32_t seq, int length)
{
    QByteArray out;
    out.reserve(length + 32);
    for (uint32_t block = 0; out.size() < length; ++block) {
        ByteWriter w;
        w.u32(seq).u32(block);
        out.append(hmac(key, w.data()));
    }
    out.truncate(length);
    return out;
}

static QByteArray macOver(const QByteArray &key, const FrameHeader &h, const QByteArray &cipher)
{
    FrameHeader copy = h;
    copy.length = uint32_t(cipher.size() + kTagSize);
    return hmac(key, encodeHeader(copy) + cipher).left(kTagSize);
}

QByteArray SessionCipher::tag(const FrameHeader &h, const QByteArray &cipher) const
{
    return macOver(m_macKey, h, cipher);
}

QByteArray SessionCipher::seal(FrameHeader h, const QByteArray &payload)
{
    h.seq = nextSeq();
    h.flags |= FlagSealed;
    QByteArray cipher = payload;
    const QByteArray ks = streamBlocks(m_encKey, h.seq, int(payload.size()));
    for (qsizetype i = 0; i < cipher.size(); ++i)
        cipher[i] = char(cipher[i] ^ ks[i]);
    const QByteArray t = tag(h, cipher);
    return encodeFrame(h, cipher + t);
}

bool SessionCipher::open(Frame &frame)
{
    if (!(frame.header.flags & FlagSealed) || frame.payload.size() < kTagSize)
        return false;
    if (frame.header.seq <= m_recvSeq)
        return false;
    const QByteArray cipher = frame.payload.left(frame.payload.size() - kTagSize);
    const QByteArray got = frame.payload.right(kTagSize);
    if (!constantTimeEqual(macOver(m_peerMacKey, frame.header, cipher), got))
        return false;
    const QByteArray ks = streamBlocks(m_peerEncKey, frame.header.seq, int(cipher.size()));
    QByteArray plain = cipher;
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(plain[i] ^ ks[i]);
    m_recvSeq = frame.header.seq;
    frame.payload = plain;
    frame.header.flags &= uint8_t(~FlagSealed);
    frame.header.length = uint32_t(plain.size());
    return true;
}

} // namespace orvadex::proto
