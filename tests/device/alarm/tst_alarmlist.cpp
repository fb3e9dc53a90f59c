// The alarm list: the 500-alarm cap, type filters that keep but hide, and the reactions of a
// channel's linkage strategy (recording, picture, pop-up, sound) with their timers.
#include "alarmtestsupport.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkalarmrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>

#include <cerrno>

// Feeds alarms into the alarm list and follows them to its rows, signals and reactions. An alarm
// goes through alarm() into Model_Alarms, which records it, shows it if the type filter allows,
// and starts what the channel's strategy asks for. A recording media object and a fake pop-up host
// note what the list wants done, so no device or real window is needed. Recordings and pop-ups run
// on timers whose minute is shortened to 100 ms, or stretched to an hour where a test moves the
// timer itself.
class TestAlarmList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void the501stAlarmFreesTheOldest();
    void theCapFreesAHiddenRecordsShownRowToo();
    void clearingRestartsTheSequence();
    void filterKeepsButHides();
    void headersAreTheAlarmTableColumns();
    void unknownChannelIsDiscarded();
    void repeatedAlarmsShareOneRecordingStoppedAfterTheLast();
    void recordingFailuresLeaveNoFile_data();
    void recordingFailuresLeaveNoFile();
    void aFileTheDiskRefusesEndsTheRecordingWithItsReason();
    void previewAsksForTheStreamTheDeviceCanGive_data();
    void previewAsksForTheStreamTheDeviceCanGive();
    void pictureIsTakenOnTheDevice();
    void soundOnlyNeedsNoRunningEntry();
    void reassignedStrategyReplacesTheReactions();
    void popupsCascadeFromTheCentreAndWrap();
    void popupsKeepClearOfTheDialogInUse_data();
    void popupsKeepClearOfTheDialogInUse();
    void popupsStopAt32AndWhileOtherWindowsAreOpen();
    void alarmFloodKeepsOneWindowPerChannelAndAtMost32_data();
    void alarmFloodKeepsOneWindowPerChannelAndAtMost32();
    void closingAPopupByHandLowersTheCount();
    void popupTimerClosesThePopup();
    void refusedPopupCloseKeepsOneWindow_data();
    void refusedPopupCloseKeepsOneWindow();
    void stoppingAChannelWithoutEntryChangesNothing();
    void virtualChannelsFollowTheirVirtualDevice();
    void stopAllEndsRecordingsAndPopups();
    void groupDevicesAndTheTreeReachTheListThroughTheHooks();

private:
    ZKAlarmConfig *useStrategy(ZKGroupChannel *channel, int type);
    // Hands an alarm straight to the list, past the device's subscription. channel counts from 0,
    // and state 1 starts an alarm while 0 ends it.
    void alarm(int channel, int type = 0, int state = 1)
    {
        m_alarms->addAlarm(m_f->groupDevice(), channelBlock(channel, state), type);
    }

    std::unique_ptr<AlarmFixture> m_f;
    std::unique_ptr<Model_Alarms> m_alarms;
    // Shared with the media object given to the list, so the test can read the calls and switch
    // failures on while the list uses it.
    std::shared_ptr<RecordingMedia::Shared> m_media;
    FakePopupHost m_host;
    // A plain object is enough, because the list only looks at its children by name.
    QObject m_mainWindow;
    // The manager's object, made anew in init(). One strategy serves all channels of a test.
    ZKAlarmConfigStrategy *m_strategy = nullptr;
};

void TestAlarmList::initTestCase()
{
    loadEnglishTexts();
    AppConfig::instance();
}

void TestAlarmList::init()
{
    m_f = std::make_unique<AlarmFixture>();
    // Forty channels, to go past the limit of 32 open pop-ups.
    m_f->addDevice(QStringLiteral("Door"), 40);
    // The sequence number and the length of a minute belong to the classes, not to an instance, so
    // a previous test's values would still be in force.
    Model_Alarm::resetSequence();
    Model_Alarms::setMinuteMs(100);
    m_alarms = std::make_unique<Model_Alarms>();
    m_media = std::make_shared<RecordingMedia::Shared>();
    m_media->clock.start();
    m_alarms->setMedia(new RecordingMedia(m_media));
    // Replaced by value: the list is given the address of the member, which stays the same from
    // test to test.
    m_host = FakePopupHost();
    m_alarms->setPopupHost(&m_host);
    m_alarms->setMainWindow(&m_mainWindow);
    m_strategy = ZKAlarmConfigModelMng::instance()->addStrategy(QStringLiteral("Test"));
}

void TestAlarmList::cleanup()
{
    // Ends running recordings and pop-ups while the channels and the host they refer to still
    // exist.
    m_alarms->stopAllAlarmActions(); // as the main window does when it closes
    m_alarms.reset();
    // Entries of pop-ups that are already gone are null, and deleting null does nothing.
    for (const auto &p : m_host.made)
        delete p.data();
    m_f.reset();
    // Puts back the real minute, which is not tied to any one list.
    Model_Alarms::setMinuteMs(60000);
}

// Gives the channel the common strategy and returns the live reaction for the alarm type, or null
// if there is none. A flag set through one channel therefore holds for every channel with this
// strategy, and it takes effect without being saved.
ZKAlarmConfig *TestAlarmList::useStrategy(ZKGroupChannel *channel, int type)
{
    channel->alarmStrategyID = m_strategy->ID;
    for (ZKAlarmConfig *c : ZKAlarmConfigModelMng::instance()->configsOfChannel(channel))
        if (c->AlarmType == type)
            return c;
    return nullptr;
}

