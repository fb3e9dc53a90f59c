// The demo fleet ./run starts (orvadex-emulator --demo-fleet): every device logs in, has the kind
// its profile names, and its configuration menu offers exactly the pages its kind should reach;
// the README's fleet table names the same devices at the same addresses.
#include "remoteconfigtestsupport.h"

#include "remoteconfig/pageconventions.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"

#include "common/uitexttable.h"
#include "demofleet.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"
#include "jsondevice.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace RemoteConfig;
namespace emu = orvadex::emu;

namespace {

// An upper bound for each wait, not a delay: the waits return as soon as their condition holds.
constexpr int kLoginWaitMs = 60000;
constexpr int kReadmeFirstPort = 34567; // ./run's default first port

// The running emulator and one logged-in session per device. Entry i of devices, entry i of
// sessions and port i of the emulator belong together, so none of them may be sorted or filtered
// alone.
struct Fleet
{
    std::unique_ptr<emu::Emulator> emulator;
    QList<emu::FleetDevice> devices;
    std::vector<std::unique_ptr<ZKDevice>> sessions;

    // Returns the position of the first device with this profile, or -1 if there is none. The same
    // number indexes sessions.
    int indexOf(const QString &profile) const
    {
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].profile == profile)
                return i;
        return -1;
    }
};

// Created on the first call and shared by all test functions, so the logins happen once for the
// whole run.
Fleet &fleet()
{
    static Fleet f;
    return f;
}

// The menu as the dialog builds it for the logged-in device.
MenuPlan planOf(const ZKDevice &device, const std::array<bool, 69> &flags = {})
{
    // The inputs hold a pointer to the device's own record, so the device has to stay alive until
    // planMenu() returns.
    MenuInputs in;
    in.record = &device.devInfo;
    in.sdcardPageShow = device.sdcardPageShow;
    in.chineseLanguage = device.chineseUi;
    in.editionFlags = flags;
    return planMenu(in);
}

// A page counts when the plan offers it and its group is shown. The group is looked up after
// offered() has said yes. The result is in ascending page order, which lets the tests compare it
// directly with their lists.
QList<int> offeredPages(const MenuPlan &plan)
{
    QList<int> out;
    for (int i = 0; i < kPageCount; ++i)
        if (plan.offered(i) && plan.groupShown[size_t(plan.group[size_t(i)])])
            out << i;
    return out;
}

// A group that is marked as shown but offers no page is left out. The result is in ascending group
// order.
QList<int> shownGroups(const MenuPlan &plan)
{
    QList<int> out;
    for (int g = 0; g < kMenuGroupCount; ++g)
        if (plan.groupShown[size_t(g)] && !plan.offeredIn(g).isEmpty())
            out << g;
    return out;
}

// The operator's notices, read instead of shown.
class Toasts : public ZKChainedHooks
{
public:
    // Hooks itself in on construction, so notices sent before the object exists are not in the
    // list.
    Toasts() { install(); }
    void toast(const QString &text) override { seen << text; }
    QStringList seen;
};

// Kept outside the test so that the dialog hook can count without capturing anything.
int g_dialogsOpened = 0;

