// A switch of user with the file pages, viewers and alarm pop-ups open, as in
// tst_accountswitchpages: what the operator may list, open, save elsewhere and delete follows
// his channel rights, and what he may not see goes when he logs in.
#include "accountswitchfixture.h"

class TestAccountSwitchFiles : public AccountSwitchFixture
{
    Q_OBJECT
private slots:
    void mediaFilesFollowTheChannelRights_data();
    void mediaFilesFollowTheChannelRights();
    void filesOfRemovedChannelsAreTheSuperUsers_data();
    void filesOfRemovedChannelsAreTheSuperUsers();
    void alarmPopupShowsOnlyAWatchableChannel_data();
    void alarmPopupShowsOnlyAWatchableChannel();
    void alarmRowOfAnUnwatchableChannelSaysSo();
    void filePlayerDropsRecordingsTheUserMayNotPlay_data();
    void filePlayerDropsRecordingsTheUserMayNotPlay();
    void fileViewersRefuseWhatTheUserMayNotSee_data();
    void fileViewersRefuseWhatTheUserMayNotSee();
};

// For a recording and a picture of a channel, the operator lacking one right: what he may list,
// open and save elsewhere, and delete, on the file page he opened himself or the one the super
// user left open with the file on show. A forced action on a file he may not touch does nothing.
void TestAccountSwitchFiles::mediaFilesFollowTheChannelRights_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("lacking"); // channel flag: 2 capture, 3 record, 7 local playback
    QTest::addColumn<bool>("leftOpen");
    QTest::addColumn<bool>("maySee");
    QTest::addColumn<bool>("mayDelete");
    for (bool leftOpen : {false, true}) {
        const char *how = leftOpen ? "left open" : "opened by him";
        QTest::addRow("recording, no local playback, %s", how) << true << 7 << leftOpen << false << false;
        QTest::addRow("recording, no record, %s", how) << true << 3 << leftOpen << true << false;
        QTest::addRow("recording, no capture, %s", how) << true << 2 << leftOpen << true << true;
        QTest::addRow("picture, no capture, %s", how) << false << 2 << leftOpen << false << false;
        QTest::addRow("picture, no local playback, %s", how) << false << 7 << leftOpen << true << true;
        QTest::addRow("picture, no record, %s", how) << false << 3 << leftOpen << true << true;
    }
}

void TestAccountSwitchFiles::mediaFilesFollowTheChannelRights()
{
    QFETCH(bool, recording);
    QFETCH(int, lacking);
    QFETCH(bool, leftOpen);
    QFETCH(bool, maySee);
    QFETCH(bool, mayDelete);
    ZKGroupChannel *channel = m_fixture->channels().first();
    const QString path = mediaFileLacking(channel, lacking, recording);
    QVERIFY(!path.isEmpty());
    QString played;
    VideoSearchWidget::setFileOpener([&played](const QString &file) { played = file; });

    if (!leftOpen)
        switchToOperator();
    Widget_FileManagement *page = filePage();
    QVERIFY(page);
    FileSearchWidget *view = recording ? static_cast<FileSearchWidget *>(page->videoView()) : page->pictureView();
    page->tabWidget()->setCurrentWidget(view);
    view->doTreeItemClicked(Model_ServiceLocator::groupsModel()->indexOfChannel(channel));
    view->searchFiles();
    if (leftOpen) {
        QCOMPARE(view->resultView()->files(), QStringList{path}); // the super user's search
        switchToOperator();
    }
    QCOMPARE(view->resultView()->files().contains(path), maySee);
    view->searchFiles();
    QCOMPARE(view->resultView()->files().contains(path), maySee);

    // Forced: a double click, a click into an open viewer, Save As, Delete.
    view->openSelectedFile(path);
    if (recording) {
        QCOMPARE(played == path, maySee);
    } else {
        CaptureSearchWidget *pictures = page->pictureView();
        QCOMPARE(pictures->viewerDialog() && pictures->viewerDialog()->isVisible(), maySee);
        if (pictures->viewerDialog())
            pictures->viewerDialog()->hide();
    }
    if (!maySee) {
        const QString target = m_media.filePath(QStringLiteral("saved/") + QFileInfo(path).fileName());
        QVERIFY(!view->saveFilesAs({path}, target));
        QVERIFY(!QFile::exists(target));
    }
    const QStringList removed = view->removeFiles({path});
    QCOMPARE(removed.contains(path), mayDelete);
    QCOMPARE(!QFile::exists(path), mayDelete);

    VideoSearchWidget::setFileOpener({});
}

// A file whose channel is gone is the super user's: the operator with every right on every
// channel can neither search for such files nor delete one the super user left on show.
void TestAccountSwitchFiles::filesOfRemovedChannelsAreTheSuperUsers_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("opened by him") << false;
    QTest::newRow("left open") << true;
}

