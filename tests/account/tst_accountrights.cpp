// The user editor and its rights: refusals, who may grant what, the cascade after a save, a
// failed save rolled back with the dialog left open, and the modes (oneself, two-level mode,
// the combined playback edition).
#include "accounttestsupport.h"

#include "account/widget_account_add.h"
#include "account/zkrightlistwidget.h"
#include "db/zkcuruserright.h"
#include "device/sdk/qzkadapter.h"
#include "playback/widget_playback_grouptree.h"
#include "widgets/zkcombobox.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include "testwait.h"

namespace {

// Positions in the editor's privilege list, passed straight to item() and setCurrentRow(). They
// must follow the order in which the editor fills that list: a row inserted at index 2 would make
// kCaptureRow and the constants after it point one row too early. The map row is also reached
// relative to these, as kLogRow + 1.
constexpr int kLiveRow = 0;
constexpr int kPtzRow = 1;
constexpr int kCaptureRow = 2;
constexpr int kRecordRow = 3;
constexpr int kPlaybackRow = 4;
constexpr int kConfigRow = 8;
constexpr int kLogRow = 10;

// The item stays owned by the list. QListWidget::item() gives null for an index out of range and
// callers use the result unchecked, so r has to be an existing row.
QListWidgetItem *row(Widget_Account_Add &editor, int r)
{
    return editor.privilegeList()->item(r);
}

// Selects a row without touching its box. The selection decides which privilege the channel tree
// or device list edits, so a test calls this before it reads or sets any channelItem() of that
// privilege.
void makeCurrent(Widget_Account_Add &editor, int r)
{
    editor.privilegeList()->setCurrentRow(r);
}

// What a click on a privilege row's box does: toggle it and report it.
void clickRow(Widget_Account_Add &editor, int r)
{
    // No mouse event is sent, so the signal is emitted by hand. The state changes first, so that
    // whoever handles the signal reads the new one. A partially checked box becomes checked, as
    // only Checked turns into Unchecked.
    QListWidgetItem *item = row(editor, r);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    emit editor.privilegeList()->itemStateChanged(item);
}

void fillNew(Widget_Account_Add &editor, const QString &name, const QString &password, const QString &confirm)
{
    editor.nameEdit()->setText(name);
    editor.passwordEdit()->setText(password);
    editor.confirmEdit()->setText(confirm);
}

// Counts in the table and not in the user model, so a refused save that still wrote a row would
// show up.
int userCount()
{
    return DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TUser")).toInt();
}

} // namespace

// Each test slot builds its own AccountRightsFixture and its own editor, while the device adapter
// is set up once for the whole run. Qt Test calls the private slots in the order declared here,
// and runs a slot once per row of the _data slot that bears its name.
class TestAccountRights : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void addingRefusals_data();
    void addingRefusals();
    void fieldsTakeAtMost32Characters();
    void typesOfferedByCreator_data();
    void typesOfferedByCreator();
    void superUserAddsUserWithEveryRight();
    void administratorGrantsOnlyWhatItHolds();
    void databaseClampsRightsToTheCreator();
    void savingRestrictsDirectChildrenOnly();
    void failedSaveRollsBackAndKeepsDialogOpen();
    void editingKeepsPasswordWhenFieldsEmpty();
    void editingOneselfIsReadOnly();
    void rowClickAppliesAndSwitchStores();
    void uncheckingLastChannelOfDeviceUnchecksRow();
    void twoLevelModeAddsOnlyUsers();
    void twoLevelNonSuperSeesRightsReadOnly();
    void combinedPlaybackEditionGrantsBoth();
    void moduleRowWithoutLimitStaysDisabled();
    void treeNamesThePrivilegeItEdits();
    void operatorLimitedOnPlaybackIsRefusedOtherDevice();
};

void TestAccountRights::initTestCase()
{
    // A failing comparison here makes Qt Test skip all the test slots, so none of them runs
    // without the adapter.
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
}

void TestAccountRights::cleanupTestCase()
{
    QZKAdapterRelease();
}