// Returns an empty string if the file can't be opened, which the calling test treats as a failure.
// The macro has to be a string literal, because it is joined to the file name at compile time.
QString readme()
{
    QFile f(QStringLiteral(ORVADEX_SOURCE_DIR "/README.md"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestDemoFleet : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyDeviceHasItsKindAndPages_data();
    void everyDeviceHasItsKindAndPages();
    void jsonFamilyDeviceReachesNoPage();
    void fleetCoversEveryKindAndProfile();
    void editionFlagsChangeWhatTheDvrOffers_data();
    void editionFlagsChangeWhatTheDvrOffers();
    void readmeTableMatchesTheFleet();
    void zeroChannelButtonNamesItsPage();
};

// Brings up the adapter, then the emulator, then one session per device. The specs must be set
// before start(). The logins are all started in one loop and awaited in a second one, so they
// overlap and the waiting times don't add up.
void TestDemoFleet::initTestCase()
{
    initWidgetTestEnvironment();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    Fleet &f = fleet();
    f.devices = emu::demoFleet();
    const QList<emu::DeviceSpec> specs = emu::demoFleetSpecs();
    QCOMPARE(specs.size(), f.devices.size());
    emu::Options options;
    options.devices = int(specs.size());
    options.jsonDevices = emu::kDemoFleetJsonDevices;
    // Port 0 leaves the choice of a free port to the system; fleetCoversEveryKindAndProfile()
    // later expects a non-zero number.
    options.jsonDiscoveryPort = 0;
    options.searchPort = 0;
    f.emulator = std::make_unique<emu::Emulator>(options);
    for (int i = 0; i < specs.size(); ++i)
        f.emulator->setSpec(i, specs[i]);
    QString error;
    QVERIFY2(f.emulator->start(&error), qPrintable(error));
    for (int i = 0; i < specs.size(); ++i) {
        auto device = std::make_unique<ZKDevice>();
        // The JSON device of another test uses 990, so the IDs stay distinct for up to 90 fleet
        // devices.
        device->ID = 900 + i;
        device->Name = f.devices[i].profile;
        device->Address = QStringLiteral("127.0.0.1");
        // Asked from the emulator, because the ports of this run need not be those in the README.
        device->Port = f.emulator->port(i);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->login();
        // Moving the pointer doesn't move the device, so the login already under way keeps its
        // object.
        f.sessions.push_back(std::move(device));
    }
    for (int i = 0; i < specs.size(); ++i) {
        ZKDevice &device = *f.sessions[size_t(i)];
        // qWaitFor() keeps processing events while it waits, so the sessions can finish their
        // logins meanwhile.
        QVERIFY2(QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kLoginWaitMs),
                 qPrintable(f.devices[i].profile));
        // Cameras tell their page choices in the media-port reply after the login.
        if (menuKind(device.devInfo) == 4)
            QVERIFY2(QTest::qWaitFor([&] { return device.sdcardPageShow >= 0; }, kLoginWaitMs),
                     qPrintable(f.devices[i].profile));
    }
}

// Takes things down in reverse order of use: the sessions log out and are destroyed while the
// emulator can still answer, then the emulator goes, and the adapter they all rely on is released
// last.
void TestDemoFleet::cleanupTestCase()
{
    for (auto &device : fleet().sessions)
        device->logout(0);
    fleet().sessions.clear();
    fleet().emulator.reset();
    QZKAdapterRelease();
}

// Each row gives the complete expected menu, so an extra page fails just as a missing one does.
// The pages must be written in ascending order because they are compared as they stand; the groups
// may be in any order, since the test sorts them.
void TestDemoFleet::everyDeviceHasItsKindAndPages_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hybridNibble");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<QList<int>>("pages");

    // One-element lists, so that the rows can put their groups together with +.
    const QList<int> d = {DisplayGroup}, r = {RecordGroup}, c = {CaptureGroup}, n = {NetworkGroup}, a = {AlarmGroup},
                     dev = {DeviceGroup}, s = {SystemGroup}, adv = {AdvancedGroup}, an = {AnalysisGroup};
    const QList<int> classicGroups = d + r + n + a + dev + s + adv;

    // Recorders with IP channels say so with hybrid nibble 1, which also offers the capture pages
    // and the channel and record information.
    const QList<int> ipGroups = classicGroups + c;
    // The baseline for reading the other rows. For example, "kind1-recorder" has these pages plus
    // 45, 46 and 47.
    QTest::newRow("dvr") << "dvr" << 0 << 0 << classicGroups
                         << QList<int>{0, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28, 29};
    // Compared with the dvr row, this one gains 1, 9, 35, 49, 50, 52 and 53 and loses 11.
    QTest::newRow("nvr") << "nvr" << 3 << 1 << ipGroups
                         << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28, 29, 35,
                                       49, 50, 52, 53};
    QTest::newRow("camera") << "camera" << 4 << 1 << ipGroups
                            << QList<int>{0, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, 26, 27, 29,
                                          35, 36, 37, 38, 44, 49, 50, 52, 53};
    // Same kind and groups as the row above, but a different choice of pages: 36 and 44 are gone,
    // while 40, 41, 42 and 54 are added.
    QTest::newRow("camera-other") << "camera-other" << 4 << 1 << ipGroups
                                  << QList<int>{0, 2, 3, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, 26, 27,
                                                29, 35, 37, 38, 40, 41, 42, 49, 50, 52, 53, 54};
    QTest::newRow("kind1-recorder") << "kind1-recorder" << 1 << 0 << classicGroups
                                    << QList<int>{0, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28,
                                                  29, 45, 46, 47};
    // Kind 0 like the dvr, but with hybrid nibble 1. It keeps page 11, which the nvr row lacks,
    // and also has page 48.
    QTest::newRow("hybrid") << "hybrid" << 0 << 1 << ipGroups
                            << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28,
                                          29, 35, 48, 49, 50, 52, 53};
    // Newer analytics: the schedule (model byte 2) and the six function pages with statistics.
    QTest::newRow("newer-analytics") << "newer-analytics" << 0 << 0 << classicGroups + an
                                     << QList<int>{0, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28,
                                                   29, 33, 55, 56, 57, 61, 62, 63, 64};
    // Older analytics (a hybrid recorder, so its channel status tells the functions): the
    // perimeter and statistics pages, and the older rule pages (30, 32) in place of the newer
    // ones of their records.
    QTest::newRow("older-analytics") << "older-analytics" << 0 << 1 << ipGroups + an
                                     << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26,
                                                   27, 28, 29, 30, 32, 35, 48, 49, 50, 52, 53, 55, 61};
    // Display model: motion, port configuration and PIR pages of the display variant; no stream
    // addresses on a recorder without IP channels.
    QTest::newRow("pir-display") << "pir-display" << 0 << 0 << classicGroups
                                 << QList<int>{0, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28,
                                               29, 58, 59, 66, 67};
    // The dvr's pages plus 65. Three rows share the list because their PIR variants differ in the
    // record but not in what the menu offers.
    const QList<int> pirClassic = {0, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28, 29, 65};
    QTest::newRow("pir-polygon") << "pir-polygon" << 0 << 0 << classicGroups << pirClassic;
    QTest::newRow("pir-zones") << "pir-zones" << 0 << 0 << classicGroups << pirClassic;
    QTest::newRow("pir-fine-zones") << "pir-fine-zones" << 0 << 0 << classicGroups << pirClassic;
    QTest::newRow("pir-rectangles") << "pir-rectangles" << 3 << 1 << ipGroups
                                    << QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15, 16, 17, 18, 22, 23, 24, 26, 27, 28,
                                                  29, 35, 49, 50, 52, 53, 65};
}

