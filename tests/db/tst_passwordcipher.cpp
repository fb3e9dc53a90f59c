/*
 * Checks the four forms in which PasswordCipher handles secrets: a reversible legacy text of fixed
 * length, a salted one-way password hash, a sealed secret that can be opened again, and random
 * tokens with their hash. Each form is first taken through its normal path and then, where it can
 * be read back or verified, given damaged or malformed input that must be refused. One database
 * fixture, built before the first test and dropped after the last, serves the whole run.
 */
#include "dbtestsupport.h"

#include <QFileInfo>

class TestPasswordCipher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture.reset(new DbFixture); }
    void cleanupTestCase() { m_fixture.reset(); }

    void legacyFormLengths_data();
    void legacyFormLengths();
    void legacyRoundTripsUtf8();
    void legacyDecodeRefusesBadText_data();
    void legacyDecodeRefusesBadText();
    void hashVerifiesOnlyTheRightPassword();
    void hashIsSaltedAndRefusesEmptyAndOverlong();
    void tamperedHashNeverVerifies();
    void sealedSecretRoundTripsAndDetectsTampering();
    void keyFileIsPrivate();
    void tokensAreRandomAndHashed();

private:
    std::unique_ptr<DbFixture> m_fixture;
};

void TestPasswordCipher::legacyFormLengths_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("encoded");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("one") << 1 << true;
    // The limit counts bytes, not characters: 32 is the longest password accepted, and 33 gives a
    // null result instead of a shortened text.
    QTest::newRow("32 bytes") << 32 << true;
    QTest::newRow("33 bytes") << 33 << false;
}

void TestPasswordCipher::legacyFormLengths()
{
    QFETCH(int, bytes);
    QFETCH(bool, encoded);
    char out[64] = {};
    const char *r = encodePassword(out, std::string(size_t(bytes), 'p'));
    QCOMPARE(r != nullptr, encoded);
    if (encoded) {
        // The length is 44 for 1 byte as well as for 32, so the stored text does not show the
        // password length. Base64 turns 32 bytes into 44 characters ending in a single '=', which
        // is what the next line checks.
        QCOMPARE(int(strlen(out)), 44);
        QCOMPARE(out[43], '=');
        char back[64] = {};
        QVERIFY(decodePassword(back, out));
        QCOMPARE(QByteArray(back), QByteArray(bytes, 'p'));
    }
}

// The password takes 15 bytes in UTF-8, well under the 32-byte limit. The six question marks
// further down are what a lossy conversion would make of six Cyrillic letters; with such a
// conversion both passwords would encode alike.
void TestPasswordCipher::legacyRoundTripsUtf8()
{
    const QString password = QStringLiteral("пароль-é");
    const QString stored = PasswordCipher::encodeLegacy(password);
    QCOMPARE(stored.size(), 44);
    QString back;
    QVERIFY(PasswordCipher::decodeLegacy(stored, &back));
    QCOMPARE(back, password);
    // Distinct non-Latin passwords stay distinct.
    QVERIFY(PasswordCipher::encodeLegacy(QStringLiteral("пароль")) != PasswordCipher::encodeLegacy(QStringLiteral("??????")));
}

void TestPasswordCipher::legacyDecodeRefusesBadText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << QString();
    QTest::newRow("65 characters") << QString(65, QLatin1Char('A'));
    QTest::newRow("not base64") << QStringLiteral("!!!!not-base64-at-all!!!!!!!!!!!!!!!!!!!!!!=");
    // Valid Base64, but it decodes to the 3 bytes "ABC" and not to a full 32-byte block, so the
    // decoded length has to be checked too.
    QTest::newRow("wrong length") << QStringLiteral("QUJD");
}

void TestPasswordCipher::legacyDecodeRefusesBadText()
{
    QFETCH(QString, stored);
    // The output is filled beforehand to show that a failed decode leaves the caller's string as
    // it was.
    QString plain = QStringLiteral("unchanged");
    QVERIFY(!PasswordCipher::decodeLegacy(stored, &plain));
    QCOMPARE(plain, QStringLiteral("unchanged"));
}

