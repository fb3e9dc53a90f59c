/*
 * Checks ZKUserTable and the login functions directly against the database, with no model in
 * between. Each test adds the users it needs, calls the table or a login function, and compares
 * the result with what plain SQL reads from TUser. The migration tests write rows by SQL in the
 * older password forms, versions 0 and 1, and expect version 2 hashes that still accept the old
 * password. checkLogin() is used where the login count and time matter, verifyLogin() where only
 * the password does.
 */
#include "dbtestsupport.h"

#include <QRegularExpression>

class TestZKUserTable : public QObject
{
    Q_OBJECT
private slots:
    // A new fixture for each test keeps totals such as userCount() == 1 independent of the tests
    // run before.
    void init() { m_fixture.reset(new DbFixture); }
    void cleanup() { m_fixture.reset(); }

    void duplicateNameRefusedButCaseDiffers();
    void nameWithQuotesStoredAndReadBack();
    void superUserHasNoParent();
    void unusablePasswordsRefused_data();
    void unusablePasswordsRefused();
    void passwordIsStoredAsHash();
    void loginCountsAndStampsOnce();
    void childUsersComeDepthFirst();
    void oldRowsMigratedAndStillLogIn_data();
    void oldRowsMigratedAndStillLogIn();
    void oldRowMigratedAtLogin();
    void missingVersionColumnIsAdded();
    void updateOfMissingRowIsFailure();
    void newPasswordForgetsRememberedLogin();
    void typeNames_data();
    void typeNames();

private:
    std::unique_ptr<DbFixture> m_fixture;
};

void TestZKUserTable::duplicateNameRefusedButCaseDiffers()
{
    std::unique_ptr<ZKUser> a(DbFixture::addUser(QStringLiteral("anna"), 0, -1));
    QVERIFY(a);
    // On the stack: unlike the model's addUser(), the table's leaves the object with the caller.
    ZKUser again;
    again.Name = QStringLiteral("anna");
    again.Password = QStringLiteral("another1");
    ZKUserTable table;
    QCOMPARE(table.addUser(&again), int(ZKUserTable::NameExists));
    QCOMPARE(table.userCount(), 1);
    // "Anna" differs from "anna" only in case and still counts as another name, so name matching
    // must stay case-sensitive.
    std::unique_ptr<ZKUser> upper(DbFixture::addUser(QStringLiteral("Anna"), 1, a->ID));
    QVERIFY(upper);
    QCOMPARE(table.userCount(), 2);
}

void TestZKUserTable::nameWithQuotesStoredAndReadBack()
{
    // Holds both kinds of quote, a semicolon and a comment mark. A statement built by pasting the
    // name in would break, so the round trip depends on the value being kept apart from the SQL
    // text.
    const QString name = QStringLiteral("O'Brien\"; DROP TABLE TUser; --");
    std::unique_ptr<ZKUser> u(DbFixture::addUser(name, 0, -1, QStringLiteral("pa'ss\"wd")));
    QVERIFY(u);
    ZKUserTable table;
    std::unique_ptr<ZKUser> back(table.getUserByName(name));
    QVERIFY(back);
    QCOMPARE(back->Name, name);
    std::unique_ptr<ZKUser> login(checkLogin(name, QStringLiteral("pa'ss\"wd")));
    QVERIFY(login);
    // A name crafted to widen the match finds nothing.
    QVERIFY(!verifyLogin(QStringLiteral("x' OR Type=0 --"), QStringLiteral("whatever1")));
}

void TestZKUserTable::superUserHasNoParent()
{
    // A type 0 user is given parent 55. The parent is dropped: the column holds NULL, and NULL is
    // read back as -1.
    std::unique_ptr<ZKUser> su(DbFixture::addUser(QStringLiteral("root"), 0, 55));
    QVERIFY(su);
    QVERIFY(DbFixture::scalar(QStringLiteral("SELECT ParentUserID FROM TUser WHERE ID = ?"), {su->ID}).isNull());
    std::unique_ptr<ZKUser> loaded(loadSuperUser());
    QVERIFY(loaded);
    QCOMPARE(loaded->ParentUserID, qint64(-1));
}

void TestZKUserTable::unusablePasswordsRefused_data()
{
    QTest::addColumn<QString>("password");
    // QString() is null as well as empty.
    QTest::newRow("empty") << QString();
    QTest::newRow("65 characters") << QString(65, QLatin1Char('p'));
}

void TestZKUserTable::unusablePasswordsRefused()
{
    QFETCH(QString, password);
    ZKUser u;
    u.Name = QStringLiteral("nopass");
    u.Type = 0;
    u.Password = password;
    ZKUserTable table;
    QCOMPARE(table.addUser(&u), int(ZKUserTable::PasswordRefused));
    // A refused user must leave no row behind, and so the login below cannot succeed even with the
    // same password.
    QCOMPARE(table.userCount(), 0);
    QVERIFY(!verifyLogin(QStringLiteral("nopass"), password));
}

