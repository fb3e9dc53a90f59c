// The device account record and the device pages without a device: the account's text fields
// and channel masks byte by byte, the password rule of each edition, the firmware kinds by file
// suffix, the disk sizes, and the pages' forms.
#include "../remoteconfigtestsupport.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/alarm/alarmpages.h"
#include "remoteconfig/alarm/diskpage.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/system/systempages.h"
#include "remoteconfig/system/deviceuserparam.h"
#include "remoteconfig/system/firmwareupdatepage.h"
#include "remoteconfig/system/userspage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

namespace u = orvadex::rec::DeviceUserParam;

namespace {
// Builds a record in which each byte holds the same value, so that a setter writing outside its
// own field shows as a changed byte and an untouched field can be compared with the fill.
QByteArray filled(char c)
{
    QByteArray b(DeviceUserParam::kSize, c);
    return b;
}
} // namespace

class TestDevicePages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // Runs before each test function and again before each data row. AppConfig is one shared
    // instance, so the flags that one passwordRule row sets would otherwise still be on in the
    // next row and change its expected limit.
    void init()
    {
        for (int n = 0; n < 70; ++n)
            AppConfig::instance()->setFlag(n, false);
    }
    void passwordFields_data();
    void passwordFields();
    void userNameStaysInsideItsField();
    void longPasswordKeepsShortFields();
    void channelMasks_data();
    void channelMasks();
    void rightsKeepTenBits();
    void passwordRule_data();
    void passwordRule();
    void shownRightsLeaveNoGap_data();
    void shownRightsLeaveNoGap();
    void cameraFirmwareKind_data();
    void cameraFirmwareKind();
    void diskSizes_data();
    void diskSizes();
    void pagesAreInThePageTable();
};

void TestDevicePages::passwordFields_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("shortField");
    QTest::newRow("eight characters, no terminator") << QStringLiteral("abcd1234") << QByteArray("abcd1234");
    // The length is given because the literal holds zero bytes: built from the bare pointer, the
    // array would end after "ab1" and the comparison would not see the zero fill.
    QTest::newRow("shorter, zero filled") << QStringLiteral("ab1") << QByteArray("ab1\0\0\0\0\0", 8);
    QTest::newRow("longer is cut at eight") << QStringLiteral("abcdefghij") << QByteArray("abcdefgh");
    // A character is never split: the two-byte "é" does not fit after seven bytes.
    QTest::newRow("cut on a character boundary") << QStringLiteral("abcdefg\u00e9") << QByteArray("abcdefg\0", 8);
}

void TestDevicePages::passwordFields()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, shortField);
    // The fill is neither zero nor a letter of the passwords, so with "ab1" the five bytes behind
    // it must really have been written as zeros and not just left over.
    DeviceUserParam r(filled('\x55'));
    r.setPassword(password, password, false);
    QCOMPARE(r.bytes().mid(u::ShortPassword, 8), shortField);
    QCOMPARE(r.bytes().mid(u::ShortConfirm, 8), shortField);
    // The byte after the field belongs to the confirmation, not to the password.
    QCOMPARE(r.password(false), QString::fromUtf8(shortField.constData(), qsizetype(strnlen(shortField.constData(), 8))));
    QVERIFY(r.passwordMatches(r.password(false), false));
    QVERIFY(!r.passwordMatches(QStringLiteral("other"), false));
    // The argument false chose the short pair of fields, so the 32 bytes of the long password must
    // still hold the fill.
    QCOMPARE(r.bytes().mid(u::LongPassword, 32), QByteArray(32, '\x55'));
}

void TestDevicePages::userNameStaysInsideItsField()
{
    // A device that filled all nine bytes: the name ends at the field, not in byte 33.
    QByteArray b = filled('\0');
    // memcpy places nine characters and no terminator, so the reader has to stop by the field's
    // length. If it looked for a zero instead, it would run on into the X placed in byte 33.
    std::memcpy(b.data() + u::ShortUserName, "ninechars", 9);
    b[33] = 'X';
    const DeviceUserParam r(b);
    QCOMPARE(r.userName(false), QStringLiteral("ninechars"));
    DeviceUserParam w(filled('\x11'));
    w.setUserName(QStringLiteral("a-very-long-user-name"), true);
    // Setting the long name also writes a shortened copy into the short field: eight characters
    // and a zero. A device may fill all nine bytes, but this side keeps the last one as
    // terminator.
    QCOMPARE(w.bytes().mid(u::ShortUserName, 9), QByteArray("a-very-l\0", 9));
    QCOMPARE(w.userName(true), QStringLiteral("a-very-long-user-name"));
    QCOMPARE(w.bytes().at(143), '\x11'); // the device's byte
    QCOMPARE(w.bytes().at(33), '\x11');
}

