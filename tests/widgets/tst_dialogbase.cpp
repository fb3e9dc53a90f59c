/*
 * Checks how a frame dialog ends, counts itself, takes its size from its content and follows the
 * mouse. Modal cases go through runWith(), which queues a gesture on a zero-delay timer and then
 * enters exec(), so the gesture acts on a running dialog and the exit code comes back for
 * comparison. A small content widget ends the frame on demand by emitting doneRequest. The
 * counting cases compare g_dialogCount with a value read at their start, because the counter is
 * global and need not be zero.
 */
#include "widgettestsupport.h"
#include "testwait.h"

#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"
#include "widgets/widget_dialogbase.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

// QTest columns need the gesture type registered with the meta-type system. The macro has to stand
// at global scope, and since Gesture is only an alias, it covers that name as well.
Q_DECLARE_METATYPE(std::function<void(Dialog_Base *)>)

namespace {

using Gesture = std::function<void(Dialog_Base *)>;

// Content with a known size that can end its frame with any result and object a test chooses.
class Content : public Widget_DialogBase
{
    Q_OBJECT
public:
    Content() { resize(200, 100); }
    void finish(ResultType r, QObject *o) { emit doneRequest(r, o); }
};

// Runs the frame modally and performs the gesture once the run has started.
int runWith(Dialog_Base &frame, const Gesture &gesture)
{
    // The gesture is copied into the lambda, and the frame as context object drops the timer if
    // the frame is destroyed first.
    QTimer::singleShot(0, &frame, [&frame, gesture] { gesture(&frame); });
    return frame.exec();
}

Content *contentOf(Dialog_Base *frame)
{
    // The cast is unchecked, so this is only for frames built around a Content, not for the one
    // holding a file dialog.
    return static_cast<Content *>(frame->contentWidget());
}

} // namespace

class TestDialogBase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void endingGivesResult_data();
    void endingGivesResult();
    void resultObjectKeptOnlyForAccept_data();
    void resultObjectKeptOnlyForAccept();
    void closeRequestComesBeforeTheEnd();
    void blockedFrameIgnoresCloseAndEscape();
    void countedFramesCountUntilDestroyed();
    void uncountedFrameNeverCounts();
    void deferredDeleteCountsUntilDeleted();
    void frameTakesContentSizeAndFlags();
    void dragWithLeftButtonMovesFrame();
    void rightButtonDragDoesNotMove();
    void fileDialogEndsFrameWithItsOwnCode_data();
    void fileDialogEndsFrameWithItsOwnCode();
    void titleIsCentred();
};

void TestDialogBase::endingGivesResult_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("expected");

    // Exit codes here are -1 for cancel, 0 for done and 1 for accept, and the title bar's button
    // counts as cancel.
    QTest::newRow("close button") << Gesture([](Dialog_Base *f) { f->titleBar()->closeButton()->click(); }) << -1;
    QTest::newRow("doneRequest cancel") << Gesture([](Dialog_Base *f) { contentOf(f)->finish(ResultCancel, nullptr); }) << -1;
    QTest::newRow("doneRequest done") << Gesture([](Dialog_Base *f) { contentOf(f)->finish(ResultDone, nullptr); }) << 0;
    QTest::newRow("doneRequest accept") << Gesture([](Dialog_Base *f) { contentOf(f)->finish(ResultAccept, nullptr); }) << 1;
    // QDialog's own reject() ends with 0, which in this scheme means done. Escape, closing the
    // window and reject() must therefore each be turned into -1.
    QTest::newRow("escape never says yes") << Gesture([](Dialog_Base *f) { QTest::keyClick(f, Qt::Key_Escape); }) << -1;
    QTest::newRow("window close never says yes") << Gesture([](Dialog_Base *f) { f->close(); }) << -1;
    QTest::newRow("reject never says yes") << Gesture([](Dialog_Base *f) { f->reject(); }) << -1;
    // A code given directly is passed through unchanged, even outside the three named results.
    QTest::newRow("closeDialog(int)") << Gesture([](Dialog_Base *f) { f->closeDialog(7); }) << 7;
}

void TestDialogBase::endingGivesResult()
{
    QFETCH(Gesture, gesture);
    QFETCH(int, expected);
    // The frame lives on the stack and becomes the parent of its content, so the Content made here
    // is deleted along with it.
    Dialog_Base frame(new Content, QStringLiteral("title"));
    QCOMPARE(runWith(frame, gesture), expected);
    QCOMPARE(frame.resultObject(), nullptr);
}

void TestDialogBase::resultObjectKeptOnlyForAccept_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("kept");
    QTest::newRow("accept") << 1 << true;
    QTest::newRow("done") << 0 << false;
    QTest::newRow("cancel") << -1 << false;
}

