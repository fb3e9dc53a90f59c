// The zero-channel page without a device: the window layout of each split mode and screen,
// paging, the rule that shows a channel in one window only, and the bit-rate list that
// follows the frame rate.
#include "../remoteconfigtestsupport.h"

#include "common/uitexttable.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/system/zerochannelpage.h"

#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// A page bound to a recorder with eight channels, as the dialog sets it up before a read.
struct BoundPage
{
    RemoteDeviceBlock block;
    FakeShell shell;
    ZeroChannelPage *page = nullptr;

    explicit BoundPage(int channels = 8)
    {
        block.info.setTypeWord(0x5A4B000300000000ull);
        block.info.setByte(ZKDevInfoRecord::kTotalChannels, uint8_t(channels));
        page = new ZeroChannelPage(&shell);
        page->setDeviceInfo(&block);
        page->initPage();
        shell.show();
    }
};

// The operator picks an entry of a list.
void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

QString windowsText(const QList<int> &windows)
{
    QStringList parts;
    for (int w : windows)
        parts << QString::number(w);
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestZeroChannelPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void screenLayout_data();
    void screenLayout();
    void pagingStopsAtTheLastScreen_data();
    void pagingStopsAtTheLastScreen();
    void initialWindowsShowNoChannel();
    void oneSevenLayoutPlacesTheSmallWindows();
    void channelTakenFromItsEarlierWindow_data();
    void channelTakenFromItsEarlierWindow();
    void bitrateListFollowsFrameRate_data();
    void bitrateListFollowsFrameRate();
    void moreChannelsThanWindowsCanName();
};

void TestZeroChannelPage::screenLayout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("screen");
    // window numbers from 0 in placing order, "row:column:span" of the first and last placed
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("1*1 screen 5") << 0 << 5 << "5" << "0:0:1" << "0:0:1";
    QTest::newRow("2*2 screen 0") << 1 << 0 << "0,1,2,3" << "0:0:1" << "1:1:1";
    QTest::newRow("2*2 screen 7") << 1 << 7 << "28,29,30,31" << "0:0:1" << "1:1:1";
    QTest::newRow("1*5 screen 0") << 2 << 0 << "0,1,2,3,4,5" << "0:0:2" << "2:2:1";
    // The last screen of 1*5 shows windows 31 and 32, then four fillers.
    QTest::newRow("1*5 screen 5") << 2 << 5 << "30,31,32,33,34,35" << "0:0:2" << "2:2:1";
    QTest::newRow("1*7 screen 0") << 3 << 0 << "0,1,2,3,4,5,6,7" << "0:0:3" << "3:3:1";
    QTest::newRow("3*3 screen 3") << 4 << 3 << "27,28,29,30,31,32,33,34,35" << "0:0:1" << "2:2:1";
    QTest::newRow("4*4 screen 1") << 5 << 1
                                  << "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31" << "0:0:1" << "3:3:1";
}

void TestZeroChannelPage::screenLayout()
{
    QFETCH(int, mode);
    QFETCH(int, screen);
    QFETCH(QString, windows);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const auto placed = ZeroChannelPage::screenLayout(mode, screen);
    QList<int> numbers;
    for (const auto &p : placed)
        numbers << p.window;
    QCOMPARE(windowsText(numbers), windows);
    auto cell = [](const ZeroChannelPage::Placement &p) {
        return QStringLiteral("%1:%2:%3").arg(p.row).arg(p.column).arg(p.span);
    };
    QCOMPARE(cell(placed.front()), first);
    QCOMPARE(cell(placed.back()), last);
}

void TestZeroChannelPage::pagingStopsAtTheLastScreen_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("screens");
    QTest::addColumn<QString>("lastWindows"); // windows shown on the last screen, from 1
    QTest::newRow("1*1") << 0 << 32 << "32";
    QTest::newRow("2*2") << 1 << 8 << "29,30,31,32";
    QTest::newRow("1*5") << 2 << 6 << "31,32";
    QTest::newRow("1*7") << 3 << 4 << "25,26,27,28,29,30,31,32";
    QTest::newRow("3*3") << 4 << 4 << "28,29,30,31,32";
    QTest::newRow("4*4") << 5 << 2 << "17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32";
}

void TestZeroChannelPage::pagingStopsAtTheLastScreen()
{
    QFETCH(int, mode);
    QFETCH(int, screens);
    QFETCH(QString, lastWindows);
    BoundPage b;
    ZeroChannelPage *p = b.page;
    choose(p->splitBox(), mode);
    QCOMPARE(p->currentScreen(), 0);
    p->previousButton()->click();
    QCOMPARE(p->currentScreen(), 0);
    for (int i = 0; i < screens + 3; ++i)
        p->nextButton()->click();
    QCOMPARE(p->currentScreen(), screens - 1);
    QCOMPARE(windowsText(p->shownWindows()), lastWindows);
    // A change of mode starts again at the first screen.
    choose(p->splitBox(), mode == 1 ? 5 : 1);
    QCOMPARE(p->currentScreen(), 0);
}