void TestDevicePages::longPasswordKeepsShortFields()
{
    DeviceUserParam r(filled('\x33'));
    const QString twenty = QStringLiteral("twenty-characters-pw");
    r.setPassword(twenty, twenty, true);
    QCOMPARE(r.password(true), twenty);
    // Sixteen bytes cover the short password and, right behind it, its confirmation, eight bytes
    // each. A long password leaves both as they were.
    QCOMPARE(r.bytes().mid(u::ShortPassword, 16), QByteArray(16, '\x33'));
    // The short fields still hold the 0x33 fill here, so the wipe has to clear them as well as the
    // long password that was just set.
    r.wipe();
    QVERIFY(!r.hasPassword(true));
    QVERIFY(!r.hasPassword(false));
}

void TestDevicePages::channelMasks_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("channel");  // set in the mask
    QTest::addColumn<int>("offset");   // where its bit lands, -1 nowhere
    QTest::addColumn<int>("bit");
    // The row names count channels from 1 and the columns from 0, so channel 3 is index 2 and
    // lands in bit 2 of the first low byte.
    QTest::newRow("16 channels: channel 3 in the low word") << 16 << 2 << int(u::PlaybackChannels) << 2;
    QTest::newRow("16 channels: channel 33 is dropped") << 16 << 32 << -1 << 0;
    QTest::newRow("64 channels: channel 33 is bit 0 of byte 176") << 64 << 32 << int(u::PlaybackHigh) << 0;
    // Index 255 lies 223 places after index 32, where the high block begins. 223 / 8 is 27 with 7
    // left over, hence byte 27 and bit 7.
    QTest::newRow("256 channels: channel 256") << 256 << 255 << int(u::PlaybackHigh) + 27 << 7;
}

void TestDevicePages::channelMasks()
{
    QFETCH(int, channels);
    QFETCH(int, channel);
    QFETCH(int, offset);
    QFETCH(int, bit);
    // Starting from all ones proves that setChannels also clears: the bits of channels missing
    // from the mask have to go to zero, not only the wanted bit to one.
    DeviceUserParam r(filled('\xFF'));
    ZKChannelMask mask{};
    RemoteConfig::maskSet(mask, channel);
    r.setChannels(DeviceUserParam::Playback, mask, channels);
    QByteArray expected = filled('\xFF');
    // Four low bytes hold indexes 0 to 31 and 28 high bytes hold 32 to 255. Both blocks are
    // cleared whatever the channel count, so a 16-channel write also empties the high block.
    std::memset(expected.data() + u::PlaybackChannels, 0, 4);
    std::memset(expected.data() + u::PlaybackHigh, 0, 28);
    if (offset >= 0)
        expected[offset] = char(1u << bit);
    QCOMPARE(r.bytes(), expected);
    // The high block's last four bytes stay as read; the other rights are untouched.
    QCOMPARE(r.bytes().mid(u::PlaybackHigh + 28, 4), QByteArray(4, '\xFF'));
    // A dropped channel must also read back as not set, which works because its bit in the high
    // block was cleared and not left at one.
    QCOMPARE(RemoteConfig::maskTest(r.channels(DeviceUserParam::Playback), channel), offset >= 0);
}

void TestDevicePages::rightsKeepTenBits()
{
    DeviceUserParam r;
    // All 32 bits go in and 0x3FF comes back: the ten low bits are kept and the rest are masked
    // off.
    r.setRights(0xFFFFFFFFu);
    QCOMPARE(r.rights(), 0x3FFu);
}

void TestDevicePages::passwordRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("classic recorder") << 0 << QList<int>{} << 6 << uiText(722);
    QTest::newRow("kind 3") << 3 << QList<int>{} << 8 << uiText(723);
    QTest::newRow("flag 18") << 3 << QList<int>{18} << 20 << QStringLiteral("Input 6-20 characters");
    // Both flags are on, and the limit is 13 and not the 20 that flag 18 gives alone, so flag 47
    // has to be tested before flag 18.
    QTest::newRow("flag 47 first") << 3 << QList<int>{47, 18} << 13 << QStringLiteral("Input 8-13 characters");
    QTest::newRow("flag 21") << 3 << QList<int>{21} << 16 << QStringLiteral("Input 8-16 characters");
    QTest::newRow("flag 37") << 3 << QList<int>{37} << 8 << QStringLiteral("Input 5-8 characters");
    // With kind 0, flag 15 must change neither the limit nor the placeholder of the first row.
    QTest::newRow("flag 15 on kind 0 is not X") << 0 << QList<int>{15} << 6 << uiText(722);
}

