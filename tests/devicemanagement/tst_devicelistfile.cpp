// The device-list file reader: what it takes from a file, and crafted files (oversized fields,
// records of the wrong size, deep nesting, out-of-range numbers) refused whole; passwords sealed
// under the operator's passphrase, opened only with it; the channels a group holds.
#include "device/session/sessiontestsupport.h"
#include "testpart.h"

#include "common/passwordcipher.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkvirtualchannel.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/devicelistfile.h"

#include <QtTest>

using namespace DeviceListFile;

namespace {

// Makes an all-zero info record of the exact size parse demands and sets only its two channel
// count bytes. Equal bytes such as 4 and 4 form a valid count; bytes that differ do not.
QByteArray record(uint8_t count = 0, uint8_t check = 0)
{
    QByteArray info(kInfoRecordSize, '\0');
    info[kChannelCountByte] = char(count);
    info[kChannelCheckByte] = char(check);
    return info;
}

// The attributes are inserted as they stand, so a case can leave some out or give bad values. By
// default the record is a valid, zeroed one, which means a case that alters only the attributes
// fails for no other reason.
QByteArray device(const QByteArray &attributes, const QByteArray &rsp = record().toBase64())
{
    return "<NO " + attributes + "><rsp>" + rsp + "</rsp></NO>";
}

// Supplies the plain root element; a case that needs attributes on the root writes its own.
QByteArray tree(const QByteArray &inner)
{
    return "<tree>" + inner + "</tree>";
}

} // namespace

// The reading cases put XML together with record, device and tree, pass it to parse and look at
// the Contents it fills. The writing cases go the other way: they build ZKDevice and ZKGroup
// objects, call write, and where a file results they parse it again, so both directions are held
// to the same limits. Passwords sealed by write need a further step, openPasswords, after parsing.
// No case depends on another one.
class TestDeviceListFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadEnglishTexts(); }
    void readsDevicesVirtualDevicesAndGroups();
    void passwordsFollowTheEncodeAttribute_data();
    void passwordsFollowTheEncodeAttribute();
    void craftedFilesAreRefusedWhole_data();
    void craftedFilesAreRefusedWhole();
    void aGroupEndsTheDevicePart();
    void channelTextsSplitAtTheLastUnderscore_data();
    void channelTextsSplitAtTheLastUnderscore();
    void writtenChannelCountFillsAnUnsetRecord_data();
    void writtenChannelCountFillsAnUnsetRecord();
    void sealedPasswordsOpenOnlyWithTheirPassphrase_data();
    void sealedPasswordsOpenOnlyWithTheirPassphrase();
    void groupMembersNameTheirChannels();
    void namesAtTheLimitComeBackWhole_data();
    void namesAtTheLimitComeBackWhole();
    void aNameBeyondTheLimitIsNotWritten_data();
    void aNameBeyondTheLimitIsNotWritten();
};

