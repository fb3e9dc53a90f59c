#pragma once
// TLS 1.3 over a connected socket, shared by the SDKs and the device emulator. OpenSSL works on
// memory buffers; this class moves the bytes to and from the (non-blocking) descriptor itself,
// so every wait stays bounded and one thread may send while another reads.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <mutex>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace orvadex::proto {

// A device's key pair and self-signed certificate, both PEM.
struct DeviceIdentity
{
    QByteArray certificatePem;
    QByteArray keyPem;
    bool isNull() const { return certificatePem.isEmpty() || keyPem.isEmpty(); }
};

// A new P-256 key and a self-signed certificate for it, valid for 20 years.
DeviceIdentity makeDeviceIdentity(const QByteArray &commonName);
// The identity kept in the files certPath and keyPath; made and written (key readable by the
// owner only) when they are missing. A damaged pair is an error, never silently replaced.
DeviceIdentity loadOrMakeDeviceIdentity(const QString &certPath, const QString &keyPath, const QByteArray &commonName,
                                        QString *error);
// "SHA256:" and the lower-case hex of the SHA-256 of a certificate's DER form.
QByteArray certificateFingerprint(const QByteArray &certificatePem);

class TlsLink
{
public:
    enum class Result { Data, Timeout, Closed, Failed };
    static constexpr int kExporterSize = 32;

    ~TlsLink();
    TlsLink(const TlsLink &) = delete;
    TlsLink &operator=(const TlsLink &) = delete;

    // The socket stays the caller's; it is switched to non-blocking mode.
    static std::unique_ptr<TlsLink> client(int fd, QString *error);
    static std::unique_ptr<TlsLink> server(int fd, const DeviceIdentity &identity, QString *error);

    // Runs the handshake; false (with a reason) on a peer that is silent, cut off or not
    // speaking TLS 1.3 within the time.
    bool handshake(int timeoutMs, QString *error);
    // After the handshake: the fingerprint of the peer's certificate (client side), and the
    // session's exporter value that binds the login to this connection.
    QByteArray peerFingerprint() const { return m_peerFingerprint; }
    QByteArray exporter() const { return m_exporter; }

    // Sends application bytes; safe to call from any thread, while another one reads.
    bool send(const QByteArray &bytes, int timeoutMs);
    // Waits at most timeoutMs for application bytes and appends what is there to out.
    Result read(int timeoutMs, QByteArray *out);
    int fd() const { return m_fd; }

private:
    TlsLink(int fd, SSL *ssl);
    QByteArray takeOutgoing(); // with m_sslMutex held
    bool flushOutgoing(int timeoutMs);

    int m_fd;
    SSL *m_ssl;
    BIO *m_in;  // bytes from the socket, for OpenSSL
    BIO *m_out; // bytes from OpenSSL, for the socket
    std::mutex m_sslMutex;
    std::mutex m_sendMutex; // keeps records in order on the socket
    QByteArray m_peerFingerprint;
    QByteArray m_exporter;
};

} // namespace orvadex::proto
