// The configuration menu as a table: device records in, offered buttons per group out.
#include "remoteconfig/remotemenuplan.h"

#include "device/session/zkdevinforecord.h"

#include <QTest>

using namespace RemoteConfig;

namespace {

// A test device in plain values, turned into a record by recordOf. The defaults describe a kind 0
// device with eight analog channels out of eight, so a row needs to set just the fields it is
// about, and the change in its expected menu comes from those.
struct Device
{
    uint32_t typeCode = 0x5A4B0000u; // kind in bits 8 to 11
    // Low half of the 64-bit type word; typeCode fills the high half.
    uint32_t lowWord = 0;
    int nibble = 0;
    int analog = 8;
    int total = 8;
    int alarmInputs = 0;
    uint8_t model = 0;
    uint8_t b228 = 0, b229 = 0, b230 = 0, b223 = 0, b416 = 0, remoteLog = 0;
    uint32_t pirWord = 0;
    // Not part of the record: planFor hands it to the planner beside it. The camera row with 1
    // expects button 44, and the rows that leave it at -1 do not.
    int sd = -1;
    bool chinese = false;
    // Edition flag numbers that planFor switches on; flags not listed keep the default of
    // MenuInputs.
    QList<int> flags;
};

ZKDevInfoRecord recordOf(const Device &d)
{
    ZKDevInfoRecord r;
    // The type code is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. Codes 0x5A4B0605 and 0x50303 give 0x5A4B060500050303.
    r.setTypeWord(uint64_t(d.typeCode) << 32 | d.lowWord);
    r.setByte(Rec::kHybridNibble, uint8_t(d.nibble));
    r.setByte(Rec::kAnalogChannels, uint8_t(d.analog));
    r.setByte(Rec::kTotalChannels, uint8_t(d.total));
    r.setByte(Rec::kAlarmInputs, uint8_t(d.alarmInputs));
    r.setByte(Rec::kModel, d.model);
    r.setByte(Rec::kCap228, d.b228);
    r.setByte(Rec::kCap229, d.b229);
    r.setByte(Rec::kCap230, d.b230);
    r.setByte(Rec::kNoMobile, d.b223);
    r.setByte(Rec::kAnalytics, d.b416);
    r.setByte(Rec::kRemoteLogSearch, d.remoteLog);
    r.setWord(Rec::kPirWord, d.pirWord);
    return r;
}

// "group:buttons" for every shown group that offers something, groups apart by " | ".
QString describe(const MenuPlan &plan)
{
    // Indexed by group number, so the order must follow the plan's groups, and kMenuGroupCount
    // must not grow past the ten names here.
    static const char *const names[] = {"display", "record", "capture", "network", "alarm",
                                        "device", "system", "advanced", "analysis", "-"};
    QStringList parts;
    for (int g = 0; g < kMenuGroupCount; ++g) {
        const QVector<int> offered = plan.offeredIn(g);
        // A hidden group is left out even if the plan still lists buttons for it, and so is a
        // shown group without buttons. The expected strings therefore cannot tell these two cases
        // apart.
        if (!plan.groupShown[size_t(g)] || offered.isEmpty())
            continue;
        QStringList buttons;
        // The buttons keep the order in which the plan offers them, so a row checks the order in
        // the menu as well as the choice of buttons.
        for (int b : offered)
            buttons << QString::number(b);
        parts << QString::fromLatin1(names[g]) + QLatin1Char(':') + buttons.join(QLatin1Char(','));
    }
    return parts.join(QStringLiteral(" | "));
}

MenuPlan planFor(const Device &d)
{
    // The inputs hold the address of this local record, so it has to live until planMenu has
    // returned.
    const ZKDevInfoRecord r = recordOf(d);
    MenuInputs in;
    in.record = &r;
    in.sdcardPageShow = d.sd;
    in.chineseLanguage = d.chinese;
    // Each number is used directly as an index into the flag table: a device with flags {18} sets
    // editionFlags[18].
    for (int f : d.flags)
        in.editionFlags[size_t(f)] = true;
    return planMenu(in);
}

} // namespace

// Needed because the device travels through a QVariant between addColumn and QFETCH. The macro
// specializes a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Device)

class TestRemoteMenuPlan : public QObject
{
    Q_OBJECT
private slots:
    void offeredButtons_data();
    void offeredButtons();
    void kindSixCountsAsZero();
    void brandedEditionRenamesButtons();
};