void TestAccountRights::addingRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("tipField");
    // With both fields empty only the name is refused, which fixes the order of the checks: name
    // before password. The lengths sit on either side of the limit: "abcde" with five characters
    // is refused, "abcdef" with six passes. A refusal of 0 stands for a save that went through.
    QTest::newRow("name and password empty: only the name") << "" << "" << "" << 773 << "name";
    QTest::newRow("password empty") << "newbie" << "" << "" << 788 << "password";
    QTest::newRow("five characters") << "newbie" << "abcde" << "abcde" << 787 << "password";
    QTest::newRow("confirmation differs") << "newbie" << "abcdef" << "abcdeg" << 794 << "confirm";
    QTest::newRow("name of a listed user") << "op1" << "abcdef" << "abcdef" << 772 << "name";
    QTest::newRow("six characters accepted") << "newbie" << "abcdef" << "abcdef" << 0 << "";
}

void TestAccountRights::addingRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(int, refusal);
    QFETCH(QString, tipField);
    AccountRightsFixture f;
    // Taken after the fixture has made its own users and before the save, so the difference is
    // what the save added.
    const int before = userCount();
    Widget_Account_Add editor(nullptr);
    fillNew(editor, name, password, confirm);
    // A QSignalSpy records only what is emitted after it is built, so it has to exist before
    // save().
    QSignalSpy done(&editor, &Widget_DialogBase::doneRequest);
    editor.show();
    editor.save();
    QCOMPARE(editor.lastRefusal(), refusal);
    if (refusal == 0) {
        QCOMPARE(done.size(), 1);
        QCOMPARE(userCount(), before + 1);
        QVERIFY(AccountRightsFixture::listed(name));
        // The checks below are for refused saves only.
        return;
    }
    QCOMPARE(done.size(), 0);
    QCOMPARE(userCount(), before);
    // The cast gives the whole conditional the type QWidget *, which QCOMPARE needs to match the
    // type of lastRefusalField().
    QWidget *expected = tipField == QLatin1String("name") ? static_cast<QWidget *>(editor.nameEdit())
                        : tipField == QLatin1String("password") ? editor.passwordEdit()
                                                                 : editor.confirmEdit();
    QCOMPARE(editor.lastRefusalField(), expected);
    // For a differing confirmation the tip and the cursor part ways: the tip points at the
    // confirmation field, while the focus is expected in the password field.
    if (refusal == 794)
        QCOMPARE(editor.focusWidget(), editor.passwordEdit()); // the cursor stays in the password
}

void TestAccountRights::fieldsTakeAtMost32Characters()
{
    AccountRightsFixture f;
    Widget_Account_Add editor(nullptr);
    editor.show();
    editor.passwordEdit()->setFocus();
    // One keystroke more than the field holds: of the 33 typed, the last is dropped and 32 remain.
    QTest::keyClicks(editor.passwordEdit(), QString(33, QLatin1Char('x')));
    QCOMPARE(editor.passwordEdit()->text().size(), 32);
    QCOMPARE(editor.nameEdit()->maxLength(), 32);
}

void TestAccountRights::typesOfferedByCreator_data()
{
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("savedType");
    // savedType is the TUser.Type expected when the type box is left at its first entry, and -1
    // means that no user may be created at all. So the super user's first choice is stored as 1,
    // the administrator's only choice as 2, and the operator, who is offered nothing, leaves no
    // row.
    QTest::newRow("super user") << "super" << QStringList{uiText(803), uiText(790)} << 1;
    QTest::newRow("administrator") << "admin1" << QStringList{uiText(790)} << 2;
    QTest::newRow("operator") << "op1" << QStringList{} << -1;
}

