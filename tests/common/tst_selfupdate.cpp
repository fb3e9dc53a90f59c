#include "common/appconfig.h"
#include "testwait.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
#include "common/zkselfupdate.h"
#include "widgets/cappupdateprogress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Port 0 lets the system pick a free port, and the flushed print is how the test learns it.
// Logging goes to standard error, so the port is the first line on standard output. The account
// may only change folder, list and read, and a zero auth_failed_timeout makes the reply to a wrong
// password come without delay.
const char kServerScript[] = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm='elr')
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";

// A small FTP-over-TLS server (TLS required on both channels) with a certificate of its own
// for 127.0.0.1, written beside the given path; enough for the update client's commands.
const char kTlsServerScript[] = R"(
import socket, ssl, sys, os, threading, subprocess
root, user, password, cert = sys.argv[1:5]
key = cert + '.key'
subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
                '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
               check=True, capture_output=True)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
def session(conn):
    f = conn.makefile('rwb', buffering=0)
    def send(line):
        f.write((line + '\r\n').encode())
    send('220 ready')
    cwd, logged, secure, passive = '/', False, False, None
    while True:
        line = f.readline()
        if not line:
            return
        cmd, _, arg = line.decode(errors='replace').strip().partition(' ')
        cmd = cmd.upper()
        if cmd in ('AUTH',):
            send('234 go')
            conn = ctx.wrap_socket(conn, server_side=True)
            f = conn.makefile('rwb', buffering=0)
            secure = True
        elif not secure:
            send('530 TLS first')
        elif cmd == 'USER':
            send('331 password')
        elif cmd == 'PASS':
            logged = arg == password
            send('230 in' if logged else '530 no')
        elif not logged:
            send('530 log in')
        elif cmd in ('PBSZ', 'PROT', 'TYPE'):
            send('200 ok')
        elif cmd == 'PWD':
            send('257 "%s"' % cwd)
        elif cmd == 'CWD':
            cwd = os.path.normpath(os.path.join(cwd, arg))
            send('250 ok')
        elif cmd == 'EPSV':
            passive = socket.socket()
            passive.bind(('127.0.0.1', 0))
            passive.listen(1)
            send('229 go (|||%d|)' % passive.getsockname()[1])
        elif cmd == 'SIZE':
            p = os.path.join(root, cwd.lstrip('/'), arg)
            send('213 %d' % os.path.getsize(p) if os.path.isfile(p) else '550 no')
        elif cmd == 'RETR':
            p = os.path.join(root, cwd.lstrip('/'), arg)
            if not os.path.isfile(p) or passive is None:
                send('550 no')
                continue
            send('150 sending')
            data, _ = passive.accept()
            data = ctx.wrap_socket(data, server_side=True)
            with open(p, 'rb') as src:
                data.sendall(src.read())
            data.close()
            passive.close()
            passive = None
            send('226 done')
        elif cmd == 'QUIT':
            send('221 bye')
            return
        else:
            send('502 no')
def guarded(conn):
    try:
        session(conn)
    except (OSError, ssl.SSLError):
        pass  # a client that refused the certificate
    conn.close()
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=guarded, args=(c,), daemon=True).start()
)";

const QString kUser = QStringLiteral("updater");
const QString kPassword = QStringLiteral("s3cret-pass");