void TestZKUserTable::passwordIsStoredAsHash()
{
    std::unique_ptr<ZKUser> u(DbFixture::addUser(QStringLiteral("hashme"), 0, -1, QStringLiteral("clear-text-pw")));
    const QString stored = DbFixture::scalar(QStringLiteral("SELECT Password FROM TUser WHERE ID = ?"), {u->ID}).toString();
    QVERIFY(PasswordCipher::isPasswordHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("clear-text-pw")));
    // New rows are written as version 2, the mark of a hashed password.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT version FROM TUser WHERE ID = ?"), {u->ID}).toInt(), 2);
    // Only the last character differs, so a comparison that ignored the end of the password would
    // be caught.
    QVERIFY(!verifyLogin(QStringLiteral("hashme"), QStringLiteral("clear-text-pX")));
}

void TestZKUserTable::loginCountsAndStampsOnce()
{
    std::unique_ptr<ZKUser> a(DbFixture::addUser(QStringLiteral("first"), 0, -1));
    std::unique_ptr<ZKUser> b(DbFixture::addUser(QStringLiteral("second"), 1, a->ID));
    std::unique_ptr<ZKUser> l1(checkLogin(QStringLiteral("second"), QStringLiteral("secret1")));
    QVERIFY(l1);
    QCOMPARE(l1->LoginTimes, qint64(1));
    // The stamp is text of the form 2024-01-31 08:05:09, with whole seconds and leading zeros.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$")).match(l1->LastLoginTime).hasMatch());
    // Stamps have no fractions of a second. Waiting 1100 ms puts the two logins in different
    // seconds; without it they could tie and the order checked below would be left open.
    QTest::qWait(1100);
    std::unique_ptr<ZKUser> l2(checkLogin(QStringLiteral("first"), QStringLiteral("secret1")));
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT LoginTimes FROM TUser WHERE Name = 'first'")).toInt(), 1);
    // The login of "first" must not touch the count of "second".
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT LoginTimes FROM TUser WHERE Name = 'second'")).toInt(), 1);
    ZKUserTable table;
    // "first" logged in last and therefore leads the list, although "second" has the higher ID.
    QCOMPARE(table.getUserNamesByLastLogin().first(), QStringLiteral("first"));
    QVERIFY(!checkLogin(QStringLiteral("first"), QStringLiteral("wrong-pw")));
    // A failed login leaves the count at 1.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT LoginTimes FROM TUser WHERE Name = 'first'")).toInt(), 1);
}

void TestZKUserTable::childUsersComeDepthFirst()
{
    std::unique_ptr<ZKUser> a(DbFixture::addUser(QStringLiteral("A"), 0, -1));
    std::unique_ptr<ZKUser> b(DbFixture::addUser(QStringLiteral("B"), 1, a->ID));
    // D is stored before C, so the order by ID would be B, D, C. Depth first gives B, C, D,
    // because C sits below B. A itself is not part of the result.
    std::unique_ptr<ZKUser> d(DbFixture::addUser(QStringLiteral("D"), 1, a->ID));
    std::unique_ptr<ZKUser> c(DbFixture::addUser(QStringLiteral("C"), 2, b->ID));
    ZKUserTable table;
    const QList<ZKUser *> children = table.getChildUsers(a.get());
    QStringList names;
    for (ZKUser *u : children)
        names << u->Name;
    // The caller owns the returned users. They are freed before the comparison because a failing
    // QCOMPARE returns from the function at once and would leak them.
    qDeleteAll(children);
    QCOMPARE(names, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
}

void TestZKUserTable::oldRowsMigratedAndStillLogIn_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("stored");
    // Version 0 holds the password as it is, version 1 the encodeLegacy() form.
    QTest::newRow("plain text row") << 0 << QStringLiteral("oldpass1");
    QTest::newRow("enciphered row") << 1 << PasswordCipher::encodeLegacy(QStringLiteral("oldpass1"));
}

void TestZKUserTable::oldRowsMigratedAndStillLogIn()
{
    QFETCH(int, version);
    QFETCH(QString, stored);
    // Written by SQL, since addUser() would store a hash. The count starts at 3 to show that
    // migration keeps it: the login below makes it 4.
    DbFixture::sql(QStringLiteral("INSERT INTO TUser(Name, Password, Type, LoginTimes, LastLoginTime, version) VALUES('old', ?, 0, 3, '', ?)"),
                   {stored, version});
    {
        ZKUserTable table;
        QVERIFY(table.reencodePasswords());
    }
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT version FROM TUser WHERE Name = 'old'")).toInt(), 2);
    QVERIFY(PasswordCipher::isPasswordHash(DbFixture::scalar(QStringLiteral("SELECT Password FROM TUser WHERE Name = 'old'")).toString()));
    std::unique_ptr<ZKUser> u(checkLogin(QStringLiteral("old"), QStringLiteral("oldpass1")));
    QVERIFY(u);
    QCOMPARE(u->LoginTimes, qint64(4));
    // The old stored text must not work as a password once the row is migrated. In the plain text
    // row that text is the right password, so "oldpass2" is tried there instead.
    QVERIFY(!verifyLogin(QStringLiteral("old"), stored == QStringLiteral("oldpass1") ? QStringLiteral("oldpass2") : stored));
}

