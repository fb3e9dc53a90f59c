// The analytics statistics search page: the condition it sends, the rows a reply fills (laid
// out by the search that was sent), short and empty replies, and counts that match the
// emulated device's for a chosen period.
#include "../remoteconfigtestsupport.h"
#include "../remotedevicelogin.h"

#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "device/sdk/zkevents.h"
#include "emulator.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/analytics/intelligent.h"
#include "remoteconfig/remotepagetable.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using orvadex::emu::Emulator;

namespace {

// Upper limit for the login and for the wait on a search reply. The reply wait ends as soon as its
// condition holds, so the full minute passes only when that test is failing.
constexpr int kWaitMs = 60000;

// Builds a reply payload by hand: eight zero bytes, then each count as four bytes, lowest byte
// first. A count of -3 becomes fd ff ff ff, and three counts give 8 + 3 * 4 = 20 bytes. The cast
// to unsigned keeps the shifts well defined for negative counts.
QByteArray reply(const QList<qint32> &counts)
{
    QByteArray b(8, '\0');
    for (qint32 v : counts)
        for (int i = 0; i < 4; ++i)
            b.append(char((quint32(v) >> (8 * i)) & 0xFF));
    return b;
}

// A cell without an item yields an empty string, so the list has one entry per row and its
// positions stay row numbers.
QStringList column(QTableWidget *table, int c)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return texts;
}

// Hands the page a reply without a device. sendEvent runs the handler before it returns, so the
// caller can check the table at once, and the event on the stack and the payload it points to live
// long enough.
void deliver(Intelligent &page, const QByteArray &payload)
{
    QAlaramEvent event(ZKEvent::RemoteReply, StatQuery::kCommand, qintptr(&page), payload.constData(),
                       int(payload.size()));
    QCoreApplication::sendEvent(&page, &event);
}

} // namespace

// The tests reach the page in two ways. Layout tests run without a device and feed hand-built
// payloads through deliver(), while the emulator tests log in and let a real search travel to the
// device and back. The remaining checks call the StatQuery and emulator functions directly.
class TestStatisticsPage : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so the widget environment is ready
    // before any page is built.
    void initTestCase() { initWidgetTestEnvironment(); }
    void conditionBytes();
    void channelListByDevice_data();
    void channelListByDevice();
    void rowLayouts_data();
    void rowLayouts();
    void rowsFollowTheSearchSent();
    void headersFollowTheBoxes();
    void emulatedCountsMatch_data();
    void emulatedCountsMatch();
    void impossibleSearchesAreRefused();
};

void TestStatisticsPage::conditionBytes()
{
    const QByteArray c = StatQuery::condition(QDate(2024, 2, 29), 1, 2, 1, 5);
    // The year comes first with its low byte leading (e8 07 is 0x07e8 = 2024), then month 02 and
    // day 1d = 29. Twelve zero bytes follow, then the choice bytes with the period second, and
    // last the channel as four bytes, lowest first.
    QCOMPARE(c.toHex(), QByteArray("e807021d" "000000000000000000000000" "01020100" "05000000"));
    const auto asked = StatQuery::parseCondition(c);
    QVERIFY(asked);
    QCOMPARE(asked->date, QDate(2024, 2, 29));
    QCOMPARE(asked->period, 2);
    QCOMPARE(asked->channel, 5);
}