// Owns its OpenSSL key and frees it once, so a Key must not be copied: two destructors would free
// the same pointer. The tests pass it by pointer or use its methods in place. A null pkey is fine
// for the destructor, since EVP_PKEY_free ignores null.
struct Key
{
    EVP_PKEY *pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
    QByteArray publicPem() const
    {
        // The PEM text is written to a memory BIO. BIO_get_mem_data only lends a pointer into that
        // buffer, so the bytes are copied into the QByteArray before BIO_free releases them.
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, pkey);
        char *data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(n));
        BIO_free(bio);
        return pem;
    }
    // Makes a detached signature over the whole message, in raw bytes, which is the form the .sig
    // files on the server hold.
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // Ed25519 does its own hashing and OpenSSL rejects a separate digest for it, so null is
        // passed. The RSA key needs one named, here SHA-256.
        const bool edwards = EVP_PKEY_base_id(pkey) == EVP_PKEY_ED25519;
        size_t length = 0;
        QByteArray sig;
        if (EVP_DigestSignInit(ctx, nullptr, edwards ? nullptr : EVP_sha256(), nullptr, pkey) == 1) {
            const auto *m = reinterpret_cast<const unsigned char *>(message.constData());
            // The first call has no output buffer and only reports the space needed; the second
            // one signs. For these keys that is 64 bytes for Ed25519 and 256 for RSA with 2048
            // bits.
            EVP_DigestSign(ctx, nullptr, &length, m, size_t(message.size()));
            sig.resize(qsizetype(length));
            if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &length, m, size_t(message.size())) != 1)
                sig.clear();
            sig.resize(qsizetype(length));
        }
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

