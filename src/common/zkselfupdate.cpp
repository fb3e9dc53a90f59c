/*
 * Runs an update as a chain of phases on one reusable curl transfer. StartUpdate fetches the
 * server's configuration, compareVersionResponse decides whether to ask, updateOrNotResponse
 * starts the installer, and its signature follows into memory for finishInstaller. A timer drives
 * curl through pollTransfer, which reports each end to ftpCommandFinished; that method picks the
 * next step from m_phase. Session, download folder and phase are dropped together in closeSession,
 * which the failure paths use too. Server data and key must be set, normally by applySettings,
 * before StartUpdate.
 */
#include "zkselfupdate.h"
#include "zklogcategories.h"

#include "appconfig.h"
#include "model_msghelper.h"
#include "model_servicelocator.h"
#include "passwordcipher.h"
#include "uitexttable.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <mutex>

namespace {

constexpr int kPollMs = 10;
constexpr long kConnectTimeoutS = 20;
constexpr long kStallSeconds = 60;
// Also caps how much of a public key file applySettings reads.
constexpr qint64 kMaxConfigSize = 64 * 1024;
constexpr qint64 kMaxSignatureSize = 16 * 1024;
// "The update could not be downloaded or verified; nothing was installed."
constexpr int kTextInstallerRejected = 2960;


CAppUpdate *g_instance = nullptr;

// Global curl setup must happen once and before any handle is made; call_once holds even if
// several threads get here together.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Callable from the update thread: the text is shown by a queued call in the helper's own thread.
// The QPointer is tested again there, because the helper may be gone by the time the call runs.
// Without a helper the text is dropped.
void tellOperator(const QString &text)
{
    Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
    if (!helper)
        return;
    QPointer<Model_MsgHelper> target(helper);
    QMetaObject::invokeMethod(helper, [target, text] {
        if (target)
            target->showText(text, Model_MsgHelper::kDefaultMilliseconds);
    }, Qt::QueuedConnection);
}

} // namespace

// One FTP session: a multi handle driven from the update thread's event loop, so that the
// operator's answer and a cancel arrive while a file is on its way.
struct CAppUpdate::Transfer
{
    CAppUpdate *owner = nullptr;
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    bool active = false;
    // Number of the current download, compared in ftpCommandFinished so that a report about an
    // earlier one is ignored.
    int id = 0;
    QFile file;
    bool toMemory = false;
    QByteArray memory;
    // Largest accepted size in bytes; negative means no limit.
    qint64 limit = -1;
    bool overLimit = false;

    // The order matters to curl: the easy handle leaves the multi handle first, then is freed, and
    // the multi handle goes last. Only an active transfer is still attached.
    ~Transfer()
    {
        if (multi && easy && active)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }

    static size_t write(char *data, size_t size, size_t count, void *user)
    {
        auto *t = static_cast<Transfer *>(user);
        const qint64 n = qint64(size * count);
        const qint64 had = t->toMemory ? t->memory.size() : t->file.size();
        // Checked before storing, so the limit is never exceeded: with 60000 bytes held and a
        // limit of 65536, a block of 16384 is refused whole. Returning fewer bytes than were
        // offered makes curl end the transfer with a write error.
        if (t->limit >= 0 && had + n > t->limit) {
            t->overLimit = true;
            return 0;
        }
        if (t->toMemory) {
            t->memory.append(data, n);
            return size_t(n);
        }
        return t->file.write(data, n) == n ? size_t(n) : 0;
    }

    // The last two values count uploads and are ignored. Any result other than 0 would make curl
    // abort the transfer.
    static int progress(void *user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto *t = static_cast<Transfer *>(user);
        t->owner->ftpdataTransferProgress(qint64(done), qint64(total));
        return 0;
    }
};

// The timer is a child, so it follows this object when it is moved to another thread. The version
// comparison is connected to the object's own signal and therefore runs directly inside the emit.
CAppUpdate::CAppUpdate(QObject *parent)
    : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &CAppUpdate::pollTransfer);
    connect(this, &CAppUpdate::compareVersionRequest, this, &CAppUpdate::compareVersionResponse);
}

