// The configuration shell with stand-in pages: menu and page table, capability gate, showing,
// saving, refreshing, the users-page password rules and the forwarding of device commands.
#include "remoteconfigtestsupport.h"
#include "shellteststubs.h"

#include "remoteconfig/listtreewidget.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_titlebar.h"

#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include "testwait.h"

using namespace RemoteConfig;
using Command = RemoteCommandPage::Command;

namespace {

// Test values for the login record of a device. The defaults give a kind 0 recorder with eight
// analog channels and the right to write settings; tests copy it and change single fields.
struct Record
{
    uint32_t typeCode = 0x5A4B0000u;
    int nibble = 0;
    int analog = 8;
    int total = 8;
    uint8_t model = 0;
    uint8_t b229 = 0xC0; // FTP and cloud storage
    uint8_t b232 = 0;
    uint8_t b416 = 0;
    // With 0 here both Save and Save all stop before writing and show text 1482; see
    // saveWithoutWritePermission.
    uint32_t permission = 1;
};

ZKDevInfoRecord makeRecord(const Record &r)
{
    ZKDevInfoRecord rec;
    // The low half of the type word stays zero. The widening must come before the shift, since a
    // 32-bit value cannot be shifted by 32.
    rec.setTypeWord(uint64_t(r.typeCode) << 32);
    rec.setByte(Rec::kHybridNibble, uint8_t(r.nibble));
    rec.setByte(Rec::kAnalogChannels, uint8_t(r.analog));
    rec.setByte(Rec::kTotalChannels, uint8_t(r.total));
    rec.setByte(Rec::kModel, r.model);
    rec.setByte(Rec::kCap229, r.b229);
    rec.setByte(Rec::kCap232, r.b232);
    rec.setByte(Rec::kAnalytics, r.b416);
    rec.setWord(ParamDlg::kPermissionWord, r.permission);
    return rec;
}

} // namespace
// Lets a Record be a test data column. It has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(Record)
namespace {

Record dvr() { return Record{}; }
// Eight channels in all, four of them analog, so four are left for IP cameras. Tests use it when
// they need pages that a pure analog recorder does not offer, such as 1, 9 and 35.
Record hybridDvr() { Record r; r.nibble = 1; r.analog = 4; return r; }
// Kind 3 with four channels and no analog one. Tests that fill in channel states for it need four
// entries.
Record nvr() { Record r; r.typeCode = 0x5A4B0300u; r.nibble = 1; r.analog = 0; r.total = 4; return r; }

// A shell on a device that is not logged in: the record is the device's login copy.
struct Shell
{
    // The order matters. The pages are registered before the shell exists, because the menu offers
    // just the pages that can be built, and the record, user and password are filled in before the
    // device is handed over. The first page is opened here already, so whatever a test sets later,
    // such as channel states, comes too late for that page.
    explicit Shell(const Record &r, const QList<int> &pages = {}, const QString &user = QStringLiteral("admin"))
    {
        registerStubPages(pages);
        device.devInfo = makeRecord(r);
        device.User = user;
        device.Password = QStringLiteral("secret12");
        shell = std::make_unique<RemoteSetWidget>();
        shell->setDevice(&device);
        shell->openFirstPage();
        shell->show();
    }
    // The shell goes first, while the pages are still registered. Left to the member destructors,
    // it would outlive the call that unregisters them.
    ~Shell()
    {
        shell.reset();
        unregisterAllPages();
    }
    // Gives null both for a page that has not been created and for one of another stub type, so
    // tests verify the result before using it.
    template<class T = StubPage>
    T *page(int index) const { return dynamic_cast<T *>(shell->page(index)); }
    QString status() const { return shell->statusLabel()->text(); }
    // Presses the menu entry as an operator would, so the capability gate and the check marks are
    // part of what is tested. The entry can be pressed even when it is hidden in the menu.
    void open(int index) const { shell->menuButton(index)->click(); }

    // Declared before the shell, which was given its address, so that it is also destroyed after
    // it.
    ZKDevice device;
    std::unique_ptr<RemoteSetWidget> shell;
};

// Builds the expected status line from two table texts around a name, with single blanks between:
// parts(648, name, 649) for a page that was read and parts(648, name, 650) for one that could not
// be.
QString parts(int a, const QString &middle, int b) { return uiText(a) + QLatin1Char(' ') + middle + QLatin1Char(' ') + uiText(b); }

// Collects the toast texts for as long as it lives. The handler holds the address of this object,
// so the destructor has to take it out again, and an instance must not be copied or moved.
struct Toasts
{
    Toasts() { setToastHandler([this](const QString &t) { texts << t; }); }
    ~Toasts() { setToastHandler(nullptr); }
    QStringList texts;
};

// Writes every flag in the range, not just the listed ones, because the configuration is one
// shared instance: setFlags({9}) also switches off a flag 18 left on by an earlier test.
void setFlags(const QList<int> &on)
{
    AppConfig *config = AppConfig::instance();
    for (int n = AppConfig::kFirstFlag; n <= AppConfig::kLastFlag; ++n)
        config->setFlag(n, on.contains(n));
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row. Rows share static and global state, among it the stub logs, the page registry, pageModified
// and editArmed, so a test has to bring that state into the form it needs.
class TestRemoteSetWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(true); }
    // Runs before every test and every data row. The message and address handlers set by tests
    // refer to local variables of those tests, so they are dropped here before another row could
    // call them.
    void init()
    {
        setFlags({});
        StubPage::constructed().clear();
        StubPage::writeOrder().clear();
        RemoteSetWidget::setMessageRunner(nullptr);
        RemoteSetWidget::setUrlOpener(nullptr);
    }

    void menuOffersOnlyBuiltPages();
    void menuGroupOpensAndCloses();
    void menuEntriesShareOneFontSize_data();
    void menuEntriesShareOneFontSize();
    void kindRuleChoosesTheForm_data();
    void kindRuleChoosesTheForm();
    void capabilityGate_data();
    void capabilityGate();
    void gatePassesWithAConnectedChannel();
    void secondPressShowsTheSamePage();
    void readStatusAndRetry();
    void pageThatReadsNothingClearsTheStatus();
    void bottomButtonsPerPage_data();
    void bottomButtonsPerPage();
    void buttonRowFitsEachSkin_data();
    void buttonRowFitsEachSkin();
    void previewsFollowTheShownPage();
    void saveResults_data();
    void saveResults();
    void saveTimerClearsOnlyTheSavedPage_data();
    void saveTimerClearsOnlyTheSavedPage();
    void savingPageWithoutNameReadsWithoutOne();
    void saveWithoutWritePermission();
    void saveAllWritesInOrderAndKeepsFailures();
    void saveAllSucceeds();
    void saveAllLeavesFactoryDefaultsOut();
    void refreshFailureMarksOnlyThatPage();
    void refreshOfUsersPageKeepsEditArmed();
    void defaultLoadsWithoutWriting();
    void connectionLostAndRegained();
    void usersPasswordRules_data();
    void usersPasswordRules();
    void usersRefusalBringsUsersPageToFront();
    void commandStart_data();
    void commandStart();
    void commandReplies_data();
    void commandReplies();
    void cloudAddressOpensOnlyWebAddresses_data();
    void cloudAddressOpensOnlyWebAddresses();
    void replyWhileAnotherPageIsShownWaits();
    void closingStopsPreviewsAndUnbinds_data();
    void closingStopsPreviewsAndUnbinds();
    void windowIsNamedByItsHeading();
};

