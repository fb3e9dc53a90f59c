// The video diagnosis page against emulated recorders: the sensitivity kept within its scale,
// detection kinds a device does not offer kept as read, the copy to other channels, the
// channel divisor and the output bytes of the record.
#include "../boundemulateddevice.h"

#include "protocol/periphparams.h"
#include "remoteconfig/analytics/avdpage.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace rec = orvadex::rec;

namespace {
using Device = BoundDevice;

// Returned by value, so a test may change the profile of its own copy before the device starts, as
// the divisor and output tests do.
orvadex::emu::DeviceSpec dvr()
{
    return demoRecorder();
}

void choose(QComboBox *box, int index)
{
    chooseEntry(box, index);
}
} // namespace

class TestAvdPageEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // The modified flags are global and outlive a page: one copy test leaves its flag set, and the
    // next expects it clear.
    void init() { RemoteConfig::resetFlags(); }
    void sensitivityKeptWithinItsScale_data();
    void sensitivityKeptWithinItsScale();
    void hiddenDetectionKindsSurviveASave();
    void copyKeepsTargetHeadAndRecordChannels();
    void copyWithoutTargetsChangesNothing();
    void channelDivisorListsFewerChannels();
    void outputsOfTheRecord_data();
    void outputsOfTheRecord();
};

void TestAvdPageEmulator::sensitivityKeptWithinItsScale_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("0 shows 1") << 0 << 1;
    QTest::newRow("3") << 3 << 3;
    // The scale runs from 1 to 5, and a stored value outside it shows as the nearer end.
    QTest::newRow("9 shows 5") << 9 << 5;
}

void TestAvdPageEmulator::sensitivityKeptWithinItsScale()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    Device d;
    QVERIFY(d.start(dvr()));
    QList<QByteArray> items = d.records(rec::AvdParam::kType);
    items[0][rec::AvdParam::Sensitivity] = char(stored);
    // The list goes back whole with only channel 0 changed, and before the page reads, so
    // readParam meets the odd value.
    d.emu->setParamRecords(0, rec::AvdParam::kType, QByteArray(), items);
    auto *page = d.attach<AVDPage>();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->sensitivity()->value(), shown);
    QCOMPARE(page->writeParam(), 0);
    // Saving without an edit still stores the value shown: a 9 on the device becomes 5.
    QCOMPARE(int(byteOf(d.records(rec::AvdParam::kType).at(0), rec::AvdParam::Sensitivity)), shown);
}

void TestAvdPageEmulator::hiddenDetectionKindsSurviveASave()
{
    Device d;
    QVERIFY(d.start(dvr())); // kind 0: four kinds offered
    QList<QByteArray> items = d.records(rec::AvdParam::kType);
    // 0xF5 sets bits 0 and 2 among the four kinds offered, and bits 4 to 7, whose boxes are
    // hidden.
    setWordOf(items[0], rec::AvdParam::Kinds, 0xF5);
    d.emu->setParamRecords(0, rec::AvdParam::kType, QByteArray(), items);
    auto *page = d.attach<AVDPage>();
    // isHidden tells whether the box itself was hidden, so the check holds even if the window is
    // not on screen.
    for (int bit = 0; bit < AVDPage::kKinds; ++bit)
        QCOMPARE(page->kindBox(bit)->isHidden(), bit >= 4);
    QCOMPARE(page->readParam(), 0);
    page->kindBox(0)->click();
    QCOMPARE(page->writeParam(), 0);
    // The click clears bit 0 only, 0xF5 to 0xF4. A save that built the word from the visible boxes
    // alone would give 0x04.
    QCOMPARE(wordOf(d.records(rec::AvdParam::kType).at(0), rec::AvdParam::Kinds), 0xF4u);
}

void TestAvdPageEmulator::copyKeepsTargetHeadAndRecordChannels()
{
    Device d;
    QVERIFY(d.start(dvr()));
    auto *page = d.attach<AVDPage>();
    QCOMPARE(page->readParam(), 0);
    // Taken before the edits, to tell the bytes a target keeps from those it receives.
    const QList<QByteArray> before = page->records();
    page->sensitivity()->setValue(4);
    choose(page->choice1478(), 3);
    page->copyButton()->click();
    CopyWidget *copy = page->copyWidget();
    QVERIFY(copy);
    QVERIFY(!copy->channelBoxes[0]->isEnabled()); // the channel shown is no target
    copy->channelBoxes[2]->setChecked(true);
    copy->channelBoxes[5]->setChecked(true);
    copy->okButton->click();
    // The outcome of the copy is checked only once the events posted by the OK click have run.
    drainPostedEvents();
    QVERIFY(pageModified[size_t(AVDPage::kPageIndex)]);
    const QList<QByteArray> after = page->records();
    const QByteArray &source = after.at(0);
    QCOMPARE(byteOf(source, rec::AvdParam::Sensitivity), uint8_t(4));
    // A target keeps its own first 8 bytes, its record channels and its tail; it takes bytes 8 to
    // 19 and 24 to 28 from channel 0. Copying whole records would overwrite what belongs to the
    // target.
    for (int t : {2, 5}) {
        QCOMPARE(after.at(t).left(8), before.at(t).left(8));
        QCOMPARE(after.at(t).mid(rec::AvdParam::RecordMask, 4), before.at(t).mid(rec::AvdParam::RecordMask, 4));
        QCOMPARE(after.at(t).mid(8, 12), source.mid(8, 12));
        QCOMPARE(after.at(t).mid(24, 5), source.mid(24, 5));
        QCOMPARE(after.at(t).mid(rec::AvdParam::Tail), before.at(t).mid(rec::AvdParam::Tail));
    }
    // Channel 3 was not ticked and stays the same byte for byte.
    QCOMPARE(after.at(3), before.at(3));
    QCOMPARE(page->writeParam(), 0);
    // The copy changed the page's records; the save then brings all of them to the device, targets
    // included.
    QCOMPARE(d.records(rec::AvdParam::kType), page->records());
}

