/*
 * Runs ZKUsersModel on a new DbFixture for each test and checks that logging in, adding, changing,
 * deleting and switching users shows up both in the model's rows and in the TUser table. init()
 * seeds a small tree of users, and the expected row numbers and counts follow from it. The model
 * has no rows until a login succeeds, so most tests begin by logging in as admin1. Who is logged
 * in is shared state, read through Model_ServiceLocator::curUser().
 */
#include "dbtestsupport.h"

#include "db/zkusersmodel.h"

#include <QBrush>
#include <QSignalSpy>

class TestZKUsersModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowsListCurrentUserThenDescendantsDepthFirst();
    void deletingUserDeletesEveryoneBelow();
    void addingExistingNameIsRefused();
    void modifyWritesListedUserOrReportsFailure();
    void switchWithOpenChannelsAsks_data();
    void switchWithOpenChannelsAsks();
    void sameUserAgainKeepsRowsAndStillSignals();
    void wrongPasswordChangesNothing();
    void rememberTokenLogsInAndTamperedTokenIsRefused();
    void hoverRowIsTheOnlyColouredRow();

private:
    // Declared before m_model because members are destroyed in reverse order, which takes the
    // model down first even without cleanup().
    std::unique_ptr<DbFixture> m_fixture;
    std::unique_ptr<ZKUsersModel> m_model;
};

void TestZKUsersModel::init()
{
    m_fixture.reset(new DbFixture);
    // The tree is super > admin1 > (A > C, B). C is stored after B, so the stored order A, B, C
    // differs from the depth-first order A, C, B that the rows must have. The ZKUser objects are
    // freed when init() returns; they only lend their IDs as parents.
    std::unique_ptr<ZKUser> su(DbFixture::addUser(QStringLiteral("super"), 0, -1));
    std::unique_ptr<ZKUser> admin(DbFixture::addUser(QStringLiteral("admin1"), 1, su->ID));
    std::unique_ptr<ZKUser> a(DbFixture::addUser(QStringLiteral("A"), 2, admin->ID));
    std::unique_ptr<ZKUser> b(DbFixture::addUser(QStringLiteral("B"), 2, admin->ID));
    std::unique_ptr<ZKUser> c(DbFixture::addUser(QStringLiteral("C"), 2, a->ID));
    m_model.reset(new ZKUsersModel);
}

void TestZKUsersModel::cleanup()
{
    // The model must go before the fixture it was built on.
    m_model.reset();
    m_fixture.reset();
}

void TestZKUsersModel::rowsListCurrentUserThenDescendantsDepthFirst()
{
    QCOMPARE(m_model->rowCount(), 0);
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    // super is missing because it stands above admin1: only the current user and those below it
    // are listed.
    QCOMPARE(m_model->userNames(), (QStringList{"admin1", "A", "C", "B"}));
    // Column 0 shows the row number counted from one, so row 0 reads "1".
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_model->index(row, 0).data().toString(), QString::number(row + 1));
    QCOMPARE(m_model->index(0, 2).data().toString(), QStringLiteral("Administrator"));
    QCOMPARE(m_model->columnCount(), 3);
    QCOMPARE(m_model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), uiText(545));
    // Valid rows are 0 to 3 and valid columns 0 to 2, so 4 and 3 are the first values past the
    // end.
    QVERIFY(!m_model->index(4, 0).isValid());
    QVERIFY(!m_model->index(0, 3).isValid());
    // Pointers are compared: the current user must be the very object in row 0, not an equal copy.
    QCOMPARE(Model_ServiceLocator::curUser(), m_model->users().first());
}

void TestZKUsersModel::deletingUserDeletesEveryoneBelow()
{
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    ZKUser *a = m_model->users().at(1);
    QCOMPARE(m_model->deleteUsers({a}), 0);
    QCOMPARE(m_model->userNames(), (QStringList{"admin1", "B"}));
    // Asks the table itself, since rows dropped from the model alone would pass the check above.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser WHERE Name IN ('A', 'C')")).toInt(), 0);
    // An object that is not in the model's list gives -1 instead of 0.
    ZKUser stranger;
    QCOMPARE(m_model->deleteUsers({&stranger}), -1);
}