// Just pages 5 and 22 can be built, so just their groups may appear. The test also covers what
// happens to the remaining buttons and to a direct request for a page that cannot be built.
void TestRemoteSetWidget::menuOffersOnlyBuiltPages()
{
    Shell s(dvr(), {5, 22});
    ListTreeWidget *menu = s.shell->menu();
    QVERIFY(!menu->headers[DisplayGroup]->isVisibleTo(menu));
    QVERIFY(menu->headers[RecordGroup]->isVisibleTo(menu));
    QVERIFY(menu->headers[SystemGroup]->isVisibleTo(menu));
    QVERIFY(!menu->headers[NetworkGroup]->isVisibleTo(menu));
    QCOMPARE(s.shell->menuButton(5)->parentWidget(), menu->containers[RecordGroup]);
    // A button that is not offered still exists, but as a hidden child of the shell and not of a
    // group container. menuEntriesShareOneFontSize uses this difference to find the offered ones.
    QVERIFY(s.shell->menuButton(0)->parentWidget() == s.shell.get());
    QVERIFY(!s.shell->menuButton(0)->isVisibleTo(s.shell.get()));
    // The usual first page is not built: the first offered page opens.
    QCOMPARE(s.shell->currentIndex(), 5);
    QVERIFY(!StubPage::constructed().contains(0));
    s.shell->openPage(6); // not built: never bound
    QVERIFY(!s.shell->page(6));
    QCOMPARE(s.shell->currentIndex(), 5);
}

// Opening a group makes the menu taller by exactly the height of its container, and closing it
// gives the height back. The container must have its height even while closed, or the comparison
// would hold for a group that opens to nothing.
void TestRemoteSetWidget::menuGroupOpensAndCloses()
{
    Shell s(dvr());
    ListTreeWidget *menu = s.shell->menu();
    QPushButton *network = menu->headers[NetworkGroup];
    const int before = menu->height();
    const int container = menu->containers[NetworkGroup]->height();
    QVERIFY(container > 0);
    network->click();
    QCOMPARE(menu->height(), before + container);
    network->click();
    QCOMPARE(menu->height(), before);
    QVERIFY(!menu->containers[NetworkGroup]->isVisible());
}

// The devices offer different sets of pages, so the longest name, which decides the size, can
// differ from row to row.
void TestRemoteSetWidget::menuEntriesShareOneFontSize_data()
{
    QTest::addColumn<Record>("record");
    QTest::newRow("recorder") << dvr();
    QTest::newRow("hybrid recorder") << hybridDvr();
    QTest::newRow("network recorder") << nvr();
    Record analytics = nvr();
    analytics.b416 = 1;
    QTest::newRow("network recorder with analytics") << analytics;
}

// Checks the rule for the common size from outside: the size must be the same on all offered
// buttons, within 9 to 13 points, and no smaller than the longest name requires.
void TestRemoteSetWidget::menuEntriesShareOneFontSize()
{
    QFETCH(Record, record);
    Shell s(record);
    QList<QPushButton *> offered;
    for (int i = 0; i < kPageCount; ++i) {
        QPushButton *button = s.shell->menuButton(i);
        if (button && button->parentWidget() != s.shell.get())
            offered << button;
    }
    QVERIFY(offered.size() > 1);
    s.shell->grab(); // polished as shown, under the application's style sheet
    const QFont font = offered.first()->font();
    // Width of the longest offered name in a given font. Taking the font as a parameter allows the
    // next larger size to be tried without changing the buttons.
    auto widest = [&offered](const QFont &f) {
        int widest = 0;
        for (const QPushButton *button : std::as_const(offered))
            widest = std::max(widest, QFontMetrics(f).horizontalAdvance(button->text()));
        return widest;
    };
    for (const QPushButton *button : std::as_const(offered))
        QCOMPARE(button->font().pointSize(), font.pointSize());
    // The largest size from 13 down to 9 at which every name reads whole.
    QVERIFY(font.pointSize() <= 13 && font.pointSize() >= 9);
    // At 13 there is no larger size to try. Below that, one point more must make at least one name
    // too wide: if 11 was chosen, some name has to overflow the room at 12.
    if (font.pointSize() < 13) {
        QFont larger = font;
        larger.setPointSize(font.pointSize() + 1);
        QVERIFY(widest(larger) > RemoteSetWidget::kMenuTextRoom);
    }
    // A name that still does not fit reads whole in its tool tip.
    for (const QPushButton *button : std::as_const(offered))
        if (QFontMetrics(font).horizontalAdvance(button->text()) > RemoteSetWidget::kMenuTextRoom)
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
}

// The kind alone does not decide the form: a kind 0 device takes the classic form without IP
// channels and the newer form with them. Kind 2 has no form, so its page is not created.
void TestRemoteSetWidget::kindRuleChoosesTheForm_data()
{
    QTest::addColumn<uint32_t>("typeCode");
    QTest::addColumn<int>("nibble");
    QTest::addColumn<int>("form"); // -1: no page
    QTest::newRow("kind 0") << 0x5A4B0000u << 0 << int(PageForm::Classic);
    QTest::newRow("kind 0 with IP channels") << 0x5A4B0000u << 1 << int(PageForm::Newer);
    QTest::newRow("kind 1") << 0x5A4B0100u << 0 << int(PageForm::Classic);
    QTest::newRow("kind 3") << 0x5A4B0300u << 0 << int(PageForm::Newer);
    QTest::newRow("kind 2") << 0x5A4B0200u << 0 << -1;
}

void TestRemoteSetWidget::kindRuleChoosesTheForm()
{
    QFETCH(uint32_t, typeCode);
    QFETCH(int, nibble);
    QFETCH(int, form);
    Record r = dvr();
    r.typeCode = typeCode;
    r.nibble = nibble;
    r.analog = 4;
    // Channel states that pass every gate.
    QVector<ZKChannelStatus> states(8);
    // Every channel is connected and has all ability bits set, so the capability gate cannot be
    // the reason when a page is missing.
    for (ZKChannelStatus &st : states) {
        st.setState(ZKChannelStatus::kOnline);
        st.setWord(ZKChannelStatus::kAbilityOffset, 0xFFFFFFFFu);
    }
    Shell s(r, {5, 6});
    s.shell->setChannelStates(&states);
    // The constructor opened its first page before the channel states were known, so page 5 is
    // asked for again now that the gate can pass.
    s.shell->openPage(5);
    // A page without a matching form is not forgotten: it stays marked as still to be created.
    if (form < 0) {
        QVERIFY(!s.shell->page(5));
        QVERIFY(s.shell->isCreatePending(5));
        return;
    }
    QVERIFY(s.page(5));
    QCOMPARE(int(s.page(5)->form), form);
}

// With no channel connected, a kind 3 device refuses the pages that work on a channel and still
// opens 6, 10 and 22. A kind 0 device refuses just 9 and 35; its analog channels keep 2, 5, 8 and
// 15 open.
void TestRemoteSetWidget::capabilityGate_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("refused");
    for (int i : {0, 2, 5, 8, 9, 15, 35})
        QTest::addRow("kind 3 index %d", i) << 3 << i << true;
    for (int i : {6, 10, 22})
        QTest::addRow("kind 3 index %d", i) << 3 << i << false;
    for (int i : {9, 35})
        QTest::addRow("kind 0 index %d", i) << 0 << i << true;
    for (int i : {2, 5, 8, 15})
        QTest::addRow("kind 0 index %d", i) << 0 << i << false;
}

void TestRemoteSetWidget::capabilityGate()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, refused);
    // Kind 0 is tested with the hybrid recorder, because pages 9 and 35 are not in the menu of a
    // recorder without IP channels.
    Record r = kind == 3 ? nvr() : hybridDvr();
    Shell s(r);
    QVector<ZKChannelStatus> offline(8); // every channel disconnected
    s.shell->setChannelStates(&offline);
    Toasts toasts;
    // The first page was opened before the states were set, so there is a shown page that a
    // refusal has to leave in place.
    const int shownBefore = s.shell->currentIndex();
    s.shell->menuButton(index)->setChecked(true);
    s.open(index);
    if (refused) {
        QVERIFY(!s.shell->page(index));
        QVERIFY(!s.shell->menuButton(index)->isChecked());
        QCOMPARE(s.shell->currentIndex(), shownBefore);
        // A refusal tells the operator once, with both texts in a single toast, and leaves no page
        // behind.
        QCOMPARE(toasts.texts, QStringList{uiText(1753) + QLatin1Char(' ') + uiText(1754)});
    } else {
        QVERIFY(s.shell->page(index));
        QCOMPARE(s.shell->currentIndex(), index);
        QVERIFY(toasts.texts.isEmpty());
    }
}