// Creates missing parent folders and replaces an existing file. The data is on disk for the server
// to read when this returns, because the QFile closes at the end of the scope. A failed QVERIFY
// leaves only this helper: the test is marked as failed, but its caller carries on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that cannot be opened reads as empty, which cannot equal the non-empty m_installer, so
// comparisons with it still fail as they should.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists download folders left in the system's temporary directory. Tests compare the result with
// an empty list, so a folder left by an earlier test, or by another run on the same machine, makes
// them fail too.
QStringList updateFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("orvadex-update-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

// Qt Test calls initTestCase first, then the private slots in the order they are declared, and
// feeds a test from the slot of the same name ending in _data. The temporary directories are
// declared before the processes, so they are destroyed after them.
class tst_SelfUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;   // served by the FTP server
    // Holds the client's configuration and key file, and also the certificate and private key that
    // the TLS server generates, which keeps those out of the served folder.
    QTemporaryDir m_local;  // the client's side
    QProcess m_server;
    // Zero until initTestCase has read the number the server printed. Client also uses 0 as its
    // default argument, meaning this port.
    int m_port = 0;
    QProcess m_tlsServer; // FTP over TLS only
    int m_tlsPort = 0;
    // Signs the published installer, and its public half is what clients get by default.
    // m_otherKey makes signatures that are valid in themselves but must fail against this key.
    Key m_key;
    Key m_otherKey;
    QByteArray m_installer;

    // The version files name only the upper folder in server_path; the files themselves lie in its
    // Windows subfolder.
    QString windowsFolder() const { return m_root.filePath(QStringLiteral("Orvadex/Windows")); }

    // Replaces the version file on the server, so the last call decides what the next client sees.
    // It writes no installer: appName must name a file that is already there, unless the test
    // expects the client to stop earlier.
    void publish(const QString &version, const QString &appName = QStringLiteral("Setup.bin"))
    {
        writeFile(windowsFolder() + QStringLiteral("/DUZUpdateCfg.ini"),
                  QStringLiteral("[Version_Info]\nversion=%1\napp_file_name=%2\nini_file_name=DUZUpdateCfg.ini\n"
                                 "server_path=Orvadex\n").arg(version, appName).toUtf8());
    }

    // Rewritten for each Client, always with version 1.0.9, even when the test passes another
    // version to setServerInfo.
    QString localConfig()
    {
        const QString path = m_local.filePath(QStringLiteral("DUZUpdateCfg.ini"));
        writeFile(path, "[Version_Info]\nversion=1.0.9\napp_file_name=Setup.bin\nini_file_name=DUZUpdateCfg.ini\nserver_path=Orvadex\n");
        return path;
    }

    // An update client on a thread of its own, as the main window runs it.
    struct Client
    {
        QThread thread;
        // Turns null once the object has been deleted on its thread, so it cannot dangle.
        QPointer<CAppUpdate> update;
        // The object is created without a parent, as moveToThread requires, and configured while
        // it still belongs to the test's thread. Nothing runs until start(), which gives the test
        // time to attach its signal spies.
        Client(tst_SelfUpdate *t, const QString &password, const QString &version = QStringLiteral("1.0.9"),
               const QByteArray &key = QByteArray(), int port = 0, bool allowPlain = true,
               const QString &caFile = QString())
        {
            update = new CAppUpdate;
            update->setServerInfo(QStringLiteral("127.0.0.1"), kUser, password, version, t->localConfig(),
                                  port ? port : t->m_port);
            // Tests for null, not empty: a default QByteArray() selects m_key, while
            // QByteArray("") is empty but not null and reaches the client as a missing key.
            update->setPublicKey(key.isNull() ? t->m_key.publicPem() : key);
            // The plain test server is allowed explicitly; the TLS tests say what they allow.
            update->setTransportSecurity(allowPlain, caFile);
            // The connection type is settled when the signal is emitted. By then the object lives
            // on the new thread, so StartUpdate runs there and not on the test's thread.
            QObject::connect(&thread, &QThread::started, update.data(), &CAppUpdate::StartUpdate);
            // Qt still carries out deferred deletions for a thread that has just finished, so the
            // object is destroyed on the thread it lives on.
            QObject::connect(&thread, &QThread::finished, update.data(), &QObject::deleteLater);
            update->moveToThread(&thread);
        }
        void start() { thread.start(); }
        void answer(bool yes)
        {
            // Queued, so the slot runs on the client's thread. It is looked up by name at run
            // time, so renaming the slot would still compile and only fail when the test runs.
            QMetaObject::invokeMethod(update.data(), "updateOrNotResponse", Qt::QueuedConnection, Q_ARG(bool, yes));
        }
        // Asks on the client's own thread and blocks until the answer is there, which is why the
        // lambda may write to a local variable. The request is handled by that thread's event
        // loop, after the started signal has called StartUpdate. Call it only between start() and
        // destruction: without a running loop it would block for good.
        bool idle()
        {
            bool running = true;
            QMetaObject::invokeMethod(update.data(), [&] { running = update->isRunning(); }, Qt::BlockingQueuedConnection);
            return !running;
        }
        ~Client()
        {
            // Destroying a running QThread aborts the program, so the loop is told to end and then
            // waited for. Spies declared after the Client are destroyed before this runs.
            thread.quit();
            thread.wait();
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid() && m_local.isValid());
        m_key.pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        // The size travels through a variable argument list, where OpenSSL reads a size_t; a plain
        // int could be read with the wrong width.
        m_otherKey.pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
        QVERIFY(m_key.pkey && m_otherKey.pkey);

        // This is 3145745 bytes. The odd 17 keep the length from being a multiple of a usual block
        // size, so the last block of a transfer is a partial one.
        m_installer.resize(3 * 1024 * 1024 + 17);
        // The first term repeats every 256 bytes, and the second changes every 512: byte 0 is 0,
        // but byte 512 is 1, because 512 * 131 has a low byte of 0 and 512 >> 9 is 1. A transfer
        // that loses or repeats such a block therefore no longer matches. The whole pattern
        // repeats after 131072 bytes.
        for (qsizetype i = 0; i < m_installer.size(); ++i)
            m_installer[i] = char((i * 131) ^ (i >> 9));
        writeFile(windowsFolder() + QStringLiteral("/Setup.bin"), m_installer);
        writeFile(windowsFolder() + QStringLiteral("/Setup.bin.sig"), m_key.sign(m_installer));

        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        // Also true when python3 itself cannot be started. A skip in initTestCase skips all the
        // tests, including those that need no server.
        if (!probe.waitForFinished(kEventWaitMs) || probe.exitCode() != 0)
            QSKIP("python3-pyftpdlib is not installed (scripts/setup.sh installs it)");
        // Standard output is parsed as a port number, so log lines on standard error must not be
        // mixed into it.
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QString::fromLatin1(kServerScript), m_root.path(), kUser, kPassword});
        QVERIFY(m_server.waitForStarted(kEventWaitMs));
        QVERIFY(m_server.waitForReadyRead(kEventWaitMs));
        // The script prints the port after binding, so a client can connect from here on. Text
        // that is not a number gives 0 and fails the next check.
        m_port = m_server.readLine().trimmed().toInt();
        QVERIFY(m_port > 0);

        m_tlsServer.setProcessChannelMode(QProcess::SeparateChannels);
        // This script creates its certificate before it prints the port, so the wait below covers
        // key generation too, and server-cert.pem exists once the port is known.
        m_tlsServer.start(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QString::fromLatin1(kTlsServerScript), m_root.path(), kUser, kPassword,
                           m_local.filePath(QStringLiteral("server-cert.pem"))});
        QVERIFY(m_tlsServer.waitForStarted(kEventWaitMs));
        QVERIFY(m_tlsServer.waitForReadyRead(kEventWaitMs));
        m_tlsPort = m_tlsServer.readLine().trimmed().toInt();
        QVERIFY2(m_tlsPort > 0, m_tlsServer.readAllStandardError().constData());
    }

    // Both scripts loop forever and have to be killed. The state checks cover a run in which
    // initTestCase stopped before starting a server.
    void cleanupTestCase()
    {
        if (m_tlsServer.state() != QProcess::NotRunning) {
            m_tlsServer.kill();
            m_tlsServer.waitForFinished(kEventWaitMs);
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(kEventWaitMs);
        }
    }

    void versionsCompareAsNumbers_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("newer");
        // Compared as text, "1.0.10" would sort before "1.0.9", because '1' comes before '9'.
        QTest::newRow("1.0.9 -> 1.0.10") << "1.0.9" << "1.0.10" << true;
        QTest::newRow("1.0.10 -> 1.0.9") << "1.0.10" << "1.0.9" << false;
        // The first part that differs decides: 1 is less than 2, so the larger last part, 9
        // against 0, must not count.
        QTest::newRow("no downgrade 1.2.0 -> 1.1.9") << "1.2.0" << "1.1.9" << false;
        QTest::newRow("1.1.9 -> 1.2.0") << "1.1.9" << "1.2.0" << true;
        QTest::newRow("equal") << "1.0.0" << "1.0.0" << false;
        // Missing parts count as zero: 1.0 equals 1.0.0 and is older than 1.0.1.
        QTest::newRow("shorter server, same") << "1.0.0" << "1.0" << false;
        QTest::newRow("shorter server, older") << "1.0.1" << "1.0" << false;
        QTest::newRow("longer server") << "1.0" << "1.0.1" << true;
        QTest::newRow("longer server, zero") << "1.0" << "1.0.0" << false;
        QTest::newRow("2.0 -> 10.0") << "2.0" << "10.0" << true;
        // A malformed server version is never newer. The row with "2..0" matters because its 2
        // alone would beat 1, and the one with "+5" because a conversion that accepts a sign would
        // read 5.
        QTest::newRow("letters") << "1.0.0" << "1.0.x" << false;
        QTest::newRow("empty part") << "1.0.0" << "2..0" << false;
        QTest::newRow("empty server") << "1.0.0" << "" << false;
        QTest::newRow("sign") << "1.0.0" << "1.0.+5" << false;
    }

    void versionsCompareAsNumbers()
    {
        QFETCH(QString, current);
        QFETCH(QString, server);
        QFETCH(bool, newer);
        QCOMPARE(CAppUpdate::isNewerVersion(current, server), newer);
    }

    // The name comes from the server and becomes part of a local path, so names that could point
    // outside the download folder are refused. ".." has no separator yet still names the parent
    // folder, and the backslash is refused even on systems where it is an ordinary character.
    void serverFileNamesMustBePlain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("installer") << "Orvadex.exe" << true;
        QTest::newRow("parent") << "../Orvadex.exe" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("backslash") << "..\\x.exe" << false;
        QTest::newRow("absolute") << "/usr/bin/x" << false;
        QTest::newRow("hidden") << ".profile" << false;
        QTest::newRow("empty") << "" << false;
    }

    void serverFileNamesMustBePlain()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(CAppUpdate::isPlainFileName(name), plain);
    }

    void signaturesAreChecked()
    {
        const QString path = m_local.filePath(QStringLiteral("signed.bin"));
        writeFile(path, "installer bytes");
        QString error;
        // Runs once with Ed25519 and once with RSA. Each signature must pass with its own key,
        // fail with the key of the other kind and fail with one bit changed.
        for (const Key *key : {&m_key, &m_otherKey}) {
            const QByteArray sig = key->sign("installer bytes");
            QVERIFY2(CAppUpdate::verifyFileSignature(path, sig, key->publicPem(), &error), qPrintable(error));
            QVERIFY(!CAppUpdate::verifyFileSignature(path, sig, (key == &m_key ? m_otherKey : m_key).publicPem(), &error));
            // Writing to the copy detaches it, so sig stays intact. Index 5 lies within both
            // signature lengths.
            QByteArray bad = sig;
            bad[5] = char(bad[5] ^ 1);
            QVERIFY(!CAppUpdate::verifyFileSignature(path, bad, key->publicPem(), &error));
        }
        // An empty key, an empty signature and an unreadable key must each give false, not count
        // as nothing to check.
        QVERIFY(!CAppUpdate::verifyFileSignature(path, m_key.sign("installer bytes"), QByteArray(), &error));
        QVERIFY(!CAppUpdate::verifyFileSignature(path, QByteArray(), m_key.publicPem(), &error));
        QVERIFY(!CAppUpdate::verifyFileSignature(path, m_key.sign("x"), "-----BEGIN PUBLIC KEY-----\ngarbage\n", &error));
    }

    void newerVersionIsOfferedDownloadedAndVerified()
    {
        publish(QStringLiteral("1.0.10"));
        Client c(this, kPassword);
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        QSignalSpy finished(c.update.data(), &CAppUpdate::downloadAppFinishRequest);
        QSignalSpy failed(c.update.data(), &CAppUpdate::downloadAppFailedRequest);
        c.start();
        QVERIFY(command.wait(kEventWaitMs));
        // updateCommandRequest carries two things: -1 is the offer of a new version, and later
        // values are download percentages.
        QCOMPARE(command.first().first().toInt(), -1);
        // Nothing may be downloaded before the user has agreed.
        QCOMPARE(finished.size(), 0);

        c.answer(true);
        QVERIFY(finished.wait(kEventWaitMs));
        QCOMPARE(failed.size(), 0);
        const QString path = finished.first().first().toString();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Setup.bin"));
        QCOMPARE(readFile(path), m_installer);
        // Only the owner can reach the folder the installer lies in.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // Percentages rise, once per whole value, and end at 100.
        QList<int> percents;
        // Starts at 1 to leave out the -1 of the offer.
        for (int i = 1; i < command.size(); ++i)
            percents << command.at(i).first().toInt();
        QVERIFY(!percents.isEmpty());
        QCOMPARE(percents.last(), 100);
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY2(percents[i] > percents[i - 1], "each percentage is reported once, rising");
        QVERIFY(c.idle());
        // Later tests expect updateFolders() to be empty. A check that fails above returns before
        // this line, so the folder stays and those tests can fail as well.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    }

    void equalVersionIsNotOffered()
    {
        publish(QStringLiteral("1.0.9"));
        Client c(this, kPassword);
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        c.start();
        QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
        // Leaves time for a late signal to arrive before the count is taken.
        QTest::qWait(200);
        QCOMPARE(command.size(), 0);
        QCOMPARE(updateFolders(), QStringList());
    }

    void olderServerVersionIsNotOffered()
    {
        publish(QStringLiteral("1.1.9"));
        // The server's 1.1.9 is older than the 1.2.0 passed here but newer than the 1.0.9 in the
        // local file, so the test also shows that the version passed to setServerInfo is the one
        // compared.
        Client c(this, kPassword, QStringLiteral("1.2.0"));
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        c.start();
        QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
        QTest::qWait(200);
        QCOMPARE(command.size(), 0);
    }

    // A newer version is published, so only the refused password can stop the offer. The check
    // ends quietly, without even the failure signal.
    void failedLoginLeavesNoSignalAndNoFile()
    {
        publish(QStringLiteral("1.0.10"));
        Client c(this, QStringLiteral("wrong"));
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        QSignalSpy finished(c.update.data(), &CAppUpdate::downloadAppFinishRequest);
        QSignalSpy failed(c.update.data(), &CAppUpdate::downloadAppFailedRequest);
        c.start();
        QTest::qWait(300);
        QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
        QCOMPARE(command.size() + finished.size() + failed.size(), 0);
        QCOMPARE(updateFolders(), QStringList());
    }

    void declinedOfferDownloadsNothing()
    {
        publish(QStringLiteral("1.0.10"));
        Client c(this, kPassword);
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        c.start();
        QVERIFY(command.wait(kEventWaitMs));
        c.answer(false);
        QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
        // Still just the offer: a download would have added percentages.
        QCOMPARE(command.size(), 1);
        QCOMPARE(updateFolders(), QStringList());
    }

    // Rows use the keys and installer made in initTestCase, which has already run when Qt Test
    // asks for them.
    void installerThatFailsItsCheckIsNeverHandedOver_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("withKey");
        const QByteArray good = m_installer;
        QByteArray tampered = m_installer;
        // Changes one bit in a detached copy. The length stays the same, so comparing sizes could
        // not reveal it; only the signature can.
        tampered[1000] = char(tampered[1000] ^ 0x40);
        QTest::newRow("tampered installer") << tampered << m_key.sign(good) << true;
        QTest::newRow("signed by another key") << good << m_otherKey.sign(good) << true;
        QTest::newRow("no signature on the server") << good << QByteArray() << true;
        QTest::newRow("no key configured") << good << m_key.sign(good) << false;
    }

    void installerThatFailsItsCheckIsNeverHandedOver()
    {
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, signature);
        QFETCH(bool, withKey);
        // Uses a name of its own so that Setup.bin and its valid signature stay untouched for the
        // other tests.
        publish(QStringLiteral("1.0.10"), QStringLiteral("Other.bin"));
        writeFile(windowsFolder() + QStringLiteral("/Other.bin"), served);
        // Removes the signature written for the previous row; otherwise the row without one would
        // find an old file.
        QFile::remove(windowsFolder() + QStringLiteral("/Other.bin.sig"));
        if (!signature.isEmpty())
            writeFile(windowsFolder() + QStringLiteral("/Other.bin.sig"), signature);

        Client c(this, kPassword, QStringLiteral("1.0.9"), withKey ? m_key.publicPem() : QByteArray(""));
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        QSignalSpy finished(c.update.data(), &CAppUpdate::downloadAppFinishRequest);
        QSignalSpy failed(c.update.data(), &CAppUpdate::downloadAppFailedRequest);
        c.start();
        QVERIFY(command.wait(kEventWaitMs));
        c.answer(true);
        // The offer still comes, since the signature is checked only after the download. By the
        // time the failure is seen, the download folder must be gone.
        QVERIFY(failed.wait(kEventWaitMs));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(updateFolders(), QStringList());
        QVERIFY(c.idle());
    }

    void installerNameWithAFolderIsRefused()
    {
        // The version is newer, so the name alone must stop the update, and it does so before any
        // offer is made.
        publish(QStringLiteral("1.0.10"), QStringLiteral("../Setup.bin"));
        Client c(this, kPassword);
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        c.start();
        QTest::qWait(200);
        QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
        QCOMPARE(command.size(), 0);
        QCOMPARE(updateFolders(), QStringList());
    }

    // Server, account and signing key come from the settings; a password typed into the file
    // is stored enciphered from then on.
    void endpointComesFromTheSettings()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
        // The function returns a reference, so this assignment changes the application's own
        // value.
        appOrganizationName() = QStringLiteral("quillmar");
        AppConfig *config = AppConfig::instance();
        QVERIFY(config);
        config->version = QStringLiteral("1.0.9");
        const QString keyFile = m_local.filePath(QStringLiteral("update.pem"));
        writeFile(keyFile, m_key.publicPem());
        QSettings *s = AppConfig::settings();
        s->setValue(QLatin1String(CAppUpdate::kServerKey), QStringLiteral("127.0.0.1"));
        s->setValue(QLatin1String(CAppUpdate::kPortKey), m_port);
        s->setValue(QLatin1String(CAppUpdate::kUserKey), kUser);
        s->setValue(QLatin1String(CAppUpdate::kPasswordKey), kPassword);
        s->setValue(QLatin1String(CAppUpdate::kPublicKeyKey), keyFile);
        s->setValue(QLatin1String(CAppUpdate::kAllowPlainKey), true); // the test server has no TLS
        // The local version file is placed beside the settings file. It leaves out ini_file_name
        // and server_path, so this run also covers a configuration without them.
        writeFile(QFileInfo(AppConfig::settingsFileName()).absolutePath() + QStringLiteral("/DUZUpdateCfg.ini"),
                  "[Version_Info]\nversion=1.0.9\napp_file_name=Setup.bin\n");
        publish(QStringLiteral("1.0.10"));

        CAppUpdate update;
        // Reads the settings and also writes to them: the plain password stored above is replaced
        // by its sealed form, which the next lines check.
        update.applySettings();
        const QString stored = s->value(QLatin1String(CAppUpdate::kPasswordKey)).toString();
        QVERIFY2(PasswordCipher::isSealed(stored), "the password is no longer in the clear");
        QVERIFY(!stored.contains(kPassword));

        QSignalSpy command(&update, &CAppUpdate::updateCommandRequest);
        QSignalSpy finished(&update, &CAppUpdate::downloadAppFinishRequest);
        // This object lives on the test's own thread, so the transfer advances while wait() runs
        // the event loop.
        update.StartUpdate();
        QVERIFY(command.wait(kEventWaitMs));
        QCOMPARE(command.first().first().toInt(), -1);
        update.updateOrNotResponse(true);
        QVERIFY(finished.wait(kEventWaitMs));
        QCOMPARE(readFile(finished.first().first().toString()), m_installer);
        QDir(QFileInfo(finished.first().first().toString()).absolutePath()).removeRecursively();

        // A second read takes the enciphered password as it is.
        CAppUpdate again;
        // The stored password is sealed now. The server hands out files only after a login, so an
        // offer proves that the password was recovered correctly.
        again.applySettings();
        QSignalSpy offer(&again, &CAppUpdate::updateCommandRequest);
        again.StartUpdate();
        QVERIFY(offer.wait(kEventWaitMs));
        // The offer is left unanswered, so the update is stopped before the object goes out of
        // scope.
        again.StopUpdate();
    }

    void progressDialogShowsPercentsAndCancels()
    {
        CAppUpdateProgress progress;
        progress.setProgress(42);
        QCOMPARE(progress.progress(), 42);
        // -1 is the value that updateCommandRequest uses for an offer. The dialog must show it as
        // 0 and not keep the earlier 42.
        progress.setProgress(-1);
        QCOMPARE(progress.progress(), 0);
        QSignalSpy done(&progress, &Widget_DialogBase::doneRequest);
        progress.OnClickCancel();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().value<ResultType>(), ResultCancel);
    }

    void missingLocalConfigurationStartsNothing()
    {
        CAppUpdate update;
        QSignalSpy command(&update, &CAppUpdate::updateCommandRequest);
        update.setServerInfo(QStringLiteral("127.0.0.1"), kUser, kPassword, QStringLiteral("1.0.0"),
                             m_local.filePath(QStringLiteral("absent.ini")), m_port);
        update.StartUpdate();
        // Checked directly after the call, without running the event loop: a missing file must
        // stop the update before it begins.
        QVERIFY(!update.isRunning());
        QCOMPARE(command.size(), 0);
    }

    // TLS is required unless plain FTP is allowed explicitly, and the server's certificate is
    // checked: an unknown one is refused like a server without TLS.
    void transferNeedsTlsWithACheckedCertificate_data()
    {
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<bool>("allowPlain");
        QTest::addColumn<bool>("trustCertificate");
        QTest::addColumn<bool>("offered");
        QTest::newRow("TLS server, its certificate trusted") << true << false << true << true;
        // The server signs its own certificate, so a client that has not been given that file has
        // no reason to accept it.
        QTest::newRow("TLS server, unknown certificate") << true << false << false << false;
        // Allowing plain FTP does not relax the certificate check, and the client must not fall
        // back to plain after refusing the certificate.
        QTest::newRow("TLS server, unknown certificate, plain allowed") << true << true << false << false;
        // The certificate is of no use here, because this server offers no TLS at all.
        QTest::newRow("plain server, TLS required") << false << false << true << false;
        QTest::newRow("plain server, plain allowed") << false << true << false << true;
    }

    void transferNeedsTlsWithACheckedCertificate()
    {
        QFETCH(bool, tlsServer);
        QFETCH(bool, allowPlain);
        QFETCH(bool, trustCertificate);
        QFETCH(bool, offered);
        publish(QStringLiteral("1.0.10"));
        // The null key selects m_key, so the signature is valid in every row and only the
        // transport settings decide the outcome.
        Client c(this, kPassword, QStringLiteral("1.0.9"), QByteArray(), tlsServer ? m_tlsPort : m_port, allowPlain,
                 trustCertificate ? m_local.filePath(QStringLiteral("server-cert.pem")) : QString());
        QSignalSpy command(c.update.data(), &CAppUpdate::updateCommandRequest);
        QSignalSpy finished(c.update.data(), &CAppUpdate::downloadAppFinishRequest);
        c.start();
        if (offered) {
            QVERIFY(command.wait(kEventWaitMs));
            QCOMPARE(command.first().first().toInt(), -1);
            c.answer(true);
            QVERIFY(finished.wait(kEventWaitMs));
            QCOMPARE(readFile(finished.first().first().toString()), m_installer);
            QDir(QFileInfo(finished.first().first().toString()).absolutePath()).removeRecursively();
        } else {
            // A refused connection gives no signal to wait for, so the test allows some time,
            // waits until the client is idle and then checks that nothing happened.
            QTest::qWait(300);
            QVERIFY(QTest::qWaitFor([&] { return c.idle(); }, kEventWaitMs));
            QCOMPARE(command.size() + finished.size(), 0);
            QCOMPARE(updateFolders(), QStringList());
        }
    }

    // No account is built in: without one in the settings nothing is fetched.
    void noAccountInTheSettingsFetchesNothing()
    {
        initAppIdentity(QCoreApplication::applicationFilePath());
        appOrganizationName() = QStringLiteral("quillmar");
        QSettings *s = AppConfig::settings();
        QVERIFY(s);
        s->setValue(QLatin1String(CAppUpdate::kServerKey), QStringLiteral("127.0.0.1"));
        s->setValue(QLatin1String(CAppUpdate::kPortKey), m_port);
        // endpointComesFromTheSettings stored an account in these same settings, so it has to be
        // removed here.
        s->remove(QLatin1String(CAppUpdate::kUserKey));
        s->remove(QLatin1String(CAppUpdate::kPasswordKey));
        s->setValue(QLatin1String(CAppUpdate::kAllowPlainKey), true);
        writeFile(QFileInfo(AppConfig::settingsFileName()).absolutePath() + QStringLiteral("/DUZUpdateCfg.ini"),
                  "[Version_Info]\nversion=1.0.9\napp_file_name=Setup.bin\n");
        publish(QStringLiteral("1.0.10"));
        CAppUpdate update;
        update.applySettings();
        QSignalSpy command(&update, &CAppUpdate::updateCommandRequest);
        update.StartUpdate();
        QVERIFY(!update.isRunning());
        // Passes only when no signal arrives, so a good run spends the full second here.
        QVERIFY(!command.wait(1000));
    }
};

// With the widgets module this creates a QApplication, which the progress dialog needs. The
// include after it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(tst_SelfUpdate)
#include "tst_selfupdate.moc"