// Many rows start as a copy of an earlier device, so changing one device also changes the rows
// built from it: nvr feeds nvr2 and display, and camera feeds other, which feeds chinese.
void TestRemoteMenuPlan::offeredButtons_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("menu");

    // Shared by the rows that offer all four advanced buttons; the other rows spell out their
    // shorter list.
    const QString classicTail = QStringLiteral(" | advanced:26,27,28,29");
    Device analog;
    QTest::newRow("pure analog recorder") << analog
        << QStringLiteral("display:0,2 | record:3,4,5,8 | network:6,10,11,12 | alarm:15 | device:17,18 | system:22,23,24") + classicTail;

    // With IP channels beside the analog ones and four alarm inputs, the menu gains 48, 1, 35, 9,
    // 16, 53, 52 and the whole capture group over the pure analog recorder.
    Device hybrid;
    hybrid.nibble = 1;
    hybrid.analog = 4;
    hybrid.alarmInputs = 4;
    QTest::newRow("hybrid recorder") << hybrid
        << QStringLiteral("display:48,1,35,0,2 | record:3,4,5,8,9 | capture:49,50 | network:6,10,11,12 | alarm:15,16"
                          " | device:17,18 | system:22,23,24,53,52") + classicTail;

    Device excluded = hybrid;
    // The kind bits of this code hold 6, yet the expected menu is the hybrid one with just button
    // 48 gone.
    excluded.typeCode = 0x5A4B0605u;
    excluded.lowWord = 0x50303u;
    QTest::newRow("excluded model has no analog-channel page") << excluded
        << QStringLiteral("display:1,35,0,2 | record:3,4,5,8,9 | capture:49,50 | network:6,10,11,12 | alarm:15,16"
                          " | device:17,18 | system:22,23,24,53,52") + classicTail;

    Device nvr;
    nvr.typeCode = 0x5A4B0300u;
    nvr.nibble = 1;
    nvr.analog = 0;
    nvr.total = 16;
    // Several capability bits are set together here, so the row checks their joint effect and does
    // not show which bit brings which button.
    nvr.b229 = 0x80 | 0x40 | 0x20;
    nvr.b228 = 0x02;
    QTest::newRow("kind 3 recorder") << nvr
        << QStringLiteral("display:1,35,0,2 | record:3,4,5,8,9 | capture:49,50 | network:6,10,12,13,14 | alarm:15"
                          " | device:17,18,19 | system:22,23,24,25,53,52") + classicTail;

    Device nvr2 = nvr;
    nvr2.flags = {18};
    QTest::newRow("kind 3 branded edition has no record parameters") << nvr2
        << QStringLiteral("display:1,35,0,2 | record:4,5,8,9 | capture:49,50 | network:6,10,12,13,14 | alarm:15"
                          " | device:17,18,19 | system:22,23,24,25,53,52") + classicTail;

    Device camera;
    camera.typeCode = 0x5A4B0406u;
    camera.analog = 0;
    camera.total = 1;
    camera.sd = 1;
    QTest::newRow("kind 4 camera 0406 with SD card") << camera
        << QStringLiteral("display:35,0,2,44 | record:3,4,5,8,9 | network:6,10,12,38,13,14 | alarm:15,36,16"
                          " | device:17,37,18 | system:22,23,24 | advanced:26,27,29");

    Device other = camera;
    // The code changes together with the SD value, so the differences from the camera above (44
    // gone, 40, 54 and 41 added, among others) belong to both.
    other.typeCode = 0x5A4B0402u;
    other.sd = -1;
    QTest::newRow("kind 4 camera without SD-card page") << other
        << QStringLiteral("display:35,0,2 | record:5,8,9 | network:6,10,12,38,13,14,40,54 | alarm:15,41"
                          " | device:37,18 | system:22,23,24 | advanced:26,27,29");

    Device chinese = other;
    // The language is the single change, and it adds button 42 at the end of the network group.
    chinese.chinese = true;
    QTest::newRow("kind 4 camera with Chinese language") << chinese
        << QStringLiteral("display:35,0,2 | record:5,8,9 | network:6,10,12,38,13,14,40,54,42 | alarm:15,41"
                          " | device:37,18 | system:22,23,24 | advanced:26,27,29");

    Device display = nvr;
    display.model = '2';
    // The copy brings the capability bytes of nvr along; they are cleared so that this row does
    // not depend on them.
    display.b228 = 0;
    display.b229 = 0;
    display.pirWord = 0x1000;
    QTest::newRow("model '2' display variant") << display
        << QStringLiteral("display:1,35,60,0,18,58,67,2 | record:5,8,9,3,4,49,50 | network:6,59,12,10 | alarm:15,66,28"
                          " | device:17 | system:22,23,24,53 | advanced:26,27,29");

    Device classic1;
    classic1.typeCode = 0x5A4B0100u;
    classic1.analog = 4;
    classic1.total = 4;
    classic1.b230 = 0x01;
    classic1.b223 = 1;
    QTest::newRow("kind 1 without mobile and maintenance") << classic1
        << QStringLiteral("display:0,2 | record:3,4,5,8 | network:6,10,12,45 | alarm:15 | device:17,18,46"
                          " | system:22,23,24,47 | advanced:26,27,28");

    Device analytics = analog;
    analytics.b416 = 0x08;
    analytics.model = 3;
    analytics.remoteLog = 1;
    QTest::newRow("analytics and remote log") << analytics
        << QStringLiteral("display:0,2 | record:3,4,5,8 | network:6,10,11,12 | alarm:15 | device:17,18 | system:22,23,24")
               + classicTail + QStringLiteral(" | analysis:33,55,30,32,61");

    Device analytics2 = analytics;
    // Byte 0x28 keeps bit 0x08 and adds 0x20. With model 0, buttons 33, 30 and 32 give way to 57,
    // 56, 62, 63 and 64, while 55 and 61 stay.
    analytics2.b416 = 0x28;
    analytics2.model = 0;
    QTest::newRow("newer analytics") << analytics2
        << QStringLiteral("display:0,2 | record:3,4,5,8 | network:6,10,11,12 | alarm:15 | device:17,18 | system:22,23,24")
               + classicTail + QStringLiteral(" | analysis:55,57,56,62,63,64,61");

    // The stream-address page (60) serves IP channels: an analog display-model recorder has none.
    Device analogDisplay = analog;
    analogDisplay.model = '2';
    analogDisplay.pirWord = 0x1000;
    QTest::newRow("model '2' analog recorder has no stream addresses") << analogDisplay
        << QStringLiteral("display:0,18,58,67,2 | record:5,8,3,4 | network:6,59,12,10,11 | alarm:15,66,28"
                          " | device:17 | system:22,23,24 | advanced:26,27,29");
}