// Walks one device through the gate: a connected channel lacking one ability, the same channel
// with both, and then the abilities without the connection. One suitable channel out of four is
// enough to pass.
void TestRemoteSetWidget::gatePassesWithAConnectedChannel()
{
    Record r = nvr();
    r.model = '2'; // display variant: motion at 58, gated through button 15
    Shell s(r);
    QVector<ZKChannelStatus> states(4);
    states[2].setState(ZKChannelStatus::kOnline);
    // Bit 7 alone (0x80) does not open page 58; bits 7 and 8 together (0x180) do.
    states[2].setWord(ZKChannelStatus::kAbilityOffset, 1u << 7);
    s.shell->setChannelStates(&states);
    Toasts toasts;
    s.shell->menuButton(15)->setChecked(true);
    s.open(58);
    QVERIFY(!s.shell->page(58));
    // Page 58 is reached in place of 15 on this variant, so the refusal has to clear the check
    // mark of button 15, not of 58.
    QVERIFY(!s.shell->menuButton(15)->isChecked());
    QCOMPARE(toasts.texts.size(), 1);
    // The shell was given the address of the vector, so a change made here counts at the next
    // press without handing the states over again.
    states[2].setWord(ZKChannelStatus::kAbilityOffset, (1u << 7) | (1u << 8));
    s.open(58);
    QVERIFY(s.shell->page(58));
    QCOMPARE(s.shell->currentIndex(), 58);
    // A disconnected channel with the bits does not count.
    states[2].setState(0);
    s.open(2);
    QVERIFY(!s.shell->page(2));
}

// A page is built at its first press and kept. Later presses bring back the same object, so edits
// on it survive a visit to another page.
void TestRemoteSetWidget::secondPressShowsTheSamePage()
{
    Shell s(dvr());
    s.open(6);
    ParamDlg *first = s.shell->page(6);
    s.open(10);
    s.open(6);
    QCOMPARE(s.shell->page(6), first);
    QCOMPARE(StubPage::constructed().value(6), 1);
    QCOMPARE(s.shell->currentIndex(), 6);
    QVERIFY(s.shell->menuButton(6)->isChecked());
    QVERIFY(!s.shell->menuButton(10)->isChecked());
}

// Follows one page through failed and successful reads. A page whose read failed is kept and
// marked as pending, and each later press tries again; once a read succeeds, further presses show
// the page without asking the device.
void TestRemoteSetWidget::readStatusAndRetry()
{
    Shell s(dvr());
    QCOMPARE(s.status(), parts(648, s.shell->menuButton(0)->text(), 649)); // the live page opened
    // Replaces the stub for page 6 after the shell was built. This works because the page is
    // created at its first press, and the result has to be set inside the factory because opening
    // reads at once.
    RemoteConfig::registerPage(6, [](const PageContext &c) {
        auto *p = new StubPage(c);
        p->readResult = 1;
        return p;
    });
    s.open(6);
    StubPage *p = s.page(6);
    const QString name = s.shell->menuButton(6)->text();
    QCOMPARE(s.status(), parts(648, name, 650));
    QVERIFY(s.shell->isLoadPending(6));
    s.open(10);
    s.open(6);
    QCOMPARE(p->reads, 2);
    QCOMPARE(s.status(), parts(648, name, 650));
    p->readResult = 0;
    // Pressing the entry of the page that is already shown also repeats a pending read, so the
    // operator need not leave the page first.
    s.open(6);
    QCOMPARE(p->reads, 3);
    QCOMPARE(s.status(), parts(648, name, 649));
    QVERIFY(!s.shell->isLoadPending(6));
    // Cleared by hand to show that returning to a loaded page arms editing again, though nothing
    // is read and the status line is emptied.
    editArmed = false;
    s.open(10);
    s.open(6);
    QCOMPARE(p->reads, 3);
    QVERIFY(s.status().isEmpty());
    QVERIFY(editArmed);
}

void TestRemoteSetWidget::pageThatReadsNothingClearsTheStatus()
{
    // A page with nothing to read (a search page) must not show the last page's read result.
    Shell s(dvr());
    RemoteConfig::registerPage(6, [](const PageContext &c) {
        auto *p = new StubPage(c);
        // Unlike 0 and 1, which each leave a result in the status line, a read result of -2 must
        // leave it empty.
        p->readResult = -2;
        return p;
    });
    QVERIFY(!s.status().isEmpty()); // the first page's read
    s.open(6);
    QVERIFY2(s.status().isEmpty(), qPrintable(s.status()));
}

void TestRemoteSetWidget::bottomButtonsPerPage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("saveAll");
    QTest::newRow("IP cameras") << 1 << true << false << true;
    QTest::newRow("information") << 24 << true << false << true;
    QTest::newRow("firmware") << 26 << false << false << false;
    QTest::newRow("statistics") << 61 << false << false << false;
    QTest::newRow("network") << 6 << true << true << true;
}

// The record is a hybrid with the analytics byte set, so that page 1 and page 61 are both in the
// menu and one device serves all rows.
void TestRemoteSetWidget::bottomButtonsPerPage()
{
    QFETCH(int, index);
    QFETCH(bool, refresh);
    QFETCH(bool, save);
    QFETCH(bool, saveAll);
    Record r = hybridDvr();
    r.b416 = 0x08;
    Shell s(r);
    s.open(index);
    QCOMPARE(s.shell->currentIndex(), index);
    // isVisibleTo asks whether the button would show inside the shell, so the result does not
    // depend on whether the window itself is on screen.
    QCOMPARE(s.shell->refreshButton()->isVisibleTo(s.shell.get()), refresh);
    QCOMPARE(s.shell->saveButton()->isVisibleTo(s.shell.get()), save);
    QCOMPARE(s.shell->saveAllButton()->isVisibleTo(s.shell.get()), saveAll);
}

// The two skins bring their own button heights, so the row of buttons has to be measured under
// each of them.
void TestRemoteSetWidget::buttonRowFitsEachSkin_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("gray") << QStringLiteral(":/qss/res/gray/Quillmar_gray.qss");
    QTest::newRow("gray1") << QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss");
}

void TestRemoteSetWidget::buttonRowFitsEachSkin()
{
    QFETCH(QString, skin);
    QFile file(skin);
    QVERIFY(file.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    // The style sheet belongs to the whole application. A failing QVERIFY returns from the
    // function at once, so a guard resets it instead of a last statement; otherwise the later
    // tests would run in this skin.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    {
        Shell s(hybridDvr());
        s.open(6);
        // A button taller than the box it sits in is drawn cut, without its lower edge (a style's
        // minimum height wins over a fixed size).
        for (QPushButton *b : {s.shell->refreshButton(), s.shell->saveButton(), s.shell->saveAllButton()})
            QVERIFY2(b->parentWidget()->rect().contains(b->geometry()), qPrintable(b->text()));
    }
}

// A preview runs just while its page is shown: leaving stops it and coming back starts it again,
// so two visits give two starts, and each departure adds one stop.
void TestRemoteSetWidget::previewsFollowTheShownPage()
{
    Shell s(dvr());
    s.open(2);
    StubPage *privacy = s.page(2);
    QCOMPARE(privacy->starts, 1);
    s.open(6);
    QCOMPARE(privacy->stops, 1);
    QVERIFY(!privacy->previewing);
    s.open(2);
    QCOMPARE(privacy->starts, 2);
    // Classic recorders preview motion at 15; the display-variant page at 58 is not offered.
    s.open(15);
    QCOMPARE(s.page(15)->starts, 1);
    QCOMPARE(privacy->stops, 2);
}