void TestAlarmList::the501stAlarmFreesTheOldest()
{
    // Starts and ends alternate, so ended alarms count towards the 500 as well.
    for (int i = 0; i < 500; ++i)
        alarm(i % 4, 0, i % 2);
    QCOMPARE(m_alarms->alarms().size(), 500);
    QCOMPARE(m_alarms->rows()->rowCount(), 500);
    // A QPointer turns null when its object is deleted, which tells a freed record from one merely
    // taken off the list.
    QPointer<Model_Alarm> oldest = m_alarms->alarms().first();
    Model_Alarm *second = m_alarms->alarms().at(1);
    QSignalSpy removed(m_alarms.get(), &Model_Alarms::alarmRemoved);

    alarm(3, 2, 1);
    QCOMPARE(m_alarms->alarms().size(), 500);
    QCOMPARE(m_alarms->rows()->rowCount(), 500);
    QVERIFY(oldest.isNull()); // freed, not kept until the end of the process
    QCOMPARE(removed.size(), 1);
    QCOMPARE(m_alarms->alarms().first(), second);
    // The rows run the other way round: alarms() has the oldest first, the table the newest on
    // top. After the 501st alarm row 0 is the last record and row 499 the one that was second.
    auto recordAt = [&](int row) {
        return m_alarms->rows()->item(row, 0)->data(Model_Alarm::kRecordRole).value<Model_Alarm *>();
    };
    QCOMPARE(recordAt(0), m_alarms->alarms().last());
    QCOMPARE(recordAt(0)->type(), 2);
    QCOMPARE(recordAt(499), second);
}

// One shown motion alarm and 499 hidden ones fill the list. The next hidden alarm pushes out the
// oldest, which is the one on show, so the table shrinks although the number of records stays 500.
void TestAlarmList::theCapFreesAHiddenRecordsShownRowToo()
{
    m_alarms->setAlarmTypeFilter({0});
    alarm(0, 0);
    for (int i = 0; i < 499; ++i)
        alarm(1, 1);
    QCOMPARE(m_alarms->rows()->rowCount(), 1);
    alarm(1, 1);
    // The only shown row belonged to the freed record: it goes with it.
    QCOMPARE(m_alarms->rows()->rowCount(), 0);
    QCOMPARE(m_alarms->alarms().size(), 500);
}

void TestAlarmList::clearingRestartsTheSequence()
{
    alarm(0);
    alarm(1);
    QCOMPARE(m_alarms->alarms().last()->sequence(), 2);
    // The e-map keeps its own marks and has to be told of the clearing once.
    QSignalSpy cleared(m_alarms.get(), &Model_Alarms::clearAllAlarmForEmap);
    m_alarms->clearAlarms();
    QCOMPARE(cleared.size(), 1);
    QVERIFY(m_alarms->alarms().isEmpty());
    QCOMPARE(m_alarms->rows()->rowCount(), 0);
    // Emptying the rows must not take the columns with them.
    QCOMPARE(m_alarms->rows()->columnCount(), 8);
    alarm(2);
    QCOMPARE(m_alarms->alarms().last()->sequence(), 1);
}

// A filtered alarm is still recorded and still reported to the e-map, but gets no row and plays no
// sound. Widening the filter brings the row back without catching up on the sound.
void TestAlarmList::filterKeepsButHides()
{
    ZKAlarmConfig *input = useStrategy(m_f->channel(1), 1);
    input->TriggerSound = true;
    QSignalSpy emap(m_alarms.get(), &Model_Alarms::sendAlarmInfoForEmap);
    m_alarms->setAlarmTypeFilter({0, 2});
    alarm(1, 1, 1);
    QCOMPARE(m_alarms->alarms().size(), 1);
    QCOMPARE(m_alarms->rows()->rowCount(), 0);
    QVERIFY(m_media->sounds.isEmpty());
    QCOMPARE(emap.size(), 1); // the e-map hears of it whatever the filter
    alarm(2, 0, 1);
    QCOMPARE(m_alarms->rows()->rowCount(), 1);

    m_alarms->setAlarmTypeFilter({0, 1, 2, 3});
    // The rows are rebuilt in their usual order, with the later motion alarm above the input alarm
    // that was hidden when it came.
    QCOMPARE(m_alarms->rows()->rowCount(), 2);
    QCOMPARE(m_alarms->rows()->item(1, 4)->text(), uiText(331));
    QCOMPARE(m_alarms->rows()->item(0, 4)->text(), uiText(330));
    QVERIFY(m_media->sounds.isEmpty()); // widening the filter plays nothing afterwards
}