void TestAccountSwitchFiles::filesOfRemovedChannelsAreTheSuperUsers()
{
    QFETCH(bool, leftOpen);
    for (ZKGroupChannel *c : m_fixture->channels())
        AccountRightsFixture::setChannelRow(m_fixture->op1->ID, c->ID);
    const QDateTime at(QDate::currentDate(), QTime(11, 0));
    const QString path = QDir(AppConfig::instance()->videoPath.value())
                             .filePath(at.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/Gone_CH1_5_9999_9998_")
                                       + at.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".rf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("gone");
    }
    if (!leftOpen)
        switchToOperator();
    Widget_FileManagement *page = filePage();
    QVERIFY(page);
    VideoSearchWidget *view = page->videoView();
    auto *options = qobject_cast<QStandardItemModel *>(view->searchOptionBox()->model());
    QVERIFY(options);
    if (leftOpen) {
        QVERIFY(options->item(FileSearchWidget::SearchOrphans)->isEnabled());
        view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
        view->searchFiles();
        QCOMPARE(view->resultView()->files(), QStringList{path});
        switchToOperator();
        QCOMPARE(view->searchOption(), int(FileSearchWidget::SearchTreeItem));
    }
    QVERIFY(!options->item(FileSearchWidget::SearchOrphans)->isEnabled());
    QVERIFY(view->resultView()->files().isEmpty());
    // Forced onto the option and searched anyway: nothing; deleted anyway: it stays.
    {
        const QSignalBlocker quiet(view->searchOptionBox());
        view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
    }
    view->searchFiles();
    QVERIFY(view->resultView()->files().isEmpty());
    QVERIFY(view->removeFiles({path}).isEmpty());
    QVERIFY(QFile::exists(path));

    QVERIFY(AccountRightsFixture::login(QStringLiteral("super")));
    QCOMPARE(view->removeFiles({path}), QStringList{path});
    QVERIFY(!QFile::exists(path));
}

// Alarm pop-ups carry the channel's live picture: none opens for a channel the user may not
// watch, and one the super user had open goes when such a user logs in; a watchable one stays.
void TestAccountSwitchFiles::alarmPopupShowsOnlyAWatchableChannel_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("opened for him") << false;
    QTest::newRow("left open") << true;
}

void TestAccountSwitchFiles::alarmPopupShowsOnlyAWatchableChannel()
{
    QFETCH(bool, leftOpen);
    const QList<ZKGroupChannel *> channels = m_fixture->channels();
    ZKGroupChannel *hidden = channels.at(0);
    ZKGroupChannel *watched = channels.at(1);
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, watched->ID, {true, false, false, false, false, false, false, false});
    QList<ZKGroupChannel *> pictured;
    ZKAlarmPopupWindowHost::setContentFactory([&pictured](ZKGroupChannel *c) -> QWidget * {
        pictured << c;
        return nullptr;
    });
    ZKAlarmPopupWindowHost::install(Model_ServiceLocator::alarmsModel());
    ZKAlarmPopupWindowHost *host = ZKAlarmPopupWindowHost::instance();

    QPointer<QObject> hiddenPopup;
    QPointer<QObject> watchedPopup;
    if (leftOpen) {
        hiddenPopup = host->createPopup(hidden, QStringLiteral("hidden"));
        watchedPopup = host->createPopup(watched, QStringLiteral("watched"));
        QVERIFY(hiddenPopup && watchedPopup);
        host->show(hiddenPopup);
        host->show(watchedPopup);
        QCOMPARE(pictured, (QList<ZKGroupChannel *>{hidden, watched}));
        pictured.clear();
        switchToOperator();
        QTRY_VERIFY_WITH_TIMEOUT(!hiddenPopup || !host->isVisible(hiddenPopup), kEventWaitMs);
        QVERIFY(watchedPopup && host->isVisible(watchedPopup));
    } else {
        switchToOperator();
        QVERIFY(!host->createPopup(hidden, QStringLiteral("hidden")));
        watchedPopup = host->createPopup(watched, QStringLiteral("watched"));
        QVERIFY(watchedPopup);
        QCOMPARE(pictured, QList<ZKGroupChannel *>{watched});
    }
    if (watchedPopup)
        host->close(watchedPopup);
    if (hiddenPopup)
        host->close(hiddenPopup);
    ZKAlarmPopupWindowHost::setContentFactory({});
}