// The numbers in "online" and "data" are channel indexes from 0, while the texts count from 1.
void TestStatisticsPage::channelListByDevice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("nibble");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("online");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("data");
    const QString c = uiText(ParamDlg::kChannelText);
    const QString ip = uiText(ParamDlg::kIpText) + QLatin1Char(' ') + c;
    QTest::newRow("recorder: every channel") << 0 << 0 << 0 << 4 << QList<int>{1} << QStringList{c + "1", c + "2", c + "3", c + "4"}
                                             << QList<int>{0, 1, 2, 3};
    QTest::newRow("recorder with local channels only") << 0 << 0 << 4 << 4 << QList<int>{}
                                                       << QStringList{c + "1", c + "2", c + "3", c + "4"} << QList<int>{0, 1, 2, 3};
    QTest::newRow("kind 1: every channel") << 1 << 0 << 2 << 2 << QList<int>{} << QStringList{c + "1", c + "2"} << QList<int>{0, 1};
    QTest::newRow("kind 3: online channels") << 3 << 0 << 0 << 4 << QList<int>{1, 3} << QStringList{c + "2", c + "4"} << QList<int>{1, 3};
    QTest::newRow("kind 3: none online") << 3 << 0 << 0 << 4 << QList<int>{} << QStringList{} << QList<int>{};
    // Local channels 0 and 1 are listed whether online or not. Of the IP channels 2 to 4 only
    // index 3 is online, and its number restarts after the local ones: 3 - 2 + 1 = 2, while its
    // data stays 3.
    QTest::newRow("local and IP channels") << 0 << 1 << 2 << 5 << QList<int>{0, 3} << QStringList{c + "1", c + "2", ip + "2"}
                                           << QList<int>{0, 1, 3};
    QTest::newRow("kind 3 with local channels") << 3 << 1 << 1 << 3 << QList<int>{2} << QStringList{c + "1", ip + "2"} << QList<int>{0, 2};
    QTest::newRow("camera") << 4 << 0 << 0 << 1 << QList<int>{} << QStringList{c + "1"} << QList<int>{0};
}

// The channel box lists what each kind of device can count: every channel, or the local ones
// and the IP channels a camera answers on.
void TestStatisticsPage::channelListByDevice()
{
    QFETCH(int, kind);
    QFETCH(int, nibble);
    QFETCH(int, local);
    QFETCH(int, channels);
    QFETCH(QList<int>, online);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, data);
    RemoteDeviceBlock block;
    // The device kind sits in the type word from bit 40 upwards.
    block.info.setTypeWord(uint64_t(kind) << 40);
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
    block.info.setByte(ZKDevInfoRecord::kAnalogNibble, uint8_t(nibble));
    block.info.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(local));
    QVector<ZKChannelStatus> states(channels);
    for (int i : online)
        states[i].setState(ZKChannelStatus::kOnline);
    Intelligent page;
    // The device block, channel count and states have to be in place before initPage(), which
    // fills the channel box from them. Both objects are declared before the page, so they are
    // destroyed after it.
    page.setDeviceInfo(&block);
    page.channelCount = channels;
    page.channelStates = &states;
    page.initPage();
    QStringList shown;
    QList<int> values;
    for (int i = 0; i < page.channelBox()->count(); ++i) {
        shown << page.channelBox()->itemText(i);
        values << page.channelBox()->itemData(i).toInt();
    }
    QCOMPARE(shown, texts);
    QCOMPARE(values, data);
    // An empty list leaves no current entry (-1). A camera still has its single entry selected
    // although the box is hidden.
    QCOMPARE(page.channelBox()->currentIndex(), texts.isEmpty() ? -1 : 0);
    QCOMPARE(page.channelBox()->isHidden(), kind == 4);
}

void TestStatisticsPage::rowLayouts_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("day") << 0 << QDate(2024, 5, 1) << 24 << "00:00-01:00" << "23:00-24:00";
    // The date is a Wednesday, yet the rows still run through all seven texts, 1532 to 1538.
    QTest::newRow("week") << 1 << QDate(2024, 5, 1) << 7 << uiText(1532) << uiText(1538);
    QTest::newRow("leap February") << 2 << QDate(2024, 2, 10) << 29 << "1" << "29";
    QTest::newRow("February") << 2 << QDate(2023, 2, 10) << 28 << "1" << "28";
    QTest::newRow("April") << 2 << QDate(2024, 4, 30) << 30 << "1" << "30";
    QTest::newRow("year") << 3 << QDate(2024, 4, 30) << 12 << "1" << "12";
}