void TestAlarmList::headersAreTheAlarmTableColumns()
{
    // The numbers of the header texts in column order; the checks on columns 4, 6 and 7 in the
    // other tests depend on this order.
    const int texts[] = {335, 336, 337, 1487, 338, 1630, 339, 340};
    QCOMPARE(m_alarms->rows()->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(m_alarms->rows()->horizontalHeaderItem(c)->text(), uiText(texts[c]));
        // The alignment value also carries a vertical part, so only the horizontal bits are
        // compared.
        QCOMPARE(m_alarms->rows()->horizontalHeaderItem(c)->textAlignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
    }
    QCOMPARE(m_alarms->typeFilter(), (QVector<int>{0, 1, 2, 3}));
}

void TestAlarmList::unknownChannelIsDiscarded()
{
    QSignalSpy emap(m_alarms.get(), &Model_Alarms::sendAlarmInfoForEmap);
    // The device's channels end at 39. An alarm for channel 77 leaves no record, no row and no
    // signal, and does not use up a sequence number.
    alarm(77);
    QVERIFY(m_alarms->alarms().isEmpty());
    QCOMPARE(m_alarms->rows()->rowCount(), 0);
    QCOMPARE(emap.size(), 0);
    QCOMPARE(Model_Alarm::lastSequence(), 0);
}

// Alarms on a channel that is already recording join that recording and restart its time. One
// preview and one file serve all three.
void TestAlarmList::repeatedAlarmsShareOneRecordingStoppedAfterTheLast()
{
    // An hour's minute: the recording's time runs out only when the test moves its timer on.
    constexpr int kHourMs = 3600000;
    // Its destructor returns to the 100 ms minute even when a failed check leaves the function
    // early.
    struct LongMinute
    {
        LongMinute() { Model_Alarms::setMinuteMs(kHourMs); }
        ~LongMinute() { Model_Alarms::setMinuteMs(100); }
    } longMinute;
    ZKAlarmConfig *motion = useStrategy(m_f->channel(2), 0);
    motion->TriggerRecord = true;
    motion->TriggerRecordTime = 5; // five hours
    const int period = 5 * kHourMs + 5;

    alarm(2);
    // The channel's entry is kept from one alarm to the next, so this pointer can be used
    // throughout the test.
    const ALARM_PROCESS_S *entry = m_alarms->actionOf(m_f->channel(2));
    QVERIFY(entry && entry->recordTimer);
    QVERIFY(entry->recordTimer->isActive());
    // Most of the period has gone when the next alarms come.
    entry->recordTimer->start(kHourMs);
    // The timer was just cut to one hour, so a remaining time above an hour can only come from
    // this alarm starting it again.
    alarm(2);
    entry->recordTimer->start(kHourMs);
    alarm(2);
    alarm(2, 0, 0); // the end of an alarm changes nothing
    // The second and third alarm opened no file of their own.
    QCOMPARE(m_media->startedFiles.size(), 1);
    QVERIFY(m_media->fileStops.isEmpty());
    // One period from the last alarm, not one for each alarm.
    QVERIFY2(entry->recordTimer->remainingTime() > kHourMs && entry->recordTimer->remainingTime() <= period,
             qPrintable(QString::number(entry->recordTimer->remainingTime())));
    // The period runs out: the recording stops.
    entry->recordTimer->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_media->fileStops.size(), 1, kEventWaitMs);
    QCOMPARE(m_media->calls.count(QStringLiteral("startPreview 2")), 1);
    QCOMPARE(m_media->calls.count(QStringLiteral("stopPreview 2")), 1);

    const QString file = m_media->startedFiles.first();
    QVERIFY(file.endsWith(QStringLiteral(".rf")));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_alarms->alarms().at(i)->recordPath(), file);
    // The alarm that ended carries no recording, although one was running when it came.
    QVERIFY(m_alarms->alarms().at(3)->recordPath().isEmpty());
    // With the newest on top, row 1 is the third alarm and row 0 the end of an alarm, whose cell
    // holds the text for no recording.
    QCOMPARE(m_alarms->rows()->item(1, 7)->text(), QFileInfo(file).fileName());
    QCOMPARE(m_alarms->rows()->item(0, 7)->text(), uiText(334));

    // The next alarm starts a new file.
    QTest::qWait(20);
    alarm(2);
    QCOMPARE(m_media->startedFiles.size(), 2);
    QVERIFY(m_alarms->alarms().last()->recordPath() == m_media->startedFiles.last());
}

// A preview that cannot be started is passed over silently; a file that cannot be opened is
// reported with text 342.
void TestAlarmList::recordingFailuresLeaveNoFile_data()
{
    QTest::addColumn<bool>("failPreview");
    QTest::addColumn<QStringList>("toasts");
    QTest::newRow("no preview") << true << QStringList();
    QTest::newRow("no record file") << false << QStringList{QStringLiteral("342")};
}

void TestAlarmList::recordingFailuresLeaveNoFile()
{
    QFETCH(bool, failPreview);
    QFETCH(QStringList, toasts);
    m_media->failPreview = failPreview;
    // Exactly one of the two steps fails in each row. The file step comes into play only once the
    // preview runs.
    m_media->failRecord = !failPreview;
    useStrategy(m_f->channel(0), 0)->TriggerRecord = true;
    m_f->hooks->toasts.clear();
    alarm(0);
    // In both cases the alarm itself stays listed, without a path.
    QVERIFY(m_alarms->alarms().first()->recordPath().isEmpty());
    QCOMPARE(m_alarms->rows()->item(0, 7)->text(), uiText(334));
    QStringList expected;
    for (const QString &t : toasts)
        expected << uiText(t.toInt());
    QCOMPARE(m_f->hooks->toasts, expected);
}

