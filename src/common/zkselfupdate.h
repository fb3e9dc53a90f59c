#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;
class QTimer;

// The client's own update over FTP (editions that update themselves). Lives on a thread of its
// own: fetches the server's copy of the update configuration, compares versions, lets the main
// window ask the operator, downloads the installer with progress and hands over its path only
// after the installer's detached signature ("<installer>.sig" beside it on the server) verifies
// against the configured public key. A download that fails the check is deleted.
class CAppUpdate : public QObject
{
    Q_OBJECT
public:
    // Settings of the update endpoint (per-user settings file).
    static constexpr char kServerKey[] = "update/server";
    static constexpr char kPortKey[] = "update/port";
    static constexpr char kUserKey[] = "update/user";
    static constexpr char kPasswordKey[] = "update/password";
    static constexpr char kPublicKeyKey[] = "update/publicKey"; // PEM text or the path of a PEM file
    // Transfers are FTP over TLS with the server's certificate checked; plain FTP only when
    // this setting is true. "update/caFile" names extra trusted certificates (PEM) for a
    // server whose certificate the system does not know.
    static constexpr char kAllowPlainKey[] = "update/allowPlainFtp";
    static constexpr char kCaFileKey[] = "update/caFile";
    static constexpr int kDefaultPort = 21;
    static constexpr char kConfigFileName[] = "DUZUpdateCfg.ini";
    static constexpr char kSignatureSuffix[] = ".sig";

    explicit CAppUpdate(QObject *parent = nullptr);
    ~CAppUpdate() override;

    // The process-wide object, created with no parent on the first call.
    static CAppUpdate *instance();

    void setServerInfo(const QString &server, const QString &user, const QString &password,
                       const QString &currentVersion, const QString &configPath, int port);
    // Server, account and key from the settings, the version from the configuration object and
    // the update configuration beside the per-user settings file.
    void applySettings();
    // PEM public key (RSA, EC or Ed25519) that installers must be signed with.
    void setPublicKey(const QByteArray &pem);
    // TLS is required unless allowPlain; caFile adds trusted certificates (empty: the system's).
    void setTransportSecurity(bool allowPlain, const QString &caFile);

    // True when server is a higher version than current, compared part by part as numbers;
    // missing parts count as 0, a part that is not a number means "not newer".
    static bool isNewerVersion(const QString &current, const QString &server);
    // A name the server gives for a local file: no folders, no "..".
    static bool isPlainFileName(const QString &name);
    // Verifies a detached signature of the file with a PEM public key.
    static bool verifyFileSignature(const QString &path, const QByteArray &signature,
                                    const QByteArray &publicKeyPem, QString *error);

    QString serverVersion() const { return m_serverVersion; }
    QString appFileName() const { return m_appFileName; }
    bool isRunning() const;

signals:
    void compareVersionRequest();
    // -1: a newer version exists, ask the operator; 0 to 100: download progress.
    void updateCommandRequest(int value);
    void downloadAppFinishRequest(const QString &path);
    // The installer was downloaded but failed its check and was deleted; the operator was told.
    void downloadAppFailedRequest();

public slots:
    void StartUpdate();
    void StopUpdate();
    void compareVersionResponse();
    void updateOrNotResponse(bool yes);

private slots:
    void ftpCommandFinished(int id, bool error);
    void ftpdataTransferProgress(qint64 done, qint64 total);
    void pollTransfer();

private:
    enum Phase { Idle, Config, WaitingForAnswer, Installer, Signature };
    struct Transfer;

    bool readConfigFile(const QString &path);
    bool startDownload(const QString &remoteName, const QString &localPath, Phase phase);
    void finishInstaller();
    void rejectInstaller(const QString &reason);
    void closeSession(bool removeFiles);
    QByteArray publicKeyPem() const;

    QString m_serverAddress;
    QString m_userName;
    QString m_password;
    QString m_currentVersion;
    QString m_configPath;
    int m_port = kDefaultPort;
    QString m_appFileName;
    QString m_iniFileName;
    QString m_serverPath;
    QString m_serverVersion;
    Phase m_phase = Idle;
    int m_lastPercent = 0;
    qint64 m_totalSize = -1;
    QByteArray m_publicKey;
    bool m_allowPlain = false;
    QString m_caFile;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Transfer> m_transfer;
    QTimer *m_poll = nullptr;
    int m_commandId = 0;
};