// One file with all three kinds of entry. Devices and virtual devices land in the same list, in
// file order, and isVirtual tells them apart.
void TestDeviceListFile::readsDevicesVirtualDevicesAndGroups()
{
    const QByteArray file = tree(
        device(R"(DeviceName="Hall" IP="127.0.0.1" MediaPort="6000" UserName="admin" ChannelNum="4" Factory="1" Password="pw" encode="0")",
               record(4, 4).toBase64())
        + R"(<Virtual DeviceName="V" IP="" MediaPort="0" UserName="" Factory="0" Password="" encode="1">
               <channel ID="7" RowNo="0" bRemove="0" VirtualDeviceID="9" RealDeviceID="1" ChannelNo="2">Hall_3</channel>
               <channel>Lobby_Cam_1</channel></Virtual>)"
        + R"(<Group Name="Entrance" ID="1" OrderNum="0"><NO DeviceName="Hall"/><Virtual DeviceName="V"><channel>Hall_3</channel></Virtual></Group>)");
    Contents contents;
    // The virtual device has an empty address and port 0, which is no error.
    QCOMPARE(parse(file, &contents), Error::None);
    QCOMPARE(contents.devices.size(), 2);
    const DeviceEntry &hall = contents.devices.at(0);
    QVERIFY(!hall.isVirtual);
    QCOMPARE(hall.name, QStringLiteral("Hall"));
    QCOMPARE(hall.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(hall.port), 6000);
    QCOMPARE(hall.password, QStringLiteral("pw"));
    QCOMPARE(hall.factory, 1);
    QCOMPARE(hall.channelNum, 4);
    QCOMPARE(hall.info.size(), kInfoRecordSize);
    const DeviceEntry &v = contents.devices.at(1);
    QVERIFY(v.isVirtual);
    // A channel is kept as its element text only, so one with a full set of attributes and one
    // with none are read alike.
    QCOMPARE(v.channels, (QStringList{QStringLiteral("Hall_3"), QStringLiteral("Lobby_Cam_1")}));
    QCOMPARE(contents.groups.size(), 1);
    QCOMPARE(contents.groups.at(0).name, QStringLiteral("Entrance"));
    // Members are listed by name in file order, whether they are plain or virtual devices.
    QCOMPARE(contents.groups.at(0).members, (QStringList{QStringLiteral("Hall"), QStringLiteral("V")}));
}

// Only encode 1 runs the text through the decoder. Without the attribute, or with 0, the text is
// the password itself, even if it looks encoded.
void TestDeviceListFile::passwordsFollowTheEncodeAttribute_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("encode");
    QTest::addColumn<QString>("expected");
    const QByteArray coded = PasswordCipher::encodeLegacy(QStringLiteral("pässwort")).toLatin1();
    QTest::newRow("encoded") << coded << QByteArray("1") << QStringLiteral("pässwort");
    QTest::newRow("no encode: plain") << QByteArray("secret") << QByteArray() << QStringLiteral("secret");
    QTest::newRow("encode 0: plain") << coded << QByteArray("0") << QString::fromLatin1(coded);
    // A text the decoder cannot read gives an empty password, and the device is still imported.
    QTest::newRow("encode 1, not the stored form") << QByteArray("secret") << QByteArray("1") << QString();
}

void TestDeviceListFile::passwordsFollowTheEncodeAttribute()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, encode);
    QFETCH(QString, expected);
    // The raw string ends inside the opening quote of Password; the quote that closes it is
    // appended after the value.
    QByteArray attributes = R"(DeviceName="A" IP="127.0.0.1" MediaPort="1" Password=")" + password + "\"";
    if (!encode.isEmpty())
        attributes += " encode=\"" + encode + "\"";
    Contents contents;
    QCOMPARE(parse(tree(device(attributes)), &contents), Error::None);
    // value(0) gives an empty entry when nothing was read, so a failure shows up as a mismatch and
    // not as an index out of range.
    QCOMPARE(contents.devices.value(0).password, expected);
}