// The player reports a write error by an event sent to the list. The list has to stop the
// recording, remove the partial file, take the path off alarm and row, and name the channel and
// the reason.
void TestAlarmList::aFileTheDiskRefusesEndsTheRecordingWithItsReason()
{
    useStrategy(m_f->channel(1), 0)->TriggerRecord = true;
    m_f->hooks->toasts.clear();
    alarm(1);
    const ALARM_PROCESS_S *entry = m_alarms->actionOf(m_f->channel(1));
    QVERIFY(entry && entry->recordContext && entry->recordTimer);
    const QString file = m_media->startedFiles.first();
    // The test puts a file where the recording would be, so that its removal can be seen.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile started(file);
    QVERIFY(started.open(QIODevice::WriteOnly)); // what the player had written before it gave up
    started.close();

    // A failure of another stream is not this recording's.
    PlayContext other;
    // The context in the event tells whose recording failed; this one matches no entry, so nothing
    // may change.
    QRecordErrorEvent elsewhere(&other, QStringLiteral("No space left on device"), ENOSPC);
    QCoreApplication::sendEvent(m_alarms.get(), &elsewhere);
    QCOMPARE(entry->recordPath, file);

    QRecordErrorEvent failure(entry->recordContext, QStringLiteral("No space left on device"), ENOSPC);
    // sendEvent() delivers before it returns, so the results can be checked at once.
    QCoreApplication::sendEvent(m_alarms.get(), &failure);
    QCOMPARE(m_media->calls.count(QStringLiteral("stopRecordFile")), 1);
    QCOMPARE(m_media->calls.count(QStringLiteral("stopPreview 1")), 1);
    // The entry itself stays, with its path and context cleared, and can record again.
    QVERIFY(entry->recordPath.isEmpty());
    QVERIFY(!entry->recordContext);
    QVERIFY(!QFile::exists(file));
    QVERIFY(m_alarms->alarms().first()->recordPath().isEmpty());
    QCOMPARE(m_alarms->rows()->item(0, 7)->text(), uiText(334));
    QCOMPARE(m_f->hooks->toasts.size(), 1);
    QVERIFY2(m_f->hooks->toasts.first().contains(QStringLiteral("No space left on device"))
                 && m_f->hooks->toasts.first().contains(m_f->channel(1)->Name),
             qPrintable(m_f->hooks->toasts.first()));

    // The next alarm records again.
    alarm(1);
    // A failure ends only that recording; it does not switch the reaction off for the channel.
    QCOMPARE(m_media->startedFiles.size(), 2);
}

void TestAlarmList::previewAsksForTheStreamTheDeviceCanGive_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("ability"); // -1: no channel status
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("buffering");
    QTest::newRow("plain device") << 0 << -1 << 0 << 3;
    QTest::newRow("NVR without status") << 3 << -1 << 0 << 7;
    QTest::newRow("NVR main-stream channel") << 3 << 1 << 0 << 7;
    // Ability 0 of the channel asks for stream 1 and a buffering of 8. Without a status, or with
    // ability 1, an NVR gives stream 0 and 7, where a plain device has 0 and 3.
    QTest::newRow("NVR sub-stream channel") << 3 << 0 << 1 << 8;
}

void TestAlarmList::previewAsksForTheStreamTheDeviceCanGive()
{
    QFETCH(int, kind);
    QFETCH(int, ability);
    QFETCH(int, stream);
    QFETCH(int, buffering);
    ZKDevice *device = m_f->devices.first();
    device->kind = kind;
    if (ability >= 0) {
        // One record of 56 bytes for each of the 40 channels. Channel 3's starts at byte 168, and
        // its ability byte is the only one set apart from zero.
        QByteArray report(56 * 40, '\0');
        report[56 * 3 + ZKChannelStatus::kAbilityOffset] = char(ability);
        // channelStatus() gives read-only access, so the test casts that away to play the device's
        // part. The copy below fits only while ZKChannelStatus is 56 bytes long.
        const_cast<QVector<ZKChannelStatus> &>(device->channelStatus()).resize(40);
        std::memcpy(const_cast<QVector<ZKChannelStatus> &>(device->channelStatus()).data(), report.constData(),
                    size_t(report.size()));
    }
    useStrategy(m_f->channel(3), 0)->TriggerRecord = true;
    alarm(3);
    QCOMPARE(m_media->previews.size(), 1);
    const PreviewRequest r = m_media->previews.first();
    QCOMPARE(r.channel, 3);
    QCOMPARE(int(r.stream), stream);
    QCOMPARE(r.buffering, buffering);
    QCOMPARE(int(r.alarmPopup), 1);
    QCOMPARE(r.word12, 1);
    // The list asks to receive the frames itself; it is also the object that gets the record error
    // events.
    QCOMPARE(r.frameReceiver, m_alarms.get());
}

void TestAlarmList::pictureIsTakenOnTheDevice()
{
    useStrategy(m_f->channel(1), 0)->TriggerCapture = true;
    alarm(1);
    // Asked for once, and recorded in the alarm and in column 6. No recording is started with it.
    QCOMPARE(m_media->captures.size(), 1);
    const QString picture = m_media->captures.first();
    QVERIFY(picture.endsWith(QStringLiteral(".jpg")));
    QCOMPARE(m_alarms->alarms().first()->capturePath(), picture);
    QCOMPARE(m_alarms->rows()->item(0, 6)->text(), QFileInfo(picture).fileName());
    QVERIFY(m_alarms->alarms().first()->recordPath().isEmpty());

    // A refused picture is told; the row still names the file asked for.
    m_media->failCapture = true;
    m_f->hooks->toasts.clear();
    alarm(1);
    QCOMPARE(m_f->hooks->toasts, QStringList{uiText(341)});
    // The path is set even though the device refused, so a path on an alarm is no proof that a
    // picture exists.
    QVERIFY(!m_alarms->alarms().last()->capturePath().isEmpty());
}

