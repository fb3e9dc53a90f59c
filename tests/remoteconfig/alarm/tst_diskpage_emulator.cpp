// The disk page against an emulated device: which disks get rows and how they are numbered
// and sized, the format mask, the format's progress to an emptied disk, short and failed
// replies counted as failures, and the header written.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "emulator.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/alarm/diskpage.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/system/commandgate.h"
#include "device/sdk/zkevents.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

using orvadex::emu::Emulator;
namespace h = orvadex::rec::HddParam;

namespace {

// The question runner appends each question here and returns g_answer, so a test can decline by
// setting g_answer to false before it acts. init() resets both, because they outlive the single
// test.
QStringList g_questions;
bool g_answer = true;

// Builds one disk record: zero bytes of kItemSize, with the record's own size in the first four
// bytes. Both sizes are in KB. The table shows size2 in column 3 and size1 in column 4, so
// swapping the arguments swaps the columns.
QByteArray disk(uint32_t mask, uint64_t state, uint64_t size1, uint64_t size2, uint64_t count)
{
    QByteArray r(h::kItemSize, '\0');
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    orvadex::rec::setU32At(b, 0, h::kItemSize);
    orvadex::rec::setU32At(b, h::DiskMask, mask);
    orvadex::rec::setU64At(b, h::State, state);
    orvadex::rec::setU64At(b, h::SizeKb1, size1);
    orvadex::rec::setU64At(b, h::SizeKb2, size2);
    orvadex::rec::setU64At(b, h::CountValue, count);
    return r;
}

// Builds the header that precedes the disk records. With rowNumbering set, disks are numbered by
// their row and the mask bits no longer name them.
QByteArray header(uint8_t mode, bool rowNumbering)
{
    QByteArray r(h::kHeaderSize, '\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, h::kHeaderSize);
    r[h::OverwriteMode] = char(mode);
    r[h::RowNumbering] = rowNumbering ? 1 : 0;
    return r;
}

// Narrows the shared emulated device to demo specs and the disk page. The tests call start()
// before they touch emu or attach a page.
struct Device : EmulatedDevice
{
    bool start(int demo) { return EmulatedDevice::start(Emulator::demoSpec(demo)); }
    HDDPage *attach() { return EmulatedDevice::attach<HDDPage>(); }
};

// A missing item and an item without text both give an empty string, so a comparison with
// QString() cannot tell the two apart.
QString cell(QTableWidget *t, int row, int column)
{
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

// Sets the check box of column 0 as a click would. The row must already exist, since the item is
// not tested for null.
void check(HDDPage *page, int row)
{
    page->table()->item(row, 0)->setCheckState(Qt::Checked);
}

} // namespace

class TestDiskPageEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        // The runner is installed once and serves all tests. It captures nothing and works through
        // the globals, which is how one lambda can give different answers in different tests.
        CommandGate::setRunner([](const QString &q) {
            g_questions << q;
            return g_answer;
        });
        CommandGate::setNoticeRunner([](const QString &) {});
    }
    void init()
    {
        RemoteConfig::resetFlags();
        g_questions.clear();
        g_answer = true;
        // Flags 0 to 69 are cleared first, so an edition chosen by one test cannot leak into the
        // next.
        for (int n = 0; n < 70; ++n)
            AppConfig::instance()->setFlag(n, false);
        // 54 is one of the two flags that give the page its Format button. It is the default here
        // because the formatting tests need that button.
        AppConfig::instance()->setFlag(54, true);
    }
    void headingPromisesOnlyWhatThePageOffers_data();
    void headingPromisesOnlyWhatThePageOffers();
    void rowsAndSizes();
    void rowNumberingFormatsDiskOne();
    void formatEmptiesTheChosenDisk();
    void failedAndShortReplies_data();
    void failedAndShortReplies();
    void cameraOverwriteList();
};

void TestDiskPageEmulator::headingPromisesOnlyWhatThePageOffers_data()
{
    QTest::addColumn<int>("flag"); // the edition flag set, -1 none
    QTest::addColumn<bool>("format");
    QTest::newRow("edition flag 54") << 54 << true;
    QTest::newRow("edition flag 60") << 60 << true;
    QTest::newRow("other editions") << -1 << false;
}