void TestAccountRights::typesOfferedByCreator()
{
    QFETCH(QString, creator);
    QFETCH(QStringList, types);
    QFETCH(int, savedType);
    AccountRightsFixture f;
    // The login comes before the editor is built, because the types on offer depend on who is
    // logged in.
    QVERIFY(f.login(creator));
    Widget_Account_Add editor(nullptr);
    QStringList offered;
    for (int i = 0; i < editor.typeBox()->count(); ++i)
        offered << editor.typeBox()->itemText(i);
    QCOMPARE(offered, types);
    fillNew(editor, QStringLiteral("newbie"), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    editor.save();
    // The query finds no row when the save was refused. The invalid QVariant is then mapped to -1,
    // since toInt() alone would give 0 and look like a stored type.
    const QVariant type = DbFixture::scalar(QStringLiteral("SELECT Type FROM TUser WHERE Name = 'newbie'"));
    QCOMPARE(type.isValid() ? type.toInt() : -1, savedType);
}

void TestAccountRights::superUserAddsUserWithEveryRight()
{
    AccountRightsFixture f;
    Widget_Account_Add editor(nullptr);
    // Hidden rows are left out, as this test is about what the user can see. The row's caption is
    // passed as the message, so a failure names the privilege.
    for (int r = 0; r < editor.privilegeList()->count(); ++r)
        if (!row(editor, r)->isHidden())
            QVERIFY2(row(editor, r)->checkState() == Qt::Checked, qPrintable(row(editor, r)->text()));
    for (ZKGroupChannel *c : f.channels()) {
        QVERIFY(!editor.channelItem(c)->isDisabled());
        QCOMPARE(editor.channelItem(c)->checkState(0), Qt::Checked);
    }
    // The configuration row is granted per device, so the device list takes the place of the
    // channel tree. The dialog is not shown in this test, which is why isVisibleTo() is asked:
    // isVisible() would be false for both widgets.
    makeCurrent(editor, kConfigRow);
    QVERIFY(editor.deviceList()->isVisibleTo(&editor));
    QVERIFY(!editor.groupTree()->isVisibleTo(&editor));
    for (ZKDevice *d : f.devices())
        QCOMPARE(editor.deviceItem(d)->checkState(), Qt::Checked);
    fillNew(editor, QStringLiteral("chief"), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    ZKUser *chief = f.listed(QStringLiteral("chief"));
    QVERIFY(chief);
    QCOMPARE(chief->ParentUserID, f.super->ID);
    // The only row selected by the test was the configuration row, yet the channel rights must be
    // stored too: a privilege is saved without its row having been visited.
    for (ZKGroupChannel *c : f.channels())
        QCOMPARE(f.channelFlag(chief->ID, c->ID, QStringLiteral("RemoteRecord")), 1);
    for (ZKDevice *d : f.devices())
        QCOMPARE(f.deviceFlag(chief->ID, d->ID, QStringLiteral("Dualtalk")), 1);
    QCOMPARE(f.moduleFlag(chief->ID, QStringLiteral("GroupOP")), 1);
}

void TestAccountRights::administratorGrantsOnlyWhatItHolds()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    // admin1 lacks Capture on channel 0 and holds no record at all for channel 1.
    QList<bool> noCapture(8, true);
    // The list holds one flag per right in the order setChannelRow() takes them, and index 2 is
    // Capture. Channel 0 therefore ends with Capture 0 and the other flags 1, which is why
    // LiveView on it can still be granted below.
    noCapture[2] = false;
    f.setChannelRow(f.admin->ID, ch[0]->ID, noCapture);
    DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?"), {f.admin->ID, ch[1]->ID});
    // Logging in after both changes to the tables lets whatever is loaded for admin1 reflect them.
    // The editor then offers only what admin1 holds.
    QVERIFY(f.login(QStringLiteral("admin1")));
    Widget_Account_Add editor(nullptr);
    makeCurrent(editor, kCaptureRow);
    QVERIFY(editor.channelItem(ch[0])->isDisabled());
    QCOMPARE(editor.channelItem(ch[0])->checkState(0), Qt::Unchecked);
    // Channel 2 keeps all its rights and serves as the counterpart: it shows that the limit is
    // applied per channel and not to the whole privilege.
    QVERIFY(!editor.channelItem(ch[2])->isDisabled());
    // No record means nothing to grant, on every row.
    for (int r : {kLiveRow, kPtzRow, kCaptureRow}) {
        makeCurrent(editor, r);
        QVERIFY(editor.channelItem(ch[1])->isDisabled());
        QCOMPARE(editor.channelItem(ch[1])->checkState(0), Qt::Unchecked);
    }
    makeCurrent(editor, kCaptureRow);
    // Going back to the defaults checks what may be granted, and must not check a disabled item on
    // the way. Channel 2 ends checked, channel 0 stays unchecked.
    editor.defaultUserRight();
    QVERIFY(editor.channelItem(ch[0])->isDisabled());
    QCOMPARE(editor.channelItem(ch[0])->checkState(0), Qt::Unchecked);
    QCOMPARE(editor.channelItem(ch[2])->checkState(0), Qt::Checked);
    fillNew(editor, QStringLiteral("viewer"), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    const qint64 viewer = f.listed(QStringLiteral("viewer"))->ID;
    // The stored flags follow the creator's limits one by one: channel 0 loses Capture only,
    // channel 1 gets nothing, channel 2 gets Capture. For channel 1 the expected value is 0 and
    // not -1, so a row with the flag cleared is written for it.
    QCOMPARE(f.channelFlag(viewer, ch[0]->ID, QStringLiteral("Capture")), 0);
    QCOMPARE(f.channelFlag(viewer, ch[0]->ID, QStringLiteral("LiveView")), 1);
    QCOMPARE(f.channelFlag(viewer, ch[1]->ID, QStringLiteral("LiveView")), 0);
    QCOMPARE(f.channelFlag(viewer, ch[2]->ID, QStringLiteral("Capture")), 1);
}

// Goes past the editor and writes through the user and the rights table directly, so the limits
// checked here are those of the storage and not of disabled boxes. op1 is a child of admin1, and
// admin1's rows are the bound.
void TestAccountRights::databaseClampsRightsToTheCreator()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    QList<bool> noCapture(8, true);
    noCapture[2] = false;
    f.setChannelRow(f.admin->ID, ch[0]->ID, noCapture);
    DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?"), {f.admin->ID, ch[1]->ID});
    DbFixture::sql(QStringLiteral("UPDATE TUser SET EmapOP = 0 WHERE ID = ?"), {f.admin->ID});
    // Whatever reaches the tables, op1 gets no more than admin1 holds.
    QList<ZKChannelRight *> rights;
    for (ZKGroupChannel *c : {ch[0], ch[1]}) {
        auto *r = new ZKChannelRight;
        r->setAll(f.op1->ID, c->ID);
        rights << r;
    }
    // The save does not take over the records: the list and its contents still belong to the test,
    // which deletes them afterwards.
    QVERIFY(f.op1->saveChannelRights(rights));
    qDeleteAll(rights);
    // Every right was asked for on both channels. Channel 0 gets Record but not Capture, as
    // admin1's row has it; channel 1 gets nothing, because a missing row of the parent counts as
    // no rights.
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("Capture")), 0);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("Record")), 1);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[1]->ID, QStringLiteral("LiveView")), 0);
    ZKUserBaseRight all;
    all.setAll(true);
    ZKUserBaseRightTable table;
    QVERIFY(table.saveBaseRight(f.op1.get(), &all));
    // The module rights are columns of TUser. EmapOP is cut to admin1's 0, while LogOP, which
    // admin1 holds, passes.
    QCOMPARE(f.moduleFlag(f.op1->ID, QStringLiteral("EmapOP")), 0);
    QCOMPARE(f.moduleFlag(f.op1->ID, QStringLiteral("LogOP")), 1);
    // The super user's children are bounded by nothing.
    QVERIFY(table.saveBaseRight(f.admin.get(), &all));
    // admin1's own EmapOP was 0 until this save, so the value 1 shows that the bound comes from
    // the parent and not from what the user held before.
    QCOMPARE(f.moduleFlag(f.admin->ID, QStringLiteral("EmapOP")), 1);
}

