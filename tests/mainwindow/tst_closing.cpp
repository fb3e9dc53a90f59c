/*
 * Runs the exit sequence of MainWindowClosing without a main window: plain widgets named after
 * page kinds stand in for the pages, and a Recorder supplies the steps as lambdas that append to
 * one call list. A test builds its pages, passes them to run() with the Recorder's steps, then
 * compares the result, the message id asked and the order of the calls. The choice of message is
 * also tested alone, through exitMessageId(). The steps point back into the Recorder, so it has to
 * outlive the run.
 */
#include "mainwindow/mainwindow_closing.h"

#include <QTest>
#include <QWidget>

namespace {

// A page of a kind, busy or not.
QWidget *page(QObject *owner, const char *kind, bool busy = false)
{
    // The owner is a plain QObject, which cannot be a widget's parent, so its destroyed signal
    // deletes the page instead. With the page as the connection's context, a page deleted earlier
    // drops the connection and is not deleted twice.
    auto *w = new QWidget;
    // The object name is all that tells one kind of page from another here; the widgets are
    // otherwise alike.
    w->setObjectName(QLatin1String(kind));
    w->setProperty("busy", busy);
    QObject::connect(owner, &QObject::destroyed, w, [w] { delete w; });
    return w;
}

bool busy(QWidget *w)
{
    // A null page counts as idle, and so does one without the property, since an invalid QVariant
    // converts to false.
    return w && w->property("busy").toBool();
}

// Stands in for the operator and for whatever the steps would stop. `asked` stays 0 until a
// question is put, which is how a test can tell that there was none.
struct Recorder {
    QStringList calls;
    int asked = 0;
    bool answerYes = true;
    // How a Yes reaches the steps: from the question's own button, inside the answer (1), from
    // an exit asked of nobody that ended the question, with no answer (0), or from a button
    // pressed twice (2).
    int agreedCalls = 1;

    // The lambdas capture this Recorder by address, so it must neither move nor go away while the
    // returned steps are in use.
    MainWindowClosing::Steps steps()
    {
        MainWindowClosing::Steps s;
        // All three probes read the same property, so the message depends on which kind of page
        // run() hands to which probe.
        s.liveHasVideo = busy;
        s.playbackPlays = busy;
        s.localPlaybackPlays = busy;
        s.closeMapPreview = [this](QWidget *) { calls << QStringLiteral("closeMapPreview"); };
        s.confirm = [this](const MainWindowClosing::ExitCase &c, const std::function<void()> &agreed) {
            asked = c.messageId;
            calls << QStringLiteral("ask %1").arg(c.messageId);
            // A No never calls agreed(), whatever agreedCalls says. With agreedCalls at 0 a Yes is
            // known from the return value alone.
            if (answerYes)
                for (int i = 0; i < agreedCalls; ++i)
                    agreed();
            // Logged after agreed() has returned: what run() does inside the answer lands between
            // "ask" and this entry, what it does later lands behind it.
            calls << QStringLiteral("question gone");
            return answerYes;
        };
        s.refuseNewRecords = [this] { calls << QStringLiteral("refuseNewRecords"); };
        s.waitForRecordStarts = [this] { calls << QStringLiteral("waitForRecordStarts"); };
        s.closeDialogs = [this] { calls << QStringLiteral("closeDialogs"); };
        s.stopDownloads = [this] { calls << QStringLiteral("stopDownloads"); };
        s.saveWindows = [this] { calls << QStringLiteral("save"); };
        // The tag tells several live pages apart, as in "stopLive 1". A page without a tag logs
        // "stopLive " with a trailing blank.
        s.stopLive = [this](QWidget *w) { calls << QStringLiteral("stopLive ") + w->property("tag").toString(); };
        s.stopPlayback = [this](QWidget *) { calls << QStringLiteral("stopPlayback"); };
        s.stopLocalPlayback = [this](QWidget *) { calls << QStringLiteral("stopLocalPlayback"); };
        s.recordStop = [this] { calls << QStringLiteral("recordStop"); };
        s.stopAllRecords = [this] { calls << QStringLiteral("stopAllRecords"); };
        // The logged words differ from the step's name here and for quitWorkers ("quitSig"); the
        // expected lists use the logged words.
        s.stopAlarmActions = [this] { calls << QStringLiteral("stopAllAlarmActions"); };
        s.logoutDevices = [this] { calls << QStringLiteral("logout"); };
        s.quitWorkers = [this] { calls << QStringLiteral("quitSig"); };
        return s;
    }
};

} // namespace

class TestClosing : public QObject
{
    Q_OBJECT
private slots:
    void exitQuestionTable_data();
    void exitQuestionTable();
    void questionFollowsThePages_data();
    void questionFollowsThePages();
    void declineKeepsEverythingRunning();
    void stopOrderIsFixed();
    void recordingsAreRefusedInTheAnswerAndOnlyOnce_data();
    void recordingsAreRefusedInTheAnswerAndOnlyOnce();
    void idleLivePageIsNotStopped();
    void noQuestionOnceAnInstallerWaits();
    void mapPreviewClosesOnlyOnceAgreed_data();
    void mapPreviewClosesOnlyOnceAgreed();
};