// A sound is played and forgotten, so it needs no entry with timers. Of the three alarms only the
// two starts are heard.
void TestAlarmList::soundOnlyNeedsNoRunningEntry()
{
    useStrategy(m_f->channel(0), 0)->TriggerSound = true;
    alarm(0);
    alarm(0, 0, 0);
    alarm(0);
    QCOMPARE(m_alarms->actionCount(), 0);
    const QString file = AppConfig::instance()->soundMotionDetection.value();
    QCOMPARE(m_media->sounds, (QStringList{file, file}));
    // Another type with sound plays its own file.
    useStrategy(m_f->channel(0), 2)->TriggerSound = true;
    // The sound follows the alarm type, each with its own file from the configuration.
    alarm(0, 2);
    QCOMPARE(m_media->sounds.last(), AppConfig::instance()->soundVideoException.value());
}

// A running entry keeps the reactions it was made with. The mark on the channel makes the next
// alarm take them from the new strategy, and that alarm resets the mark to 0.
void TestAlarmList::reassignedStrategyReplacesTheReactions()
{
    ZKGroupChannel *ch = m_f->channel(0);
    useStrategy(ch, 0)->TriggerCapture = true;
    alarm(0);
    QCOMPARE(m_media->captures.size(), 1);
    ZKAlarmConfigStrategy *other = ZKAlarmConfigModelMng::instance()->addStrategy(QStringLiteral("Other"));
    ch->alarmStrategyID = other->ID;
    ch->alarmStrategyMark = 1;
    alarm(0);
    QCOMPARE(m_media->captures.size(), 1); // the new strategy takes no picture
    QCOMPARE(ch->alarmStrategyMark, 0);
}

void TestAlarmList::popupsCascadeFromTheCentreAndWrap()
{
    m_host.screen = QRect(0, 0, 1000, 3000);
    for (int ch = 0; ch < 12; ++ch)
        useStrategy(m_f->channel(ch), 0)->TriggerPopup = true;
    alarm(0);
    QCOMPARE(m_alarms->openPopups(), 1);
    QRect centred(0, 0, 400, 300);
    // A QRect of 1000 x 3000 has its centre at 499,1499, which puts a pop-up of 400 x 300 at
    // 300,1350.
    centred.moveCenter(QPoint(499, 1499));
    QCOMPARE(m_host.made[0]->geometry, centred);
    QVERIFY(m_host.made[0]->visible);
    // The title names the device and the channel number counted from 1.
    QCOMPARE(m_host.made[0]->title, QStringLiteral("%1(Door_1)").arg(uiText(344)));

    QPoint expected = centred.topLeft() + QPoint(30, 30);
    for (int ch = 1; ch < 12; ++ch) {
        alarm(ch);
        // Channel 9 sits at x 570 and still fits, as 570 + 400 = 970. Channel 10 would start at
        // 600 and pass the right edge at 999, so it goes to 30,30 and channel 11 to 60,60.
        if (400 + expected.x() > 999)
            expected = QPoint(30, 30);
        QCOMPARE(m_host.made[ch]->geometry.topLeft(), expected);
        expected += QPoint(30, 30);
    }
    QCOMPARE(m_alarms->openPopups(), 12);
    // The wrap happened: one pop-up sits at the left edge + 30, y 30.
    bool wrapped = false;
    for (const auto &p : m_host.made)
        wrapped = wrapped || p->geometry.topLeft() == QPoint(30, 30);
    QVERIFY(wrapped);

    // Pop-ups that would cross the bottom go back to y 30 and keep their x.
    m_alarms->stopAllAlarmActions();
    m_host.screen = QRect(0, 0, 3000, 500);
    // No pop-up is open any more, so the cascade starts from the centre and not from where it had
    // got to.
    alarm(0); // centred again on the new screen
    QRect c2(0, 0, 400, 300);
    c2.moveCenter(QPoint(1499, 249));
    QCOMPARE(m_host.made.last()->geometry, c2);
    // The first one is at 1300,100. Channel 3 reaches y 190 and ends at 490; y 220 would cross the
    // bottom of the 500 px screen, so channel 4 goes to y 30 while x moves on to 1420.
    const QList<QPoint> cascade{c2.topLeft() + QPoint(30, 30), c2.topLeft() + QPoint(60, 60),
                                c2.topLeft() + QPoint(90, 90), QPoint(c2.left() + 120, 30),
                                QPoint(c2.left() + 150, 60)};
    for (int ch = 1; ch <= cascade.size(); ++ch) {
        alarm(ch);
        QCOMPARE(m_host.made.last()->geometry.topLeft(), cascade.at(ch - 1));
    }
}

// A pop-up never lands on the dialog the operator works in (a click meant for its Download button
// must not hit it), wherever the dialog sits, and stays on the screen.
void TestAlarmList::popupsKeepClearOfTheDialogInUse_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("dialog");
    QTest::newRow("centred") << QRect(0, 0, 1920, 1080) << QRect(660, 340, 600, 400);
    QTest::newRow("left half") << QRect(0, 0, 1920, 1080) << QRect(0, 100, 900, 800);
    QTest::newRow("right edge") << QRect(0, 0, 1920, 1080) << QRect(1300, 0, 620, 1080);
    QTest::newRow("top, full width") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 600);
    // The dialog covers x 100 to 799, which leaves a strip 480 px wide on its right as the only
    // place with room for a pop-up of 400 x 300.
    QTest::newRow("most of a small screen") << QRect(0, 0, 1280, 800) << QRect(100, 80, 700, 640);
    // This screen does not begin at 0, so a position worked out without its origin would land on
    // the other screen.
    QTest::newRow("second screen") << QRect(1920, 0, 1600, 1000) << QRect(2400, 250, 640, 480);
}