void TestZKUserTable::oldRowMigratedAtLogin()
{
    // reencodePasswords() is not called here, so the login itself has to convert the version 1
    // row.
    DbFixture::sql(QStringLiteral("INSERT INTO TUser(Name, Password, Type, LoginTimes, version) VALUES('late', ?, 0, 0, 1)"),
                   {PasswordCipher::encodeLegacy(QStringLiteral("latepass"))});
    std::unique_ptr<ZKUser> u(verifyLogin(QStringLiteral("late"), QStringLiteral("latepass")));
    QVERIFY(u);
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT version FROM TUser WHERE Name = 'late'")).toInt(), 2);
    // The first login was checked against the old form, this one against the new hash.
    std::unique_ptr<ZKUser> again(verifyLogin(QStringLiteral("late"), QStringLiteral("latepass")));
    QVERIFY(again);
}

void TestZKUserTable::missingVersionColumnIsAdded()
{
    // Takes the table back to a layout without these two columns.
    DbFixture::sql(QStringLiteral("ALTER TABLE TUser DROP COLUMN RememberToken"));
    DbFixture::sql(QStringLiteral("ALTER TABLE TUser DROP COLUMN version"));
    DbFixture::sql(QStringLiteral("INSERT INTO TUser(Name, Password, Type, LoginTimes) VALUES('ancient', 'plainpw1', 0, 0)"));
    // Has to come after the columns are dropped and before the next ZKUserTable is built, because
    // building it is what adds the version column again.
    ZKUserTable::resetVersionCheck();
    {
        ZKUserTable table;
        // The existing row reads as version 0, which is right for its plain text password and lets
        // reencodePasswords() convert it.
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT version FROM TUser WHERE Name = 'ancient'")).toInt(), 0);
        QVERIFY(table.reencodePasswords());
    }
    std::unique_ptr<ZKUser> u(verifyLogin(QStringLiteral("ancient"), QStringLiteral("plainpw1")));
    QVERIFY(u);
    QCOMPARE(u->version, 2);
}

void TestZKUserTable::updateOfMissingRowIsFailure()
{
    ZKUser ghost;
    // No row has this ID. An UPDATE that matches nothing is not an SQL error, so a statement that
    // ran without error is not enough to report success.
    ghost.ID = 4242;
    ghost.Name = QStringLiteral("ghost");
    ghost.Type = 0;
    ZKUserTable table;
    QVERIFY(!table.updateUser(&ghost));
}

void TestZKUserTable::newPasswordForgetsRememberedLogin()
{
    std::unique_ptr<ZKUser> u(DbFixture::addUser(QStringLiteral("rem"), 0, -1));
    ZKUserTable table;
    // The table stores and looks up the given text unchanged, so any string can stand for a hash
    // here.
    QVERIFY(table.setRememberTokenHash(u->ID, QStringLiteral("abc")));
    std::unique_ptr<ZKUser> found(table.getUserByRememberTokenHash(QStringLiteral("abc")));
    QVERIFY(found);
    u->Password = QStringLiteral("changed-pw");
    QVERIFY(table.updateUser(u.get()));
    // The new password must make the remembered login unusable.
    QVERIFY(!table.getUserByRememberTokenHash(QStringLiteral("abc")));
    std::unique_ptr<ZKUser> login(verifyLogin(QStringLiteral("rem"), QStringLiteral("changed-pw")));
    QVERIFY(login);
}

void TestZKUserTable::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << false << QStringLiteral("SuperUser");
    QTest::newRow("1") << 1 << false << QStringLiteral("Administrator");
    QTest::newRow("2") << 2 << false << QStringLiteral("Operator");
    QTest::newRow("5") << 5 << false << QStringLiteral("Type Error");
    // With two levels, types 1 and 2 share the name "User"; an unknown type such as 5 gives "Type
    // Error" either way.
    QTest::newRow("0 two-level") << 0 << true << QStringLiteral("Admin");
    QTest::newRow("1 two-level") << 1 << true << QStringLiteral("User");
    QTest::newRow("2 two-level") << 2 << true << QStringLiteral("User");
    QTest::newRow("5 two-level") << 5 << true << QStringLiteral("Type Error");
}

void TestZKUserTable::typeNames()
{
    QFETCH(int, type);
    QFETCH(bool, twoLevel);
    QFETCH(QString, name);
    QCOMPARE(ZKUser::typeName(type, twoLevel), name);
}

QTEST_MAIN(TestZKUserTable)
#include "tst_zkusertable.moc"