void TestAvdPageEmulator::copyWithoutTargetsChangesNothing()
{
    Device d;
    QVERIFY(d.start(dvr()));
    auto *page = d.attach<AVDPage>();
    QCOMPARE(page->readParam(), 0);
    const QList<QByteArray> before = page->records();
    page->sensitivity()->setValue(2);
    page->copyButton()->click();
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    // With no target ticked, OK must not mark the page as modified, although the sensitivity was
    // edited before.
    QVERIFY(!pageModified[size_t(AVDPage::kPageIndex)]);
    // The shown channel's form went into its record all the same.
    QCOMPARE(byteOf(page->records().at(0), rec::AvdParam::Sensitivity), uint8_t(2));
    // Starts at 1 because channel 0 took the form's value.
    for (int c = 1; c < before.size(); ++c)
        QCOMPARE(page->records().at(c), before.at(c));
}

void TestAvdPageEmulator::channelDivisorListsFewerChannels()
{
    orvadex::emu::DeviceSpec s = dvr();
    // With divisor 2 the channel list offers 4 of the 8 channels, while the record strip and the
    // parameter records still cover all 8.
    s.profile.divisor = 2;
    Device d;
    QVERIFY(d.start(s));
    auto *page = d.attach<AVDPage>();
    QCOMPARE(page->channelBox()->count(), 4);
    QCOMPARE(page->recordStrip()->count(), 8);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().size(), 8);
    page->sensitivity()->setValue(5);
    QCOMPARE(page->writeParam(), 0);
    // One write carries all 8 records; a list cut to the 4 channels offered would have the wrong
    // count.
    QCOMPARE(d.emu->paramWrites(0, rec::AvdParam::kType), 1);
    QCOMPARE(d.records(rec::AvdParam::kType).size(), 8);
}

void TestAvdPageEmulator::outputsOfTheRecord_data()
{
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("buttons"); // 0: the on/off box instead of the strip
    QTest::addColumn<QByteArray>("bytes");
    // Only the first byte follows the box; the other three keep the 7 stored beforehand.
    QTest::newRow("one output") << 1 << 0 << QByteArray("\x01\x07\x07\x07", 4);
    // Mask 0x05 has bits 0 and 2 set, giving 1, 0, 1; the fourth byte has no button and keeps its
    // 7.
    QTest::newRow("three outputs") << 3 << 3 << QByteArray("\x01\x00\x01\x07", 4);
    // Only four output bytes: a device announcing six gets four buttons.
    QTest::newRow("six outputs") << 6 << 4 << QByteArray("\x01\x00\x01\x00", 4);
}

void TestAvdPageEmulator::outputsOfTheRecord()
{
    QFETCH(int, outputs);
    QFETCH(int, buttons);
    QFETCH(QByteArray, bytes);
    orvadex::emu::DeviceSpec s = dvr();
    s.profile.alarmOutputs = uint8_t(outputs);
    Device d;
    QVERIFY(d.start(s));
    QList<QByteArray> items = d.records(rec::AvdParam::kType);
    // 7 is neither on nor off, so a byte the page left alone can be told from one it wrote. The
    // explicit length is needed because the data starts with a zero byte.
    items[0].replace(rec::AvdParam::Outputs, 4, QByteArray("\x00\x07\x07\x07", 4));
    d.emu->setParamRecords(0, rec::AvdParam::kType, QByteArray(), items);
    auto *page = d.attach<AVDPage>();
    // The choice between strip and box is already made when the page is attached, before anything
    // is read.
    QCOMPARE(page->outputStrip()->isHidden(), buttons == 0);
    QCOMPARE(page->outputBox()->isHidden(), buttons != 0);
    QCOMPARE(page->readParam(), 0);
    if (buttons == 0) {
        choose(page->outputBox(), 1);
    } else {
        QCOMPARE(page->outputStrip()->count(), buttons);
        // Bits 0 and 2 switch on the first and third outputs and switch the others on the strip
        // off.
        page->outputStrip()->setCheckedMask(0x05);
    }
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(d.records(rec::AvdParam::kType).at(0).mid(rec::AvdParam::Outputs, 4), bytes);
}

QTEST_MAIN(TestAvdPageEmulator)
#include "tst_avdpage_emulator.moc"