void TestAccountRights::savingRestrictsDirectChildrenOnly()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    // op1 and the user below it start without a row for this channel. They need one with all
    // rights, or there would be nothing for the cascade to take away.
    for (qint64 user : {f.op1->ID, f.grand->ID})
        f.setChannelRow(user, ch[0]->ID);
    // The super user takes PTZ control of channel 0 from admin1.
    Widget_Account_Add editor(f.listed(QStringLiteral("admin1")));
    QVERIFY(!editor.rightsReadOnly());
    makeCurrent(editor, kPtzRow);
    // No other row is selected before the save, so save() itself has to take over the tree's state
    // for the row still current.
    editor.channelItem(ch[0])->setCheckState(0, Qt::Unchecked);
    QSignalSpy done(&editor, &Widget_DialogBase::doneRequest);
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    QCOMPARE(done.size(), 1);
    QCOMPARE(f.channelFlag(f.admin->ID, ch[0]->ID, QStringLiteral("PTZControl")), 0);
    QCOMPARE(f.channelFlag(f.admin->ID, ch[1]->ID, QStringLiteral("PTZControl")), 1);
    // The child loses exactly the right its parent lost: PTZControl falls to 0 and Capture stays
    // 1. The user two levels below keeps its 1, and channelFlag() gives -1 where no row exists.
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("PTZControl")), 0);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("Capture")), 1);
    QCOMPARE(f.channelFlag(f.grand->ID, ch[0]->ID, QStringLiteral("PTZControl")), 1); // two levels below
    QCOMPARE(f.channelFlag(f.op2->ID, ch[0]->ID, QStringLiteral("PTZControl")), -1);  // no row is made
}