// Each row names the exact error, which also fixes which check comes first where several would
// apply.
void TestDeviceListFile::craftedFilesAreRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("error");
    // A valid device placed in front of the bad part in many rows. parse has already met it when
    // the error turns up, so it shows that nothing read earlier is handed out.
    const QByteArray good = device(R"(DeviceName="A" IP="127.0.0.1" MediaPort="1")");
    const QByteArray longName(kMaxNameLength + 1, 'x');
    QTest::newRow("oversized name") << tree(good + device("DeviceName=\"" + longName + "\" IP=\"h\" MediaPort=\"2\""))
                                    << int(Error::FieldTooLong);
    QTest::newRow("oversized password")
        << tree(good + device("DeviceName=\"B\" IP=\"h\" MediaPort=\"2\" Password=\"" + QByteArray(65, 'p') + "\""))
        << int(Error::FieldTooLong);
    // 1000 bytes are 1336 Base64 characters: the text is acceptable in length, but the decoded
    // record has the wrong size.
    QTest::newRow("record too short") << tree(good + device(R"(DeviceName="B" IP="h" MediaPort="2")",
                                                            QByteArray(1000, 'A').toBase64()))
                                      << int(Error::BadRecord);
    // 1536 bytes are 2048 Base64 characters. The error is that of an overlong text, not of a bad
    // record, so the length is checked on the encoded form.
    QTest::newRow("record too long") << tree(good + device(R"(DeviceName="B" IP="h" MediaPort="2")",
                                                           QByteArray(1536, 'A').toBase64()))
                                     << int(Error::FieldTooLong);
    // The record must match in size to the byte; one missing is enough to refuse it.
    QTest::newRow("record one byte short") << tree(device(R"(DeviceName="B" IP="h" MediaPort="2")",
                                                          QByteArray(kInfoRecordSize - 1, 'A').toBase64()))
                                           << int(Error::BadRecord);
    QTest::newRow("record not Base64") << tree(device(R"(DeviceName="B" IP="h" MediaPort="2")", "@@@@"))
                                       << int(Error::BadRecord);
    QTest::newRow("port too big") << tree(device(R"(DeviceName="B" IP="h" MediaPort="70000")"))
                                  << int(Error::BadPort);
    QTest::newRow("port negative") << tree(device(R"(DeviceName="B" IP="h" MediaPort="-1")")) << int(Error::BadPort);
    // A number must fill the whole attribute: 80x is not read as 80. A proper number outside the
    // port range gives BadPort instead.
    QTest::newRow("port not a number") << tree(device(R"(DeviceName="B" IP="h" MediaPort="80x")"))
                                       << int(Error::BadNumber);
    // The elements are never closed, so TooDeep rather than NotXml shows that parsing stops at the
    // depth limit and does not run on to the end of the text.
    QByteArray deep = "<a>";
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    QTest::newRow("deep nesting") << tree(good + deep) << int(Error::TooDeep);
    QTest::newRow("element inside rsp") << tree("<NO DeviceName=\"B\"><rsp><x/></rsp></NO>") << int(Error::TooDeep);
    QTest::newRow("nesting in a group member")
        << tree(good + "<Group Name=\"G\"><NO DeviceName=\"A\"><x><y/></x></NO></Group>") << int(Error::TooDeep);
    QTest::newRow("oversized channel text")
        << tree("<Virtual DeviceName=\"V\"><channel>" + QByteArray(kMaxChannelTextLength + 1, 'x')
                + "</channel></Virtual>")
        << int(Error::FieldTooLong);
    QTest::newRow("oversized group name") << tree(good + "<Group Name=\"" + longName + "\"/>") << int(Error::FieldTooLong);
    QTest::newRow("sealed password too long")
        << tree(device("DeviceName=\"B\" IP=\"h\" MediaPort=\"2\" encode=\"2\" Password=\""
                       + QByteArray(kMaxSealedPasswordLength + 1, 'p') + "\""))
        << int(Error::FieldTooLong);
    // The file itself states how much work the key derivation takes. An excessive number is
    // refused while reading, before any key is derived.
    QTest::newRow("work factor too large")
        << "<tree PasswordIterations=\"99999999\">" + good + "</tree>" << int(Error::BadNumber);
    // A missing ChannelNo is an error and is not taken as 0 or as the whole device.
    QTest::newRow("group channel without number")
        << tree(good + "<Group Name=\"G\"><NO DeviceName=\"A\"><GroupChannel/></NO></Group>") << int(Error::BadNumber);
    // 65536 is one more than 16 bits can hold.
    QTest::newRow("group channel number too big")
        << tree(good + "<Group Name=\"G\"><NO DeviceName=\"A\"><GroupChannel ChannelNo=\"65536\"/></NO></Group>")
        << int(Error::BadNumber);
    QTest::newRow("not closed") << QByteArray("<tree>") + good << int(Error::NotXml);
    QTest::newRow("not XML") << QByteArray("\x01\x02 binary") << int(Error::NotXml);
    // Blanks alone are not XML either, so getting TooLarge means the size is checked before
    // parsing begins.
    QTest::newRow("too large") << QByteArray(kMaxFileSize + 1, ' ') << int(Error::TooLarge);
}

