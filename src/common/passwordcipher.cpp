/*
 * Turns passwords and other secrets into text that can be stored, and back again where the scheme
 * allows it. Three schemes live side by side: AES-ECB blocks in Base64 for the old form, salted
 * PBKDF2 hashes that can only be verified, and AES-GCM texts that open only under the key that
 * sealed them. The GCM helpers serve both the installation key, which secretKey() loads or
 * creates, and keys passed in by callers. Key path, cached key and hold flag are shared under
 * g_keyMutex, which is not recursive, so functions that lock it must not be called while it is
 * held.
 */
#include "passwordcipher.h"

#include "appconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

constexpr int kBlock = 16;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
const QByteArray kHashPrefix("pbkdf2-sha256$");
const QByteArray kSealPrefix("v2:");

QMutex g_keyMutex;
QString g_keyFile;
// Empty until secretKey() has read or written the key file, and emptied again when the path
// changes.
QByteArray g_secretKey;
// While set, secretKey() makes no new key file and sealSecret() refuses even if a key is cached.
bool g_sealingHeld = false;
int g_iterations = PasswordCipher::kDefaultIterations;

QByteArray legacyKey()
{
    const QByteArray fallback = QByteArray::fromHex(PasswordCipher::kLegacyKeyDefault);
    QSettings *settings = AppConfig::settings();
    if (!settings)
        return fallback;
    const QString text = settings->value(QLatin1String(PasswordCipher::kLegacyKeySetting),
                                         QLatin1String(PasswordCipher::kLegacyKeyDefault)).toString();
    const QByteArray key = QByteArray::fromHex(text.toLatin1());
    // fromHex() skips characters that are not hexadecimal digits, so the byte count alone is not
    // enough: 32 digits with separators between them still give 16 bytes, but the text is then
    // longer than 32.
    if (key.size() != kBlock || text.size() != 2 * kBlock) {
        qWarning("passwordcipher: %s is not 32 hexadecimal digits; using the default",
                 PasswordCipher::kLegacyKeySetting);
        return fallback;
    }
    return key;
}

// Works in place, since ECB turns each 16-byte block into one of the same size. A count that is
// not a positive multiple of 16 is refused before data is touched.
bool aesEcb(char *data, int count, bool encrypt)
{
    if (count <= 0 || count % kBlock != 0)
        return false;
    const QByteArray key = legacyKey();
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                                reinterpret_cast<const unsigned char *>(key.constData()), nullptr, encrypt ? 1 : 0) == 1;
    // With padding on, decryption holds back the last block until a final call: 32 bytes in would
    // give 16 out and fail the length check below. With it off, whole blocks all come out of the
    // update and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int outLength = 0;
    auto *bytes = reinterpret_cast<unsigned char *>(data);
    ok = ok && EVP_CipherUpdate(ctx, bytes, &outLength, bytes, count) == 1 && outLength == count;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A key file is 64 hexadecimal digits and perhaps a line end; anything else is damage.
bool parseKey(const QByteArray &contents, QByteArray *key)
{
    const QByteArray text = contents.trimmed();
    const QByteArray bytes = QByteArray::fromHex(text);
    // The round trip through toHex() catches a stray character inside the text: 63 digits and one
    // other character have the right length and still decode to 32 bytes, but do not encode back
    // to the same text.
    if (text.size() != 2 * kKeyBytes || bytes.size() != kKeyBytes || bytes.toHex() != text.toLower())
        return false;
    *key = bytes;
    return true;
}

// Called with g_keyMutex held.
QString keyFilePath()
{
    // Stays empty when no path was set and there is no AppConfig instance; callers treat that as
    // having no key.
    return g_keyFile.isEmpty() && AppConfig::instance()
               ? QDir(AppConfig::instance()->dataFolder).filePath(QStringLiteral("secret.key"))
               : g_keyFile;
}