void TestAccountRights::failedSaveRollsBackAndKeepsDialogOpen()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    const QString oldHash = DbFixture::scalar(QStringLiteral("SELECT Password FROM TUser WHERE ID = ?"), {f.admin->ID}).toString();
    // Makes the save fail partway: SQLite aborts each UPDATE of TDeviceRight as long as the
    // trigger exists. A TEMP trigger belongs to the connection that created it, so it has to be
    // created on the one the save uses.
    DbFixture::sql(QStringLiteral("CREATE TEMP TRIGGER refuse_devices BEFORE UPDATE ON TDeviceRight "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Widget_Account_Add editor(f.listed(QStringLiteral("admin1")));
    // One edit in each area the save writes: the password here, a channel right and a module right
    // below. After the failure each of them can be checked for being rolled back.
    fillNew(editor, QStringLiteral("admin1"), QStringLiteral("newpass1"), QStringLiteral("newpass1"));
    makeCurrent(editor, kPtzRow);
    editor.channelItem(ch[0])->setCheckState(0, Qt::Unchecked);
    makeCurrent(editor, kLogRow);
    clickRow(editor, kLogRow);
    QSignalSpy done(&editor, &Widget_DialogBase::doneRequest);
    editor.save();
    // QCOMPARE wants the same type on both sides, hence the cast of the constant to int.
    QCOMPARE(editor.lastRefusal(), int(Widget_Account_Add::kSaveFailedText));
    QCOMPARE(done.size(), 0);
    DbFixture::sql(QStringLiteral("DROP TRIGGER refuse_devices"));
    // Nothing of it stands: password, module and channel rights as before.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT Password FROM TUser WHERE ID = ?"), {f.admin->ID}).toString(), oldHash);
    QCOMPARE(f.moduleFlag(f.admin->ID, QStringLiteral("LogOP")), 1);
    QCOMPARE(f.channelFlag(f.admin->ID, ch[0]->ID, QStringLiteral("PTZControl")), 1);
    // The rollback concerns the user object in memory as well: the password typed into the dialog
    // must not stay in the listed user.
    QVERIFY(f.listed(QStringLiteral("admin1"))->Password.isEmpty());
    // Once the table takes writes again, the same dialog saves.
    editor.save();
    QCOMPARE(done.size(), 1);
    QCOMPARE(f.channelFlag(f.admin->ID, ch[0]->ID, QStringLiteral("PTZControl")), 0);
    QCOMPARE(f.moduleFlag(f.admin->ID, QStringLiteral("LogOP")), 0);
    QVERIFY(f.login(QStringLiteral("admin1"), QStringLiteral("newpass1")));
}

void TestAccountRights::editingKeepsPasswordWhenFieldsEmpty()
{
    AccountRightsFixture f;
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    // Stored passwords are never filled back into the fields.
    QVERIFY(editor.passwordEdit()->text().isEmpty());
    QVERIFY(editor.confirmEdit()->text().isEmpty());
    QCOMPARE(editor.nameEdit()->text(), QStringLiteral("op1"));
    // Name and type are fixed once a user exists; the editor only shows them. The save must leave
    // the type as it was, which is checked at the end.
    QVERIFY(!editor.nameEdit()->isEnabled());
    QVERIFY(!editor.typeBox()->isEnabled());
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    // Both password fields were empty on saving, which means "unchanged": the password the fixture
    // gave op1 still logs in.
    QVERIFY(f.login(QStringLiteral("op1"), QStringLiteral("secret1")));
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT Type FROM TUser WHERE Name = 'op1'")).toInt(), 2);
}

void TestAccountRights::editingOneselfIsReadOnly()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    // Only channel 0 gets a row. The read-only tree can then be seen to show the real rights,
    // checked for channel 0 and unchecked for channel 1, with both items disabled.
    f.setChannelRow(f.op1->ID, ch[0]->ID);
    QVERIFY(f.login(QStringLiteral("op1")));
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    QVERIFY(!editor.privilegeList()->mouseCheckable());
    QVERIFY(!editor.saveButton()->isEnabled());
    for (ZKGroupChannel *c : ch)
        QVERIFY(editor.channelItem(c)->isDisabled());
    QCOMPARE(editor.channelItem(ch[0])->checkState(0), Qt::Checked);
    QCOMPARE(editor.channelItem(ch[1])->checkState(0), Qt::Unchecked);
    // A real click on a row does not toggle it.
    editor.show();
    // The mouse click below goes to a position in the viewport, so the window has to be up and its
    // rows laid out first. Ten pixels from the left edge at half height lies within the row.
    QVERIFY(QTest::qWaitForWindowExposed(&editor, kEventWaitMs));
    QListWidgetItem *ptz = row(editor, kPtzRow);
    const Qt::CheckState before = ptz->checkState();
    const QRect box = editor.privilegeList()->visualItemRect(ptz);
    QTest::mouseClick(editor.privilegeList()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    QCOMPARE(ptz->checkState(), before);
    // Rights cannot be changed here, so a typed password is what gives the button something to
    // save.
    editor.passwordEdit()->setText(QStringLiteral("mine123"));
    QVERIFY(editor.saveButton()->isEnabled());
    editor.confirmEdit()->setText(QStringLiteral("mine123"));
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    // Saving the password leaves the rights alone: channel 0 keeps its flag, and for channel 1
    // there is still no row (-1), where a save of the displayed boxes could have written a 0.
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("LiveView")), 1);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[1]->ID, QStringLiteral("LiveView")), -1);
    QVERIFY(f.login(QStringLiteral("super")));
    QVERIFY(f.login(QStringLiteral("op1"), QStringLiteral("mine123")));
}