// On failure the caller gets empty lists, never part of a file, along with an error that has a
// text to show.
void TestDeviceListFile::craftedFilesAreRefusedWhole()
{
    QFETCH(QByteArray, file);
    QFETCH(int, error);
    Contents contents;
    QString detail;
    QCOMPARE(int(parse(file, &contents, &detail)), error);
    QVERIFY(contents.devices.isEmpty());
    QVERIFY(contents.groups.isEmpty());
    QVERIFY(!errorText(Error(error)).isEmpty());
}

// Once a group has appeared, a device element at the top level is no longer read as a device. B
// and the unknown element are counted as skipped, which makes 2, and the file is still accepted.
void TestDeviceListFile::aGroupEndsTheDevicePart()
{
    const QByteArray file = tree(device(R"(DeviceName="A" IP="h" MediaPort="1")")
                                 + "<Group Name=\"G\"><NO DeviceName=\"A\"/></Group>"
                                 + device(R"(DeviceName="B" IP="h" MediaPort="2")") + "<Other/>");
    Contents contents;
    QCOMPARE(parse(file, &contents), Error::None);
    QCOMPARE(contents.devices.size(), 1);
    QCOMPARE(contents.devices.at(0).name, QStringLiteral("A"));
    QCOMPARE(contents.groups.size(), 1);
    QCOMPARE(contents.skipped, 2);
}

// Device names may contain underscores themselves, so only the last one separates the channel:
// Cam_1_4 is channel 4 of Cam_1. Channel numbers in these texts start at 1, which is why 0 is
// refused.
void TestDeviceListFile::channelTextsSplitAtTheLastUnderscore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("channel");
    QTest::newRow("Hall_3") << QStringLiteral("Hall_3") << true << QStringLiteral("Hall") << 3;
    QTest::newRow("name with _") << QStringLiteral("Lobby_Cam_2") << true << QStringLiteral("Lobby_Cam") << 2;
    QTest::newRow("renamed import") << QStringLiteral("Cam_1_4") << true << QStringLiteral("Cam_1") << 4;
    QTest::newRow("channel 0") << QStringLiteral("Hall_0") << false << QString() << 0;
    QTest::newRow("not a number") << QStringLiteral("Hall_x") << false << QString() << 0;
    QTest::newRow("no _") << QStringLiteral("Hall") << false << QString() << 0;
    QTest::newRow("negative") << QStringLiteral("Hall_-2") << false << QString() << 0;
}

void TestDeviceListFile::channelTextsSplitAtTheLastUnderscore()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, device);
    QFETCH(int, channel);
    QString name;
    int number = 0;
    QCOMPARE(splitChannelText(text, &name, &number), ok);
    if (ok) {
        QCOMPARE(name, device);
        QCOMPARE(number, channel);
        // The text counts channels from 1 while channelText takes an index from 0: Hall_3 splits
        // into Hall and 3, and index 2 builds Hall_3 again.
        QCOMPARE(channelText(name, number - 1), text);
    }
}

// The ChannelNum attribute is only a fallback. It is used when both count bytes are 0 or both are
// 0xCD, and only for a value that fits the byte; 256 does not, so the count stays 0.
void TestDeviceListFile::writtenChannelCountFillsAnUnsetRecord_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("channelNum");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero record, 16") << 0 << 0 << QStringLiteral("16") << 16;
    QTest::newRow("unset 0xCD, 8") << 0xCD << 0xCD << QStringLiteral("8") << 8;
    QTest::newRow("zero record, 0") << 0 << 0 << QStringLiteral("0") << 0;
    QTest::newRow("zero record, 256") << 0 << 0 << QStringLiteral("256") << 0;
    QTest::newRow("zero record, empty") << 0 << 0 << QString() << 0;
    // The record's own count of 4 stands against the 16 in the attribute.
    QTest::newRow("record has its count") << 4 << 4 << QStringLiteral("16") << 4;
    // 0 and 1 do not agree, so the record does not count as unset and is left alone.
    QTest::newRow("bytes differ") << 0 << 1 << QStringLiteral("16") << 0;
}