// The alarm list's rows say whether their channel may be watched, which decides whether a
// click opens their picture or recording.
void TestAccountSwitchFiles::alarmRowOfAnUnwatchableChannelSaysSo()
{
    const QList<ZKGroupChannel *> channels = m_fixture->channels();
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channels.at(1)->ID, {true, false, false, false, false, false, false, false});
    ZKGroupDevice *device = m_fixture->group->devices().first();
    auto block = [](int channel) {
        QByteArray bytes(104, '\0');
        bytes[0] = char(channel);
        bytes[4] = 1;
        return bytes;
    };
    Model_Alarm hidden(device, block(0), 0);
    Model_Alarm watched(device, block(1), 0);
    QCOMPARE(hidden.channel(), channels.at(0));
    QCOMPARE(watched.channel(), channels.at(1));
    StatusAlarmInfo info;
    QVERIFY(StatusAreaHooks::readAlarm(&hidden, info));
    QVERIFY(info.watchable); // the super user's
    switchToOperator();
    QVERIFY(StatusAreaHooks::readAlarm(&hidden, info));
    QVERIFY(!info.watchable);
    QVERIFY(StatusAreaHooks::readAlarm(&watched, info));
    QVERIFY(info.watchable);
}

// The file player the super user left with his recordings: after the switch those of a channel
// without the Local Playback right are gone from its list, and opening one again does nothing;
// a file that is no console recording stays.
void TestAccountSwitchFiles::filePlayerDropsRecordingsTheUserMayNotPlay_data()
{
    QTest::addColumn<bool>("localPlayback");
    QTest::newRow("without local playback") << false;
    QTest::newRow("with local playback") << true;
}

void TestAccountSwitchFiles::filePlayerDropsRecordingsTheUserMayNotPlay()
{
    QFETCH(bool, localPlayback);
    ZKGroupChannel *channel = m_fixture->channels().first();
    QList<bool> flags(8, true);
    flags[7] = localPlayback;
    AccountRightsFixture::setChannelRow(m_fixture->op1->ID, channel->ID, flags);
    const QString recording = mediaFile(channel, true);
    QVERIFY(!recording.isEmpty());
    const QString other = m_media.filePath(QStringLiteral("holiday.rf"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'h'));
    }
    Widget_Menu_OpenVideo player(nullptr, nullptr);
    player.openFile(recording, 0);
    player.openFile(other, 0);
    QCOMPARE(player.listWidget()->count(), 2);
    switchToOperator();
    QCOMPARE(player.listWidget()->count(), localPlayback ? 2 : 1);
    QCOMPARE(player.listWidget()->item(0)->toolTip() == QFileInfo(recording).absoluteFilePath(), localPlayback);
    player.openFile(recording, 0);
    QCOMPARE(player.listWidget()->count(), localPlayback ? 2 : 1);
}

// The picture viewer and the file player, opened from the File menu: a console picture or
// recording of a channel the user may not see is refused with the right it lacks, and one the
// super user left on show goes when such a user logs in.
void TestAccountSwitchFiles::fileViewersRefuseWhatTheUserMayNotSee_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<int>("lacking"); // channel flag: 2 capture, 7 local playback
    QTest::addColumn<int>("refusal");
    QTest::newRow("picture without capture") << false << 2 << 2973;
    QTest::newRow("recording without local playback") << true << 7 << 8700;
}

void TestAccountSwitchFiles::fileViewersRefuseWhatTheUserMayNotSee()
{
    QFETCH(bool, recording);
    QFETCH(int, lacking);
    QFETCH(int, refusal);
    ZKGroupChannel *channel = m_fixture->channels().first();
    const QString path = mediaFileLacking(channel, lacking, recording);
    QVERIFY(!path.isEmpty());
    QStringList toasts;
    setToastHandler([&toasts](const QString &text) { toasts << text; });
    auto forget = qScopeGuard([] { setToastHandler(nullptr); });

    Widget_Menu_OpenPicture viewer(nullptr, nullptr);
    Widget_Menu_OpenVideo player(nullptr, nullptr);
    auto onShow = [&] {
        return recording ? player.listWidget()->count() == 1 && player.listWidget()->item(0)->toolTip() == QFileInfo(path).absoluteFilePath()
                         : viewer.fileComboBox()->currentText() == path && !viewer.pictureLabel()->pixmap().isNull();
    };
    auto open = [&] {
        if (recording)
            player.openFile(path, 0);
        else
            viewer.setPicturePath(path);
    };
    open();
    QVERIFY(onShow()); // the super user's
    QVERIFY(toasts.isEmpty());
    switchToOperator();
    QVERIFY(!onShow());
    QVERIFY(viewer.pictureLabel()->pixmap().isNull());
    open();
    QVERIFY(!onShow());
    QVERIFY(viewer.pictureLabel()->pixmap().isNull());
    QCOMPARE(toasts, QStringList{uiText(refusal)});
}

QTEST_MAIN(TestAccountSwitchFiles)
#include "tst_accountswitchfiles.moc"
