/*
 * Runs TLS 1.3 through two memory buffers, copies the bytes between them and a descriptor, and
 * makes, stores and fingerprints device certificates. A link comes from client() or server(), must
 * finish handshake(), and then carries data through send() and read(). Received bytes go from recv
 * through m_in to SSL_read; sent bytes go from SSL_write through m_out to sendAll. m_sslMutex
 * guards the SSL object with its buffers and is released before a wait on the socket. Where both
 * locks are needed, m_sendMutex is taken first and held until the bytes are written.
 */
#include "tlslink.h"

#include "socketio.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace orvadex::proto {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends must use the same label: another one gives a different exporter value, and login
// proofs computed over it would not match.
constexpr char kExporterLabel[] = "EXPORTER-orvadex-login";
constexpr char kGroups[] = "X25519:P-256"; // ECDHE only
// Tested before each SSL_read, so one read() can pass it by a little less than 16 KiB.
constexpr int kMaxReadAtOnce = 1024 * 1024;

// The OpenSSL error queue belongs to the thread, so call this on the thread that failed. It
// reports the oldest entry and drops the rest.
QString lastSslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return QStringLiteral("protocol error");
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

// Copies the bytes, because the pointer leads into the buffer's own memory and dies with it.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, qsizetype(n)) : QByteArray();
}

SSL_CTX *newContext(bool server)
{
    SSL_CTX *ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (!ctx)
        return nullptr;
    // Equal minimum and maximum leave TLS 1.3 as the only version to negotiate.
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set1_groups_list(ctx, kGroups);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    // Without tickets or a cache no session is resumed, so each connection runs a full handshake
    // in which the device shows its certificate again. In TLS 1.3 this option alone still permits
    // stateful tickets, hence the count of 0 for servers.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    if (server)
        SSL_CTX_set_num_tickets(ctx, 0);
    // Devices carry self-signed certificates: the console pins them instead of trusting a
    // chain. The handshake still proves that the peer holds the certificate's key.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
}

// Built once, on the first use, and shared by all client links; initialisation of a local static
// is thread-safe. Callers must not free it, unlike the context server() makes for itself.
SSL_CTX *clientContext()
{
    static SSL_CTX *ctx = newContext(false);
    return ctx;
}

QByteArray derFingerprint(X509 *cert)
{
    // With a null pointer i2d_X509 allocates the output itself, which is why it is released with
    // OPENSSL_free.
    unsigned char *der = nullptr;
    const int n = i2d_X509(cert, &der);
    if (n <= 0)
        return {};
    const QByteArray hash = QCryptographicHash::hash(QByteArray(reinterpret_cast<char *>(der), n), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return "SHA256:" + hash.toHex();
}

// Reads the flags first so that the others set on the descriptor survive.
bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

// Gives a null identity on failure; the two PEM texts are filled in together, after signing and
// both writes have succeeded.
DeviceIdentity makeDeviceIdentity(const QByteArray &commonName)
{
    DeviceIdentity id;
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    if (!key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        return id;
    }
    // The field counts from zero: 2 means X.509 version 3.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit set, DER would need a leading zero byte to keep the number positive, 17
    // bytes instead of 16.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starts a day back, so that a reader whose clock is up to 24 hours slow does not find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.isEmpty() ? QByteArray("orvadex device") : commonName.left(64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                               int(cn.size()), -1, 0);
    // Issuer equal to subject makes it self-signed. Names, dates and key must all be set before
    // X509_sign, since the signature covers them.
    X509_set_issuer_name(cert, name);
    if (X509_sign(cert, key, EVP_sha256()) > 0) {
        BIO *c = BIO_new(BIO_s_mem());
        BIO *k = BIO_new(BIO_s_mem());
        if (PEM_write_bio_X509(c, cert) && PEM_write_bio_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr)) {
            id.certificatePem = bioText(c);
            id.keyPem = bioText(k);
        }
        BIO_free(c);
        BIO_free(k);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return id;
}

// Hashes the DER form, so the result equals what peerFingerprint() gives at the other end, however
// the PEM text is wrapped. Empty when the text holds no readable certificate.
QByteArray certificateFingerprint(const QByteArray &certificatePem)
{
    BIO *b = BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size()));
    X509 *cert = b ? PEM_read_bio_X509(b, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(b);
    if (!cert)
        return {};
    const QByteArray fp = derFingerprint(cert);
    X509_free(cert);
    return fp;
}

