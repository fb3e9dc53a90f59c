/*
 * Drives MainWindowUpdatePrompt through an update's whole course: the offer, the percentages, the
 * finished or refused download. Harness replaces the prompt's three ways out, the yes/no question,
 * the closing of the application and the notice, with counters, so nothing waits for an operator.
 * The tests call the prompt's response slots directly and read the result from its signal, its
 * progress frame and AppConfig's pendingInstaller. The last test puts FakeClient on a second
 * thread to check that the answers cross threads.
 */
#include "common/appconfig.h"
#include "testwait.h"
#include "mainwindow/mainwindow_updateprompt.h"
#include "widgets/cappupdateprogress.h"
#include "widgets/dialog_base.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Stands in for the update client on a thread of its own: records the operator's answers.
class FakeClient : public QObject
{
    Q_OBJECT
public:
    // Both values are written on the client's thread and read on the test's, hence atomics. The -1
    // below tells "not answered yet" from a no (0) and a yes (1).
    QAtomicInt answered;
    QAtomicInt lastAnswer{-1};
signals:
    void updateCommandRequest(int value);
    void downloadAppFinishRequest(const QString &path);
    void downloadAppFailedRequest();
public slots:
    void updateOrNotResponse(bool yes)
    {
        // Stored before the counter goes up: a test that has seen answered reach 1 can then read
        // the answer that belongs to it.
        lastAnswer = yes ? 1 : 0;
        answered.fetchAndAddOrdered(1);
    }
};

struct Harness {
    int offers = 0;
    bool answer = true;
    int closes = 0;
    QStringList notices;
    std::unique_ptr<MainWindowUpdatePrompt> prompt;

    Harness()
    {
        MainWindowUpdatePrompt::Ops ops;
        // The three callbacks hold this, so a Harness has to stay where it was built for as long
        // as its prompt lives.
        ops.confirm = [this](const QString &) {
            ++offers;
            return answer;
        };
        ops.closeApplication = [this] { ++closes; };
        ops.notify = [this](const QString &text) { notices << text; };
        prompt = std::make_unique<MainWindowUpdatePrompt>(ops);
    }
    // Null without a frame, and also when the frame holds some other widget, so callers check
    // progressFrame() before using the result.
    CAppUpdateProgress *content() const
    {
        Dialog_Base *frame = prompt->progressFrame();
        return frame ? qobject_cast<CAppUpdateProgress *>(frame->contentWidget()) : nullptr;
    }
};

} // namespace

class TestUpdatePrompt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void declineSendsFalseOnceAndOpensNothing();
    void acceptOpensTheProgressAndShowsPercentages();
    void closingTheProgressCancelsAndDropsLaterPercentages();
    void completionClosesWithoutCancelAndHandsOverTheInstaller();
    void aMissingInstallerIsNotHandedOver();
    void aRefusedDownloadClosesTheProgressWithoutCancel();
    void percentagesWithoutAFrameAreDropped();
    void offerShowsTheThirdLineInRed();
    void clientOnItsOwnThreadGetsTheAnswers();

private:
    QTemporaryDir m_dir;
};

void TestUpdatePrompt::initTestCase()
{
    QVERIFY(AppConfig::instance());
}

void TestUpdatePrompt::declineSendsFalseOnceAndOpensNothing()
{
    Harness h;
    h.answer = false;
    QSignalSpy answers(h.prompt.get(), &MainWindowUpdatePrompt::updateOrNotRequest);
    // The same slot carries the offer and the progress: -1 asks the question, values from 0 up are
    // percentages.
    h.prompt->updateCommandResponse(-1);
    QCOMPARE(h.offers, 1);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.first().first().toBool(), false);
    QVERIFY(!h.prompt->progressFrame());
}

void TestUpdatePrompt::acceptOpensTheProgressAndShowsPercentages()
{
    Harness h;
    QSignalSpy answers(h.prompt.get(), &MainWindowUpdatePrompt::updateOrNotRequest);
    h.prompt->updateCommandResponse(-1);
    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.first().first().toBool(), true);
    QVERIFY(h.prompt->progressFrame());
    QVERIFY(h.prompt->progressFrame()->isVisible());
    QVERIFY(h.prompt->progressFrame()->isCounted());
    // The values arrive in a row with no event loop between them, and the last one, 37, is what
    // the widget must hold.
    for (int percent : {0, 1, 2, 37})
        h.prompt->updateCommandResponse(percent);
    QCOMPARE(h.content()->progress(), 37);
    QCOMPARE(answers.count(), 1); // progress sends nothing back
}