void TestDemoFleet::everyDeviceHasItsKindAndPages()
{
    QFETCH(QString, profile);
    QFETCH(int, kind);
    QFETCH(int, hybridNibble);
    QFETCH(QList<int>, groups);
    QFETCH(QList<int>, pages);
    const int at = fleet().indexOf(profile);
    QVERIFY2(at >= 0, qPrintable(profile + QStringLiteral(" is not in the fleet")));
    const ZKDevice &device = *fleet().sessions[size_t(at)];
    QCOMPARE(menuKind(device.devInfo), kind);
    // Just the low four bits hold the value; the upper half of the byte is masked off and plays no
    // part here.
    QCOMPARE(device.devInfo.byte(Rec::kHybridNibble) & 0x0F, hybridNibble);
    const MenuPlan plan = planOf(device);
    std::sort(groups.begin(), groups.end());
    QCOMPARE(shownGroups(plan), groups);
    const QList<int> offered = offeredPages(plan);
    // On failure the message lists the pages really offered, separated by commas, which is easier
    // to compare with the row than a bare true or false.
    QVERIFY2(offered == pages, qPrintable(profile + QStringLiteral(": ") + [&] {
                 QStringList l;
                 for (int i : offered)
                     l << QString::number(i);
                 return l.join(QLatin1Char(','));
             }()));
}

