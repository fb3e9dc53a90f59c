#include "mainwindow_closing.h"

#include "common/downloadactivity.h"
#include "common/uitexttable.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace MainWindowClosing {

int exitMessageId(bool liveBusy, bool playbackPlays, bool localPlaybackPlays)
{
    if (liveBusy && playbackPlays)
        return LiveAndPlaybackBusy;
    if (liveBusy)
        return LiveBusy;
    if (playbackPlays)
        return PlaybackBusy;
    if (localPlaybackPlays)
        return LocalPlaybackBusy;
    return NothingBusy;
}

namespace {
// A box's message is quoted in one line of the question, at most this long.
constexpr int kSubjectChars = 80;

QString subjectOf(const QString &message)
{
    QString text = Qt::mightBeRichText(message) ? QTextDocumentFragment::fromHtml(message).toPlainText() : message;
    text = text.simplified();
    if (text.size() > kSubjectChars)
        text = text.left(kSubjectChars - 1).trimmed() + QChar(0x2026);
    return text;
}
} // namespace

OpenDialog describeDialog(const QWidget *dialog)
{
    OpenDialog open;
    if (!dialog)
        return open;
    open.title = dialog->windowTitle();
    const auto *frame = qobject_cast<const Dialog_Base *>(dialog);
    QWidget *content = frame ? frame->contentWidget() : nullptr;
    if (const auto *box = qobject_cast<const Widget_ConfirmBox *>(content)) {
        // Its frame carries the generic title of every box: what it asks names it.
        open.subject = subjectOf(box->messageLabel()->text());
        if (!open.subject.isEmpty())
            open.kind = box->cancelButton()->isHidden() ? OpenDialog::Message : OpenDialog::Question;
    } else if (const DownloadActivity *download = qobject_cast<DownloadActivity *>(content)) {
        // Nothing to save there; what is lost is the download under way.
        open.kind = download->isBusy() ? OpenDialog::Download : OpenDialog::IdleDownload;
    }
    return open;
}

void followDownloadDialogs(QObject *context, const std::function<void()> &changed)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *frame = qobject_cast<const Dialog_Base *>(window);
        if (auto *download = qobject_cast<DownloadActivity *>(frame ? frame->contentWidget() : nullptr))
            download->onBusyChanged(context, changed);
    }
}

QString exitQuestionText(const Running &running)
{
    // Agreeing ends the program, whichever window the operator closed it from: said first, then
    // everything that stops with it.
    QStringList lines{uiText(kProgramEnds)};
    int namedDownloads = 0;
    for (const OpenDialog &dialog : running.openDialogs) {
        switch (dialog.kind) {
        case OpenDialog::Editor: lines << uiText(kDialogCloses).arg(dialog.title); break;
        case OpenDialog::Download:
            lines << uiText(kDownloadDialogStops).arg(dialog.title);
            ++namedDownloads;
            break;
        case OpenDialog::IdleDownload: lines << uiText(kDownloadDialogIdle).arg(dialog.title); break;
        case OpenDialog::Question: lines << uiText(kQuestionCloses).arg(dialog.subject); break;
        case OpenDialog::Message: lines << uiText(kMessageCloses).arg(dialog.subject); break;
        }
    }
    if (running.live)
        lines << uiText(kLiveStops);
    if (running.localRecording)
        lines << uiText(kLocalRecordingStops);
    if (running.playback)
        lines << uiText(kPlaybackStops);
    if (running.localPlayback)
        lines << uiText(kLocalPlaybackStops);
    // Downloads whose dialog was named above are told there.
    if (running.downloads > namedDownloads)
        lines << uiText(kDownloadsStop);
    return lines.join(QLatin1Char('\n'));
}

namespace {
template<class F, class... Args>
void call(const F &f, Args &&...args)
{
    if (f)
        f(std::forward<Args>(args)...);
}
template<class F>
bool ask(const F &f, QWidget *page)
{
    return page && f && f(page);
}
} // namespace