void TestZeroChannelPage::initialWindowsShowNoChannel()
{
    BoundPage b;
    ZeroChannelPage *p = b.page;
    QCOMPARE(p->currentMode(), 1);
    QCOMPARE(windowsText(p->shownWindows()), QStringLiteral("1,2,3,4"));
    for (int w = 0; w < ZeroChannelPage::kWindows; ++w) {
        QCOMPARE(p->windowBox(w)->currentText(), QStringLiteral("X"));
        QCOMPARE(p->windowBox(w)->count(), 1 + 8); // "X", then channels 1 to 8
    }
    QCOMPARE(p->splitBox()->currentText(), QStringLiteral("2*2"));
    QCOMPARE(p->switchTimeBox()->currentText(), QStringLiteral("No switch"));
}

void TestZeroChannelPage::oneSevenLayoutPlacesTheSmallWindows()
{
    BoundPage b;
    ZeroChannelPage *p = b.page;
    choose(p->splitBox(), 3);
    auto *grid = qobject_cast<QGridLayout *>(p->windowCell(0)->parentWidget()->layout());
    QVERIFY(grid);
    auto position = [&](int window) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(p->windowCell(window - 1)), &row, &column, &rowSpan, &columnSpan);
        return QStringLiteral("%1:%2:%3x%4").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
    };
    QCOMPARE(position(1), QStringLiteral("0:0:3x3"));
    QCOMPARE(position(2), QStringLiteral("0:3:1x1"));
    QCOMPARE(position(3), QStringLiteral("1:3:1x1"));
    QCOMPARE(position(4), QStringLiteral("2:3:1x1"));
    for (int w = 5; w <= 8; ++w)
        QCOMPARE(position(w), QStringLiteral("3:%1:1x1").arg(w - 5));
}

void TestZeroChannelPage::channelTakenFromItsEarlierWindow_data()
{
    QTest::addColumn<int>("window");  // from 1
    QTest::addColumn<int>("entry");   // 0 "X", c channel c
    QTest::addColumn<QString>("after"); // entries of windows 1 to 6
    // Window 2 shows channel 3 and window 4 channel 5 to begin with.
    QTest::newRow("channel 3 for window 5") << 5 << 3 << "0,0,0,5,3,0";
    QTest::newRow("channel 5 for window 1") << 1 << 5 << "5,3,0,0,0,0";
    QTest::newRow("X changes no other window") << 2 << 0 << "0,0,0,5,0,0";
    QTest::newRow("a free channel") << 6 << 7 << "0,3,0,5,0,7";
}

void TestZeroChannelPage::channelTakenFromItsEarlierWindow()
{
    QFETCH(int, window);
    QFETCH(int, entry);
    QFETCH(QString, after);
    BoundPage b;
    ZeroChannelPage *p = b.page;
    choose(p->windowBox(1), 3);
    choose(p->windowBox(3), 5);
    choose(p->windowBox(window - 1), entry);
    QList<int> entries;
    for (int w = 0; w < 6; ++w)
        entries << p->windowBox(w)->currentIndex();
    QCOMPARE(windowsText(entries), after);
}

void TestZeroChannelPage::bitrateListFollowsFrameRate_data()
{
    QTest::addColumn<int>("frameRate");
    QTest::addColumn<QString>("values");
    QTest::newRow("1") << 1 << "32,48,64,80,96,128,160";
    QTest::newRow("2") << 2 << "64,80,96,128,160,192,224,256,320";
    QTest::newRow("3") << 3 << "80,96,128,160,192,224,256,320,384,448,512";
    QTest::newRow("4") << 4 << "128,160,192,224,256,320,384,448,512";
    QTest::newRow("6") << 6 << "160,192,224,256,320,384,448,512";
}

void TestZeroChannelPage::bitrateListFollowsFrameRate()
{
    QFETCH(int, frameRate);
    QFETCH(QString, values);
    BoundPage b;
    ZeroChannelPage *p = b.page;
    QCOMPARE(p->bitrateBox()->count(), 7);
    // From another frame rate, with a higher bit rate chosen there.
    choose(p->frameRateBox(), frameRate % 6);
    choose(p->bitrateBox(), 4);
    choose(p->frameRateBox(), frameRate - 1);
    QStringList shown;
    for (int i = 0; i < p->bitrateBox()->count(); ++i)
        shown << p->bitrateBox()->itemText(i);
    QCOMPARE(shown.join(QLatin1Char(',')), values);
    // The lowest rate of the new list is chosen; each entry carries its table index.
    QCOMPARE(p->bitrateBox()->currentIndex(), 0);
    QCOMPARE(p->bitrateBox()->currentText(), values.section(QLatin1Char(','), 0, 0));
    const QList<int> firstIndex{0, 2, 3, 5, 6, 6};
    QCOMPARE(p->bitrateBox()->itemData(0).toInt(), firstIndex.at(frameRate - 1));
}

void TestZeroChannelPage::moreChannelsThanWindowsCanName()
{
    // Channel index 32 is the record's "no channel" mark: windows offer channels 1 to 32 only.
    BoundPage b(40);
    QCOMPARE(b.page->windowBox(0)->count(), 1 + ZeroChannelPage::kMaxChannels);
}

QTEST_MAIN(TestZeroChannelPage)
#include "tst_zerochannelpage.moc"