// Returns the cached key, else the one in the key file, else a new one that is first written to
// disk. Empty means no key can be had. The lock is held throughout, so two threads cannot each
// create a different key.
QByteArray secretKey()
{
    QMutexLocker lock(&g_keyMutex);
    if (!g_secretKey.isEmpty())
        return g_secretKey;
    const QString path = keyFilePath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (file.exists()) {
        // A file that exists but cannot be read or parsed is left as it is. Replacing it with a
        // new key would make everything sealed under the old one unreadable for good.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("passwordcipher: the key file %s cannot be read", qPrintable(path));
            return {};
        }
        QByteArray key;
        // Reads at most 128 bytes, enough for 64 digits and a line end, however large the file is.
        if (!parseKey(file.read(4 * kKeyBytes), &key)) {
            qWarning("passwordcipher: the key file %s is damaged", qPrintable(path));
            return {};
        }
        g_secretKey = key;
        return g_secretKey;
    }
    if (g_sealingHeld)
        return {};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // fillRange() counts 32-bit words, so 32 bytes are 8 words; kKeyBytes must stay a multiple of
    // 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), kKeyBytes / 4);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so an interrupted write
    // leaves no half-written key under the final name.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning("passwordcipher: the key file %s cannot be created", qPrintable(path));
        return {};
    }
    // Narrowed before the digits are written, not after.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key.toHex());
    // commit() also reports an earlier failed write, which is why the result of write() is not
    // looked at.
    if (!out.commit()) {
        qWarning("passwordcipher: the key file %s cannot be written", qPrintable(path));
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Cached only after the commit succeeded, so nothing is sealed under a key that was not
    // stored.
    g_secretKey = key;
    return g_secretKey;
}

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

QByteArray randomBytesOf(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Takes one 32-bit word at a time and cuts the last one short: for a count of 10 the steps
    // copy 4, 4 and 2 bytes.
    for (int i = 0; i < count; i += 4) {
        const quint32 word = QRandomGenerator::system()->generate();
        std::memcpy(bytes.data() + i, &word, size_t(qMin(4, count - i)));
    }
    return bytes;
}

// Nonce, cipher text and tag.
QByteArray gcmSeal(const QByteArray &key, const QByteArray &in)
{
    if (key.size() != kKeyBytes)
        return {};
    // A fresh nonce for every call, because GCM loses its protection when a nonce repeats under
    // one key. It also makes equal texts seal to different results.
    const QByteArray nonce = randomBytesOf(kNonceBytes);
    QByteArray out(in.size() + kTagBytes, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    // The cipher is chosen first and key and nonce are given in a second call. GCM's default nonce
    // length is 12 bytes, so it needs no setting. The tag can be fetched only after the final
    // call.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
              && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                   reinterpret_cast<const unsigned char *>(in.constData()), int(in.size())) == 1
              && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail) == 1
              && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + n + tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    // GCM cipher text is as long as the plain text, so 8 bytes become 12 + 8 + 16 = 36. An empty
    // text still gives 28, so an empty result can only mean failure.
    out.resize(n + tail + kTagBytes);
    return nonce + out;
}

// False when the bytes were not sealed under this key or were changed since.
bool gcmOpen(const QByteArray &key, const QByteArray &all, QByteArray *plain)
{
    // Exactly 28 bytes is allowed: that is a sealed empty text.
    if (key.size() != kKeyBytes || all.size() < kNonceBytes + kTagBytes)
        return false;
    const QByteArray nonce = all.left(kNonceBytes);
    const QByteArray tag = all.right(kTagBytes);
    const QByteArray cipher = all.mid(kNonceBytes, all.size() - kNonceBytes - kTagBytes);
    QByteArray out(cipher.size() + kBlock, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    // The tag must be set before the final call, which is the step that checks it. Until that
    // succeeds the decrypted bytes are unverified, so *plain is assigned only afterwards and keeps
    // its old value on failure.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
              && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
              && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                   reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) == 1
              && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<char *>(tag.constData())) == 1
              && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    out.resize(n + tail);
    *plain = out;
    return true;
}

} // namespace

char *aesEncryptBuffer(char *data, int count)
{
    // Adds one for the terminating zero, then rounds up: 15 characters need 16 bytes, but 16
    // characters need 32.
    if (count == 0)
        count = int((std::strlen(data) + 1 + kBlock - 1) / kBlock * kBlock);
    aesEcb(data, count, true);
    return data;
}

char *aesDecryptBuffer(char *data, int count)
{
    aesEcb(data, count, false);
    return data;
}