// Twelve pop-ups make the cascade run on past its first places, so wrapped positions have to avoid
// the dialog as well.
void TestAlarmList::popupsKeepClearOfTheDialogInUse()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, dialog);
    m_host.screen = screen;
    m_host.workingDialog = dialog;
    for (int ch = 0; ch < 12; ++ch)
        useStrategy(m_f->channel(ch), 0)->TriggerPopup = true;
    for (int ch = 0; ch < 12; ++ch)
        alarm(ch);
    QCOMPARE(m_alarms->openPopups(), 12);
    for (const auto &p : m_host.made) {
        QVERIFY(p && p->visible);
        const QString where = QStringLiteral("%1,%2 %3x%4").arg(p->geometry.x()).arg(p->geometry.y())
                                  .arg(p->geometry.width()).arg(p->geometry.height());
        QVERIFY2(!p->geometry.intersects(dialog), qPrintable(where));
        QVERIFY2(screen.contains(p->geometry), qPrintable(where));
    }
}

// The limit and the open windows hold back only the pop-up, not the alarm's place in the list.
void TestAlarmList::popupsStopAt32AndWhileOtherWindowsAreOpen()
{
    for (int ch = 0; ch < 34; ++ch)
        useStrategy(m_f->channel(ch), 0)->TriggerPopup = true;
    for (int ch = 0; ch < 33; ++ch)
        alarm(ch);
    QCOMPARE(m_alarms->openPopups(), 32);
    QCOMPARE(m_host.made.size(), 32);
    QCOMPARE(m_alarms->alarms().size(), 33); // listed all the same

    m_alarms->stopChannelAlarmActions(m_f->channel(0));
    QCOMPARE(m_alarms->openPopups(), 31);
    // The remote-configuration window is open.
    QObject remote(&m_mainWindow);
    remote.setObjectName(QStringLiteral("remotesetWidget"));
    alarm(33);
    QCOMPARE(m_host.made.size(), 32);
    remote.setObjectName(QString());
    // A counted dialog is open.
    m_host.dialogs = 1;
    // Channel 33 alarmed while the first window was open and got nothing. The refusals are not
    // made up for later: a pop-up comes only with an alarm after both obstacles are gone.
    alarm(33);
    QCOMPARE(m_host.made.size(), 32);
    m_host.dialogs = 0;
    alarm(33);
    QCOMPARE(m_host.made.size(), 33);
    QCOMPARE(m_alarms->openPopups(), 32);
}

// A window can go away in three ways, and each has to give its place back exactly once.
void TestAlarmList::alarmFloodKeepsOneWindowPerChannelAndAtMost32_data()
{
    QTest::addColumn<QString>("freed"); // how the first window goes away
    QTest::newRow("closed by the operator") << QStringLiteral("user");
    QTest::newRow("gone by itself") << QStringLiteral("itself");
    QTest::newRow("alarm stopped") << QStringLiteral("stopped");
}

void TestAlarmList::alarmFloodKeepsOneWindowPerChannelAndAtMost32()
{
    QFETCH(QString, freed);
    // Forty channels alarm round after round, as a fleet does every few seconds.
    for (int ch = 0; ch < 40; ++ch)
        useStrategy(m_f->channel(ch), 0)->TriggerPopup = true;
    // 120 alarms give 32 windows: channels 32 to 39 find no place, and repeated alarms of the
    // others keep the window they have.
    for (int round = 0; round < 3; ++round)
        for (int ch = 0; ch < 40; ++ch)
            alarm(ch);
    QCOMPARE(m_host.made.size(), 32);
    QCOMPARE(m_host.visibleCount(), 32);
    QCOMPARE(m_alarms->openPopups(), 32);

    if (freed == QLatin1String("user"))
        m_host.made[0]->userCloses();
    else if (freed == QLatin1String("itself"))
        delete m_host.made[0].data();
    else
        m_alarms->stopChannelAlarmActions(m_f->channel(0));
    // Objects given to deleteLater() go only when such events are handled, and the test does not
    // return to the event loop here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_alarms->openPopups(), 31);

    // The freed place is taken once, by the next channel that alarms; the open windows are not
    // opened again.
    for (int round = 0; round < 2; ++round)
        for (int ch = 0; ch < 40; ++ch)
            alarm(ch);
    // Channel 0 alarms first in the round and takes the free place, which makes 33 windows in all.
    // A place counted as free twice would show here as a 34th.
    QCOMPARE(m_host.made.size(), 33);
    QCOMPARE(m_alarms->openPopups(), 32);
    QCOMPARE(m_host.visibleCount(), 32);
}