// The JSON-command device of the fleet logs in, but its family answers no parameter record: the
// console offers it no page at all and says that the device does not support remote
// configuration, sending the device nothing.
void TestDemoFleet::jsonFamilyDeviceReachesNoPage()
{
    emu::JsonDevices *json = fleet().emulator->jsonDevices();
    QVERIFY(json);
    QVERIFY(json->deviceCount() > 0);
    ZKDevice device;
    device.ID = 990;
    device.Name = emu::jsonFleetKind();
    device.FactoryType = 1;
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = json->port(0);
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    QVERIFY(QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kLoginWaitMs));
    // Online is the client's view. The emulator's own session count is awaited too, so both ends
    // agree before commands are counted.
    QVERIFY(QTest::qWaitFor([&] { return json->sessionCount(0) > 0; }, kLoginWaitMs));
    QVERIFY(!RemoteConfigDialogBase::offersPages(&device));

    // Taken after the login, so the commands of the login itself don't count against the refusal.
    const int commandsBefore = int(json->commands(0).size());
    // If a dialog did open, the hook would count it and close it at once; the test then fails on
    // the counter instead of hanging in run().
    RemoteConfigDialogBase::setOpenedHook([](RemoteConfigDialogBase *dialog) {
        ++g_dialogsOpened;
        dialog->doCloseDialog();
    });
    g_dialogsOpened = 0;
    {
        // Said over the window the operator asked from, not as a notice elsewhere.
        Toasts toasts;
        QStringList messages;
        // The runner stands in for the message box and returns true as its answer. It holds a
        // reference to the local list, so it has to be taken out again before the block ends.
        RemoteConfig::setMessageRunner([&messages](const QString &text, const QString &) {
            messages << text;
            return true;
        });
        RemoteConfigDialogBase::run(&device, nullptr);
        RemoteConfig::setMessageRunner({});
        QCOMPARE(messages, QStringList{uiText(RemoteConfigDialogBase::kTextNotSupported)});
        QVERIFY(toasts.seen.isEmpty());
    }
    RemoteConfigDialogBase::setOpenedHook(nullptr);
    QCOMPARE(g_dialogsOpened, 0);
    // The count has to be unchanged: the refusal comes from what the console knows about the
    // device, not from asking it.
    QCOMPARE(int(json->commands(0).size()), commandsBefore);
    device.logout(0);

    // A first-family device of the same fleet still gets its dialog, so the refusal is the
    // family's and not the fleet's.
    ZKDevice &dvr = *fleet().sessions[size_t(fleet().indexOf(QStringLiteral("dvr")))];
    QVERIFY(RemoteConfigDialogBase::offersPages(&dvr));
}

// Looks at the records the logged-in sessions received rather than at the profile names, so a
// profile that lost its special feature is noticed. The sets are compared for equality: a new kind
// or PIR variant in the fleet has to be added here as well.
void TestDemoFleet::fleetCoversEveryKindAndProfile()
{
    QSet<int> kinds;
    // accountEditor starts as true because every recorder must satisfy it; the other flags start
    // as false because a single device is enough for each.
    bool hybrid = false, older = false, newer = false, spanDownload = false, displayModel = false, accountEditor = true;
    QSet<int> pirVariants; // 0 zones, 1 fine zones, 2 rectangles, 3 polygon, 4 display
    for (const auto &device : fleet().sessions) {
        const ZKDevInfoRecord &r = device->devInfo;
        kinds << menuKind(r);
        hybrid = hybrid || (r.byte(Rec::kHybridNibble) & 0x0F) == 1;
        const uint8_t analytics = r.byte(Rec::kAnalytics);
        // Bit 0x20 decides: a record with 0x08 alone is older, and one with both bits (0x28)
        // counts as newer and not as older.
        older = older || ((analytics & 0x08) && !(analytics & 0x20));
        newer = newer || (analytics & 0x20);
        spanDownload = spanDownload || r.byte(emu::profilebytes::kDownloadBySpan) != 0;
        displayModel = displayModel || r.byte(Rec::kModel) == kDisplayModel;
        if (menuKind(r) != 4)
            accountEditor = accountEditor && r.byte(Rec::kPasswordLock) != 0;
        // Devices without this bit are skipped. The display model is tested first, so it is
        // recorded as 4 whatever its variant byte says; a variant byte of 1 means polygon, and for
        // the rest byte 221 itself has to be 0, 1 or 2.
        if (r.word(Rec::kPirWord) & 0x1000u) {
            if (r.byte(Rec::kModel) == kDisplayModel)
                pirVariants << 4;
            else if (r.byte(Rec::kPirVariant) == 1)
                pirVariants << 3;
            else
                pirVariants << r.byte(221);
        }
    }
    QCOMPARE(kinds, (QSet<int>{0, 1, 3, 4}));
    QVERIFY(hybrid);
    QVERIFY(older);
    QVERIFY(newer);
    QVERIFY(spanDownload);
    QVERIFY(displayModel);
    QVERIFY2(accountEditor, "every recorder edits its accounts in full");
    QCOMPARE(pirVariants, (QSet<int>{0, 1, 2, 3, 4}));
    emu::JsonDevices *json = fleet().emulator->jsonDevices();
    QVERIFY(json);
    QCOMPARE(json->deviceCount(), emu::kDemoFleetJsonDevices);
    QVERIFY(json->discoveryPort() != 0);
}