// The timer still exists here, since QObject deletes children only after this body; closeSession
// can stop it. Clearing g_instance lets a later instance() create a new object instead of
// returning a dangling pointer.
CAppUpdate::~CAppUpdate()
{
    closeSession(true);
    if (g_instance == this)
        g_instance = nullptr;
}

CAppUpdate *CAppUpdate::instance()
{
    if (!g_instance)
        g_instance = new CAppUpdate;
    return g_instance;
}

void CAppUpdate::setServerInfo(const QString &server, const QString &user, const QString &password,
                               const QString &currentVersion, const QString &configPath, int port)
{
    m_serverAddress = server;
    m_userName = user;
    m_password = password;
    m_currentVersion = currentVersion;
    m_configPath = configPath;
    m_port = port;
}

// Missing settings become empty values, which stop the update later: no server or account ends
// StartUpdate, no key fails the signature check, and an empty current version never counts as
// older.
void CAppUpdate::applySettings()
{
    QSettings *s = AppConfig::settings();
    const QString server = s ? s->value(QLatin1String(kServerKey)).toString() : QString();
    const int port = s ? s->value(QLatin1String(kPortKey), kDefaultPort).toInt() : kDefaultPort;
    // No account is built in: without one in the settings nothing is fetched.
    const QString user = s ? s->value(QLatin1String(kUserKey)).toString() : QString();
    QString password;
    if (s && s->contains(QLatin1String(kPasswordKey))) {
        const QString stored = s->value(QLatin1String(kPasswordKey)).toString();
        // A sealed password that cannot be opened counts as none, so StartUpdate fetches nothing
        // rather than logging in with the sealed text.
        if (PasswordCipher::isSealed(stored)) {
            if (!PasswordCipher::openSecret(stored, &password))
                password.clear();
        } else {
            // A password an administrator typed into the file is kept enciphered from now on.
            password = stored;
            const QString sealed = PasswordCipher::sealSecret(stored);
            // If sealing fails, the setting stays as it was typed, and the password is still used
            // for this run.
            if (!sealed.isEmpty())
                s->setValue(QLatin1String(kPasswordKey), sealed);
        }
    }
    QByteArray key;
    if (s) {
        const QString value = s->value(QLatin1String(kPublicKeyKey)).toString().trimmed();
        if (value.startsWith(QLatin1String("-----BEGIN"))) {
            key = value.toLatin1();
        } else if (!value.isEmpty()) {
            // Not PEM text, so the value is taken as a path. A file that cannot be opened leaves
            // the key empty, and every installer is then rejected.
            QFile f(value);
            if (f.open(QIODevice::ReadOnly))
                key = f.read(kMaxConfigSize);
        }
    }
    const AppConfig *config = AppConfig::instance();
    setServerInfo(server, user, password, config ? config->version : QString(),
                  QFileInfo(AppConfig::settingsFileName()).absolutePath() + QLatin1Char('/')
                      + QLatin1String(kConfigFileName),
                  port);
    setPublicKey(key);
    setTransportSecurity(s && s->value(QLatin1String(kAllowPlainKey), false).toBool(),
                         s ? s->value(QLatin1String(kCaFileKey)).toString() : QString());
}

void CAppUpdate::setTransportSecurity(bool allowPlain, const QString &caFile)
{
    m_allowPlain = allowPlain;
    m_caFile = caFile;
}

void CAppUpdate::setPublicKey(const QByteArray &pem)
{
    m_publicKey = pem;
}

// Also true while the operator has not answered yet, although no transfer is active then.
bool CAppUpdate::isRunning() const
{
    return m_phase != Idle;
}

// The first differing part decides: 2.10 is newer than 2.9 because 10 > 9, while 1.2 and 1.2.0 are
// equal and give false. An empty version splits into one empty part and is refused, as is a part
// too large for 64 bits.
bool CAppUpdate::isNewerVersion(const QString &current, const QString &server)
{
    // Every part of both versions must be a plain decimal number; anything else is no offer.
    const auto parse = [](const QString &version, QList<qulonglong> *numbers) {
        for (const QString &part : version.split(QLatin1Char('.'))) {
            if (part.isEmpty())
                return false;
            for (QChar c : part) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return false;
            }
            bool ok = false;
            numbers->append(part.toULongLong(&ok));
            if (!ok)
                return false;
        }
        return true;
    };
    QList<qulonglong> mine;
    QList<qulonglong> theirs;
    if (!parse(current, &mine) || !parse(server, &theirs))
        return false;
    for (int i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        const qulonglong a = i < mine.size() ? mine[i] : 0;
        const qulonglong b = i < theirs.size() ? theirs[i] : 0;
        if (b != a)
            return b > a;
    }
    return false;
}