void TestDevicePages::passwordRule()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, flags);
    QFETCH(int, limit);
    QFETCH(QString, placeholder);
    for (int f : flags)
        AppConfig::instance()->setFlag(f, true);
    UsersPage page;
    page.deviceKind = kind;
    // The rule is asked of a page that was never initialised or bound to a device, so it may
    // depend only on the kind and the flags.
    const UsersPage::PasswordRule rule = page.passwordRule();
    QCOMPARE(rule.limit, limit);
    QCOMPARE(rule.placeholder, placeholder);
}

void TestDevicePages::shownRightsLeaveNoGap_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hidden"); // rights a device of the kind does not offer
    QTest::newRow("classic recorder") << 0 << 0;
    QTest::newRow("kind 3 hides two rights") << 3 << 2;
}

// A right the device does not offer leaves no hole in its row: the shown boxes of each row of
// the rights grid stand in its first columns.
void TestDevicePages::shownRightsLeaveNoGap()
{
    QFETCH(int, kind);
    QFETCH(int, hidden);
    UsersPage page;
    page.deviceKind = kind;
    // The kind has to be set before this call, since the form that is built and the rights it
    // hides depend on it.
    page.initPage();
    auto *grid = qobject_cast<QGridLayout *>(page.rightsGroup()->layout());
    QVERIFY(grid);
    QMap<int, QList<int>> shownColumns;
    int shownRights = 0;
    for (int bit = 0; bit < 8; ++bit) {
        QWidget *box = page.rightBox(bit);
        // The page is never shown, so isVisible would be false for all the boxes. isHidden tells
        // whether a box itself was hidden.
        if (box->isHidden())
            continue;
        ++shownRights;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rows, &columns);
        shownColumns[row] << column;
    }
    QCOMPARE(shownRights, 8 - hidden);
    for (QList<int> &columns : shownColumns) {
        std::sort(columns.begin(), columns.end());
        // After sorting, the columns have to read 0, 1, 2 and so on. A row with boxes in columns 0
        // and 2 fails at i = 1.
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(columns.at(i), i);
    }
}

void TestDevicePages::cameraFirmwareKind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("sw") << QStringLiteral("/fw/camera.sw") << 5;
    QTest::newRow("SW upper case") << QStringLiteral("/fw/CAMERA.SW") << 5;
    QTest::newRow("img") << QStringLiteral("/fw/camera.img") << 4;
    // The folder name does not decide the kind.
    QTest::newRow("folder named .sw") << QStringLiteral("/fw.sw/camera.img") << 4;
    QTest::newRow("neither") << QStringLiteral("/fw/camera.bin") << -1;
}

void TestDevicePages::cameraFirmwareKind()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    // The test creates no files at these paths, so the kind has to come from the text of the path
    // alone.
    QCOMPARE(FirmwareUpdatePage::cameraUpgradeKind(path), kind);
}

void TestDevicePages::diskSizes_data()
{
    QTest::addColumn<qulonglong>("kilobytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("3G") << qulonglong(3145728) << QStringLiteral("3G");
    QTest::newRow("512M") << qulonglong(524288) << QStringLiteral("512M");
    QTest::newRow("0M") << qulonglong(0) << QStringLiteral("0M");
    // 1572864 / 1048576 is 1.5, and the fraction is cut off, not rounded up to 2G. Sizes below one
    // G are divided by 1024 and shown in M, as with 524288 and 512M.
    QTest::newRow("1.5G shows 1G") << qulonglong(1572864) << QStringLiteral("1G");
}

void TestDevicePages::diskSizes()
{
    QFETCH(qulonglong, kilobytes);
    QFETCH(QString, text);
    QCOMPARE(HDDPage::sizeText(kilobytes), text);
}

void TestDevicePages::pagesAreInThePageTable()
{
    // The page table is shared by the whole process. Emptying it first makes sure that a page
    // found below was put there by the two register calls, and emptying it at the end leaves
    // nothing behind.
    RemoteConfig::unregisterAllPages();
    registerSystemPages();
    RemoteConfig::registerAlarmPages();
    for (int index : {HDDPage::kPageIndex, UsersPage::kPageIndex, 26, 27, 29, 34})
        QVERIFY2(RemoteConfig::hasPage(index), qPrintable(QString::number(index)));
    RemoteConfig::unregisterAllPages();
}

QTEST_MAIN(TestDevicePages)
#include "tst_devicepages.moc"