bool run(const QList<QWidget *> &pages, bool askOnExit, const Steps &steps)
{
    QList<QPointer<QWidget>> busyLive;
    QList<QPointer<QWidget>> maps;
    QPointer<QWidget> playback;
    QPointer<QWidget> localPlayback;
    for (QWidget *page : pages) {
        if (!page)
            continue;
        const QString name = page->objectName();
        if (name == QLatin1String("mainview")) {
            if (ask(steps.liveHasVideo, page))
                busyLive.append(page);
        } else if (name == QLatin1String("playback")) {
            playback = page;
        } else if (name == QLatin1String("localplayback")) {
            localPlayback = page;
        } else if (name == QLatin1String("emap")) {
            maps.append(page);
        }
    }

    // Set in the Yes answer itself, while the question still shows: under load the steps below
    // begin a second after it has gone and then take seconds with many windows and channels; a
    // channel whose stream is still starting would otherwise open a file meanwhile.
    bool agreed = false;
    const std::function<void()> agree = [&steps, &agreed] {
        if (!std::exchange(agreed, true))
            call(steps.refuseNewRecords);
    };
    if (askOnExit) {
        ExitCase exitCase;
        for (const QPointer<QWidget> &page : std::as_const(busyLive))
            exitCase.busyLive.append(page.data());
        if (ask(steps.playbackPlays, playback))
            exitCase.playback = playback;
        if (ask(steps.localPlaybackPlays, localPlayback))
            exitCase.localPlayback = localPlayback;
        exitCase.messageId = exitMessageId(!busyLive.isEmpty(), exitCase.playback, exitCase.localPlayback);
        // Declined, nothing is touched: not even a map's floating preview closes.
        if (!steps.confirm || !steps.confirm(exitCase, agree))
            return false;
    }

    // Agreed without the question's Yes (none asked, or the exit was asked of nobody while it
    // was open): the mark comes first all the same.
    agree();
    call(steps.waitForRecordStarts);
    call(steps.closeDialogs);
    for (const QPointer<QWidget> &map : std::as_const(maps))
        if (map)
            call(steps.closeMapPreview, map.data());
    call(steps.saveWindows);
    for (const QPointer<QWidget> &page : std::as_const(busyLive))
        if (page)
            call(steps.stopLive, page.data());
    if (ask(steps.playbackPlays, playback))
        call(steps.stopPlayback, playback.data());
    if (ask(steps.localPlaybackPlays, localPlayback))
        call(steps.stopLocalPlayback, localPlayback.data());
    call(steps.stopDownloads);
    call(steps.recordStop);
    call(steps.stopAllRecords);
    call(steps.stopAlarmActions);
    call(steps.logoutDevices);
    call(steps.quitWorkers);
    return true;
}

QuestionCloseGuard::QuestionCloseGuard(const QList<QWidget *> &held, std::function<void()> refused)
    : m_refused(std::move(refused))
{
    for (QWidget *widget : held)
        if (widget)
            m_held.append(widget);
    qApp->installEventFilter(this);
}

QuestionCloseGuard::~QuestionCloseGuard()
{
    qApp->removeEventFilter(this);
}

bool QuestionCloseGuard::holds(const QObject *window) const
{
    for (const QPointer<QWidget> &widget : m_held) {
        if (!widget)
            continue;
        // A page sits in the window whose tab holds it (a dragged-out one), else in its own.
        QWidget *host = FeaturePages::hostWindow(widget);
        for (QWidget *w : {host ? host->window() : nullptr, widget->window()})
            if (w && (w == window || (w->windowHandle() && w->windowHandle() == window)))
                return true;
    }
    return false;
}

bool QuestionCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close)
        return false;
    // A top-level widget's close reaches its native window first, then the widget; both are
    // stopped, so that neither Qt's window handling nor the window's own closeEvent runs.
    if (watched->isWindowType()) {
        if (!static_cast<QWindow *>(watched)->isTopLevel())
            return false;
    } else if (!watched->isWidgetType() || !static_cast<QWidget *>(watched)->isWindow()) {
        return false;
    }
    if (!holds(watched))
        return false;
    event->ignore();
    if (m_refused)
        m_refused();
    return true;
}

} // namespace MainWindowClosing
