// The account page: its button rules for each kind of user, opening the editor, and deleting
// users with everyone they created.
#include "accounttestsupport.h"

#include "account/accountpages.h"
#include "account/widget_account_add.h"
#include "account/widget_accountmanagement.h"
#include "device/sdk/qzkadapter.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zktableview.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Replaces the selection with the rows of the named users, added in the order given. That order
// matters to doubleClickOpensEditorOfFirstSelectedRow().
void selectUsers(Widget_AccountManagement &page, const QStringList &names)
{
    QItemSelectionModel *selection = page.table()->selectionModel();
    selection->clearSelection();
    ZKUsersModel *model = AccountRightsFixture::users();
    for (const QString &name : names) {
        // A row number is the position in the model's user list. A name that is not listed gives a
        // null user and row -1, and the check below then reports that name. It leaves this helper
        // only, so the calling test runs on, though marked as failed.
        const int row = int(model->users().indexOf(AccountRightsFixture::listed(name)));
        QVERIFY2(row >= 0, qPrintable(name));
        selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Answers the next modal dialog once it shows: its content gets the result, and `seen` the
// content widget's class name and the frame's title.
void answerNextDialog(ResultType result, QString *seen)
{
    // Call this before opening the dialog: the timer fires once an event loop runs, which is the
    // dialog's own loop when the opening call blocks. `seen` is written at that point, so it must
    // still exist then.
    QTimer::singleShot(0, [result, seen] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (!frame) {
            // Queues itself again until a frame is up, so a dialog that never opens leaves it
            // polling for as long as events are processed.
            answerNextDialog(result, seen); // not up yet
            return;
        }
        auto *content = frame->findChild<Widget_DialogBase *>();
        if (seen)
            *seen = QString::fromLatin1(content ? content->metaObject()->className() : "") + QLatin1Char('|') + frame->windowTitle();
        if (content)
            emit content->doneRequest(result, nullptr);
    });
}

// Counts the stored users whoever is logged in, unlike the table, which shows the part below the
// current user.
int userRows()
{
    return DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser")).toInt();
}

} // namespace

// Each test builds its own fixture and so starts from the same five users with super logged in. Qt
// Test runs the slots in the order declared, and a slot ending in _data supplies the rows for the
// test of the same name.
class TestAccountManagement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listsUsersBelowTheLoggedInUser_data();
    void listsUsersBelowTheLoggedInUser();
    void buttonRules_data();
    void buttonRules();
    void userSwitchDisablesModifyAndDelete();
    void doubleClickOpensEditorOfFirstSelectedRow();
    void deletingTakesEveryUserBelowAndCancelKeepsThem();
    void pageKindIsRegistered();
};

void TestAccountManagement::initTestCase()
{
    // The adapter is started once for the whole program, ahead of the first fixture, and both
    // calls return 0 on success.
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
}

void TestAccountManagement::cleanupTestCase()
{
    // pageKindIsRegistered() leaves its page kind in the shared registry, so that is emptied here.
    FeaturePages::clear();
    QZKAdapterRelease();
}

void TestAccountManagement::listsUsersBelowTheLoggedInUser_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("listed");
    // The list is the tree walked depth first: grand stands right after op1, who created him, and
    // before op2, although op2 was added earlier.
    QTest::newRow("super user") << "super" << QStringList{"super", "admin1", "op1", "grand", "op2"};
    QTest::newRow("administrator") << "admin1" << QStringList{"admin1", "op1", "grand", "op2"};
    QTest::newRow("operator") << "op2" << QStringList{"op2"};
}

void TestAccountManagement::listsUsersBelowTheLoggedInUser()
{
    QFETCH(QString, login);
    QFETCH(QStringList, listed);
    AccountRightsFixture f;
    QVERIFY(f.login(login));
    Widget_AccountManagement page;
    QStringList shown;
    // Column 1 holds the user name. The order is compared too, not just the set of names.
    for (int r = 0; r < page.table()->model()->rowCount(); ++r)
        shown << page.table()->model()->index(r, 1).data().toString();
    QCOMPARE(shown, listed);
    QCOMPARE(page.table()->model()->headerData(0, Qt::Horizontal).toString(), uiText(544));
}

void TestAccountManagement::buttonRules_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("modify");
    QTest::addColumn<bool>("remove");
    QTest::newRow("super, nothing selected") << "super" << false << QStringList{} << true << false << false;
    // Two rows rule out modifying, and the user's own row among them rules out deleting.
    QTest::newRow("own row among others") << "super" << false << QStringList{"super", "admin1"} << true << false << false;
    // Several users can be deleted at once, but the editor takes one, so modify stays off.
    QTest::newRow("administrator, two rows") << "admin1" << false << QStringList{"op1", "op2"} << true << false << true;
    QTest::newRow("administrator, one row") << "admin1" << false << QStringList{"op1"} << true << true << true;
    // An operator may edit himself, but neither delete himself nor add users.
    QTest::newRow("operator, own row") << "op1" << false << QStringList{"op1"} << false << true << false;
    // The two-level setting takes adding away from the administrator and leaves the other two
    // buttons as they were. The next row shows that super may still add.
    QTest::newRow("two-level, administrator") << "admin1" << true << QStringList{"op1"} << false << true << true;
    QTest::newRow("two-level, super user") << "super" << true << QStringList{} << true << false << false;
}