void TestZKUsersModel::addingExistingNameIsRefused()
{
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    // On the heap, because addUser() takes the object over even when it refuses it.
    auto *dup = new ZKUser;
    dup->Name = QStringLiteral("B");
    dup->Password = QStringLiteral("whatever1");
    dup->ParentUserID = Model_ServiceLocator::curUser()->ID;
    QCOMPARE(m_model->addUser(dup), -2); // and dup is deleted by the model
    QCOMPARE(m_model->rowCount(), 4);
    // A second object is needed, since dup must not be touched after the refused call.
    auto *fresh = new ZKUser;
    fresh->Name = QStringLiteral("E");
    fresh->Password = QStringLiteral("whatever1");
    fresh->ParentUserID = Model_ServiceLocator::curUser()->ID;
    QCOMPARE(m_model->addUser(fresh), 0);
    QCOMPARE(m_model->rowCount(), 5);
    QVERIFY(m_model->containsName(QStringLiteral("E")));
}

void TestZKUsersModel::modifyWritesListedUserOrReportsFailure()
{
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    // The change is made on a copy, so the listed user stays as it was until modifyUser() accepts
    // it.
    ZKUser change(*m_model->users().at(3)); // B
    change.Password = QStringLiteral("newpass1");
    QSignalSpy spy(m_model.get(), &ZKUsersModel::dataChanged);
    QCOMPARE(m_model->modifyUser(&change), 0);
    QCOMPARE(spy.count(), 1);
    // Logs in through the database, which proves that the new password was written and not just
    // kept in the model.
    std::unique_ptr<ZKUser> check(verifyLogin(QStringLiteral("B"), QStringLiteral("newpass1")));
    QVERIFY(check);
    // This copy has the ID of a listed user but a name no row has, which gives -2. A user missing
    // from the list, like ghost below, gives -1. After the -2 the listed user must still be called
    // B.
    ZKUser renamed(*m_model->users().at(3));
    renamed.Name = QStringLiteral("not-in-db");
    QCOMPARE(m_model->modifyUser(&renamed), -2);
    QCOMPARE(m_model->users().at(3)->Name, QStringLiteral("B"));
    ZKUser ghost;
    ghost.ID = 9999;
    QCOMPARE(m_model->modifyUser(&ghost), -1);
}

void TestZKUsersModel::switchWithOpenChannelsAsks_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("closed");
    // With nothing open the question is never asked, so confirm = false has no effect and the
    // switch goes through.
    QTest::newRow("nothing open") << false << false << true << 0 << 0;
    QTest::newRow("open, cancelled") << true << false << false << 1 << 0;
    QTest::newRow("open, confirmed") << true << true << true << 1 << 1;
}

void TestZKUsersModel::switchWithOpenChannelsAsks()
{
    QFETCH(bool, open);
    QFETCH(bool, confirm);
    QFETCH(bool, switched);
    QFETCH(int, asked);
    QFETCH(int, closed);
    int askedCount = 0, closedCount = 0;
    // The hooks tell, in order, whether channels are open, whether the operator agrees, and when
    // to close them. They hold references to local counters, so they must not be called once this
    // function has returned.
    m_model->setSwitchHooks({[open] { return open; }, [&askedCount, confirm] { ++askedCount; return confirm; },
                             [&closedCount] { ++closedCount; }});
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    QCOMPARE(askedCount, 0); // nobody was logged in before
    // Count and spy are set up after admin1 has logged in, so that only the attempt by B is
    // measured.
    const int bLogins = DbFixture::scalar(QStringLiteral("SELECT LoginTimes FROM TUser WHERE Name = 'B'")).toInt();
    QSignalSpy spy(m_model.get(), &ZKUsersModel::curUserChangeSingal);
    QCOMPARE(m_model->login(QStringLiteral("B"), QStringLiteral("secret1")), switched);
    QCOMPARE(askedCount, asked);
    QCOMPARE(closedCount, closed);
    QCOMPARE(spy.count(), switched ? 1 : 0);
    QCOMPARE(Model_ServiceLocator::curUser()->Name, switched ? QStringLiteral("B") : QStringLiteral("admin1"));
    // B has nobody below it and lists one row; a cancelled switch leaves the four rows of admin1.
    QCOMPARE(m_model->rowCount(), switched ? 1 : 4);
    // A cancelled switch counts no login for the user that did not get in.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT LoginTimes FROM TUser WHERE Name = 'B'")).toInt(), bLogins + (switched ? 1 : 0));
}