// A page whose information label is empty has no name to show: its Save is told without one.
void TestRemoteSetWidget::savingPageWithoutNameReadsWithoutOne()
{
    Shell s(dvr());
    s.open(6);
    StubPage *p = s.page(6);
    // Emptied after the page was opened, so the name has to be looked up at the moment of saving.
    // The status is then text 8991, where a named page gets 8990 with its title filled in.
    p->infoLabel()->clear();
    p->writeResult = 0;
    pageModified[6] = true;
    // Setting pageModified alone does not tell the shell anything. The event makes it look at the
    // flags again and enable Save, and draining the queue makes that happen before the click. Qt
    // takes over the event object and deletes it.
    QCoreApplication::postEvent(s.shell.get(), new QEvent(SHELL_MODIFIED_EVENT));
    drainPostedEvents();
    s.shell->saveButton()->click();
    QCOMPARE(s.status(), uiText(8991));
}

// Only a result of 0 counts as saved: the buttons go off at once, and a timer later replaces the
// status. With -1 or 3 the buttons stay usable, and no timer may clear the page's edits.
void TestRemoteSetWidget::saveResults_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("statusSet");
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<bool>("timer");
    QTest::newRow("written") << 0 << true << false << true;
    // The page named what to mend: the save failed, and Save is there for the next try.
    QTest::newRow("refused by the page") << -1 << true << true << false;
    QTest::newRow("failed") << 3 << true << true << false;
}

void TestRemoteSetWidget::saveResults()
{
    QFETCH(int, result);
    QFETCH(bool, statusSet);
    QFETCH(bool, buttonsEnabled);
    QFETCH(bool, timer);
    Shell s(dvr());
    s.open(6);
    StubPage *p = s.page(6);
    p->writeResult = result;
    pageModified[6] = true;
    QCoreApplication::postEvent(s.shell.get(), new QEvent(SHELL_MODIFIED_EVENT));
    drainPostedEvents();
    QVERIFY(s.shell->saveButton()->isEnabled());
    s.shell->setProperty("before", s.status());
    const QString before = s.status();
    s.shell->saveButton()->click();
    QCOMPARE(p->writes, 1);
    const QString title = QStringLiteral("Page 6");
    // Right after a write the status names the page. The general saved text appears when the timer
    // runs, and a failure shows its text without waiting.
    if (result == 0)
        QCOMPARE(s.status(), uiText(8990).arg(title));
    else if (statusSet)
        QCOMPARE(s.status(), uiText(613) + QLatin1Char(' ') + uiText(650));
    else
        QCOMPARE(s.status(), before);
    QCOMPARE(s.shell->saveButton()->isEnabled(), buttonsEnabled);
    QCOMPARE(s.shell->saveAllButton()->isEnabled(), buttonsEnabled);
    if (timer) {
        // The modified mark is checked after the final status has appeared, because the timer that
        // sets the status is also the point by which the mark must be gone.
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(613) + QLatin1Char(' ') + uiText(649), kEventWaitMs);
        QVERIFY(!pageModified[6]);
        QVERIFY(!s.shell->saveButton()->isEnabled());
    } else {
        // Nothing is expected to happen here, so there is no condition to wait for. The fixed wait
        // gives a timer started by mistake time to clear the mark.
        QTest::qWait(2300);
        QVERIFY(pageModified[6]);
    }
    if (result == -1) {
        // The value mended, the same Save writes it.
        p->writeResult = 0;
        s.shell->saveButton()->click();
        QCOMPARE(p->writes, 2);
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(613) + QLatin1Char(' ') + uiText(649), kEventWaitMs);
        QVERIFY(!pageModified[6]);
    }
}

// Between writing and the timer the operator can go on working. The rows cover edits on another
// page made before the save, edits on another page made after it, and new edits on the saved page
// itself.
void TestRemoteSetWidget::saveTimerClearsOnlyTheSavedPage_data()
{
    QTest::addColumn<int>("shownWhileSaving");
    QTest::addColumn<bool>("shownEditedBefore");
    QTest::addColumn<bool>("editedWhileSaving");
    QTest::newRow("another page edited before the save") << 10 << true << false;
    QTest::newRow("another page edited before the timer") << 10 << false << true;
    QTest::newRow("the saved page edited again before the timer") << 6 << false << true;
}

// The timer may clear just what was really written. Page 6 is saved, another page or page 6 itself
// is edited before the timer runs, and those edits must still be marked afterwards.
void TestRemoteSetWidget::saveTimerClearsOnlyTheSavedPage()
{
    QFETCH(int, shownWhileSaving);
    QFETCH(bool, shownEditedBefore);
    QFETCH(bool, editedWhileSaving);
    Shell s(dvr());
    s.open(10);
    s.open(6);
    pageModified[6] = true;
    // True in the first row alone. In the second row page 10 is edited after the save, and in the
    // third page 10 is not involved.
    pageModified[10] = shownEditedBefore && shownWhileSaving == 10;
    s.shell->paramSetSlot();
    // In the third row this presses the entry of page 6, which is already shown.
    s.open(shownWhileSaving); // before the timer
    if (editedWhileSaving) {
        pageModified[size_t(shownWhileSaving)] = true;
        QCoreApplication::postEvent(s.shell.get(), new QEvent(SHELL_MODIFIED_EVENT));
        drainPostedEvents();
        QVERIFY(s.shell->saveButton()->isEnabled());
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(613) + QLatin1Char(' ') + uiText(649), kEventWaitMs);
    // When page 10 is shown, page 6 was not touched after its save, so its mark must be gone. When
    // page 6 is shown it was edited again, and those newer edits were not part of the write, so
    // its mark must stay.
    QCOMPARE(pageModified[6], shownWhileSaving == 6);
    QVERIFY(pageModified[size_t(shownWhileSaving)]);
    // The page shown now still holds its edits: its Save stays usable.
    QVERIFY(s.shell->saveButton()->isEnabled());
    QVERIFY(s.shell->saveAllButton()->isEnabled());
}

// The right to write is checked before the page is asked to do anything, for Save and for Save
// all. The edits stay marked and Save stays enabled, so nothing typed is lost.
void TestRemoteSetWidget::saveWithoutWritePermission()
{
    Record r = dvr();
    r.permission = 0;
    Shell s(r);
    s.open(6);
    pageModified[6] = true;
    // The slot is called directly, because no modified event was posted that would have enabled
    // the button for a click.
    s.shell->paramSetSlot();
    QCOMPARE(s.page(6)->writes, 0);
    QCOMPARE(s.status(), uiText(1482));
    QVERIFY(s.shell->saveButton()->isEnabled());
    s.shell->allParamSetSlot();
    QCOMPARE(s.page(6)->writes, 0);
    QCOMPARE(s.status(), uiText(1482));
}

void TestRemoteSetWidget::saveAllWritesInOrderAndKeepsFailures()
{
    Shell s(dvr());
    // Opened in a different order from the expected writes, so a shell that wrote the pages in the
    // order they were opened would fail.
    for (int i : {22, 6, 5})
        s.open(i);
    s.page(6)->writeResult = 1;
    for (int i : {5, 6, 22})
        pageModified[size_t(i)] = true;
    StubPage::writeOrder().clear();
    s.shell->allParamSetSlot();
    QCOMPARE(StubPage::writeOrder(), (QList<int>{5, 6, 22}));
    // This first text already reports the failure. The marks of the written pages are cleared
    // without waiting for the timer, while page 6 keeps its own so that it can be saved again.
    QCOMPARE(s.status(), uiText(614) + QStringLiteral(", ") + uiText(652));
    QVERIFY(!pageModified[5]);
    QVERIFY(pageModified[6]);
    QVERIFY(!pageModified[22]);
    // One failed page makes the whole result a failure, even though two of the three were written.
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(614) + QLatin1Char(' ') + uiText(650), kEventWaitMs);
    QVERIFY(!s.shell->saveButton()->isEnabled()); // page 5 is shown and saved
    // Save follows the shown page, whereas Save all follows all pages: page 6 still holds edits,
    // so there is something left to write.
    QVERIFY(s.shell->saveAllButton()->isEnabled());
}