// All eight combinations of the three flags. Local playback decides only when nothing else runs:
// it alone gives 1302, while live with local stays 1298 and playback with local stays 1301.
void TestClosing::exitQuestionTable_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("playback");
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("message");
    QTest::newRow("live and playback") << true << true << false << 1300;
    QTest::newRow("all three") << true << true << true << 1300;
    QTest::newRow("live only") << true << false << false << 1298;
    QTest::newRow("live and local playback") << true << false << true << 1298;
    QTest::newRow("playback only") << false << true << false << 1301;
    QTest::newRow("playback and local") << false << true << true << 1301;
    QTest::newRow("local playback only") << false << false << true << 1302;
    QTest::newRow("nothing") << false << false << false << 1304;
}

void TestClosing::exitQuestionTable()
{
    QFETCH(bool, live);
    QFETCH(bool, playback);
    QFETCH(bool, local);
    QFETCH(int, message);
    QCOMPARE(MainWindowClosing::exitMessageId(live, playback, local), message);
}

void TestClosing::questionFollowsThePages_data()
{
    QTest::addColumn<QStringList>("pages"); // kind, '*' marks busy
    QTest::addColumn<int>("message");
    QTest::newRow("nothing open") << QStringList{QStringLiteral("controlpanel")} << 1304;
    QTest::newRow("live shows and playback plays")
        << QStringList{QStringLiteral("mainview*"), QStringLiteral("playback*")} << 1300;
    QTest::newRow("only local playback plays")
        << QStringList{QStringLiteral("mainview"), QStringLiteral("localplayback*")} << 1302;
    // One busy live page is enough, even behind an idle one.
    QTest::newRow("second live page busy")
        << QStringList{QStringLiteral("mainview"), QStringLiteral("mainview*")} << 1298;
    // Unlike live view, a later idle playback page overrides an earlier busy one, so the question
    // is the one for nothing running.
    QTest::newRow("last playback page counts")
        << QStringList{QStringLiteral("playback*"), QStringLiteral("playback")} << 1304;
}

void TestClosing::questionFollowsThePages()
{
    QFETCH(QStringList, pages);
    QFETCH(int, message);
    QObject owner;
    QList<QWidget *> list;
    // Taken by value because the mark is cut off the copy: "playback*" becomes a busy page of kind
    // "playback".
    for (QString kind : pages) {
        const bool isBusy = kind.endsWith(QLatin1Char('*'));
        kind.remove(QLatin1Char('*'));
        list.append(page(&owner, kind.toLatin1().constData(), isBusy));
    }
    Recorder recorder;
    // A No ends the run right after the question; the message id has been recorded by then.
    recorder.answerYes = false;
    QVERIFY(!MainWindowClosing::run(list, true, recorder.steps()));
    QCOMPARE(recorder.asked, message);
}

void TestClosing::declineKeepsEverythingRunning()
{
    QObject owner;
    const QList<QWidget *> pages{page(&owner, "mainview", true), page(&owner, "playback", true)};
    Recorder recorder;
    recorder.answerYes = false;
    QVERIFY(!MainWindowClosing::run(pages, true, recorder.steps()));
    // The whole list is compared, so a single step run after the No would fail the test, although
    // both pages are busy.
    QCOMPARE(recorder.calls, (QStringList{QStringLiteral("ask 1300"), QStringLiteral("question gone")}));
}

void TestClosing::stopOrderIsFixed()
{
    QObject owner;
    QWidget *live1 = page(&owner, "mainview", true);
    live1->setProperty("tag", 1);
    QWidget *live2 = page(&owner, "mainview", true);
    live2->setProperty("tag", 2);
    // The playback page sits between the two live pages on purpose: the expected order goes by
    // kind, both live pages first, and not by position in the list.
    const QList<QWidget *> pages{page(&owner, "controlpanel"), live1, page(&owner, "playback", true),
                                live2, page(&owner, "localplayback", true)};
    Recorder recorder;
    QVERIFY(MainWindowClosing::run(pages, true, recorder.steps()));
    // No recording begins from the answer on, before the question has gone: the steps before
    // the recordings stop begin late on a busy machine and take seconds.
    const QStringList expected{
        QStringLiteral("ask 1300"),       QStringLiteral("refuseNewRecords"), QStringLiteral("question gone"),
        QStringLiteral("waitForRecordStarts"),                                  QStringLiteral("closeDialogs"),
        QStringLiteral("save"),
        QStringLiteral("stopLive 1"),     QStringLiteral("stopLive 2"),
        QStringLiteral("stopPlayback"),   QStringLiteral("stopLocalPlayback"),
        QStringLiteral("stopDownloads"),  QStringLiteral("recordStop"),     QStringLiteral("stopAllRecords"),
        QStringLiteral("stopAllAlarmActions"), QStringLiteral("logout"),
        QStringLiteral("quitSig")};
    // An exact match also proves that closeMapPreview is not called when no e-map page is open.
    QCOMPARE(recorder.calls, expected);
}