void TestDeviceListFile::writtenChannelCountFillsAnUnsetRecord()
{
    QFETCH(int, count);
    QFETCH(int, check);
    QFETCH(QString, channelNum);
    QFETCH(int, expected);
    QByteArray attributes = R"(DeviceName="A" IP="h" MediaPort="1")";
    // A null text leaves the attribute out altogether, so that row tests a file without
    // ChannelNum.
    if (!channelNum.isNull())
        attributes += " ChannelNum=\"" + channelNum.toLatin1() + "\"";
    Contents contents;
    QCOMPARE(parse(tree(device(attributes, record(uint8_t(count), uint8_t(check)).toBase64())), &contents), Error::None);
    // A copy is taken because applyChannelNum changes the record it is given in place.
    DeviceEntry entry = contents.devices.value(0);
    applyChannelNum(entry.info, entry);
    QCOMPARE(int(uint8_t(entry.info.at(kChannelCountByte))), expected);
}

// The tamper column holds an instruction for the test: empty leaves the file alone, flip changes
// one character and cut removes four.
void TestDeviceListFile::sealedPasswordsOpenOnlyWithTheirPassphrase_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QByteArray>("tamper"); // a sealed text replaced by this one
    QTest::addColumn<bool>("opens");
    // The rows are collected in a list first, so that each has a fixed index by which a part can
    // pick it.
    struct Row
    {
        const char *name;
        QString passphrase;
        QByteArray tamper;
        bool opens;
    };
    const QList<Row> rows{
        {"its passphrase", QStringLiteral("correct horse"), QByteArray(), true},
        {"wrong passphrase", QStringLiteral("correct horsE"), QByteArray(), false},
        {"no passphrase", QString(), QByteArray(), false},
        {"sealed text changed", QStringLiteral("correct horse"), QByteArray("flip"), false},
        {"sealed text cut", QStringLiteral("correct horse"), QByteArray("cut"), false},
    };
    // Each row derives the file key twice at the full work factor, which keeps a core busy for a
    // second: CTest runs the rows in parts side by side.
    const TestPart part = testPart();
    // Only the rows that belong to this part are added, so a single run may cover just some of
    // them.
    for (int i = 0; i < rows.size(); ++i)
        if (part.keeps(i))
            QTest::newRow(rows[i].name) << rows[i].passphrase << rows[i].tamper << rows[i].opens;
}