// The buffer needs 4 characters for every 3 bytes begun, plus the zero: 32 bytes take 44 + 1.
char *base64Encode(char *out, const unsigned char *data, int length)
{
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(data), length).toBase64();
    std::memcpy(out, text.constData(), size_t(text.size()));
    out[text.size()] = '\0';
    return out + text.size();
}

// Reads groups of four up to the end of the text, a carriage return or a padded group; what
// follows a padded group is ignored. The result gets no terminating zero, and out must have room
// for 3 bytes per group. An empty text gives 0, not -1.
int base64Decode(char *out, const char *text)
{
    // A leading "+ " is skipped as a marker. A plus sign without the space is an ordinary Base64
    // character.
    if (text[0] == '+' && text[1] == ' ')
        text += 2;
    QByteArray groups;
    for (const char *p = text; *p && *p != '\r'; p += 4) {
        // Tested from left to right, so an incomplete group stops at the terminating zero and
        // nothing beyond it is read.
        if (!p[1] || !p[2] || !p[3])
            return -1;
        if (!isBase64Char(p[0]) || !isBase64Char(p[1]) || !(isBase64Char(p[2]) || p[2] == '=')
            || !(isBase64Char(p[3]) || p[3] == '=') || (p[2] == '=' && p[3] != '='))
            return -1;
        groups.append(p, 4);
        if (p[3] == '=')
            break;
    }
    const auto decoded = QByteArray::fromBase64Encoding(groups, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return -1;
    std::memcpy(out, decoded.decoded.constData(), size_t(decoded.decoded.size()));
    return int(decoded.decoded.size());
}

const char *encodePassword(char *out, const std::string &password)
{
    if (password.empty() || password.size() > size_t(PasswordCipher::kLegacyBlockSize))
        return nullptr;
    // The zero fill pads shorter passwords, and decodeLegacy() later finds the end of the text by
    // it. A password of exactly 32 bytes has no zero in the block.
    char block[PasswordCipher::kLegacyBlockSize] = {};
    std::memcpy(block, password.data(), password.size());
    if (!aesEcb(block, sizeof block, true))
        return nullptr;
    base64Encode(out, reinterpret_cast<const unsigned char *>(block), sizeof block);
    return out;
}

const char *decodePassword(char *out, const std::string &stored)
{
    if (stored.empty() || stored.size() > 64)
        return nullptr;
    std::memset(out, 0, 64);
    // At most 64 characters come in, which decode to at most 48 bytes, so the buffer cannot
    // overflow.
    char buffer[64] = {};
    const int n = base64Decode(buffer, stored.c_str());
    if (n != PasswordCipher::kLegacyBlockSize)
        return nullptr;
    if (!aesEcb(buffer, PasswordCipher::kLegacyBlockSize, false))
        return nullptr;
    std::memcpy(out, buffer, PasswordCipher::kLegacyBlockSize);
    return out;
}

namespace PasswordCipher {

QString encodeLegacy(const QString &plain)
{
    char out[64] = {};
    const QByteArray bytes = plain.toUtf8();
    if (!encodePassword(out, std::string(bytes.constData(), size_t(bytes.size()))))
        return {};
    return QString::fromLatin1(out);
}

bool decodeLegacy(const QString &stored, QString *plain)
{
    char out[64] = {};
    const QByteArray bytes = stored.toLatin1();
    if (!decodePassword(out, std::string(bytes.constData(), size_t(bytes.size()))))
        return false;
    // The length is capped at 32 for a password that fills the whole block. Passing a null plain
    // checks the form only.
    if (plain)
        *plain = QString::fromUtf8(out, int(strnlen(out, kLegacyBlockSize)));
    return true;
}

// True says that the form fits, not that the key was right: ECB deciphers any 32 bytes without an
// error.
bool looksLegacy(const QString &stored)
{
    return stored.size() == kLegacyStoredLength && decodeLegacy(stored, nullptr);
}

bool isAcceptablePassword(const QString &password)
{
    return password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength;
}

// Refuses only empty and over-long passwords; the minimum length is checked by
// isAcceptablePassword() alone. The iteration count is written into the result, so a later change
// of setHashIterations() leaves stored hashes verifiable.
QString hashPassword(const QString &password)
{
    if (password.isEmpty() || password.size() > kMaxPasswordLength)
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const int iterations = hashIterations();
    const QByteArray hash = pbkdf2(password.toUtf8(), salt, iterations);
    if (hash.isEmpty())
        return {};
    return QString::fromLatin1(kHashPrefix + QByteArray::number(iterations) + '$' + salt.toBase64() + '$'
                               + hash.toBase64());
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(kHashPrefix));
}

bool verifyPassword(const QString &password, const QString &stored)
{
    if (password.isEmpty() || password.size() > kMaxPasswordLength || !isPasswordHash(stored))
        return false;
    // What follows the prefix must be exactly three fields, as in "120000$salt$hash". Base64
    // contains no "$", so the split is unambiguous.
    const QList<QByteArray> parts = stored.toLatin1().mid(kHashPrefix.size()).split('$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    // The upper bound keeps a damaged or altered row from tying up the caller with an enormous
    // count.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1]);
    const QByteArray expected = QByteArray::fromBase64(parts[2]);
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    return equalConstantTime(pbkdf2(password.toUtf8(), salt, iterations), expected);
}

void setHashIterations(int iterations)
{
    g_iterations = qMax(1, iterations);
}

int hashIterations()
{
    return g_iterations;
}

QString sealSecret(const QString &plain)
{
    // Checked separately because secretKey() hands out a cached key even while sealing is held.
    // Opening secrets with that key goes on working.
    if (sealingHeld())
        return {};
    const QByteArray key = secretKey();
    if (key.isEmpty())
        return {};
    const QString sealed = sealWithKey(key, plain);
    return sealed.isNull() ? QString() : QLatin1String(kSealPrefix) + sealed;
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(kSealPrefix));
}

bool openSecret(const QString &sealed, QString *plain)
{
    if (!isSealed(sealed))
        return false;
    const QByteArray key = secretKey();
    return !key.isEmpty() && openWithKey(key, sealed.mid(kSealPrefix.size()), plain);
}

void setSecretKeyFile(const QString &path)
{
    QMutexLocker lock(&g_keyMutex);
    g_keyFile = path;
    // Drops the key of the previous path, so that the next use reads the file at the new one.
    g_secretKey.clear();
}

QString secretKeyFile()
{
    QMutexLocker lock(&g_keyMutex);
    return g_keyFile;
}

QString effectiveSecretKeyFile()
{
    QMutexLocker lock(&g_keyMutex);
    return keyFilePath();
}

// Looks at the file and not at the cached key, so it can report Missing or Damaged while
// secretKey() still serves a key loaded earlier.
KeyState secretKeyState()
{
    const QString path = effectiveSecretKeyFile();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return KeyState::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KeyState::Unreadable;
    QByteArray key;
    return parseKey(file.read(4 * kKeyBytes), &key) ? KeyState::Ready : KeyState::Damaged;
}

void holdSealing(bool held)
{
    QMutexLocker lock(&g_keyMutex);
    g_sealingHeld = held;
}

bool sealingHeld()
{
    QMutexLocker lock(&g_keyMutex);
    return g_sealingHeld;
}

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    return QString::fromLatin1(bytes.toHex());
}