// The names come from configuration files and are joined to the download folder, so a separator
// could lead out of it. Names with a leading dot are refused as well.
bool CAppUpdate::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0)) && !name.startsWith(QLatin1Char('.'));
}

// Succeeds only when OpenSSL returns exactly 1; its 0 and its negative error codes both count as a
// mismatch. The key type chooses the path: Ed25519 and Ed448 take the whole file at once without a
// separate digest, other keys use SHA-256 over blocks. The error pointer may be null.
bool CAppUpdate::verifyFileSignature(const QString &path, const QByteArray &signature,
                                     const QByteArray &publicKeyPem, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (publicKeyPem.isEmpty())
        return fail(QStringLiteral("no update signing key is configured"));
    if (signature.isEmpty())
        return fail(QStringLiteral("the installer has no signature"));
    BIO *bio = BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size()));
    EVP_PKEY *key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key)
        return fail(QStringLiteral("the update signing key is not a usable public key"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        EVP_PKEY_free(key);
        return fail(QStringLiteral("the installer cannot be read"));
    }
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    int rc = 0;
    const int type = EVP_PKEY_base_id(key);
    const auto *sig = reinterpret_cast<const unsigned char *>(signature.constData());
    if (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) {
        // Edwards keys sign the whole message in one go.
        const QByteArray data = file.readAll();
        if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
            rc = EVP_DigestVerify(ctx, sig, size_t(signature.size()),
                                  reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    } else if (EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1) {
        rc = 1;
        // Reads in blocks so that a large installer need not fit in memory: 150000 bytes arrive as
        // 65536, 65536 and 18928. An empty block with a file error ends the loop as a failure, so
        // a partly read file is not judged.
        while (rc == 1 && !file.atEnd()) {
            const QByteArray chunk = file.read(64 * 1024);
            if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
                rc = 0;
            else
                rc = EVP_DigestVerifyUpdate(ctx, chunk.constData(), size_t(chunk.size()));
        }
        if (rc == 1)
            rc = EVP_DigestVerifyFinal(ctx, sig, size_t(signature.size()));
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (rc != 1)
        return fail(QStringLiteral("the installer's signature does not match"));
    return true;
}

// Used for the local copy and then for the server's, whose values replace the local ones; the
// installer's name and folder thus come from the server. The existence check is needed because
// QSettings would silently give the defaults for a missing file.
bool CAppUpdate::readConfigFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    QSettings cfg(path, QSettings::IniFormat);
    m_serverVersion = cfg.value(QStringLiteral("Version_Info/version"), QStringLiteral("1.0.0")).toString();
    m_appFileName = cfg.value(QStringLiteral("Version_Info/app_file_name"), QStringLiteral("Orvadex.exe")).toString();
    m_iniFileName = cfg.value(QStringLiteral("Version_Info/ini_file_name"), QLatin1String(kConfigFileName)).toString();
    m_serverPath = cfg.value(QStringLiteral("Version_Info/server_path"), QStringLiteral("Orvadex")).toString();
    return true;
}

void CAppUpdate::StartUpdate()
{
    // Comes first because it supplies the name and server folder of the file to fetch. Without a
    // local configuration the method returns here and a session already running is left alone.
    if (!readConfigFile(m_configPath))
        return;
    closeSession(true);
    if (m_serverAddress.isEmpty() || !isPlainFileName(m_iniFileName))
        return;
    if (m_userName.isEmpty() || m_password.isEmpty()) {
        qWarning("update: no update account is set (%s, %s); nothing is fetched", kUserKey, kPasswordKey);
        return;
    }
    // A private folder (mode 0700) with an unpredictable name holds every download.
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvadex-update-XXXXXX"));
    if (!m_folder->isValid()) {
        m_folder.reset();
        return;
    }
    startDownload(m_iniFileName, m_folder->filePath(m_iniFileName), Config);
}

void CAppUpdate::StopUpdate()
{
    closeSession(true);
}

// Starts one file; an empty localPath collects it in memory. The curl handles are kept from phase
// to phase, so curl can reuse the connection. On failure the session is closed, which destroys the
// transfer that t refers to, so each such branch returns at once.
bool CAppUpdate::startDownload(const QString &remoteName, const QString &localPath, Phase phase)
{
    initCurl();
    if (!m_transfer) {
        m_transfer = std::make_unique<Transfer>();
        m_transfer->owner = this;
        m_transfer->multi = curl_multi_init();
        m_transfer->easy = curl_easy_init();
        if (!m_transfer->multi || !m_transfer->easy) {
            closeSession(true);
            return false;
        }
    }
    Transfer &t = *m_transfer;
    if (t.active) {
        curl_multi_remove_handle(t.multi, t.easy);
        t.active = false;
    }
    if (t.file.isOpen())
        t.file.close();
    t.memory.clear();
    t.overLimit = false;
    t.toMemory = localPath.isEmpty();
    // The installer has no size limit; it is held back by the signature check instead.
    t.limit = phase == Config ? kMaxConfigSize : phase == Signature ? kMaxSignatureSize : -1;
    if (!t.toMemory) {
        t.file.setFileName(localPath);
        // NewOnly makes the open fail if the name already exists, so nothing present in the folder
        // is overwritten.
        if (!t.file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly)) {
            closeSession(true);
            return false;
        }
    }

    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_serverAddress);
    url.setPort(m_port);
    // With the default folder and file name the path becomes /Orvadex/Windows/Orvadex.exe.
    // Backslashes in the configured folder are turned round, and toEncoded escapes characters such
    // as spaces.
    QString path = m_serverPath + QStringLiteral("/Windows/") + remoteName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    url.setPath(QLatin1Char('/') + path);
    const QByteArray encoded = url.toEncoded();
    const QByteArray user = m_userName.toUtf8();
    const QByteArray password = m_password.toUtf8();

    CURL *e = t.easy;
    // Curl copies string options, so the local byte arrays, and the temporary one for the
    // certificate file, may end before the transfer does.
    curl_easy_setopt(e, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(e, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(e, CURLOPT_PASSWORD, password.constData());
    // The account must not cross the network in the clear: TLS with the server's certificate
    // checked, unless the settings explicitly allow plain FTP.
    curl_easy_setopt(e, CURLOPT_USE_SSL, long(m_allowPlain ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, QFile::encodeName(m_caFile).constData());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    // Gives up after 60 seconds below one byte per second. There is no limit on the total time, so
    // a slow but moving download can finish.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    // Keeps curl from using signals for timeouts, which is unsuitable outside a single-threaded
    // program.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);

    if (curl_multi_add_handle(t.multi, e) != CURLM_OK) {
        closeSession(true);
        return false;
    }
    t.active = true;
    t.id = ++m_commandId;
    m_phase = phase;
    m_poll->start();
    return true;
}

void CAppUpdate::pollTransfer()
{
    if (!m_transfer || !m_transfer->active) {
        m_poll->stop();
        return;
    }
    int running = 0;
    curl_multi_perform(m_transfer->multi, &running);
    int left = 0;
    while (m_transfer && m_transfer->active) {
        CURLMsg *msg = curl_multi_info_read(m_transfer->multi, &left);
        if (!msg)
            break;
        if (msg->msg != CURLMSG_DONE)
            continue;
        // The result is copied first because removing the handle invalidates msg. The handle must
        // also be detached before ftpCommandFinished, which may add it again for the next file or
        // destroy the transfer; hence the break after that call.
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(m_transfer->multi, m_transfer->easy);
        m_transfer->active = false;
        m_poll->stop();
        if (code != CURLE_OK)
            qCDebug(lcUpdate) << "update: transfer ended:" << curl_easy_strerror(code);
        ftpCommandFinished(m_transfer->id, code != CURLE_OK || m_transfer->overLimit);
        break;
    }
}

void CAppUpdate::ftpCommandFinished(int id, bool error)
{
    if (!m_transfer || id != m_transfer->id)
        return;
    // Closing flushes the buffered data, so that the configuration or installer is complete on
    // disk before it is read.
    if (m_transfer->file.isOpen())
        m_transfer->file.close();
    switch (m_phase) {
    case Config:
        if (error) {
            closeSession(true);
            return;
        }
        emit compareVersionRequest();
        break;
    case Installer:
        if (error) {
            // The progress dialog is already open: the operator learns that nothing came.
            rejectInstaller(QStringLiteral("the installer could not be downloaded"));
            return;
        }
        startDownload(m_appFileName + QLatin1String(kSignatureSuffix), QString(), Signature);
        break;
    case Signature:
        if (error) {
            rejectInstaller(QStringLiteral("the installer's signature could not be fetched"));
            return;
        }
        finishInstaller();
        break;
    default:
        break;
    }
}

// Sends a percentage only when it changes: 512 of 2048 bytes gives 25. The last known total is
// kept for calls in which curl reports 0, and the other phases send no progress.
void CAppUpdate::ftpdataTransferProgress(qint64 done, qint64 total)
{
    if (m_phase != Installer)
        return;
    if (total > 0)
        m_totalSize = total;
    if (m_totalSize <= 0)
        return; // size not known yet: no percentage rather than a wrong one
    const int percent = int(qBound(0.0, double(done) * 100.0 / double(m_totalSize), 100.0));
    if (percent != m_lastPercent) {
        m_lastPercent = percent;
        emit updateCommandRequest(percent);
    }
}

void CAppUpdate::compareVersionResponse()
{
    if (m_phase != Config || !m_folder)
        return;
    const QString path = m_folder->filePath(m_iniFileName);
    const bool read = readConfigFile(path);
    // The values are in the members by now. Removing the copy also frees its name, which NewOnly
    // would otherwise refuse for the installer.
    QFile::remove(path);
    if (!read || !isPlainFileName(m_appFileName)) {
        closeSession(true);
        return;
    }
    if (isNewerVersion(m_currentVersion, m_serverVersion)) {
        // The folder and the idle transfer stay alive while the operator decides; closeSession
        // here would leave nowhere to put the installer.
        m_phase = WaitingForAnswer;
        emit updateCommandRequest(-1);
    } else {
        closeSession(true);
    }
}

void CAppUpdate::updateOrNotResponse(bool yes)
{
    if (m_phase != WaitingForAnswer) {
        // A "no" during the download cancels it.
        if (!yes && m_phase != Idle)
            closeSession(true);
        return;
    }
    if (!yes || !m_folder) {
        closeSession(true);
        return;
    }
    m_totalSize = -1;
    // Below any real percentage, so that 0 is reported too.
    m_lastPercent = -1;
    startDownload(m_appFileName, m_folder->filePath(m_appFileName), Installer);
}

void CAppUpdate::finishInstaller()
{
    const QString path = m_folder->filePath(m_appFileName);
    QString error;
    if (!verifyFileSignature(path, m_transfer->memory, m_publicKey, &error)) {
        rejectInstaller(error);
        return;
    }
    // The verified installer outlives this object: main hands it over after the shut-down.
    m_folder->setAutoRemove(false);
    // With automatic removal off, dropping the folder object leaves the installer on disk. This
    // has to come before closeSession, where destroying the object would otherwise delete the
    // folder even with removeFiles false.
    m_folder.reset();
    closeSession(false);
    emit downloadAppFinishRequest(path);
}

void CAppUpdate::rejectInstaller(const QString &reason)
{
    qWarning() << "update: the downloaded installer was deleted:" << reason;
    closeSession(true);
    tellOperator(uiText(kTextInstallerRejected));
    emit downloadAppFailedRequest();
}

// Can be called in any phase, also with nothing open. The file is closed before the folder is
// removed, since Windows does not delete open files.
void CAppUpdate::closeSession(bool removeFiles)
{
    if (m_poll)
        m_poll->stop();
    if (m_transfer && m_transfer->file.isOpen())
        m_transfer->file.close();
    m_transfer.reset();
    if (m_folder && removeFiles)
        m_folder->remove();
    m_folder.reset();
    m_phase = Idle;
}
