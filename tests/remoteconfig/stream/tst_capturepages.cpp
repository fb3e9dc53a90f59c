// The snapshot and analysis pages without a device: the snapshot types a device offers, and
// the forms the pages build.
#include "../remoteconfigtestsupport.h"

#include "common/appconfig.h"
#include "remoteconfig/stream/captureplan.h"
#include "remoteconfig/stream/captureset.h"
#include "remoteconfig/stream/newdvrscheduleboard.h"
#include "remoteconfig/stream/newdvrscheduleframe.h"
#include "remoteconfig/stream/newdvrschedulepage.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

// Builds the pages with a null parent and no login, then reads their widgets back to check what
// the constructors and initPage() decided. The pages are never shown, so visibility is judged by
// isHidden(): isVisible() would be false for every child. AppConfig is shared by all tests in the
// process, so a test that sets an edition flag has to clear it again.
class TestCapturePages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void snapshotTypesFollowTheDevice_data();
    void snapshotTypesFollowTheDevice();
    void analysisScheduleHasOneType();
    void snapshotSettingsChoiceLists();
    void editionFlag18HidesStreamAndSecondSwitch();
    void pagesWithoutALoadWriteNothing();
};

void TestCapturePages::snapshotTypesFollowTheDevice_data()
{
    // In typeSet, bit n stands for snapshot type n: 0x87 is 1000 0111 in binary, so types 0, 1, 2
    // and 7. Types 0 and 1 are in each row; byte 168 decides on type 2 and the word's bit 0x1000
    // on type 7.
    QTest::addColumn<int>("byte168");
    QTest::addColumn<bool>("bit0x1000");
    QTest::addColumn<int>("typeSet");
    QTest::addColumn<QList<int>>("buttons");
    QTest::newRow("type 2 and type 7") << 4 << true << 0x87 << QList<int>{0, 1, 2, 7};
    QTest::newRow("type 2") << 16 << false << 0x07 << QList<int>{0, 1, 2};
    QTest::newRow("type 7") << 0 << true << 0x83 << QList<int>{0, 1, 7};
    QTest::newRow("neither") << 0 << false << 0x03 << QList<int>{0, 1};
    QTest::newRow("byte 168 above 16") << 17 << false << 0x03 << QList<int>{0, 1};
}

void TestCapturePages::snapshotTypesFollowTheDevice()
{
    QFETCH(int, byte168);
    QFETCH(bool, bit0x1000);
    QFETCH(int, typeSet);
    QFETCH(QList<int>, buttons);
    ZKDevInfoRecord info;
    info.setByte(CapturePlan::kTypeSetByte, uint8_t(byte168));
    // Bit 0x2 is set in both cases, so a non-zero word alone must not bring type 7 in.
    info.setWord(CapturePlan::kTypeSetWord, bit0x1000 ? 0x1000u | 0x2u : 0x2u);
    QCOMPARE(int(CapturePlan::typeSetFor(info)), typeSet);
    CapturePlan page(nullptr, info);
    QCOMPARE(int(page.typeSet()), typeSet);
    QCOMPARE(page.scheduleFrame()->board()->typeCount(), int(buttons.size()));
    for (int type : {0, 1, 2, 7}) {
        QRadioButton *b = page.typeButton(type);
        QVERIFY(b);
        // A type the device lacks still has its button on this page, only hidden; the analysis
        // page below has no such button at all and returns null.
        QCOMPARE(!b->isHidden(), buttons.contains(type));
    }
    QCOMPARE(page.scheduleFrame()->size(), QSize(550, 300));
}

void TestCapturePages::analysisScheduleHasOneType()
{
    NewDVRSchedulePage page(nullptr);
    QCOMPARE(int(page.typeSet()), 0x01);
    QCOMPARE(page.scheduleFrame()->board()->typeCount(), 1);
    QVERIFY(page.typeButton(0));
    for (int type : {1, 2, 7})
        QVERIFY(!page.typeButton(type));
    QCOMPARE(page.objectName(), QStringLiteral("pageWidget"));
}

void TestCapturePages::snapshotSettingsChoiceLists()
{
    CaptureSet page(nullptr);
    page.initPage();
    const QList<QList<int>> texts = {{1493, 1494}, {1493, 1494}, {254, 704},
                                     {1505, 1507, 1509, 1512, 1516, 1518, 1520},
                                     {1505, 1507, 1509, 1512, 1516, 1518, 1520}};
    for (int f = 0; f < CaptureSetParam::kChoices; ++f) {
        QComboBox *box = page.choice(f);
        QCOMPARE(box->count(), int(texts.at(f).size()));
        for (int i = 0; i < box->count(); ++i)
            QCOMPARE(box->itemText(i), uiText(texts.at(f).at(i)));
        QCOMPARE(box->currentIndex(), 0);
    }
    QCOMPARE(page.choiceLabel(2)->text(), uiText(2121));
    QCOMPARE(page.choiceLabel(1)->text(), uiText(2124));
    // Before a load the form stands on its first entries, but no channel is listed or shown.
    QCOMPARE(page.channelBox()->count(), 0);
    QCOMPARE(page.shownIndex(), -1);
}

void TestCapturePages::editionFlag18HidesStreamAndSecondSwitch()
{
    AppConfig::instance()->setFlag(CaptureSet::kHideRowsEditionFlag, true);
    // The rows are settled in the constructor: this page keeps them hidden although the flag is
    // cleared before it is checked. Clearing it also gives the second page its normal rows.
    CaptureSet hidden(nullptr);
    AppConfig::instance()->setFlag(CaptureSet::kHideRowsEditionFlag, false);
    CaptureSet shown(nullptr);
    for (int f = 0; f < CaptureSetParam::kChoices; ++f) {
        const bool rowHidden = f == 1 || f == 2; // switchB, stream
        QCOMPARE(hidden.choice(f)->isHidden(), rowHidden);
        QCOMPARE(hidden.choiceLabel(f)->isHidden(), rowHidden);
        QVERIFY(!shown.choice(f)->isHidden());
    }
}

void TestCapturePages::pagesWithoutALoadWriteNothing()
{
    // No device handle and no load: nothing is sent, the save fails.
    ZKDevInfoRecord info;
    CapturePlan plan(nullptr, info);
    // The channel count alone does not make channels held; those come from a load, so
    // heldChannels() stays 0 and writeParam() returns its failure value 1.
    plan.channelCount = 8;
    plan.initPage();
    QCOMPARE(plan.writeParam(), 1);
    QCOMPARE(plan.heldChannels(), 0);
    CaptureSet set(nullptr);
    set.channelCount = 8;
    set.initPage();
    QCOMPARE(set.writeParam(), 1);
    // A read without a device fails and disables the page.
    QVERIFY(plan.readParam() != 0);
    QVERIFY(!plan.isEnabled());
    QVERIFY(set.readParam() != 0);
    QVERIFY(!set.isEnabled());
}

QTEST_MAIN(TestCapturePages)
#include "tst_capturepages.moc"