void TestPasswordCipher::hashVerifiesOnlyTheRightPassword()
{
    const QString stored = PasswordCipher::hashPassword(QStringLiteral("s3cret!"));
    QVERIFY(PasswordCipher::isPasswordHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    QVERIFY(PasswordCipher::verifyPassword(QStringLiteral("s3cret!"), stored));
    QVERIFY(!PasswordCipher::verifyPassword(QStringLiteral("s3cret"), stored));
    QVERIFY(!PasswordCipher::verifyPassword(QString(), stored));
}

// Equal passwords give different texts, so stored hashes can't be compared with each other;
// verifyPassword has to be used. Failure is reported as an empty string, which callers must check
// for: 64 characters are accepted, 65 are not.
void TestPasswordCipher::hashIsSaltedAndRefusesEmptyAndOverlong()
{
    QVERIFY(PasswordCipher::hashPassword(QStringLiteral("same-pw")) != PasswordCipher::hashPassword(QStringLiteral("same-pw")));
    QVERIFY(PasswordCipher::hashPassword(QString()).isEmpty());
    QVERIFY(PasswordCipher::hashPassword(QString(65, QLatin1Char('x'))).isEmpty());
    QVERIFY(!PasswordCipher::hashPassword(QString(64, QLatin1Char('x'))).isEmpty());
}

void TestPasswordCipher::tamperedHashNeverVerifies()
{
    QString stored = PasswordCipher::hashPassword(QStringLiteral("abcdef"));
    // Swaps in 'A', or 'B' if an 'A' is already there, so the text really changes. In Base64
    // ending with one '=', the character just before it has spare bits that decoding may drop,
    // while the third from the end counts in full.
    stored[stored.size() - 3] = stored[stored.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QVERIFY(!PasswordCipher::verifyPassword(QStringLiteral("abcdef"), stored));
    QVERIFY(!PasswordCipher::verifyPassword(QStringLiteral("abcdef"), QStringLiteral("pbkdf2-sha256$x$y$z")));
    // A stored text equal to the password must still fail, so there can be no fallback to
    // comparing plain text.
    QVERIFY(!PasswordCipher::verifyPassword(QStringLiteral("abcdef"), QStringLiteral("abcdef")));
}

void TestPasswordCipher::sealedSecretRoundTripsAndDetectsTampering()
{
    const QString sealed = PasswordCipher::sealSecret(QStringLiteral("dev-pass'1"));
    QVERIFY(PasswordCipher::isSealed(sealed));
    QVERIFY(PasswordCipher::sealSecret(QStringLiteral("dev-pass'1")) != sealed); // fresh nonce
    QString plain;
    QVERIFY(PasswordCipher::openSecret(sealed, &plain));
    QCOMPARE(plain, QStringLiteral("dev-pass'1"));
    // Skips the three characters of the "v2:" prefix to reach the raw bytes. Flipping one bit
    // there must make opening fail outright, not yield a slightly different secret.
    QByteArray raw = QByteArray::fromBase64(sealed.mid(3).toLatin1());
    raw[14] = char(raw[14] ^ 0x01);
    QVERIFY(!PasswordCipher::openSecret(QStringLiteral("v2:") + QString::fromLatin1(raw.toBase64()), &plain));
    QVERIFY(!PasswordCipher::openSecret(QStringLiteral("v2:%%%"), &plain));
}

void TestPasswordCipher::keyFileIsPrivate()
{
    // Sealing comes first so that the key file exists by the time its permissions are read; the
    // sealed text itself is not needed.
    PasswordCipher::sealSecret(QStringLiteral("x"));
    const QFileInfo info(PasswordCipher::secretKeyFile());
    QVERIFY(info.exists());
    // Only the group and other bits are masked out and compared with none set, so the owner's own
    // permissions are left unchecked.
    QCOMPARE(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                   | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void TestPasswordCipher::tokensAreRandomAndHashed()
{
    const QString a = PasswordCipher::randomToken();
    QCOMPARE(a.size(), 64);
    QVERIFY(a != PasswordCipher::randomToken());
    QVERIFY(PasswordCipher::tokenHash(a) != a);
    // Unlike the password hash, the token hash gives the same result each time, so a presented
    // token can be hashed and matched by equality.
    QCOMPARE(PasswordCipher::tokenHash(a), PasswordCipher::tokenHash(a));
}

QTEST_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