// With the single edited page written, nothing is left for either button, so both go off together
// with the final status.
void TestRemoteSetWidget::saveAllSucceeds()
{
    Shell s(dvr());
    s.open(6);
    pageModified[6] = true;
    s.shell->allParamSetSlot();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(614) + QLatin1Char(' ') + uiText(649), kEventWaitMs);
    QVERIFY(!s.shell->saveButton()->isEnabled());
    QVERIFY(!s.shell->saveAllButton()->isEnabled());
}

void TestRemoteSetWidget::saveAllLeavesFactoryDefaultsOut()
{
    // Checked factory sections reset the device: Save all never sends them, and says saved for
    // the rest; the page keeps its edit for its own Save.
    Shell s(dvr());
    for (int i : {27, 6})
        s.open(i);
    for (int i : {6, 27})
        pageModified[size_t(i)] = true;
    StubPage::writeOrder().clear();
    s.shell->allParamSetSlot();
    QCOMPARE(StubPage::writeOrder(), (QList<int>{6}));
    QVERIFY(pageModified[27]);
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), uiText(614) + QLatin1Char(' ') + uiText(649), kEventWaitMs);
}

// A failed refresh marks the shown page as pending, so the next press reads it again, and leaves
// the marks of other pages alone. The Refresh button must come back after the failure, or the
// operator could not retry.
void TestRemoteSetWidget::refreshFailureMarksOnlyThatPage()
{
    Shell s(dvr());
    s.open(10);
    s.open(6);
    QVERIFY(!s.shell->isLoadPending(6));
    s.page(6)->readResult = 1;
    s.shell->refreshButton()->click();
    // The refresh status uses the page's own title, while the status after opening uses the text
    // of the menu button.
    QCOMPARE(s.status(), parts(612, QStringLiteral("Page 6"), 650));
    QVERIFY(s.shell->isLoadPending(6));
    QVERIFY(!s.shell->isLoadPending(10));
    QVERIFY(s.shell->refreshButton()->isEnabled());
    s.page(6)->readResult = 0;
    // A successful refresh replaces the entries with the device's values, so the mark for unsaved
    // edits has to go as well.
    pageModified[6] = true;
    s.shell->refreshButton()->click();
    QCOMPARE(s.status(), parts(612, QStringLiteral("Page 6"), 649));
    QVERIFY(!pageModified[6]);
    QVERIFY(!s.shell->isLoadPending(6));
}

// Opening a loaded page arms editing, as readStatusAndRetry shows, but refreshing the users page
// must not do so by itself: the flag keeps the value it had before brush().
void TestRemoteSetWidget::refreshOfUsersPageKeepsEditArmed()
{
    Shell s(dvr());
    s.open(23);
    auto *users = s.page<StubUsersPage>(23);
    QVERIFY(users);
    users->readResult = 2; // a read that does not arm
    editArmed = false;
    s.shell->brush();
    QVERIFY(!editArmed);
    // The page is connected to its list at least once when it opens and once more when it is
    // refreshed.
    QVERIFY(users->listConnects >= 2);
}

// Loading the defaults fills the page and sends nothing; the operator still has to save them.
void TestRemoteSetWidget::defaultLoadsWithoutWriting()
{
    Shell s(dvr());
    s.open(6);
    s.shell->defaultButton()->click();
    QCOMPARE(s.page(6)->defaults, 1);
    QCOMPARE(s.page(6)->writes, 0);
}

// While the connection is down, Refresh is off and nothing is read. When it returns, the page
// being shown is enabled and its pending read is repeated without a press.
void TestRemoteSetWidget::connectionLostAndRegained()
{
    Shell s(dvr());
    RemoteConfig::registerPage(6, [](const PageContext &c) {
        auto *p = new StubPage(c);
        p->readResult = 1;
        return p;
    });
    s.open(6);
    StubPage *p = s.page(6);
    QCOMPARE(p->reads, 1);
    s.shell->deviceConnectStatus(false);
    QVERIFY(!s.shell->refreshButton()->isEnabled());
    QCOMPARE(p->reads, 1);
    p->readResult = 0;
    // Stands for a page left disabled when the connection broke, for example while waiting for a
    // reply that can no longer come. Without being enabled again on reconnection it would stay
    // locked.
    p->setEnabled(false);
    s.shell->deviceConnectStatus(true);
    QVERIFY(s.shell->refreshButton()->isEnabled());
    QVERIFY(p->isEnabled());
    QCOMPARE(p->reads, 2);
    QCOMPARE(s.shell->currentIndex(), 6);
    QVERIFY(!s.shell->isLoadPending(6));
}

// The rules depend on kind, model and edition flags, and each row breaks one rule at a time. The
// expected text is the first message shown, and an empty one means the entries are accepted.
void TestRemoteSetWidget::usersPasswordRules_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QList<int>>("flags");
    // Index of the entry chosen in the "use password" box: 0 means no password, and then the other
    // entries are not examined; 1 means the password is used.
    QTest::addColumn<int>("use");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message"); // empty: accepted

    const QString p6 = QStringLiteral("abc123");
    const Record d = dvr();
    Record model2 = dvr();
    model2.model = 2;
    const Record n = nvr();
    const QString admin = QStringLiteral("admin");
    QTest::newRow("password not used") << d << QList<int>{} << 0 << QString() << QString() << QString() << admin << QString();
    QTest::newRow("six characters") << d << QList<int>{} << 1 << p6 << p6 << QString() << admin << QString();
    QTest::newRow("five characters") << d << QList<int>{} << 1 << QStringLiteral("abc12") << QStringLiteral("abc12") << QString() << admin << uiText(653);
    // The same six characters pass on a plain kind 0 device in the row above the short one, so the
    // refusal comes from the model alone.
    QTest::newRow("model 2 needs eight") << model2 << QList<int>{} << 1 << p6 << p6 << QString() << admin << uiText(1796);
    QTest::newRow("flag 9 needs eight") << d << QList<int>{9} << 1 << p6 << p6 << QString() << admin << uiText(1796);
    QTest::newRow("flag 26 six to thirteen") << d << QList<int>{26} << 1 << p6 << p6 << QString() << admin << QStringLiteral("Password must be 6-13 digits!");
    QTest::newRow("flag 47 below eight") << d << QList<int>{47} << 1 << QStringLiteral("abc1234") << QStringLiteral("abc1234") << QString() << admin << QStringLiteral("Password must be 8-13 digits!");
    QTest::newRow("flag 15 below six") << d << QList<int>{15} << 1 << QStringLiteral("ab1") << QStringLiteral("ab1") << QString() << admin << uiText(1796);
    // Six characters satisfy the length rule, so the row gets as far as the rule that asks for a
    // letter, digit or similar character.
    QTest::newRow("no word character") << d << QList<int>{} << 1 << QStringLiteral("!!!!!!") << QStringLiteral("!!!!!!") << QString() << admin << uiText(655);
    QTest::newRow("confirmation differs") << d << QList<int>{} << 1 << p6 << QStringLiteral("abc124") << QString() << admin << uiText(656);
    // Thirteen letters are just within the 8 to 13 allowed by flag 47, so the missing digit is the
    // reason for the refusal.
    QTest::newRow("flag 47 needs letters and digits") << d << QList<int>{47} << 1 << QStringLiteral("abcdefghijklm") << QStringLiteral("abcdefghijklm") << QString() << admin << QStringLiteral("Password must contains number and character");
    // Password entries start empty and an empty pair keeps the device's password.
    QTest::newRow("kind 3 empty password is unchanged") << n << QList<int>{} << 1 << QString() << QString() << QString() << admin << QString();
    // The old password is compared with the one the shell logged in with, which is "secret12". The
    // rows for the admin user leave it empty and still pass, so this check does not apply to them.
    QTest::newRow("kind 3 wrong old password") << n << QList<int>{} << 1 << p6 << p6 << QStringLiteral("wrong") << QStringLiteral("operator") << uiText(1791);
    QTest::newRow("kind 3 right old password") << n << QList<int>{} << 1 << p6 << p6 << QStringLiteral("secret12") << QStringLiteral("operator") << QString();
    QTest::newRow("strict below six") << n << QList<int>{18} << 1 << QStringLiteral("ab1") << QStringLiteral("ab1") << QString() << admin << QStringLiteral("Password must be 6-20 digits!");
    QTest::newRow("strict longer passes") << n << QList<int>{18} << 1 << QStringLiteral("abcdefg1") << QStringLiteral("abcdefg1") << QString() << admin << QString();
    // Seven characters: enough for the plain limit of six, too few on this device with flag 15.
    QTest::newRow("kind 3 flag 15 strict") << n << QList<int>{15} << 1 << QStringLiteral("abcdefg") << QStringLiteral("abcdefg") << QString() << admin << uiText(1796);
}

