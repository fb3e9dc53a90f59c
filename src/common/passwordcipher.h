#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Stored secrets.
//
// Operator passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes ("pbkdf2-sha256$..."),
// compared in constant time. Device passwords must be sent to devices, so they stay reversible:
// AES-256-GCM under a random per-installation key kept in a user-only file beside the database.
// The old 44-character form (AES-128 in ECB mode over a 32-byte block, Base64) is kept only to
// read rows of older installations and older device-list files; its key is the setting
// "security/legacyCipherKey". Exported files seal their secrets under a passphrase instead.

// ---- the old stored-password form ----

// Enciphers/deciphers 16-byte blocks in place below count; count must be a multiple of 16
// (0: the zero-terminated text plus one, rounded up to whole blocks the buffer must hold).
char *aesEncryptBuffer(char *data, int count);
char *aesDecryptBuffer(char *data, int count);
// Base64 with "=" padding, zero-terminated; returns a pointer to the terminating zero.
char *base64Encode(char *out, const unsigned char *data, int length);
// Bytes written, or -1 when the text is not valid Base64.
int base64Decode(char *out, const char *text);
// Null for an empty password or one longer than 32 bytes; else the 44-character form in out
// (at least 45 bytes).
const char *encodePassword(char *out, const std::string &password);
// Null for an empty or over-long (> 64) text, or text that is not the old form; else the
// zero-terminated password in out (at least 64 bytes).
const char *decodePassword(char *out, const std::string &stored);

namespace PasswordCipher {

constexpr int kLegacyBlockSize = 32;
constexpr int kLegacyStoredLength = 44;
// Operator passwords: at least 6 characters (the login dialogs' rule), at most 64.
constexpr int kMinPasswordLength = 6;
constexpr int kMaxPasswordLength = 64;
constexpr int kDefaultIterations = 120000;
inline constexpr char kLegacyKeySetting[] = "security/legacyCipherKey";
inline constexpr char kLegacyKeyDefault[] = "3c91e07a5fd4286b0e7fa2c5196d83b4";

// Old form of a text (UTF-8 bytes); null QString when refused.
QString encodeLegacy(const QString &plain);
// Reads the old form; false when the text is not a valid old form.
bool decodeLegacy(const QString &stored, QString *plain);
bool looksLegacy(const QString &stored);

// Operator passwords.
bool isAcceptablePassword(const QString &password);
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);
bool isPasswordHash(const QString &stored);
// Work factor for new hashes; stored hashes carry their own.
void setHashIterations(int iterations);
int hashIterations();

// Device passwords ("v2:" + Base64 of nonce, cipher text and tag).
QString sealSecret(const QString &plain);
bool openSecret(const QString &sealed, QString *plain);
bool isSealed(const QString &stored);
// The key file; default "<data folder>/secret.key". Created on first use with mode 0600.
void setSecretKeyFile(const QString &path);
QString secretKeyFile();
// The key file's path as it will be used (the default when none was set).
QString effectiveSecretKeyFile();

// The key file as it stands, read without creating or changing it.
enum class KeyState { Ready, Missing, Unreadable, Damaged };
KeyState secretKeyState();
// While held, sealing fails and no key file is created: stored secrets that the key on disk
// cannot open are never replaced by ones sealed under another key.
void holdSealing(bool held);
bool sealingHeld();

// Secrets in files that leave the console: AES-256-GCM under a key derived from a passphrase
// the operator types (PBKDF2-HMAC-SHA256 over a random salt). A file carries its salt and work
// factor; readers refuse work factors outside these bounds.
constexpr int kFileKeyIterations = 600000;
constexpr int kMinFileKeyIterations = 10000;
constexpr int kMaxFileKeyIterations = 2'000'000;
constexpr int kFileSaltBytes = 16;
QByteArray randomBytes(int count);
// Empty when the passphrase is empty, the salt too short or the work factor out of bounds.
QByteArray deriveFileKey(const QString &passphrase, const QByteArray &salt, int iterations);
// Base64 of nonce, cipher text and tag; null on failure.
QString sealWithKey(const QByteArray &key, const QString &plain);
// False when the text was not sealed under this key or was changed since.
bool openWithKey(const QByteArray &key, const QString &sealed, QString *plain);

// "Remember me": a random 256-bit token (hex) and the hash that is stored in its place.
QString randomToken();
QString tokenHash(const QString &token);

// Constant-time comparison of two byte strings.
bool equalConstantTime(const QByteArray &a, const QByteArray &b);

} // namespace PasswordCipher