void TestAccountManagement::buttonRules()
{
    QFETCH(QString, login);
    QFETCH(bool, twoLevel);
    QFETCH(QStringList, selected);
    QFETCH(bool, add);
    QFETCH(bool, modify);
    QFETCH(bool, remove);
    AccountRightsFixture f;
    // Has to come after the fixture, whose constructor switches the setting off, and before the
    // login and the page that are tested under it.
    AppConfig::instance()->twoLevelPermission.setValue(twoLevel);
    QVERIFY(f.login(login));
    Widget_AccountManagement page;
    // A new page has no selection, so both buttons start disabled whoever is logged in.
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(!page.deleteButton()->isEnabled());
    selectUsers(page, selected);
    QCOMPARE(page.addButton()->isEnabled(), add);
    QCOMPARE(page.modifyButton()->isEnabled(), modify);
    QCOMPARE(page.deleteButton()->isEnabled(), remove);
}

void TestAccountManagement::userSwitchDisablesModifyAndDelete()
{
    AccountRightsFixture f;
    Widget_AccountManagement page;
    selectUsers(page, {QStringLiteral("op1")});
    QVERIFY(page.modifyButton()->isEnabled());
    QVERIFY(page.deleteButton()->isEnabled());
    // The user changes while the page is open. The list shrinks from five rows to op2's own, the
    // selected op1 is no longer in it, and the buttons must follow without a click.
    QVERIFY(f.login(QStringLiteral("op2")));
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(!page.deleteButton()->isEnabled());
    QVERIFY(!page.addButton()->isEnabled()); // an operator adds nobody
    QCOMPARE(page.table()->model()->rowCount(), 1);
}

void TestAccountManagement::doubleClickOpensEditorOfFirstSelectedRow()
{
    AccountRightsFixture f;
    Widget_AccountManagement page;
    // The rows are super 0, admin1 1, op1 2, grand 3 and op2 4. Choosing op2 before op1 makes the
    // first selected row differ from the topmost one.
    selectUsers(page, {QStringLiteral("op2"), QStringLiteral("op1")});
    QVERIFY(!page.modifyButton()->isEnabled());
    QString seen;
    QString editedName;
    // Queued ahead of answerNextDialog(), so the name is read while the editor is still open.
    QTimer::singleShot(0, [&] {
        if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()))
            if (auto *editor = frame->findChild<Widget_Account_Add *>())
                editedName = editor->nameEdit()->text();
    });
    answerNextDialog(ResultCancel, &seen);
    // Row 3 is grand, who is not selected. The editor still opens for op2, so the selection
    // decides and not the row clicked. It opens even though two selected rows keep the modify
    // button disabled.
    emit page.table()->doubleClicked(page.table()->model()->index(3, 1));
    QCOMPARE(seen, QStringLiteral("Widget_Account_Add|") + uiText(766));
    QCOMPARE(editedName, QStringLiteral("op2"));
    // Adding opens the same editor class, so the title is what tells the two uses apart.
    answerNextDialog(ResultCancel, &seen);
    page.addAccountResponse();
    QCOMPARE(seen, QStringLiteral("Widget_Account_Add|") + uiText(770));
}

void TestAccountManagement::deletingTakesEveryUserBelowAndCancelKeepsThem()
{
    AccountRightsFixture f;
    Widget_AccountManagement page;
    const int before = userRows();
    selectUsers(page, {QStringLiteral("admin1")});
    QString seen;
    // Cancelled first: both the stored users and the listed rows must stay at five.
    answerNextDialog(ResultCancel, &seen);
    page.deleteAccountResponse();
    QCOMPARE(seen, QStringLiteral("Widget_ConfirmBox|") + uiText(1633));
    QCOMPARE(userRows(), before);
    QCOMPARE(page.table()->model()->rowCount(), 5);
    answerNextDialog(ResultDone, &seen);
    page.deleteAccountResponse();
    // Deleting admin1 also takes op1, op2 and grand, so four of the five users go and super
    // remains.
    QCOMPARE(userRows(), 1);
    QCOMPARE(page.table()->model()->rowCount(), 1);
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT Name FROM TUser")).toString(), QStringLiteral("super"));
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight")).toInt(), 0);
}

void TestAccountManagement::pageKindIsRegistered()
{
    AccountRightsFixture f;
    // The registry is shared by the whole program, so it is emptied to show that the registration
    // below is what makes the page available.
    FeaturePages::clear();
    QVERIFY(!FeaturePages::isAvailable(QStringLiteral("account")));
    registerAccountPages();
    QVERIFY(FeaturePages::isAvailable(QStringLiteral("account")));
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("account"));
    QCOMPARE(kind->title(), uiText(1310));
    QCOMPARE(kind->icon, QStringLiteral("account"));
    QWidget host;
    std::unique_ptr<QWidget> page(kind->create(&host));
    // With the parent gone, hostWindow() can no longer find the host through the widget tree, so
    // the check below shows that the page remembers it.
    page->setParent(nullptr);
    QVERIFY(qobject_cast<Widget_AccountManagement *>(page.get()));
    page->setObjectName(QStringLiteral("account")); // as the main window names its pages
    QCOMPARE(FeaturePages::hostWindow(page.get()), &host);
    QWidget other;
    // A host set explicitly replaces the one given at creation.
    FeaturePages::setHostWindow(page.get(), &other);
    QCOMPARE(FeaturePages::hostWindow(page.get()), &other);
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included here,
// after the class.
QTEST_MAIN(TestAccountManagement)
#include "tst_accountmanagement.moc"