// Checks the rules first by a direct call and then, for refused entries, through Save, which must
// apply them as well and write nothing.
void TestRemoteSetWidget::usersPasswordRules()
{
    QFETCH(Record, record);
    QFETCH(QList<int>, flags);
    QFETCH(int, use);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, old);
    QFETCH(QString, user);
    QFETCH(QString, message);
    setFlags(flags);
    Shell s(record, {}, user);
    s.open(23);
    auto *users = s.page<StubUsersPage>(23);
    QVERIFY(users);
    users->use->setCurrentIndex(use);
    users->password->setText(password);
    users->confirmation->setText(confirmation);
    users->old->setText(old);
    QStringList shown;
    // Replaces the message window, which would otherwise wait for an operator, and records the
    // text so that it can be compared.
    RemoteSetWidget::setMessageRunner([&](const QString &text) {
        shown << text;
        return false; // rejected: the password entry gets the focus
    });
    // Note the sense of the result: true means that the entries were refused and the save must
    // stop.
    const bool refused = s.shell->validateUsersPage(23, users);
    QCOMPARE(refused, !message.isEmpty());
    // Checking ends at the first broken rule, so the operator sees one message at most.
    QCOMPARE(shown, message.isEmpty() ? QStringList() : QStringList{message});
    if (refused) {
        QCOMPARE(s.status(), uiText(794));
        users->writes = 0;
        pageModified[23] = true;
        s.shell->paramSetSlot();
        QCOMPARE(users->writes, 0);
        // The refused page keeps Save enabled, so the operator can correct the password and try
        // again.
        QVERIFY(s.shell->saveButton()->isEnabled());
    }
}

// The users page is edited but not shown when Save all refuses it. The operator must be able to
// see what was refused, so the shell brings that page to the front and moves the check mark along
// with it.
void TestRemoteSetWidget::usersRefusalBringsUsersPageToFront()
{
    Shell s(dvr());
    s.open(23);
    auto *users = s.page<StubUsersPage>(23);
    users->use->setCurrentIndex(1);
    // Three characters are below the minimum, and the confirmation matches, so the length is the
    // reason for the refusal.
    users->password->setText(QStringLiteral("abc"));
    users->confirmation->setText(QStringLiteral("abc"));
    s.open(6);
    pageModified[23] = true;
    bool accepted = false;
    // The assignment is also the return value: it notes that the message was shown and answers it
    // with accept, unlike usersPasswordRules, which rejects.
    RemoteSetWidget::setMessageRunner([&](const QString &) { return accepted = true; });
    s.shell->allParamSetSlot();
    QVERIFY(accepted);
    QCOMPARE(users->writes, 0);
    QCOMPARE(s.shell->currentIndex(), 23);
    QVERIFY(s.shell->menuButton(23)->isChecked());
    QVERIFY(!s.shell->menuButton(6)->isChecked());
    // Accepting the message empties the entries and turns the password off.
    QVERIFY(users->password->text().isEmpty());
    QCOMPARE(users->use->currentIndex(), 0);
}

// The columns give the result of starting a command and what must follow: the status text, whether
// the page stays usable, and whether a reply is awaited. A reply is awaited only after the command
// was sent.
void TestRemoteSetWidget::commandStart_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("pending");
    const int sent = RemoteCommandPage::kSent, failed = RemoteCommandPage::kNotSent, sdk = RemoteCommandPage::kSdkResult,
              cancelled = RemoteCommandPage::kCancelled;
    // A sent test disables the page until its reply arrives, so that it is not started twice.
    QTest::newRow("e-mail sent") << 10 << int(Command::EmailTest) << sent << uiText(657) << false << true;
    QTest::newRow("e-mail not sent") << 10 << int(Command::EmailTest) << failed << uiText(658) << true << false;
    QTest::newRow("e-mail SDK result") << 10 << int(Command::EmailTest) << sdk << uiText(659) << true << false;
    QTest::newRow("DDNS not sent") << 12 << int(Command::DdnsTest) << failed << uiText(658) << true << false;
    QTest::newRow("DDNS ID not sent") << 12 << int(Command::DdnsGetId) << failed << uiText(1775) << true << false;
    QTest::newRow("DDNS ID SDK result") << 12 << int(Command::DdnsGetId) << sdk << uiText(1774) << true << false;
    QTest::newRow("FTP sent") << 14 << int(Command::FtpTest) << sent << uiText(663) << false << true;
    QTest::newRow("FTP SDK result") << 14 << int(Command::FtpTest) << sdk << uiText(659) << true << false;
    QTest::newRow("cloud not sent") << 19 << int(Command::CloudStorage) << failed << uiText(664) << true << false;
    QTest::newRow("cloud e-mail not sent") << 19 << int(Command::CloudEmailTest) << failed << uiText(658) << true << false;
    QTest::newRow("cloud upgrade sent") << 19 << int(Command::CloudUpgrade) << sent << uiText(2135) << false << true;
    // Declined by the operator, or not taken (the page told why): nothing is being checked.
    QTest::newRow("cloud upgrade declined") << 19 << int(Command::CloudUpgrade) << cancelled << QString() << true << false;
    QTest::newRow("cloud upgrade not sent") << 19 << int(Command::CloudUpgrade) << failed << QString() << true << false;
    // Reboot and format leave the page enabled while their reply is awaited, unlike the tests
    // above.
    QTest::newRow("reboot sent") << 29 << int(Command::Reboot) << sent << uiText(306) << true << true;
    QTest::newRow("reboot not sent") << 29 << int(Command::Reboot) << failed << uiText(305) << true << false;
    QTest::newRow("reboot cancelled") << 29 << int(Command::Reboot) << cancelled << uiText(307) << true << false;
    QTest::newRow("IP-channel reboot sent") << 29 << int(Command::RebootIpc) << sent << uiText(306) << true << true;
    QTest::newRow("format sent") << 17 << int(Command::FormatDisk) << sent << uiText(2197) << true << true;
    QTest::newRow("format not sent") << 17 << int(Command::FormatDisk) << failed << uiText(2195) << true << false;
    QTest::newRow("format cancelled") << 17 << int(Command::FormatDisk) << cancelled << uiText(2196) << true << false;
}