void TestAccountRights::rowClickAppliesAndSwitchStores()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    // op1 starts without rows; its creator admin1 holds everything.
    makeCurrent(editor, kRecordRow);
    QCOMPARE(row(editor, kRecordRow)->checkState(), Qt::Unchecked);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor, kEventWaitMs));
    QSignalSpy clicked(editor.privilegeList(), &ZkRightListWidget::itemStateChanged);
    const QRect box = editor.privilegeList()->visualItemRect(row(editor, kRecordRow));
    QTest::mouseClick(editor.privilegeList()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    // One click must report once. A second report would run whatever is tied to the signal again.
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(row(editor, kRecordRow)->checkState(), Qt::Checked);
    for (ZKGroupChannel *c : ch)
        QCOMPARE(editor.channelItem(c)->checkState(0), Qt::Checked);
    QVERIFY(!editor.workingRight(ch[0])->Record); // stored when the row is left
    // Leaving the row is what stores it. The tree holds the boxes of the current privilege only,
    // so its state goes into the working rights before the tree is filled for the next one. Record
    // is therefore false for channel 0 before this call and true after it.
    makeCurrent(editor, kPlaybackRow);
    QVERIFY(editor.workingRight(ch[0])->Record);
    QCOMPARE(editor.channelItem(ch[0])->checkState(0), Qt::Unchecked); // playback's scope now
}

void TestAccountRights::uncheckingLastChannelOfDeviceUnchecksRow()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    makeCurrent(editor, kPtzRow);
    clickRow(editor, kPtzRow);
    QCOMPARE(row(editor, kPtzRow)->checkState(), Qt::Checked);
    // Channels 0 and 1 belong to the first device, 2 and 3 to the second.
    editor.channelItem(ch[0])->setCheckState(0, Qt::Unchecked);
    QCOMPARE(row(editor, kPtzRow)->checkState(), Qt::Checked);
    QCOMPARE(editor.channelItem(ch[0])->parent()->checkState(0), Qt::PartiallyChecked);
    // The first device now has no channel left, and that alone unchecks the row, although channel
    // 2 on the second device is still checked. With only channel 0 off, the device was partially
    // checked and the row kept its mark.
    editor.channelItem(ch[1])->setCheckState(0, Qt::Unchecked);
    QCOMPARE(editor.channelItem(ch[2])->checkState(0), Qt::Checked);
    QCOMPARE(row(editor, kPtzRow)->checkState(), Qt::Unchecked);
}