void TestRemoteMenuPlan::offeredButtons()
{
    QFETCH(Device, device);
    QFETCH(QString, menu);
    QCOMPARE(describe(planFor(device)), menu);
}

// Bits 8 to 11 of 0x5A4B0600 hold 6, and the plan must report 0. The menu is compared with that of
// a default device instead of a fixed string, so this test still holds when the kind 0 menu
// changes.
void TestRemoteMenuPlan::kindSixCountsAsZero()
{
    Device six;
    six.typeCode = 0x5A4B0600u;
    const MenuPlan plan = planFor(six);
    QCOMPARE(plan.kind, 0);
    QCOMPARE(describe(plan), describe(planFor(Device{})));
}

// Flag 18 changes the wording of buttons and tool tips. The tool tips also depend on the kind: the
// kind 0 device must read DVR and the kind 3 device NVR.
void TestRemoteMenuPlan::brandedEditionRenamesButtons()
{
    Device d;
    d.flags = {18};
    const MenuPlan plan = planFor(d);
    QCOMPARE(plan.texts[0], QStringLiteral("Settings"));
    QCOMPARE(plan.texts[6], QStringLiteral("Main"));
    // The two blanks after the full stop belong to the expected text, as does the blank before the
    // line break in the NVR text below.
    QVERIFY(plan.tooltips[4].contains(QStringLiteral("your DVR to record.  The default")));
    Device n;
    n.typeCode = 0x5A4B0300u;
    n.flags = {18};
    QVERIFY(planFor(n).tooltips[2].contains(QStringLiteral("your NVR. \n")));
}

QTEST_MAIN(TestRemoteMenuPlan)
#include "tst_remotemenuplan.moc"