DeviceIdentity loadOrMakeDeviceIdentity(const QString &certPath, const QString &keyPath, const QByteArray &commonName,
                                        QString *error)
{
    QFile cf(certPath), kf(keyPath);
    // One existing file is enough to take the loading path. If the certificate is there but the
    // key is gone, the key fails to open, the identity stays null and the caller gets an error;
    // nothing is overwritten.
    if (cf.exists() || kf.exists()) {
        DeviceIdentity id;
        if (cf.size() < 64 * 1024 && kf.size() < 64 * 1024 && cf.open(QIODevice::ReadOnly) && kf.open(QIODevice::ReadOnly)) {
            id.certificatePem = cf.readAll();
            id.keyPem = kf.readAll();
        }
        QString why;
        // A trial run: server() loads both parts and checks that the key fits the certificate.
        // Descriptor -1 skips the socket set-up, and the link is destroyed at once.
        if (id.isNull() || certificateFingerprint(id.certificatePem).isEmpty()
            || !TlsLink::server(-1, id, &why)) {
            if (error)
                *error = QStringLiteral("%1 or %2 is damaged or does not match").arg(certPath, keyPath);
            return {};
        }
        return id;
    }
    DeviceIdentity id = makeDeviceIdentity(commonName);
    if (id.isNull()) {
        if (error)
            *error = QStringLiteral("cannot make a device key: %1").arg(lastSslError());
        return {};
    }
    QDir().mkpath(QFileInfo(certPath).absolutePath());
    QDir().mkpath(QFileInfo(keyPath).absolutePath());
    QSaveFile k(keyPath), c(certPath);
    // The permissions are narrowed while the key's temporary file is still empty, before any key
    // byte is written. commit() puts a file in place only when it was written completely.
    const bool ok = k.open(QIODevice::WriteOnly) && k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && k.write(id.keyPem) == id.keyPem.size() && k.commit() && c.open(QIODevice::WriteOnly)
        && c.write(id.certificatePem) == id.certificatePem.size() && c.commit();
    if (!ok) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(certPath);
        return {};
    }
    return id;
}

// Takes over ssl, and SSL_set_bio hands both buffers to it. m_in and m_out are therefore borrowed
// pointers that must not be freed separately.
TlsLink::TlsLink(int fd, SSL *ssl) : m_fd(fd), m_ssl(ssl)
{
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(m_in, -1); // no bytes yet means "wait", not "closed"
    BIO_set_mem_eof_return(m_out, -1);
    SSL_set_bio(m_ssl, m_in, m_out);
}

TlsLink::~TlsLink()
{
    SSL_free(m_ssl); // frees both buffers
}

std::unique_ptr<TlsLink> TlsLink::client(int fd, QString *error)
{
    SSL_CTX *ctx = clientContext();
    SSL *ssl = ctx ? SSL_new(ctx) : nullptr;
    if (!ssl || (fd >= 0 && !setNonBlocking(fd))) {
        SSL_free(ssl);
        if (error)
            *error = QStringLiteral("TLS set-up failed: %1").arg(lastSslError());
        return {};
    }
    // The role has to be set before SSL_do_handshake, which otherwise does not know which side to
    // play.
    SSL_set_connect_state(ssl);
    return std::unique_ptr<TlsLink>(new TlsLink(fd, ssl));
}