// Sets the result the stub will report, presses the command button and checks the shell's
// reaction. The result has to be in place before the click, because the command starts within it.
void TestRemoteSetWidget::commandStart()
{
    QFETCH(int, index);
    QFETCH(int, command);
    QFETCH(int, result);
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    QFETCH(bool, pending);
    Shell s(dvr());
    s.open(index);
    auto *page = s.page<StubCommandPage>(index);
    QVERIFY(page);
    page->startResults[size_t(command)] = result;
    page->buttons[size_t(command)]->click(); // wired by the dialog when the page was created
    QCOMPARE(page->started, QList<int>{command});
    QCOMPARE(s.status(), status);
    QCOMPARE(page->isEnabled(), enabled);
    // The reply to a cloud upgrade is awaited under the storage command, so that is where the
    // pending mark must be.
    const Command replyOf = Command(command) == Command::CloudUpgrade ? Command::CloudStorage : Command(command);
    QCOMPARE(page->pending[size_t(replyOf)], pending);
}

// The text shown for a reply comes either from a table selected by its code or from the reply
// itself. Which one applies depends on the command, the device record and the edition flags, so
// the rows vary all of these.
void TestRemoteSetWidget::commandReplies_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("command");
    QTest::addColumn<Record>("record");
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("replyCommand");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");

    Record coded = dvr();
    // With this byte set, e-mail results are shown by code. The row "e-mail reply text" uses the
    // same code 5 without it and gets the text of the reply.
    coded.b232 = 1;
    const Record d = dvr();
    const Record n = nvr();
    const QString t = QStringLiteral("device says hello");
    QTest::newRow("e-mail code 5") << 10 << int(Command::EmailTest) << coded << QList<int>{} << 5 << 301 << t << uiText(2250) << true;
    QTest::newRow("e-mail code 0") << 10 << int(Command::EmailTest) << coded << QList<int>{} << 0 << 301 << t << uiText(1670) << true;
    QTest::newRow("e-mail unknown code") << 10 << int(Command::EmailTest) << coded << QList<int>{} << 99 << 301 << t << uiText(1687) << true;
    QTest::newRow("e-mail reply text") << 10 << int(Command::EmailTest) << d << QList<int>{} << 5 << 301 << t << t << true;
    QTest::newRow("cloud e-mail code 8") << 19 << int(Command::CloudEmailTest) << coded << QList<int>{} << 8 << 301 << t << uiText(1674) << true;
    // A code without an entry of its own ends in the same general text as an unknown one, 1687.
    QTest::newRow("cloud e-mail code 2 has no entry") << 19 << int(Command::CloudEmailTest) << coded << QList<int>{} << 2 << 301 << t << uiText(1687) << true;
    QTest::newRow("DDNS code 0") << 12 << int(Command::DdnsTest) << d << QList<int>{} << 0 << 300 << t << uiText(1688) << true;
    QTest::newRow("DDNS code 27") << 12 << int(Command::DdnsTest) << d << QList<int>{} << 27 << 300 << t << uiText(1704) << true;
    QTest::newRow("DDNS code 2") << 12 << int(Command::DdnsTest) << d << QList<int>{} << 2 << 300 << t << uiText(1687) << true;
    // Under flag 49 a DDNS test has its own texts, and the page stays disabled after the reply, in
    // contrast to the same code without the flag.
    QTest::newRow("DDNS flag 49 code 0") << 12 << int(Command::DdnsTest) << d << QList<int>{49} << 0 << 300 << t << uiText(2172) << false;
    QTest::newRow("DDNS flag 49 unknown code") << 12 << int(Command::DdnsTest) << d << QList<int>{49} << 40 << 300 << t << uiText(2179) << false;
    QTest::newRow("DDNS flag 49 code 5") << 12 << int(Command::DdnsTest) << d << QList<int>{49} << 5 << 300 << t << uiText(2176) << false;
    QTest::newRow("DDNS ID failed") << 12 << int(Command::DdnsGetId) << d << QList<int>{} << -1 << 310 << QString() << uiText(1775) << true;
    QTest::newRow("DDNS ID read") << 12 << int(Command::DdnsGetId) << d << QList<int>{} << 1234 << 310 << QString() << uiText(1776) << true;
    QTest::newRow("FTP kind 0 code 3") << 14 << int(Command::FtpTest) << d << QList<int>{} << 3 << 302 << t << uiText(1759) << true;
    // The same code 3 is looked up in the table for kind 0, but a kind 3 device has the text of
    // its reply shown.
    QTest::newRow("FTP other kind") << 14 << int(Command::FtpTest) << n << QList<int>{} << 3 << 302 << t << t << true;
    QTest::newRow("cloud -104") << 19 << int(Command::CloudStorage) << d << QList<int>{} << -104 << 336 << t << uiText(671) << true;
    QTest::newRow("cloud 1") << 19 << int(Command::CloudStorage) << d << QList<int>{} << 1 << 336 << t << uiText(1706) << true;
    QTest::newRow("cloud other") << 19 << int(Command::CloudStorage) << d << QList<int>{} << 7 << 336 << t << uiText(672) << true;
    // This reply is not the end of the upgrade as far as the page is concerned: the status is
    // empty and the page stays disabled.
    QTest::newRow("cloud upgrade reply") << 19 << int(Command::CloudUpgrade) << d << QList<int>{} << 0 << 337 << t << QString() << false;
    QTest::newRow("reboot reply") << 29 << int(Command::Reboot) << d << QList<int>{} << 0 << 303 << QString() << uiText(306) << true;
    QTest::newRow("format done") << 17 << int(Command::FormatDisk) << d << QList<int>{} << 1 << 304 << QString() << uiText(2194) << true;
}

// Starts a command, lets the shell look once before a reply has come, starts it again, and then
// delivers the reply. The final status and the state of the page must follow from the reply alone.
void TestRemoteSetWidget::commandReplies()
{
    QFETCH(int, index);
    QFETCH(int, command);
    QFETCH(Record, record);
    QFETCH(QList<int>, flags);
    QFETCH(int, code);
    QFETCH(int, replyCommand);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    setFlags(flags);
    Shell s(record);
    s.open(index);
    auto *page = s.page<StubCommandPage>(index);
    QVERIFY(page);
    page->buttons[size_t(command)]->click();
    // Pages 29 and 17, for reboot and format, stay enabled after sending; the others must lock.
    QVERIFY(!page->isEnabled() || index == 29 || index == 17);
    // Disabled by hand for every command, so that a page found enabled at the end was enabled by
    // the handling of the reply.
    page->setEnabled(false);
    // No reply yet: the dialog says so and the page stays disabled (reboot and format are
    // looked at only when their reply came).
    if (index != 29 && index != 17) {
        // The same event announces both edits and replies, so the shell has to cope with being
        // called when no reply is there yet.
        QCoreApplication::postEvent(s.shell.get(), new QEvent(SHELL_MODIFIED_EVENT));
        drainPostedEvents();
        QCOMPARE(s.status(), uiText(660));
        QVERIFY(!page->isEnabled());
        page->setEnabled(true); // sent again
        page->buttons[size_t(command)]->setEnabled(true);
        page->buttons[size_t(command)]->click();
        page->setEnabled(false);
    }
    // The result of formatting is taken from the page and not from the code in the reply, so the
    // stub needs it before the answer arrives.
    if (index == 17)
        page->format = code;
    RemoteCommandReply reply;
    reply.code = code;
    reply.command = uint16_t(replyCommand);
    reply.text = text;
    reply.length = 8;
    page->answer(Command(command), reply);
    // The reply reaches the shell through the event queue, so the status would still be the old
    // one without this step.
    drainPostedEvents();
    QCOMPARE(s.status(), status);
    QCOMPARE(page->isEnabled(), enabled);
    if (flags.contains(49)) {
        // A successful (or unknown) result applies the settings at once.
        const bool applied = status == uiText(2172) || status == uiText(2179);
        // Codes 0 and 40 give texts 2172 and 2179 and lead to exactly one write; code 5 gives 2176
        // and leaves the settings unwritten.
        QCOMPARE(page->applyAfterTest, applied);
        QCOMPARE(page->writes, applied ? 1 : 0);
    }
}