void TestStatisticsPage::rowLayouts()
{
    QFETCH(int, period);
    QFETCH(QDate, date);
    QFETCH(int, rows);
    QFETCH(QString, first);
    QFETCH(QString, last);
    Intelligent page;
    page.initPage();
    page.periodBox()->setCurrentIndex(period);
    page.dateEdit()->setDate(date);
    page.OnBtnSearchClicked(); // not sent (no device): the condition is still built
    QVERIFY(page.isEnabled());
    QVERIFY(page.searchButton()->isEnabled());
    // Each row gets a different count, so a shifted row shows up. Row 0 is -3, which also checks
    // that counts are read as signed, and row 2 is 17.
    QList<qint32> counts;
    for (int i = 0; i < rows; ++i)
        counts << i * 10 - 3;
    deliver(page, reply(counts));
    QCOMPARE(page.table()->rowCount(), rows);
    QCOMPARE(page.table()->item(0, 0)->text(), first);
    QCOMPARE(page.table()->item(rows - 1, 0)->text(), last);
    QCOMPARE(page.table()->item(0, 1)->text(), QStringLiteral("-3"));
    QCOMPARE(page.table()->item(rows - 1, 1)->text(), QString::number((rows - 1) * 10 - 3));
    if (period == 0)
        QCOMPARE(page.table()->item(9, 0)->text(), QStringLiteral("09:00-10:00"));

    // A short reply leaves the rows it does not reach blank; an empty one clears the cells.
    deliver(page, reply(counts.mid(0, 3)) + QByteArray(2, '\x7f'));
    QCOMPARE(page.table()->rowCount(), rows);
    QCOMPARE(page.table()->item(2, 1)->text(), QStringLiteral("17"));
    // The two extra bytes are too few for a fourth four-byte count, so row 3 has an item with
    // empty text.
    QCOMPARE(page.table()->item(3, 1)->text(), QString());
    deliver(page, QByteArray());
    QCOMPARE(page.table()->rowCount(), rows);
    // After an empty reply the items themselves are gone, so item() returns null here, unlike the
    // blank cells of a short reply.
    QVERIFY(!page.table()->item(0, 0));
}

void TestStatisticsPage::rowsFollowTheSearchSent()
{
    Intelligent page;
    page.initPage();
    page.periodBox()->setCurrentIndex(2);
    page.dateEdit()->setDate(QDate(2024, 2, 1));
    page.OnBtnSearchClicked();
    // Edits between the search and its reply do not change how the reply is laid out.
    page.periodBox()->setCurrentIndex(0);
    page.dateEdit()->setDate(QDate(2024, 4, 1));
    deliver(page, reply(QList<qint32>(29, 1)));
    // February 2024 has 29 days. Laying the reply out by the boxes as they stand now would give
    // the 24 hour rows instead.
    QCOMPARE(page.table()->rowCount(), 29);
    QCOMPARE(page.table()->item(28, 0)->text(), QStringLiteral("29"));
}

void TestStatisticsPage::headersFollowTheBoxes()
{
    Intelligent page;
    page.initPage();
    // Looks the header item up on each call, so a check after a box change reads the current text.
    // No search is needed for the headers to change.
    const auto header = [&](int c) { return page.table()->horizontalHeaderItem(c)->text(); };
    QCOMPARE(header(0), uiText(2272) + uiText(2273));
    QCOMPARE(header(1), uiText(2270));
    page.periodBox()->setCurrentIndex(3);
    page.countBox()->setCurrentIndex(1);
    QCOMPARE(header(0), uiText(2272) + uiText(2275));
    QCOMPARE(header(1), uiText(2271));
    QCOMPARE(page.readParam(), -2);
    QCOMPARE(page.loadDefaultParam(), -2);

    // The page registry is shared by the whole process. Emptying it first makes hasPage() prove
    // what registerAnalyticsPages() added, and emptying it again leaves nothing behind for later
    // tests.
    RemoteConfig::unregisterAllPages();
    registerAnalyticsPages();
    QVERIFY(RemoteConfig::hasPage(Intelligent::kPageIndex));
    RemoteConfig::unregisterAllPages();
}

void TestStatisticsPage::emulatedCountsMatch_data()
{
    QTest::addColumn<int>("demo");
    QTest::addColumn<int>("channel"); // position in the channel box
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("date");
    QTest::newRow("recorder, day") << 0 << 3 << 0 << QDate(2024, 3, 5);
    QTest::newRow("recorder, week") << 0 << 0 << 1 << QDate(2024, 3, 5);
    QTest::newRow("recorder, leap February") << 0 << 7 << 2 << QDate(2024, 2, 5);
    QTest::newRow("camera, year") << 2 << 0 << 3 << QDate(2023, 8, 31);
}