// Closing by hand frees the place and stops the timer, but the entry stays, so the channel's next
// alarm opens a new window.
void TestAlarmList::closingAPopupByHandLowersTheCount()
{
    useStrategy(m_f->channel(0), 0)->TriggerPopup = true;
    useStrategy(m_f->channel(1), 0)->TriggerPopup = true;
    alarm(0);
    alarm(1);
    QCOMPARE(m_alarms->openPopups(), 2);
    // The cascade's next place. It is not reset by the close, because another pop-up is still
    // open, and the reopened window takes it.
    const QPoint next = m_alarms->nextPopupPos();
    m_host.made[0]->userCloses();
    QCOMPARE(m_alarms->openPopups(), 1);
    QVERIFY(!m_alarms->actionOf(m_f->channel(0))->popup);
    // A timer left running could later close the window opened next for the same channel.
    QVERIFY(!m_alarms->actionOf(m_f->channel(0))->popupTimer->isActive());
    alarm(0);
    QCOMPARE(m_host.made.size(), 3);
    QCOMPARE(m_host.made.last()->geometry.topLeft(), next);
    QCOMPARE(m_alarms->openPopups(), 2);
}

void TestAlarmList::popupTimerClosesThePopup()
{
    // An hour's minute: the popup's time runs out only when the test moves its timer on, so
    // the checks hold however slowly the machine runs.
    constexpr int kHourMs = 3600000;
    struct LongMinute
    {
        LongMinute() { Model_Alarms::setMinuteMs(kHourMs); }
        ~LongMinute() { Model_Alarms::setMinuteMs(100); }
    } longMinute;
    ZKAlarmConfig *motion = useStrategy(m_f->channel(0), 0);
    motion->TriggerPopup = true;
    motion->TriggerPopupTime = 2; // two hours
    alarm(0);
    const ALARM_PROCESS_S *entry = m_alarms->actionOf(m_f->channel(0));
    QVERIFY(entry && entry->popupTimer);
    QVERIFY(entry->popupTimer->isActive());
    // Most of the popup's time has gone: one hour of it is left.
    entry->popupTimer->start(kHourMs);
    // The full time is two hours and the timer was set to one, so more than an hour left proves
    // the restart.
    alarm(0); // restarts the time
    QCOMPARE(m_host.made.size(), 1);
    QCOMPARE(m_alarms->openPopups(), 1);
    QVERIFY2(entry->popupTimer->remainingTime() > kHourMs, "the second alarm did not restart the popup's time");
    // The time runs out.
    entry->popupTimer->start(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_alarms->openPopups(), 0, kEventWaitMs);
    // The window is destroyed a little after it has stopped being counted, hence a wait of its
    // own.
    QTRY_VERIFY_WITH_TIMEOUT(m_host.made[0].isNull(), kEventWaitMs);
    QVERIFY(m_alarms->actionOf(m_f->channel(0))); // the entry stays for the next alarm
}

// The time-out and the operator's close have to handle a refusal in the same way.
void TestAlarmList::refusedPopupCloseKeepsOneWindow_data()
{
    QTest::addColumn<QString>("how"); // what asks the window to close
    QTest::newRow("its time runs out") << QStringLiteral("time-out");
    QTest::newRow("the operator's close") << QStringLiteral("user");
}