void TestUpdatePrompt::closingTheProgressCancelsAndDropsLaterPercentages()
{
    Harness h;
    QSignalSpy answers(h.prompt.get(), &MainWindowUpdatePrompt::updateOrNotRequest);
    h.prompt->updateCommandResponse(-1);
    h.prompt->updateCommandResponse(10);
    // Guarded pointer: the prompt forgets the frame at once, while the frame itself is deleted
    // later, which the last check waits for.
    QPointer<Dialog_Base> frame = h.prompt->progressFrame();
    frame->closeDialog(); // the title bar's close button
    QCOMPARE(answers.count(), 2);
    QCOMPARE(answers.last().first().toBool(), false);
    QVERIFY(!h.prompt->progressFrame());
    h.prompt->updateCommandResponse(11); // dropped, no crash
    QCOMPARE(answers.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), kEventWaitMs); // deleted on close
}

void TestUpdatePrompt::completionClosesWithoutCancelAndHandsOverTheInstaller()
{
    Harness h;
    QSignalSpy answers(h.prompt.get(), &MainWindowUpdatePrompt::updateOrNotRequest);
    h.prompt->updateCommandResponse(-1);
    h.prompt->updateCommandResponse(100);
    QPointer<Dialog_Base> frame = h.prompt->progressFrame();
    // The blank and the # would be altered by a detour through a URL or a shell. The path must
    // reach pendingInstaller unchanged.
    const QString installer = m_dir.filePath(QStringLiteral("orvadex setup #2.run"));
    QFile file(installer);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("installer");
    file.close();

    // AppConfig is one object for all tests, so the field is emptied before the call and again at
    // the end.
    AppConfig::instance()->pendingInstaller.clear();
    h.prompt->downloadAppFinishResponse(installer);
    QCOMPARE(answers.count(), 1); // only the offer's true: no cancel
    QVERIFY(!h.prompt->progressFrame());
    QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), kEventWaitMs);
    QCOMPARE(h.closes, 1);
    QVERIFY(h.prompt->installerReady());
    QCOMPARE(AppConfig::instance()->pendingInstaller, QFileInfo(installer).absoluteFilePath());
    AppConfig::instance()->pendingInstaller.clear();
}

void TestUpdatePrompt::aMissingInstallerIsNotHandedOver()
{
    Harness h;
    h.prompt->updateCommandResponse(-1);
    AppConfig::instance()->pendingInstaller.clear();
    // This name is not created in the temporary directory, so the prompt gives one notice and
    // leaves the application open.
    h.prompt->downloadAppFinishResponse(m_dir.filePath(QStringLiteral("gone.run")));
    QCOMPARE(h.closes, 0);
    QVERIFY(!h.prompt->installerReady());
    QVERIFY(AppConfig::instance()->pendingInstaller.isEmpty());
    QCOMPARE(h.notices.size(), 1);
    QVERIFY(!h.prompt->progressFrame());
}

void TestUpdatePrompt::aRefusedDownloadClosesTheProgressWithoutCancel()
{
    Harness h;
    QSignalSpy answers(h.prompt.get(), &MainWindowUpdatePrompt::updateOrNotRequest);
    h.prompt->updateCommandResponse(-1);
    h.prompt->downloadAppFailedResponse();
    QVERIFY(!h.prompt->progressFrame());
    QCOMPARE(answers.count(), 1);
    QCOMPARE(h.closes, 0);
}

void TestUpdatePrompt::percentagesWithoutAFrameAreDropped()
{
    Harness h;
    h.prompt->updateCommandResponse(50);
    QVERIFY(!h.prompt->progressFrame());
    QCOMPARE(h.offers, 0);
}

void TestUpdatePrompt::offerShowsTheThirdLineInRed()
{
    const QString message = MainWindowUpdatePrompt::offerMessage();
    QVERIFY(message.contains(QStringLiteral("<br><font color=red>")));
    QVERIFY(message.endsWith(QStringLiteral("</font></br>")));
}

void TestUpdatePrompt::clientOnItsOwnThreadGetsTheAnswers()
{
    Harness h;
    QThread thread;
    // Made without a parent, as moveToThread() refuses an object that has one. The deletion is
    // therefore left to the scope guard below.
    auto *client = new FakeClient;
    QVERIFY(h.prompt->connectClient(client));
    client->moveToThread(&thread);
    thread.start();
    // Its thread ends on every way out: a failed check returns early.
    const auto stopThread = qScopeGuard([&thread, client] {
        // The order matters: quit() ends the event loop, wait() lets a running slot return, and
        // after that nothing on the other thread can still use the client.
        thread.quit();
        thread.wait();
        delete client;
    });

    h.answer = false;
    // Sent from the client's thread, as the real client does.
    QMetaObject::invokeMethod(client, [client] { emit client->updateCommandRequest(-1); });
    // Waits with the event loop running, since the offer arrives here as an event from the
    // client's thread.
    QTRY_COMPARE_WITH_TIMEOUT(h.offers, 1, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(client->answered.loadAcquire(), 1, kEventWaitMs);
    QCOMPARE(client->lastAnswer.loadAcquire(), 0);
}

QTEST_MAIN(TestUpdatePrompt)
#include "tst_updateprompt.moc"