void TestZKUsersModel::sameUserAgainKeepsRowsAndStillSignals()
{
    int asked = 0;
    // Channels count as open and the answer would be no, so a login that did ask would fail here.
    m_model->setSwitchHooks({[] { return true; }, [&asked] { ++asked; return false; }, {}});
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    ZKUser *current = Model_ServiceLocator::curUser();
    ZKUser *row2 = m_model->users().at(1);
    QSignalSpy spy(m_model.get(), &ZKUsersModel::curUserChangeSingal);
    QSignalSpy reset(m_model.get(), &ZKUsersModel::modelReset);
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    QCOMPARE(asked, 0);
    QCOMPARE(spy.count(), 1);
    // No reset and unchanged pointers mean that ZKUser pointers taken before the second login stay
    // usable.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Model_ServiceLocator::curUser(), current);
    QCOMPARE(m_model->users().at(1), row2);
    // Both logins are counted, and on the object that was already current.
    QCOMPARE(current->LoginTimes, qint64(2));
}

void TestZKUsersModel::wrongPasswordChangesNothing()
{
    QVERIFY(!m_model->login(QStringLiteral("admin1"), QStringLiteral("wrong-pw")));
    QVERIFY(!Model_ServiceLocator::curUser());
    // An unknown name and a null password are refused just like a wrong password.
    QVERIFY(!m_model->login(QStringLiteral("nobody"), QStringLiteral("secret1")));
    QVERIFY(!m_model->login(QStringLiteral("admin1"), QString()));
}

void TestZKUsersModel::rememberTokenLogsInAndTamperedTokenIsRefused()
{
    QVERIFY(m_model->login(QStringLiteral("B"), QStringLiteral("secret1")));
    const QString token = m_model->issueRememberToken();
    QCOMPARE(token.size(), 64);
    // Nothing in the database gives the token away.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser WHERE RememberToken = ?"), {token}).toInt(), 0);
    // Ends the session without going through login(), so the stored token is kept and can be tried
    // below.
    Model_ServiceLocator::setCurUser(nullptr);
    m_model->reload();
    QString tampered = token;
    // Picks a letter that differs from the one in place: 'a' becomes 'b', anything else becomes
    // 'a'. The length stays 64, so only the content can cause the refusal.
    tampered[5] = tampered[5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    QVERIFY(!m_model->loginByRememberToken(tampered));
    QVERIFY(!m_model->loginByRememberToken(QStringLiteral("B")));                      // a bare name
    QVERIFY(!m_model->loginByRememberToken(PasswordCipher::encodeLegacy(QStringLiteral("B")))); // the old form
    QVERIFY(!Model_ServiceLocator::curUser());
    // The genuine token must still work after the three refused attempts.
    QVERIFY(m_model->loginByRememberToken(token));
    QCOMPARE(Model_ServiceLocator::curUser()->Name, QStringLiteral("B"));
    // A switch of user logs B off and forgets its token.
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    Model_ServiceLocator::setCurUser(nullptr);
    m_model->reload();
    QVERIFY(!m_model->loginByRememberToken(token));
}

void TestZKUsersModel::hoverRowIsTheOnlyColouredRow()
{
    QVERIFY(m_model->login(QStringLiteral("admin1"), QStringLiteral("secret1")));
    m_model->hoverRow = 2;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QVariant bg = m_model->index(row, 1).data(Qt::BackgroundRole);
        // The other rows return an invalid variant, which leaves the background to the view.
        QCOMPARE(bg.isValid(), row == 2);
        if (row == 2)
            QCOMPARE(bg.value<QBrush>().color(), QColor(251, 251, 194));
    }
}

// The .moc include is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestZKUsersModel)
#include "tst_zkusersmodel.moc"