// Runs one search over a real login and compares the table with what the emulator's own functions
// compute for the same condition.
void TestStatisticsPage::emulatedCountsMatch()
{
    QFETCH(int, demo);
    QFETCH(int, channel);
    QFETCH(int, period);
    QFETCH(QDate, date);
    auto emu = startEmulatedDevice(Emulator::demoSpec(demo));
    QVERIFY(emu);
    RemoteLogin login;
    QVERIFY(login.login(emu->port(0), kWaitMs));
    FakeShell shell;
    // The shell owns the page as its parent. Being declared last, it is destroyed first, taking
    // the page with it while the login and the device still exist.
    auto *page = new Intelligent(&shell);
    login.bind(page);
    page->initPage();
    QCOMPARE(page->channelBox()->isHidden(), demo == 2);
    page->channelBox()->setCurrentIndex(channel);
    page->periodBox()->setCurrentIndex(period);
    page->optionBox()->setCurrentIndex(1);
    page->dateEdit()->setDate(date);
    page->OnBtnSearchClicked();
    // The pending state has to be checked before the event loop runs again. The wait below spins
    // the loop, which lets the reply arrive.
    QVERIFY(page->searchPending());
    QVERIFY(!page->searchButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->searchPending(), kWaitMs);
    QVERIFY(page->searchButton()->isEnabled());
    // Handles events still queued, so that the report count is final when it is compared: one
    // search, one report.
    drainPostedEvents();
    QCOMPARE(shell.reports, 1);

    // Repeats the choices made on the page. The box position doubles as the channel number here,
    // so a data row must pick a channel where the two are equal.
    const std::optional<QByteArray> expected =
        orvadex::emu::statisticsReply(StatQuery::condition(date, 1, period, 0, channel), Emulator::demoSpec(demo).channels);
    QVERIFY(expected);
    const int rows = StatQuery::rowCount(period, date);
    QCOMPARE(page->table()->rowCount(), rows);
    QStringList want;
    // Each count is dereferenced unchecked, which relies on the expected reply holding a value for
    // every row.
    for (const auto &count : StatQuery::replyCounts(*expected, rows))
        want << QString::number(*count);
    QCOMPARE(column(page->table(), 1), want);
    // Row 5 of a day is the hour 05:00-06:00. Computing it directly checks the count apart from
    // the reply's encoding.
    if (period == 0)
        QCOMPARE(want[5], QString::number(orvadex::emu::statisticsCount(channel, 1, 0, date, 5)));
}

void TestStatisticsPage::impossibleSearchesAreRefused()
{
    using orvadex::emu::statisticsReply;
    // A valid condition comes first, so the refusals below are due to the one value each of them
    // changes.
    QVERIFY(statisticsReply(StatQuery::condition(QDate(2024, 1, 1), 0, 0, 0, 0), 4));
    QByteArray feb30 = StatQuery::condition(QDate(2024, 2, 1), 0, 2, 0, 0);
    // Byte 3 holds the day. It is patched afterwards because QDate cannot represent 30 February.
    feb30[3] = 30;
    QVERIFY(!statisticsReply(feb30, 4));
    // Periods run from 0 to 3, so 4 is the first one out of range. Likewise, with four channels
    // the valid numbers are 0 to 3, and the next two checks try 4 and -1.
    QVERIFY(!statisticsReply(StatQuery::condition(QDate(2024, 1, 1), 0, 4, 0, 0), 4));
    QVERIFY(!statisticsReply(StatQuery::condition(QDate(2024, 1, 1), 0, 0, 0, 4), 4));
    QVERIFY(!statisticsReply(StatQuery::condition(QDate(2024, 1, 1), 0, 0, 0, -1), 4));

    // The device refuses, so the search is not sent: the page says so and stays usable.
    auto emu = startEmulatedDevice(Emulator::demoSpec(0));
    QVERIFY(emu);
    RemoteLogin login;
    QVERIFY(login.login(emu->port(0), kWaitMs));
    Intelligent page;
    login.bind(&page);
    page.initPage();
    // The search takes its channel from the entry's data, so this adds one the device does not
    // have. New entries go to the end, hence the selection of the last index.
    page.channelBox()->addItem(QStringLiteral("bad"), 99);
    page.channelBox()->setCurrentIndex(page.channelBox()->count() - 1);
    page.OnBtnSearchClicked();
    QVERIFY(!page.searchPending());
    QVERIFY(page.isEnabled() && page.searchButton()->isEnabled());
}

QTEST_MAIN(TestStatisticsPage)
#include "tst_statisticspage.moc"