// The file is always sealed under the same passphrase; the one from the row is used only for
// opening it.
void TestDeviceListFile::sealedPasswordsOpenOnlyWithTheirPassphrase()
{
    QFETCH(QString, passphrase);
    QFETCH(QByteArray, tamper);
    QFETCH(bool, opens);
    ZKDevice hall;
    hall.Name = QStringLiteral("Hall");
    hall.Address = QStringLiteral("127.0.0.5");
    hall.Password = QStringLiteral("geheim-Passwort-mit-mehr-als-32-Zeichen");
    ZKDevice lobby;
    lobby.Name = QStringLiteral("Lobby");
    lobby.Address = QStringLiteral("127.0.0.6");
    lobby.Password = QStringLiteral("pässwort");
    // This device has no password, which lets the test follow an empty one through sealing and
    // opening.
    ZKDevice open;
    open.Name = QStringLiteral("Open");
    open.Address = QStringLiteral("127.0.0.7");
    QByteArray file = write({&hall, &lobby, &open}, {}, QStringLiteral("correct horse"));
    QVERIFY(!file.isEmpty());
    // Neither the passwords nor their old stored form are in the file.
    for (const ZKDevice *d : {&hall, &lobby}) {
        // Both encodings are searched because the ä in the second password is two bytes in UTF-8
        // and one in Latin-1.
        QVERIFY(!file.contains(d->Password.toUtf8()));
        QVERIFY(!file.contains(d->Password.toLatin1()));
        const QString legacy = PasswordCipher::encodeLegacy(d->Password);
        // An empty search text is found in any file, so a password without an old stored form has
        // to be left out of this check.
        QVERIFY(legacy.isEmpty() || !file.contains(legacy.toLatin1()));
    }
    // All three devices carry the mark, the one without a password included.
    QCOMPARE(file.count("encode=\"2\""), 3);
    if (!tamper.isEmpty()) {
        // The search begins at Lobby's name, so it meets that device's password and not Hall's.
        // The 10 skips the characters of Password=" to reach the first one of the value.
        const qsizetype at = file.indexOf("Password=\"", file.indexOf("Lobby")) + 10;
        if (tamper == "cut")
            file.remove(at, 4);
        else
            file[at + 20] = file.at(at + 20) == 'A' ? 'B' : 'A';
    }

    Contents contents;
    QCOMPARE(parse(file, &contents), Error::None);
    QVERIFY(contents.hasSealedPasswords());
    // Read without the passphrase, no password is there.
    for (const DeviceEntry &d : std::as_const(contents.devices))
        QVERIFY(d.password.isEmpty());
    QCOMPARE(openPasswords(&contents, passphrase), opens);
    // All or nothing: only Lobby's text was altered, yet Hall's intact password must stay closed
    // as well.
    const QStringList expected = opens ? QStringList{hall.Password, lobby.Password, QString()}
                                       : QStringList{QString(), QString(), QString()};
    QStringList passwords;
    for (const DeviceEntry &d : std::as_const(contents.devices))
        passwords << d.password;
    QCOMPARE(passwords, expected);
    // After a failed attempt the contents still report sealed passwords; after a successful one
    // they no longer do.
    QCOMPARE(contents.hasSealedPasswords(), !opens);
}

// memberChannels runs parallel to members: entry 0 belongs to Hall and entry 1 to V. Channel
// numbers are kept as written.
void TestDeviceListFile::groupMembersNameTheirChannels()
{
    const QByteArray file = tree(device(R"(DeviceName="Hall" IP="h" MediaPort="1")")
                                 + R"(<Group Name="Part"><NO DeviceName="Hall"><GroupChannel ChannelNo="1"/>)"
                                   R"(<GroupChannel ChannelNo="3"/></NO>)"
                                   R"(<Virtual DeviceName="V"><channel>Hall_1</channel><channel>Hall_4</channel>)"
                                   R"(<GroupChannel Device="Hall" ChannelNo="3"/></Virtual></Group>)"
                                 + R"(<Group Name="Old"><NO DeviceName="Hall"/></Group>)");
    Contents contents;
    QCOMPARE(parse(file, &contents), Error::None);
    QCOMPARE(contents.groups.size(), 2);
    const GroupEntry &part = contents.groups.at(0);
    QCOMPARE(part.members, (QStringList{QStringLiteral("Hall"), QStringLiteral("V")}));
    QCOMPARE(part.memberChannels.size(), 2);
    QCOMPARE(part.memberChannels.at(0).size(), 2);
    QCOMPARE(part.memberChannels.at(0).at(0).channel, 1);
    QCOMPARE(part.memberChannels.at(0).at(1).channel, 3);
    // V also lists Hall_1 and Hall_4 as channel texts, but only its GroupChannel element selects a
    // channel for the group, and that element names the real device too.
    QCOMPARE(part.memberChannels.at(1).size(), 1);
    QCOMPARE(part.memberChannels.at(1).at(0).device, QStringLiteral("Hall"));
    QCOMPARE(part.memberChannels.at(1).at(0).channel, 3);
    // An older file's member stands for the whole device.
    QCOMPARE(contents.groups.at(1).memberChannels.size(), 1);
    QVERIFY(contents.groups.at(1).memberChannels.at(0).isEmpty());
}