// The flag is an index into the edition flags. Each row names the pages that this flag alone must
// bring in or take away.
void TestDemoFleet::editionFlagsChangeWhatTheDvrOffers_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QList<int>>("added");
    QTest::addColumn<QList<int>>("removed");
    // Branded: the capture group and the channel and record information pages.
    QTest::newRow("branded (18)") << 18 << QList<int>{49, 50, 52, 53} << QList<int>{};
    QTest::newRow("cloud menu (44)") << 44 << QList<int>{51} << QList<int>{};
    // Display edition: the display-variant pages; capture and HDD pages stay.
    QTest::newRow("display (59)") << 59 << QList<int>{58, 59} << QList<int>{};
}

// Plans the menu twice from the same record, once with all flags off and once with a single flag
// set, so a difference can come from that flag alone.
void TestDemoFleet::editionFlagsChangeWhatTheDvrOffers()
{
    QFETCH(int, flag);
    QFETCH(QList<int>, added);
    QFETCH(QList<int>, removed);
    const ZKDevice &dvr = *fleet().sessions[size_t(fleet().indexOf(QStringLiteral("dvr")))];
    const QList<int> plain = offeredPages(planOf(dvr));
    std::array<bool, 69> flags{};
    flags[size_t(flag)] = true;
    const QList<int> flagged = offeredPages(planOf(dvr, flags));
    for (int page : added) {
        // The page must be absent without the flag; otherwise its presence afterwards would say
        // nothing about the flag.
        QVERIFY2(!plain.contains(page), qPrintable(QString::number(page)));
        QVERIFY2(flagged.contains(page), qPrintable(QString::number(page)));
    }
    for (int page : removed)
        QVERIFY2(plain.contains(page) && !flagged.contains(page), qPrintable(QString::number(page)));
}

// Reads the table rows out of the README and keys them by port. Two rows with the same port would
// replace each other in the map and show up as a wrong count.
void TestDemoFleet::readmeTableMatchesTheFleet()
{
    const QString text = readme();
    QVERIFY(!text.isEmpty());
    // Rows "| 127.0.0.1:port | kind | shows |".
    const QRegularExpression row(QStringLiteral("^\\| *127\\.0\\.0\\.1:(\\d+) *\\| *([^|]*?) *\\|"),
                                 QRegularExpression::MultilineOption);
    QMap<int, QString> rows;
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        rows.insert(m.captured(1).toInt(), m.captured(2));
    }
    const QList<emu::FleetDevice> &devices = fleet().devices;
    QCOMPARE(rows.size(), devices.size() + emu::kDemoFleetJsonDevices);
    // Ports rise by one in fleet order from the default first port: device 0 is expected at 34567
    // and device 2 at 34569. The JSON devices follow directly after the last of them.
    for (int i = 0; i < devices.size(); ++i)
        QCOMPARE(rows.value(kReadmeFirstPort + i), devices[i].kind);
    for (int i = 0; i < emu::kDemoFleetJsonDevices; ++i)
        QCOMPARE(rows.value(kReadmeFirstPort + int(devices.size()) + i), emu::jsonFleetKind());
}

// Flag 44 is what brings page 51 into the dvr's menu, so it has to be set before the button's text
// can be checked.
void TestDemoFleet::zeroChannelButtonNamesItsPage()
{
    const ZKDevice &dvr = *fleet().sessions[size_t(fleet().indexOf(QStringLiteral("dvr")))];
    std::array<bool, 69> flags{};
    flags[44] = true;
    const MenuPlan plan = planOf(dvr, flags);
    QVERIFY(plan.offered(51));
    QCOMPARE(plan.texts[51], uiText(398)); // "Zero channel", not the cloud service's name
}

QTEST_MAIN(TestDemoFleet)
#include "tst_demofleet.moc"