// The heading speaks of formatting only where the page has its Format button.
void TestDiskPageEmulator::headingPromisesOnlyWhatThePageOffers()
{
    QFETCH(int, flag);
    QFETCH(bool, format);
    // init() has set flag 54. Left on, it would show the Format button in the rows for flag 60 and
    // for no flag as well.
    AppConfig::instance()->setFlag(54, false);
    if (flag >= 0)
        AppConfig::instance()->setFlag(flag, true);
    // The flags are in place before the page is created, so the page is built for the edition
    // under test.
    Device d;
    QVERIFY(d.start(0));
    HDDPage *page = d.attach();
    // isVisibleTo() asks whether the button would show if the page did, so the answer does not
    // depend on the page being on screen.
    QCOMPARE(page->formatButton()->isVisibleTo(page), format);
    QCOMPARE(page->infoLabel()->text(), uiText(format ? HDDPage::kTextHeadingWithFormat : HDDPage::kTextHeading));
}

void TestDiskPageEmulator::rowsAndSizes()
{
    Device d;
    QVERIFY(d.start(0));
    // Four records for three rows: the second has state 0 and is skipped, so table row 1 is the
    // third record (mask 0x2, state 7) and row 2 the fourth (mask 0, state 2).
    d.emu->setParamRecords(0, h::kType, header(2, false),
                           {disk(0x24, 1, 3145728, 524288, 12), disk(0x1, 0, 0, 0, 0), disk(0x2, 7, 0, 0, 0),
                            disk(0, 2, 0, 0, 0)});
    HDDPage *page = d.attach();
    QVERIFY(page->formatButton()->isVisibleTo(page));
    QCOMPARE(page->readParam(), 0);
    QTableWidget *t = page->table();
    QCOMPARE(t->rowCount(), 3); // state 0 gives no row
    QCOMPARE(cell(t, 0, 1), QStringLiteral("3")); // bits 2 and 5: the lowest names the disk
    QCOMPARE(cell(t, 0, 2), uiText(170));
    // Column 3 comes from size2: 524288 KB / 1024 = 512M. Column 4 comes from size1: 3145728 KB /
    // 1024 / 1024 = 3G.
    QCOMPARE(cell(t, 0, 3), QStringLiteral("512M"));
    QCOMPARE(cell(t, 0, 4), QStringLiteral("3G"));
    QCOMPARE(cell(t, 0, 5), QStringLiteral("12") + uiText(171));
    QCOMPARE(cell(t, 1, 2), QString()); // state 7: no text
    QCOMPARE(cell(t, 2, 1), QStringLiteral("-")); // no disk bit: no number
    QCOMPARE(page->overwriteCombo()->currentIndex(), 2);
    // Filling the combo box from the device's header must not count as an edit by the user.
    QVERIFY(!pageModified[HDDPage::kPageIndex]);
    // Nothing checked: no question, nothing sent.
    QCOMPARE(page->OnBtnFormatHDD(), RemoteCommandPage::kCancelled);
    QVERIFY(g_questions.isEmpty());
    // Checking selects the row; the unnumbered disk stays out of the mask.
    check(page, 0);
    QVERIFY(t->item(0, 0)->isSelected());
    check(page, 2);
    // Disk 3 is bit 2, hence 0x4. Row 2 is checked too but adds nothing, as it has no disk number.
    QCOMPARE(page->formatMask(), 0x4u);
    page->table()->item(0, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!t->item(0, 1)->isSelected());
    // Refresh clears the choice.
    check(page, 0);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->formatMask(), 0u);
    // The header goes back with the overwrite mode; the rest is zero.
    page->overwriteCombo()->setCurrentIndex(5);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramRecords(0, h::kType).header.at(h::OverwriteMode), char(5));
}

// Masks 0x8 and 0x10 would name disks 4 and 5. With the header's row numbering on, the rows read 1
// and 2 instead.
void TestDiskPageEmulator::rowNumberingFormatsDiskOne()
{
    Device d;
    QVERIFY(d.start(0));
    d.emu->setParamRecords(0, h::kType, header(0, true), {disk(0x8, 1, 0, 0, 0), disk(0x10, 1, 0, 0, 0)});
    HDDPage *page = d.attach();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(cell(page->table(), 0, 1), QStringLiteral("1"));
    QCOMPARE(cell(page->table(), 1, 1), QStringLiteral("2"));
    // No row has been checked, yet the mask is 1. Without row numbering an unchecked table gives
    // 0, as rowsAndSizes() shows.
    QCOMPARE(page->formatMask(), 1u);
    // The device keeps its own byte 6 when the header is written.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramRecords(0, h::kType).header.at(h::RowNumbering), char(1));
}