void TestAccountRights::twoLevelModeAddsOnlyUsers()
{
    AccountRightsFixture f;
    AppConfig::instance()->twoLevelPermission.setValue(true);
    Widget_Account_Add editor(nullptr);
    QCOMPARE(editor.typeBox()->count(), 1);
    QCOMPARE(editor.typeBox()->itemText(0), uiText(778));
    QStringList rows;
    // Row 10 is kLogRow, so this collects the captions from the log row to the end of the list.
    // The exact comparison also fails if a row is added.
    for (int r = 10; r < editor.privilegeList()->count(); ++r)
        rows << row(editor, r)->text();
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // separators between the macro's arguments.
    QCOMPARE(rows, (QStringList{uiText(791), uiText(796), uiText(783), uiText(802), uiText(2092)}));
    fillNew(editor, QStringLiteral("plain"), QStringLiteral("abcdef"), QStringLiteral("abcdef"));
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    const qint64 id = DbFixture::scalar(QStringLiteral("SELECT ID FROM TUser WHERE Name = 'plain'")).toLongLong();
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT Type FROM TUser WHERE ID = ?"), {id}).toInt(), 2);
    // The super user created this account, yet DeviceOP and GroupOP are not granted in this mode.
    // Outside it, a user made by the super user gets GroupOP, as superUserAddsUserWithEveryRight()
    // checks.
    QCOMPARE(f.moduleFlag(id, QStringLiteral("DeviceOP")), 0);
    QCOMPARE(f.moduleFlag(id, QStringLiteral("GroupOP")), 0);
    QCOMPARE(f.moduleFlag(id, QStringLiteral("LogOP")), 1);
}

void TestAccountRights::twoLevelNonSuperSeesRightsReadOnly()
{
    AccountRightsFixture f;
    AppConfig::instance()->twoLevelPermission.setValue(true);
    QVERIFY(f.login(QStringLiteral("admin1")));
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    QVERIFY(editor.rightsReadOnly());
    QVERIFY(!editor.saveButton()->isEnabled());
    // As when editing oneself, the password is the only thing left to change, and typing one
    // enables the button.
    editor.passwordEdit()->setText(QStringLiteral("other12"));
    QVERIFY(editor.saveButton()->isEnabled());
    editor.confirmEdit()->setText(QStringLiteral("other12"));
    editor.save();
    QCOMPARE(editor.lastRefusal(), 0);
    // op1 had no channel rows, and a save from a read-only editor must not create them from the
    // boxes on display.
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TChannelRight WHERE UserID = ?"), {f.op1->ID}).toInt(), 0);
    QVERIFY(f.login(QStringLiteral("op1"), QStringLiteral("other12")));
}

void TestAccountRights::combinedPlaybackEditionGrantsBoth()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    // Set before the editor is built, so that the list it shows is the one for this edition. The
    // flag sits in the shared AppConfig instance and is reset right after the save, before the
    // stored rights are compared.
    AppConfig::instance()->setFlag(31, true);
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    QList<int> visible;
    for (int r = 0; r < editor.privilegeList()->count(); ++r)
        if (!row(editor, r)->isHidden())
            visible << r;
    QCOMPARE(visible, (QList<int>{kPlaybackRow, editor.privilegeList()->count() - 1}));
    // One row stands for two privileges here, and its caption joins both names with a comma.
    QCOMPARE(row(editor, kPlaybackRow)->text(), uiText(786) + QLatin1Char(',') + uiText(797));
    makeCurrent(editor, kPlaybackRow);
    editor.channelItem(ch[1])->setCheckState(0, Qt::Checked);
    editor.save();
    AppConfig::instance()->setFlag(31, false);
    QCOMPARE(editor.lastRefusal(), 0);
    // The single box for channel 1 writes both flags, Playback and DownloadRecord. Channel 0 was
    // left unchecked and gets 0.
    QCOMPARE(f.channelFlag(f.op1->ID, ch[1]->ID, QStringLiteral("Playback")), 1);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[1]->ID, QStringLiteral("DownloadRecord")), 1);
    QCOMPARE(f.channelFlag(f.op1->ID, ch[0]->ID, QStringLiteral("DownloadRecord")), 0);
}