void TestClosing::recordingsAreRefusedInTheAnswerAndOnlyOnce_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("agreedCalls");
    QTest::addColumn<QStringList>("calls");
    const QString ask = QStringLiteral("ask 1298");
    const QString refuse = QStringLiteral("refuseNewRecords");
    const QString gone = QStringLiteral("question gone");
    const QString wait = QStringLiteral("waitForRecordStarts");
    QTest::newRow("yes") << true << 1 << QStringList{ask, refuse, gone, wait};
    // The second agreed() must add nothing: one refusal, still ahead of "question gone".
    QTest::newRow("yes given twice") << true << 2 << QStringList{ask, refuse, gone, wait};
    // No agreed() comes, so the refusal can only follow run() getting its Yes back, after
    // "question gone" but before the wait.
    QTest::newRow("ended by an exit asked of nobody") << true << 0 << QStringList{ask, gone, refuse, wait};
    QTest::newRow("no") << false << 1 << QStringList{ask, gone};
}

// The mark that refuses new recordings is set inside the Yes answer, once; without the answer
// (the question ended for an exit asked of nobody) before every other step; never after No.
void TestClosing::recordingsAreRefusedInTheAnswerAndOnlyOnce()
{
    QFETCH(bool, yes);
    QFETCH(int, agreedCalls);
    QFETCH(QStringList, calls);
    QObject owner;
    const QList<QWidget *> pages{page(&owner, "mainview", true)};
    Recorder recorder;
    recorder.answerYes = yes;
    recorder.agreedCalls = agreedCalls;
    QCOMPARE(MainWindowClosing::run(pages, true, recorder.steps()), yes);
    // Only the start of the log is compared, four entries for a Yes row; the stops that follow are
    // covered by stopOrderIsFixed().
    QCOMPARE(recorder.calls.mid(0, calls.size()), calls);
    // Counts over the whole log, so a repeated refusal later in the sequence is caught too.
    QCOMPARE(recorder.calls.count(QStringLiteral("refuseNewRecords")), yes ? 1 : 0);
}

void TestClosing::idleLivePageIsNotStopped()
{
    QObject owner;
    const QList<QWidget *> pages{page(&owner, "mainview", false), page(&owner, "playback", false)};
    Recorder recorder;
    QVERIFY(MainWindowClosing::run(pages, true, recorder.steps()));
    // Joined first because contains() on a list matches whole entries, and a live stop is logged
    // with its tag behind the name.
    QVERIFY(!recorder.calls.join(QLatin1Char(',')).contains(QStringLiteral("stopLive")));
    QVERIFY(!recorder.calls.contains(QStringLiteral("stopPlayback")));
    // Pages that are open but idle ask the same question as no pages at all.
    QCOMPARE(recorder.asked, 1304);
}

void TestClosing::noQuestionOnceAnInstallerWaits()
{
    QObject owner;
    const QList<QWidget *> pages{page(&owner, "mainview", true)};
    Recorder recorder;
    // False as the second argument leaves out the question, even though a live page is busy.
    QVERIFY(MainWindowClosing::run(pages, false, recorder.steps()));
    QCOMPARE(recorder.asked, 0);
    // With no answer to wait for, the refusal is the very first step.
    QCOMPARE(recorder.calls.mid(0, 4), (QStringList{QStringLiteral("refuseNewRecords"), QStringLiteral("waitForRecordStarts"),
                                                    QStringLiteral("closeDialogs"), QStringLiteral("save")}));
    QCOMPARE(recorder.calls.last(), QStringLiteral("quitSig"));
}

void TestClosing::mapPreviewClosesOnlyOnceAgreed_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("declined: the previews stay")
        << false << QStringList{QStringLiteral("ask 1304"), QStringLiteral("question gone")};
    // Two e-map pages give two closeMapPreview entries, both ahead of the save. An e-map does not
    // count as running, hence 1304.
    QTest::newRow("agreed: they close before the layout is saved")
        << true
        << QStringList{QStringLiteral("ask 1304"), QStringLiteral("refuseNewRecords"), QStringLiteral("question gone"),
                       QStringLiteral("waitForRecordStarts"), QStringLiteral("closeDialogs"),
                       QStringLiteral("closeMapPreview"),
                       QStringLiteral("closeMapPreview"), QStringLiteral("save")};
}

// Cancel leaves everything as it was: an e-map's floating live preview too.
void TestClosing::mapPreviewClosesOnlyOnceAgreed()
{
    QFETCH(bool, agreed);
    QFETCH(QStringList, calls);
    QObject owner;
    const QList<QWidget *> pages{page(&owner, "emap"), page(&owner, "emap")};
    Recorder recorder;
    recorder.answerYes = agreed;
    QCOMPARE(MainWindowClosing::run(pages, true, recorder.steps()), agreed);
    QCOMPARE(recorder.calls.mid(0, calls.size()), calls);
}

// The pages are real widgets, so the test needs the application object this macro's main()
// creates. The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