// Runs a whole format on the demo device's own two disks: a declined question, an accepted one,
// progress to the end, then a fresh read that shows the disk emptied.
void TestDiskPageEmulator::formatEmptiesTheChosenDisk()
{
    Device d;
    QVERIFY(d.start(0));
    HDDPage *page = d.attach();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->table()->rowCount(), 2);
    // The disk must hold something beforehand, or the final comparison with zero would prove
    // nothing.
    QVERIFY(cell(page->table(), 0, 5) != QStringLiteral("0") + uiText(171));
    check(page, 0);
    g_answer = false;
    QCOMPARE(page->OnBtnFormatHDD(), RemoteCommandPage::kCancelled);
    // A declined question must stop the command before it reaches the device, so the emulator
    // holds no data for 309.
    QVERIFY(d.emu->commandData(0, 309).isEmpty());
    g_answer = true;
    QCOMPARE(page->OnBtnFormatHDD(), 0);
    QCOMPARE(g_questions.last(), uiText(2193));
    QVERIFY(page->progress()->isVisibleTo(page));
    // A second format waits for the first.
    QVERIFY(!page->formatButton()->isEnabled());
    // The 0 returned by OnBtnFormatHDD() says only that the format was started. The outcome
    // arrives later through events, so the test has to wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(page->formatResult(), 1, kEventWaitMs);
    QCOMPARE(page->progress()->value(), 100);
    QCOMPARE(page->formatStatus()->text(), QStringLiteral("No:1"));
    QVERIFY(page->formatButton()->isEnabled());
    // The command carries 20 bytes: the first is 1, for the disk reported as No:1, and the other
    // 19 are zero.
    QByteArray block(20, '\0');
    block[0] = 1;
    QCOMPARE(d.emu->commandData(0, 309), block);
    QTRY_VERIFY_WITH_TIMEOUT(d.shell.reports > 0, kEventWaitMs);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(cell(page->table(), 0, 5), QStringLiteral("0") + uiText(171));
    // Before a format the two sizes may differ, as with 512M and 3G in rowsAndSizes(). On the
    // emptied disk they agree.
    QCOMPARE(cell(page->table(), 0, 3), cell(page->table(), 0, 4));
}

// The third byte is the status: 0 ends the format well and 2 fails it. A reply of fewer than three
// bytes has no status and counts as a failure. The lengths are given explicitly because a zero
// byte would otherwise end the literal early.
void TestDiskPageEmulator::failedAndShortReplies_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");
    QTest::newRow("status 1 then 0 is done") << QByteArray("\x01\x64\x00", 3) << 1;
    QTest::newRow("status 2 fails") << QByteArray("\x00\x00\x02", 3) << 0;
    QTest::newRow("two bytes are no answer") << QByteArray("\x00\x00", 2) << 0;
    QTest::newRow("nothing is no answer") << QByteArray() << 0;
}

// Feeds replies straight into the page, without a device or a started format. sendEvent() returns
// only after the page has handled the event, so the checks can follow at once.
void TestDiskPageEmulator::failedAndShortReplies()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    FakeShell shell;
    auto *page = new HDDPage(&shell);
    // Status 1 means the format is still running, and the second byte is the percentage: 0x2a =
    // 42.
    QAlaramEvent progress(ZKEvent::RemoteReply, 309, 1, "\x00\x2a\x01", 3);
    QCoreApplication::sendEvent(page, &progress);
    QCOMPARE(page->progress()->value(), 42);
    QAlaramEvent last(ZKEvent::RemoteReply, 309, 1, payload.constData(), int(payload.size()));
    QCoreApplication::sendEvent(page, &last);
    QCOMPARE(page->formatResult(), result);
    QCOMPARE(page->formatFailed(), result == 0);
    // The report to the shell is posted, so the queue must be drained before counting. One report
    // is expected from two events: progress alone reports nothing.
    drainPostedEvents();
    QCOMPARE(shell.reports, 1);
}

// Demo device 2 gets its own label and a list of two entries. Index 1 must still reach the header
// as byte 1.
void TestDiskPageEmulator::cameraOverwriteList()
{
    Device d;
    QVERIFY(d.start(2));
    HDDPage *page = d.attach();
    QCOMPARE(page->overwriteLabel()->text(), QStringLiteral("SD Card Overwrite"));
    QCOMPARE(page->overwriteCombo()->count(), 2);
    QCOMPARE(page->readParam(), 0);
    page->overwriteCombo()->setCurrentIndex(1);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.emu->paramRecords(0, h::kType).header.at(h::OverwriteMode), char(1));
}

// The test class is declared in this .cpp file, so its moc output has to be included below it for
// the Q_OBJECT code to link.
QTEST_MAIN(TestDiskPageEmulator)
#include "tst_diskpage_emulator.moc"