// Loads the identity into a fresh context for each connection. Fails when either PEM does not
// parse or the key does not belong to the certificate.
std::unique_ptr<TlsLink> TlsLink::server(int fd, const DeviceIdentity &identity, QString *error)
{
    SSL_CTX *ctx = newContext(true);
    bool ok = ctx != nullptr;
    if (ok) {
        BIO *c = BIO_new_mem_buf(identity.certificatePem.constData(), int(identity.certificatePem.size()));
        BIO *k = BIO_new_mem_buf(identity.keyPem.constData(), int(identity.keyPem.size()));
        X509 *cert = PEM_read_bio_X509(c, nullptr, nullptr, nullptr);
        EVP_PKEY *key = PEM_read_bio_PrivateKey(k, nullptr, nullptr, nullptr);
        ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1
            && SSL_CTX_check_private_key(ctx) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(c);
        BIO_free(k);
    }
    SSL *ssl = ok ? SSL_new(ctx) : nullptr;
    SSL_CTX_free(ctx); // the connection holds its own reference
    if (!ssl || (fd >= 0 && !setNonBlocking(fd))) {
        SSL_free(ssl);
        if (error)
            *error = QStringLiteral("TLS set-up failed: %1").arg(lastSslError());
        return {};
    }
    SSL_set_accept_state(ssl);
    return std::unique_ptr<TlsLink>(new TlsLink(fd, ssl));
}

// Empties m_out. The bytes then exist only in the result, so the caller must already hold
// m_sendMutex and keep it until they are written, or records could overtake each other.
QByteArray TlsLink::takeOutgoing()
{
    QByteArray out;
    const size_t n = BIO_ctrl_pending(m_out);
    if (n == 0)
        return out;
    out.resize(qsizetype(n));
    const int got = BIO_read(m_out, out.data(), int(n));
    out.resize(got > 0 ? got : 0);
    return out;
}

// Must not be called with m_sslMutex held: it locks that mutex itself, and std::mutex is not
// recursive. Nothing to send counts as success.
bool TlsLink::flushOutgoing(int timeoutMs)
{
    std::lock_guard send(m_sendMutex);
    QByteArray wire;
    {
        std::lock_guard lock(m_sslMutex);
        wire = takeOutgoing();
    }
    return wire.isEmpty() || sendAll(m_fd, wire, timeoutMs);
}

// Each round lets OpenSSL go as far as it can, sends what it produced, then waits for more input.
// All waits are measured against one deadline, so a peer that trickles bytes cannot extend the
// total.
bool TlsLink::handshake(int timeoutMs, QString *error)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    for (;;) {
        int rc, err;
        {
            std::lock_guard lock(m_sslMutex);
            ERR_clear_error();
            rc = SSL_do_handshake(m_ssl);
            err = SSL_get_error(m_ssl, rc);
        }
        // Flushed before rc is examined: a finished client still has its last message in m_out,
        // and a failed handshake may have left an alert for the peer.
        if (!flushOutgoing(std::max(1, msLeft(deadline))))
            return fail(QStringLiteral("connection cut off during the TLS handshake"));
        if (rc == 1)
            break;
        // Only a lack of input is worth another round; the output buffer grows in memory, so
        // OpenSSL does not wait for room.
        if (err != SSL_ERROR_WANT_READ) {
            std::lock_guard lock(m_sslMutex);
            return fail(QStringLiteral("TLS handshake failed: %1").arg(lastSslError()));
        }
        pollfd p{m_fd, POLLIN, 0};
        const int prc = ::poll(&p, 1, msLeft(deadline));
        if (prc == 0)
            return fail(QStringLiteral("TLS handshake timed out"));
        if (prc < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("connection lost during the TLS handshake"));
        }
        char buf[16384];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return fail(QStringLiteral("connection closed during the TLS handshake"));
        if (n < 0) {
            // Readiness from poll is only a hint; when nothing can be read after all, go round
            // again with the time that is left.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return fail(QStringLiteral("connection lost during the TLS handshake"));
        }
        std::lock_guard lock(m_sslMutex);
        BIO_write(m_in, buf, int(n));
    }
    std::lock_guard lock(m_sslMutex);
    if (SSL_version(m_ssl) != TLS1_3_VERSION)
        return fail(QStringLiteral("the peer does not speak TLS 1.3"));
    // The pointer is borrowed, so it is not freed. A server link does not ask for a certificate,
    // and its fingerprint stays empty.
    if (X509 *peer = SSL_get0_peer_certificate(m_ssl))
        m_peerFingerprint = derFingerprint(peer);
    m_exporter.resize(kExporterSize);
    // sizeof counts the closing zero, so 1 is taken off: 22 label bytes, not 23. On failure the
    // value is cleared, so that exporter() does not return meaningless bytes.
    if (SSL_export_keying_material(m_ssl, reinterpret_cast<unsigned char *>(m_exporter.data()), size_t(kExporterSize),
                                   kExporterLabel, sizeof kExporterLabel - 1, nullptr, 0, 0) != 1) {
        m_exporter.clear();
        return fail(QStringLiteral("TLS exporter failed: %1").arg(lastSslError()));
    }
    return true;
}