// In UTF-8 these letters take one, three and two bytes, so a limit counted in bytes would turn
// away names that are within it by characters.
void TestDeviceListFile::namesAtTheLimitComeBackWhole_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::newRow("Latin") << QChar(u'n');
    QTest::newRow("Chinese") << QChar(u'\u540d');
    QTest::newRow("Cyrillic") << QChar(u'\u0436');
}

// What the name fields let through, the file writes and reads back: the device, the virtual
// device's channel texts that carry the device's name, the group and its member.
void TestDeviceListFile::namesAtTheLimitComeBackWhole()
{
    QFETCH(QChar, letter);
    const QString deviceName(kMaxItemNameLength, letter);
    // The last letter differs so that the group's name is as long as the device's without being
    // equal to it. The virtual device gets its own ending for the same reason.
    const QString groupName = QString(kMaxItemNameLength - 1, letter) + QLatin1Char('G');
    ZKDevice hall;
    hall.Name = deviceName;
    hall.Address = QStringLiteral("127.0.0.5");
    hall.ChannelNum = 4;
    ZKDevice v;
    v.Name = QString(kMaxItemNameLength - 1, letter) + QLatin1Char('V');
    v.IsVirtualDevice = true;
    quint64 mask = 0;
    // Index 3 is the last of Hall's four channels and is written with the number 4.
    v.addVirtualChannels(&hall, 3, mask);
    QCOMPARE(v.getVirtualChannels().size(), 1);
    ZKGroup group(groupName, 0, nullptr);
    group.devices().append(new ZKGroupDevice(&hall, 0, &group));

    const QByteArray file = write({&hall, &v}, {&group});
    QVERIFY(!file.isEmpty());
    Contents contents;
    QString detail;
    QCOMPARE(parse(file, &contents, &detail), Error::None);
    QCOMPARE(contents.devices.size(), 2);
    QCOMPARE(contents.devices.at(0).name, deviceName);
    QCOMPARE(contents.devices.at(1).name, v.Name);
    // The channel text is the full-length device name plus an underscore and the number, so the
    // limit on channel texts has to leave room for more than a name.
    QCOMPARE(contents.devices.at(1).channels, QStringList{channelText(deviceName, 3)});
    QCOMPARE(contents.groups.size(), 1);
    QCOMPARE(contents.groups.at(0).name, groupName);
    QCOMPARE(contents.groups.at(0).members, QStringList{deviceName});
}

// In each row just one of the two names is too long, so the name reported must be that one.
void TestDeviceListFile::aNameBeyondTheLimitIsNotWritten_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QString>("refused");
    const QString device298(298, QLatin1Char('d'));
    const QString group300(300, QLatin1Char('g'));
    QTest::newRow("device") << device298 << QStringLiteral("Entrance") << device298;
    QTest::newRow("group") << QStringLiteral("Hall") << group300 << group300;
}

// Names stored before the fields had their limit: the file is not written rather than written
// unreadable, and the caller learns which name to shorten.
void TestDeviceListFile::aNameBeyondTheLimitIsNotWritten()
{
    QFETCH(QString, deviceName);
    QFETCH(QString, groupName);
    QFETCH(QString, refused);
    ZKDevice hall;
    hall.Name = deviceName;
    hall.Address = QStringLiteral("127.0.0.5");
    ZKGroup group(groupName, 0, nullptr);
    QString tooLong;
    // The passphrase is given as empty only to reach the last argument. An empty result means that
    // nothing was written, and tooLong then holds the offending name in full.
    QVERIFY(write({&hall}, {&group}, QString(), &tooLong).isEmpty());
    QCOMPARE(tooLong, refused);
}

// The cases need no widgets, so the test runs on a core application without a GUI.
QTEST_GUILESS_MAIN(TestDeviceListFile)
#include "tst_devicelistfile.moc"