// Unsalted, so the same token gives the same hash each time and can be matched against the stored
// one.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Two empty arrays count as unequal, so an empty result from a failed derivation never passes
    // as a match.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomBytes(int count)
{
    return count > 0 ? randomBytesOf(count) : QByteArray();
}

QByteArray deriveFileKey(const QString &passphrase, const QByteArray &salt, int iterations)
{
    if (passphrase.isEmpty() || salt.size() < kFileSaltBytes || iterations < kMinFileKeyIterations
        || iterations > kMaxFileKeyIterations)
        return {};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const QByteArray bytes = passphrase.toUtf8();
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        return {};
    return key;
}

// Adds no "v2:" prefix; sealSecret() puts that in front, and openSecret() strips it before calling
// openWithKey().
QString sealWithKey(const QByteArray &key, const QString &plain)
{
    const QByteArray sealed = gcmSeal(key, plain.toUtf8());
    return sealed.isEmpty() ? QString() : QString::fromLatin1(sealed.toBase64());
}

bool openWithKey(const QByteArray &key, const QString &sealed, QString *plain)
{
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QByteArray bytes;
    if (!decoded || !gcmOpen(key, decoded.decoded, &bytes))
        return false;
    if (plain)
        *plain = QString::fromUtf8(bytes);
    return true;
}

} // namespace PasswordCipher