bool TlsLink::send(const QByteArray &bytes, int timeoutMs)
{
    if (bytes.isEmpty())
        return true;
    // Held across encryption and writing. TLS numbers its records: if one thread encrypted A,
    // another B, and B were written first, the peer could not decrypt it. m_sslMutex is released
    // earlier, so read() can go on during a slow write. After a failed write the link is finished,
    // as the lost records cannot be made again.
    std::lock_guard send(m_sendMutex);
    QByteArray wire;
    {
        std::lock_guard lock(m_sslMutex);
        ERR_clear_error();
        // The output buffer is memory: one call takes every byte or fails for good.
        if (SSL_write(m_ssl, bytes.constData(), int(bytes.size())) != int(bytes.size())) {
            ERR_clear_error();
            return false;
        }
        wire = takeOutgoing();
    }
    return sendAll(m_fd, wire, timeoutMs);
}

TlsLink::Result TlsLink::read(int timeoutMs, QByteArray *out)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        qsizetype got = 0;
        bool closed = false, failed = false, answer = false;
        {
            std::lock_guard lock(m_sslMutex);
            ERR_clear_error();
            char buf[16384];
            // Decrypts what is already buffered before polling, since poll sees only the socket. A
            // 65536-byte recv can hold three full 16 KiB records and part of a fourth; the three
            // are returned together and the rest waits in m_in.
            while (got < kMaxReadAtOnce) {
                const int n = SSL_read(m_ssl, buf, sizeof buf);
                if (n > 0) {
                    out->append(buf, n);
                    got += n;
                    continue;
                }
                const int err = SSL_get_error(m_ssl, n);
                // The peer's orderly TLS close. Lack of input just ends the loop, and anything
                // else is a failure.
                if (err == SSL_ERROR_ZERO_RETURN)
                    closed = true;
                else if (err != SSL_ERROR_WANT_READ)
                    failed = true;
                break;
            }
            ERR_clear_error();
            answer = BIO_ctrl_pending(m_out) > 0; // e.g. the answer to a key update
        }
        // Outside the lock, because flushOutgoing() takes m_sslMutex itself. The answer has its
        // own limit of 1000 ms, apart from the caller's timeout.
        if (answer && !flushOutgoing(1000))
            return Result::Closed;
        // Data goes before a close seen in the same pass; the next call meets the close again and
        // reports it.
        if (got > 0)
            return Result::Data;
        if (closed)
            return Result::Closed;
        if (failed)
            return Result::Failed;
        pollfd p{m_fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc == 0)
            return Result::Timeout;
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return Result::Closed;
        }
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return Result::Closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return Result::Closed;
        }
        // Locked for the copy only. The next round decrypts it, and if the record is still
        // incomplete, polls again with the remaining time.
        std::lock_guard lock(m_sslMutex);
        BIO_write(m_in, buf, int(n));
    }
}

} // namespace orvadex::proto