// A window's close can be refused (the exit question held every close): the pop-up stays on
// screen, counted and known to its channel, whose next alarm shows it again instead of opening a
// second one beside it. Once a close goes through, the next alarm opens exactly one.
void TestAlarmList::refusedPopupCloseKeepsOneWindow()
{
    // The window first refuses to close and later agrees, and the number of windows made shows
    // whether the channel was ever given a second one.
    QFETCH(QString, how);
    constexpr int kHourMs = 3600000;
    struct LongMinute
    {
        LongMinute() { Model_Alarms::setMinuteMs(kHourMs); }
        ~LongMinute() { Model_Alarms::setMinuteMs(100); }
    } longMinute;
    useStrategy(m_f->channel(0), 0)->TriggerPopup = true;
    alarm(0);
    const ALARM_PROCESS_S *entry = m_alarms->actionOf(m_f->channel(0));
    QVERIFY(entry && entry->popupTimer);
    QCOMPARE(m_host.made.size(), 1);
    const QPointer<FakePopup> first = m_host.made[0];
    // Asks for a close in the way the row names and returns once the request has been dealt with.
    const auto askToClose = [&] {
        if (how == QLatin1String("user")) {
            first->userCloses();
        } else {
            entry->popupTimer->start(0);
            // An inactive timer shows that the time-out has fired; whether the window really
            // closed is left to the caller's checks.
            QTRY_VERIFY_WITH_TIMEOUT(!entry->popupTimer->isActive(), kEventWaitMs);
        }
        // Completes a deletion that was put off, so that a window still present afterwards has
        // truly stayed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    first->refusesClose = true;
    askToClose();
    QVERIFY(first && first->visible);
    // The entry must keep hold of the window. If it let go, the next alarm would open another
    // beside it.
    QCOMPARE(entry->popup.data(), first.data());
    QCOMPARE(m_alarms->openPopups(), 1);
    alarm(0);
    QCOMPARE(m_host.made.size(), 1);
    QCOMPARE(m_host.visibleCount(), 1);
    QCOMPARE(m_alarms->openPopups(), 1);
    // The alarm also starts the time again, so the window gets another chance to close.
    QVERIFY(entry->popupTimer->isActive());

    // From here the close succeeds, and the count has to drop by one in spite of the earlier
    // refused attempt.
    first->refusesClose = false;
    askToClose();
    QVERIFY(!first);
    QVERIFY(!entry->popup);
    QCOMPARE(m_alarms->openPopups(), 0);
    alarm(0);
    QCOMPARE(m_host.made.size(), 2);
    QCOMPARE(m_host.visibleCount(), 1);
    QCOMPARE(m_alarms->openPopups(), 1);
}

void TestAlarmList::stoppingAChannelWithoutEntryChangesNothing()
{
    ZKAlarmConfig *motion = useStrategy(m_f->channel(0), 0);
    motion->TriggerRecord = true;
    alarm(0);
    QCOMPARE(m_alarms->actionCount(), 1);
    // None of these four calls matches an entry: a channel that never alarmed, two null pointers
    // and an ID of -1. The running recording must not be touched.
    m_alarms->stopChannelAlarmActions(m_f->channel(5));
    m_alarms->stopChannelAlarmActions(nullptr);
    m_alarms->stopDeviceAlarmActions(nullptr);
    m_alarms->stopVirtualChannelAlarmActions(-1);
    QCOMPARE(m_alarms->actionCount(), 1);
    // The untouched entry still ends its recording when its own time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(m_media->fileStops.size(), 1, kEventWaitMs); // its timer still finds it
}

// A channel shown under a virtual device takes that device's name, and its reactions stop with
// that device or by the virtual channel's ID, not with the real device behind it.
void TestAlarmList::virtualChannelsFollowTheirVirtualDevice()
{
    ZKDevice *real = m_f->devices.first();
    ZKDevice virtualDevice;
    virtualDevice.Name = QStringLiteral("Wall");
    ZKGroupChannel *ch = m_f->channel(4);
    ch->isVirtual = true;
    ch->setVirtualDevice(&virtualDevice);
    ch->VirtualChID = 55;
    ZKAlarmConfig *motion = useStrategy(ch, 0);
    motion->TriggerPopup = true;
    motion->TriggerRecord = true;
    alarm(4);
    // Wall comes from the virtual device; the 5 is channel 4 counted from 1.
    QCOMPARE(m_host.titles.last(), QStringLiteral("%1(Wall_5)").arg(uiText(344)));

    m_alarms->stopDeviceAlarmActions(real);
    QCOMPARE(m_alarms->actionCount(), 1);
    // 54 belongs to no channel here, while 55 is the ID set above.
    m_alarms->stopVirtualChannelAlarmActions(54);
    QCOMPARE(m_alarms->actionCount(), 1);
    m_alarms->stopVirtualChannelAlarmActions(55);
    QCOMPARE(m_alarms->actionCount(), 0);
    QCOMPARE(m_alarms->openPopups(), 0);
    QCOMPARE(m_media->fileStops.size(), 1);

    // The alarm makes a new entry, so that stopping by the virtual device can be tried as well.
    alarm(4);
    QCOMPARE(m_alarms->actionCount(), 1);
    m_alarms->stopDeviceAlarmActions(&virtualDevice);
    QCOMPARE(m_alarms->actionCount(), 0);
    // The virtual device is a local object, so the channel lets go of it before it is destroyed.
    ch->setVirtualDevice(nullptr);
    ch->isVirtual = false;
}

void TestAlarmList::stopAllEndsRecordingsAndPopups()
{
    for (int c = 0; c < 3; ++c) {
        ZKAlarmConfig *motion = useStrategy(m_f->channel(c), 0);
        motion->TriggerPopup = true;
        motion->TriggerRecord = true;
        alarm(c);
    }
    QCOMPARE(m_alarms->actionCount(), 3);
    QCOMPARE(m_media->startedFiles.size(), 3);
    m_alarms->stopAllAlarmActions();
    QCOMPARE(m_alarms->actionCount(), 0);
    QCOMPARE(m_alarms->openPopups(), 0);
    QCOMPARE(m_media->fileStops.size(), 3);
    QCOMPARE(m_media->calls.filter(QStringLiteral("stopPreview")).size(), 3);
    // Seven of this test's minutes. A timer that outlived its entry would fire in this time and
    // stop something twice.
    QTest::qWait(700); // no timer of a stopped entry fires
    QCOMPARE(m_media->fileStops.size(), 3);
}

// Takes the ways by which the rest of the program reaches the list: a group device forwarding an
// alarm, the tree removing a channel, and direct calls through the hooks.
void TestAlarmList::groupDevicesAndTheTreeReachTheListThroughTheHooks()
{
    ZKGroupDevice *gd = m_f->groupDevice();
    // forwardAlarm() passes alarms on only while the group device is active.
    gd->setActive(false);
    gd->forwardAlarm(channelBlock(0, 1), 0); // not subscribed: nothing
    QVERIFY(m_alarms->alarms().isEmpty());
    gd->setActive(true);
    gd->forwardAlarm(channelBlock(0, 1), 0);
    QCOMPARE(m_alarms->alarms().size(), 1);

    useStrategy(m_f->channel(6), 0)->TriggerRecord = true;
    gd->forwardAlarm(channelBlock(6, 1), 0);
    QCOMPARE(m_alarms->actionCount(), 1);
    // Removing the channel from the tree ends its reactions before the channel goes.
    QCOMPARE(m_f->model->deleteItem(m_f->model->indexOfChannel(m_f->channel(6))), 0);
    QCOMPARE(m_alarms->actionCount(), 0);
    QCOMPARE(m_media->fileStops.size(), 1);

    useStrategy(m_f->channel(7), 0)->TriggerRecord = true;
    subsystemHooks()->addAlarm(gd, channelBlock(7, 1), 0);
    QCOMPARE(m_alarms->actionCount(), 1);
    subsystemHooks()->stopDeviceAlarmActions(m_f->devices.first());
    QCOMPARE(m_alarms->actionCount(), 0);
}

QTEST_MAIN(TestAlarmList)
#include "tst_alarmlist.moc"