void TestDialogBase::resultObjectKeptOnlyForAccept()
{
    QFETCH(int, result);
    QFETCH(bool, kept);
    auto *object = new QObject;
    // QPointer turns null when its object is deleted, which shows after the inner block whether
    // the destroyed frame took the object with it.
    QPointer<QObject> guard(object);
    {
        Dialog_Base frame(new Content, QStringLiteral("t"));
        const int r = runWith(frame, [object, result](Dialog_Base *f) {
            contentOf(f)->finish(static_cast<ResultType>(result), object);
        });
        QCOMPARE(r, result);
        // For done and cancel the object was handed over too, but the frame must not report it.
        QCOMPARE(frame.resultObject() == object, kept);
    }
    // The frame never deletes what it was given, kept or not.
    QVERIFY(guard);
    // Ownership stayed with the test all along.
    delete object;
}

void TestDialogBase::closeRequestComesBeforeTheEnd()
{
    Dialog_Base frame(new Content, QStringLiteral("t"));
    bool visibleAtSignal = false;
    // 99 is a marker that shows if the slot never ran.
    int resultAtSignal = 99;
    // The slot runs inside the emission, so it sees the frame as it was at that moment. Reading
    // the same values after exec() would show a hidden frame with its final code.
    connect(&frame, &Dialog_Base::sendCloseReq, this, [&] {
        visibleAtSignal = frame.isVisible();
        resultAtSignal = frame.result();
    });
    QSignalSpy spy(&frame, &Dialog_Base::sendCloseReq);
    runWith(frame, [](Dialog_Base *f) { contentOf(f)->finish(ResultAccept, nullptr); });
    QCOMPARE(spy.count(), 1);
    QVERIFY(visibleAtSignal);
    // exec() resets the result to 0, and it is still that when the signal arrives; the 1 for
    // accept is set afterwards.
    QCOMPARE(resultAtSignal, 0);
    QCOMPARE(frame.result(), 1);
}

void TestDialogBase::blockedFrameIgnoresCloseAndEscape()
{
    Dialog_Base frame(new Content, QStringLiteral("t"));
    frame.m_bBlockClose = true;
    bool stillOpen = false;
    const int r = runWith(frame, [&stillOpen](Dialog_Base *f) {
        f->close();
        f->reject();
        QTest::keyClick(f, Qt::Key_Escape);
        // Taken inside the gesture, because the frame is hidden in either case once exec() has
        // returned.
        stillOpen = f->isVisible();
        contentOf(f)->finish(ResultDone, nullptr); // the content still ends it
    });
    QVERIFY(stillOpen);
    QCOMPARE(r, 0);

    Dialog_Base second(new Content, QStringLiteral("t"));
    second.m_bBlockClose = true;
    // The block does not cover the title bar's button: it still ends the frame with -1.
    QCOMPARE(runWith(second, [](Dialog_Base *f) { f->titleBar()->closeButton()->click(); }), -1);
}

void TestDialogBase::countedFramesCountUntilDestroyed()
{
    const int before = g_dialogCount;
    // Allocated on the heap so that it outlives the inner block and can be deleted at a chosen
    // point. From a start of 0 the counter reads 2, stays 2 after close(), drops to 1 when the
    // second frame leaves its block and to 0 after delete.
    auto *first = new Dialog_Base(new Content, QStringLiteral("a"));
    {
        Dialog_Base second(new Content, QStringLiteral("b"));
        first->show();
        second.show();
        QCOMPARE(g_dialogCount, before + 2);
        first->close(); // closed is not gone
        QCOMPARE(g_dialogCount, before + 2);
    }
    QCOMPARE(g_dialogCount, before + 1);
    delete first;
    QCOMPARE(g_dialogCount, before);
}

void TestDialogBase::uncountedFrameNeverCounts()
{
    const int before = g_dialogCount;
    {
        // The last argument, false, keeps this frame out of the counter.
        Dialog_Base frame(new Content, QStringLiteral("a"), nullptr, false);
        frame.show();
        QCOMPARE(g_dialogCount, before);
    }
    QCOMPARE(g_dialogCount, before);
}

void TestDialogBase::deferredDeleteCountsUntilDeleted()
{
    const int before = g_dialogCount;
    auto *frame = new Dialog_Base(new Content, QStringLiteral("a"));
    // Deletion on close is deferred to the event loop. The frame thus still exists, and still
    // counts, when closeDialog() returns.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Dialog_Base> guard(frame);
    QSignalSpy spy(frame, &Dialog_Base::sendCloseReq);
    frame->show();
    frame->closeDialog();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(g_dialogCount, before + 1);
    // The waiting macro runs the event loop until the deletion happens; frame must not be touched
    // after this.
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kEventWaitMs);
    QCOMPARE(g_dialogCount, before);
}