void TestAccountRights::moduleRowWithoutLimitStaysDisabled()
{
    AccountRightsFixture f;
    DbFixture::sql(QStringLiteral("UPDATE TUser SET EmapOP = 0 WHERE ID = ?"), {f.admin->ID});
    QVERIFY(f.login(QStringLiteral("admin1")));
    Widget_Account_Add editor(nullptr);
    QListWidgetItem *emap = row(editor, kLogRow + 1);
    QCOMPARE(emap->text(), uiText(796));
    // admin1 does not hold this module right, so its row cannot be operated. defaultUserRight()
    // has to pass over it as well, while LogOP, which admin1 holds, is still set in the working
    // rights.
    QVERIFY(!(emap->flags() & Qt::ItemIsEnabled));
    QCOMPARE(emap->checkState(), Qt::Unchecked);
    editor.defaultUserRight();
    QCOMPARE(emap->checkState(), Qt::Unchecked);
    QVERIFY(!editor.workingModuleRights()->EmapOP);
    QVERIFY(editor.workingModuleRights()->LogOP);
}

void TestAccountRights::treeNamesThePrivilegeItEdits()
{
    AccountRightsFixture f;
    Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
    // From the start: the live view row is marked and the tree says it belongs to it.
    QCOMPARE(editor.privilegeList()->currentRow(), kLiveRow);
    // The mark on the edited row is its background: the role holds a valid value on that row and
    // an empty QVariant on one that is not being edited.
    QVERIFY(row(editor, kLiveRow)->data(Qt::BackgroundRole).isValid());
    QVERIFY(editor.scopeCaption()->text().contains(row(editor, kLiveRow)->text()));
    makeCurrent(editor, kPlaybackRow);
    QVERIFY(!row(editor, kLiveRow)->data(Qt::BackgroundRole).isValid());
    QVERIFY(row(editor, kPlaybackRow)->data(Qt::BackgroundRole).isValid());
    QVERIFY(editor.scopeCaption()->text().contains(row(editor, kPlaybackRow)->text()));
    makeCurrent(editor, kConfigRow);
    // The caption follows the selection here too, where the device list is shown in place of the
    // tree.
    QVERIFY(editor.scopeCaption()->text().contains(row(editor, kConfigRow)->text()));
}

void TestAccountRights::operatorLimitedOnPlaybackIsRefusedOtherDevice()
{
    AccountRightsFixture f;
    const QList<ZKGroupChannel *> ch = f.channels();
    {
        // The inner block destroys the editor before op1 logs in, so the dialog does not outlive
        // the session it was opened in.
        Widget_Account_Add editor(f.listed(QStringLiteral("op1")));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor, kEventWaitMs));
        // The administrator picks the playback row by its caption, grants it, and keeps only the
        // first device: channels 0 and 1 belong to it, 2 and 3 to the second.
        const QRect box = editor.privilegeList()->visualItemRect(row(editor, kPlaybackRow));
        // A single click has to do both things: select the row, so that the tree edits playback,
        // and check it, so that the channels become checked. op1 started without rows, so the
        // check on channel 0 can only come from this click.
        QTest::mouseClick(editor.privilegeList()->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
        QCOMPARE(editor.privilegeList()->currentRow(), kPlaybackRow);
        QVERIFY(editor.scopeCaption()->text().contains(row(editor, kPlaybackRow)->text()));
        // Unchecking the device's item carries down to its channels, which is why channel 3 is
        // expected unchecked without being touched.
        editor.channelItem(ch[2])->parent()->setCheckState(0, Qt::Unchecked);
        QCOMPARE(editor.channelItem(ch[0])->checkState(0), Qt::Checked);
        QCOMPARE(editor.channelItem(ch[3])->checkState(0), Qt::Unchecked);
        editor.save();
    }
    QVERIFY(f.login(QStringLiteral("op1")));
    // Fetched after the login, so these are op1's rights as loaded from what the editor saved:
    // channels 0 and 1 of the first device may be played back, 2 and 3 may not.
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    QVERIFY(right);
    QVERIFY(right->canPlayback(ch[0]));
    QVERIFY(right->canPlayback(ch[1]));
    QVERIFY(!right->canPlayback(ch[2]));
    QVERIFY(!right->canPlayback(ch[3]));
}

// Supplies main() with the application object the widgets need. The class with Q_OBJECT is defined
// in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestAccountRights)
#include "tst_accountrights.moc"