// The agreed column matters just for addresses that pass as web addresses. The refused rows have
// it set to true, so that a wrongly asked question would be answered with yes and the address
// would show up as opened.
void TestRemoteSetWidget::cloudAddressOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("https") << QStringLiteral("https://127.0.0.1/activate?id=1") << true << true;
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080/a") << true << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://127.0.0.1/a") << true << true;
    QTest::newRow("operator declines") << QStringLiteral("https://127.0.0.1/activate") << true << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false << true;
    QTest::newRow("custom scheme") << QStringLiteral("mailto:a@b") << false << true;
    QTest::newRow("no address") << QStringLiteral("not an address") << false << true;
    QTest::newRow("user info") << QStringLiteral("http://bank.example@127.0.0.1/a") << false << true;
    QTest::newRow("user and password") << QStringLiteral("https://u:p@127.0.0.1/") << false << true;
    QTest::newRow("no host") << QStringLiteral("http:///activate") << false << true;
    // The fixed part has 17 characters, so the whole address is 2117 characters long.
    QTest::newRow("over-long") << QStringLiteral("http://127.0.0.1/") + QString(2100, QLatin1Char('a')) << false << true;
    QTest::newRow("markup") << QStringLiteral("http://127.0.0.1/<b>x</b>") << false << true;
    QTest::newRow("blank inside") << QStringLiteral("http://127.0.0.1/a b") << false << true;
    // The first letter of the host is the Cyrillic character U+0430, which looks like a Latin a.
    QTest::newRow("look-alike letters") << QStringLiteral("http://\u0430pple.example/") << false << true;
    QTest::newRow("desktop entry") << QStringLiteral("/usr/share/applications/x.desktop") << false << true;
}

// Delivers an address as the reply of the cloud command and watches both steps that follow, the
// question to the operator and the opening. Both handlers are replaced, so no window waits and no
// browser starts.
void TestRemoteSetWidget::cloudAddressOpensOnlyWebAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, web);
    QFETCH(bool, agreed);
    QList<QUrl> urls;
    QStringList asked;
    RemoteSetWidget::setUrlOpener([&](const QUrl &u) { urls << u; });
    RemoteSetWidget::setMessageRunner([&](const QString &question) {
        asked << question;
        return agreed;
    });
    Shell s(dvr());
    s.open(19);
    auto *page = s.page<StubCommandPage>(19);
    page->buttons[Command::CloudStorage]->click();
    RemoteCommandReply reply;
    reply.code = 0;
    reply.command = 321;
    reply.text = text;
    reply.length = int(text.size());
    page->answer(Command::CloudStorage, reply);
    drainPostedEvents();
    // A web address is opened only after the operator saw it and agreed; nothing else is asked
    // about or opened.
    QCOMPARE(asked.size(), web ? 1 : 0);
    // The question has to show the address in its encoded form, so that the operator agrees to
    // exactly what will be opened.
    if (web)
        QVERIFY(asked.first().contains(QUrl(text).toString(QUrl::FullyEncoded)));
    QCOMPARE(urls.size(), web && agreed ? 1 : 0);
    if (!urls.isEmpty())
        QCOMPARE(urls.first(), QUrl(text));
    // Three outcomes with three texts: 4383 for a text that is not accepted as a web address, 1705
    // once it was opened, and 4384 when the operator declined. The page is usable again after each
    // of them.
    QCOMPARE(s.status(), uiText(!web ? 4383 : agreed ? 1705 : 4384));
    QVERIFY(page->isEnabled());
}

// A reply is handled when its page is the one being shown. If it arrives earlier it waits, so its
// text does not overwrite the status of another page.
void TestRemoteSetWidget::replyWhileAnotherPageIsShownWaits()
{
    Shell s(dvr());
    s.open(10);
    auto *mail = s.page<StubCommandPage>(10);
    mail->buttons[Command::EmailTest]->click();
    s.open(6);
    RemoteCommandReply reply;
    reply.text = QStringLiteral("sent");
    reply.length = 4;
    reply.command = 301;
    mail->answer(Command::EmailTest, reply);
    drainPostedEvents();
    // The reply has arrived, but the page is still locked and marked as pending, because page 6 is
    // in front.
    QVERIFY(!mail->isEnabled());
    QVERIFY(mail->pending[Command::EmailTest]);
    s.open(10);
    // Returning to the page is followed by another event, on which the shell finds the waiting
    // reply, shows it and unlocks the page.
    QCoreApplication::postEvent(s.shell.get(), new QEvent(SHELL_MODIFIED_EVENT));
    drainPostedEvents();
    QCOMPARE(s.status(), QStringLiteral("sent"));
    QVERIFY(mail->isEnabled());
    QVERIFY(!mail->pending[Command::EmailTest]);
    // The e-mail cancel button reaches the page.
    mail->cancel->click();
    QCOMPARE(mail->cancelled, QList<int>{int(Command::EmailTest)});
}

// The third row closes nothing beforehand: the dialog is deleted while still visible, so its
// destruction alone has to do the whole clean-up.
void TestRemoteSetWidget::closingStopsPreviewsAndUnbinds_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("title bar") << 0;
    QTest::newRow("escape") << 1;
    QTest::newRow("destroyed") << 2;
}

// Leaves two commands without a reply and one preview running, then ends the dialog in one of
// three ways. Afterwards the preview must have been stopped once and both commands released.
void TestRemoteSetWidget::closingStopsPreviewsAndUnbinds()
{
    QFETCH(int, way);
    registerStubPages();
    // Both logs are static, so they can still be read after the pages are gone, but they also keep
    // entries of earlier tests and have to be emptied first.
    StubCommandPage::unbindLog().clear();
    StubPage::stopLog().clear();
    ZKDevice device;
    device.devInfo = makeRecord(dvr());
    // Created on the heap, because the test deletes it itself and then examines the logs.
    auto *dialog = new RemoteConfigDialogBase(&device, nullptr);
    RemoteSetWidget *shell = dialog->shell();
    dialog->show();
    shell->menuButton(29)->click();
    dynamic_cast<StubCommandPage *>(shell->page(29))->buttons[Command::Reboot]->click();
    shell->menuButton(19)->click();
    dynamic_cast<StubCommandPage *>(shell->page(19))->buttons[Command::CloudStorage]->click();
    // Opened last, so that a preview is running when the dialog ends; the log is then checked to
    // be empty, which ties the later stop to the closing.
    shell->menuButton(2)->click();
    QVERIFY(dynamic_cast<StubPage *>(shell->page(2))->previewing);
    QVERIFY(StubPage::stopLog().isEmpty());
    if (way == 0) {
        emit dialog->titleBar()->closeRequest();
        QVERIFY(!dialog->isVisible());
    } else if (way == 1) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    }
    // Deleted in all three cases, also after the window was closed, so a preview stopped by
    // closing must not be stopped a second time here.
    delete dialog;
    QCOMPARE(StubPage::stopLog(), QList<int>{2});
    // The commands are released in the order in which they were started, 29 before 19, and not by
    // page number.
    QCOMPARE(StubCommandPage::unbindLog(),
             (QList<QPair<int, int>>{{29, int(Command::Reboot)}, {19, int(Command::CloudStorage)}}));
    unregisterAllPages();
}

// A task switcher lists the configuration window by the heading its title bar shows.
void TestRemoteSetWidget::windowIsNamedByItsHeading()
{
    registerStubPages();
    ZKDevice device;
    device.devInfo = makeRecord(dvr());
    RemoteConfigDialogBase dialog(&device, nullptr);
    QVERIFY(!dialog.titleBar()->title().isEmpty());
    // The window title and the heading are compared with each other and then with the text table;
    // the check for an empty heading above keeps two blank texts from passing as equal.
    QCOMPARE(dialog.windowTitle(), dialog.titleBar()->title());
    QCOMPARE(dialog.windowTitle(), uiText(RemoteConfigDialogBase::kTitleText));
    unregisterAllPages();
}

QTEST_MAIN(TestRemoteSetWidget)
#include "tst_remotesetwidget.moc"