void TestDialogBase::frameTakesContentSizeAndFlags()
{
    auto *content = new Content;
    // The size is fixed before the frame is built around the content, and the frame's own size
    // follows from it.
    content->setFixedSize(330, 120);
    Dialog_Base frame(content, QStringLiteral("Title"));
    QCOMPARE(frame.objectName(), QStringLiteral("dialog_base"));
    QCOMPARE(frame.titleBar()->objectName(), QStringLiteral("dialog_titlebar"));
    QCOMPARE(frame.titleBar()->closeButton()->objectName(), QStringLiteral("toolbutton"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Title"));
    QCOMPARE(frame.titleBar()->title(), QStringLiteral("Title"));
    QCOMPARE(content->parentWidget(), &frame);
    const Qt::WindowFlags flags = frame.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Window types share bits, so the type is compared as a whole under its mask instead of with
    // testFlag().
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    frame.show();
    // Title bar above content inside one-pixel margins.
    QCOMPARE(frame.size(), QSize(330 + 2, 30 + 120 + 2));
    frame.setStayOnTop(false);
    QVERIFY(!frame.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    frame.setCloseButtonVisible(false);
    // isHidden() reports an explicit hide. A false isVisible() could also just mean that the frame
    // is off screen.
    QVERIFY(frame.titleBar()->closeButton()->isHidden());
}

void TestDialogBase::dragWithLeftButtonMovesFrame()
{
    Dialog_Base frame(new Content, QStringLiteral("t"));
    frame.move(100, 100);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    // The position is read back, since the window system may not have honoured move() exactly.
    const QPoint start = frame.pos();
    Dialog_TitleBar *bar = frame.titleBar();
    // Moving without a press moves nothing.
    QTest::mouseMove(bar, QPoint(20, 10));
    QCOMPARE(frame.pos(), start);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(20, 10));
    // A move event names no button of its own; the one held down goes in the buttons argument. The
    // event is built by hand so that it says the left button is down.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 25), bar->mapToGlobal(QPointF(50, 25)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    // The frame follows the distance from the press point: (50, 25) - (20, 10) = (30, 15).
    QCOMPARE(frame.pos(), start + QPoint(30, 15));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(50, 25));
}

void TestDialogBase::rightButtonDragDoesNotMove()
{
    Dialog_Base frame(new Content, QStringLiteral("t"));
    frame.move(100, 100);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    const QPoint start = frame.pos();
    Dialog_TitleBar *bar = frame.titleBar();
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(20, 10));
    // A drag that would shift the frame by (40, 10) if the right button were accepted.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 20), bar->mapToGlobal(QPointF(60, 20)), Qt::NoButton,
                     Qt::RightButton, {});
    QApplication::sendEvent(bar, &move);
    QCOMPARE(frame.pos(), start);
}

void TestDialogBase::fileDialogEndsFrameWithItsOwnCode_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("expected");
    QTest::newRow("accept") << true << 1;
    // A file dialog's code reaches the caller unchanged, so rejecting it gives 0, whereas
    // rejecting the frame itself gives -1.
    QTest::newRow("reject") << false << 0;
}

void TestDialogBase::fileDialogEndsFrameWithItsOwnCode()
{
    QFETCH(bool, accept);
    QFETCH(int, expected);
    auto *files = new QFileDialog;
    // Only Qt's own dialog is an ordinary widget that can sit inside the frame; a native one would
    // be a separate system window.
    files->setOption(QFileDialog::DontUseNativeDialog, true);
    files->setFileMode(QFileDialog::Directory);
    // Directory mode accepts only an existing folder, and the temporary path is one.
    files->setDirectory(QDir::tempPath());
    Dialog_Base frame(files, QStringLiteral("pick"));
    // The size is checked before the run, so it is already set when the frame has been
    // constructed.
    QCOMPARE(files->size(), QSize(590, 365));
    const int r = runWith(frame, [files, accept](Dialog_Base *) {
        if (accept)
            QMetaObject::invokeMethod(files, "accept");
        else
            files->reject();
    });
    QCOMPARE(r, expected);
}

void TestDialogBase::titleIsCentred()
{
    auto *content = new Content;
    content->setFixedSize(400, 50);
    Dialog_Base frame(content, QStringLiteral("t"));
    // Showing the frame applies its layout, without which the label has no final geometry to
    // check.
    frame.show();
    QLabel *label = frame.titleBar()->titleLabel();
    QCOMPARE(label->width(), 200);
    // With a title bar 400 wide and a label of 200, the label starts at x = 100.
    QCOMPARE(label->x(), (frame.titleBar()->width() - 200) / 2);
}

// Classes with Q_OBJECT are defined in this source file, so their generated meta-object code has
// to be included at its end.
QTEST_MAIN(TestDialogBase)
#include "tst_dialogbase.moc"
