#include "mainwindow_closing.h"

#include "common/uitexttable.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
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

QString exitQuestionText(const Running &running)
{
    // Agreeing ends the program, whichever window the operator closed it from: said first, then
    // everything that stops with it.
    QStringList lines{uiText(kProgramEnds)};
    for (const QString &title : running.openDialogs)
        lines << uiText(kDialogCloses).arg(title);
    if (running.live)
        lines << uiText(kLiveStops);
    if (running.localRecording)
        lines << uiText(kLocalRecordingStops);
    if (running.playback)
        lines << uiText(kPlaybackStops);
    if (running.localPlayback)
        lines << uiText(kLocalPlaybackStops);
    if (running.downloads > 0)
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
        if (!steps.confirm || !steps.confirm(exitCase))
            return false;
    }

    // The steps below take seconds with many windows and channels; a channel whose stream is
    // still starting would otherwise open a file meanwhile.
    call(steps.refuseNewRecords);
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

QuestionCloseGuard::QuestionCloseGuard(std::function<void()> refused) : m_refused(std::move(refused))
{
    qApp->installEventFilter(this);
}

QuestionCloseGuard::~QuestionCloseGuard()
{
    qApp->removeEventFilter(this);
}

bool QuestionCloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close)
        return false;
    const auto passing = [](Qt::WindowType type) { return type == Qt::Popup || type == Qt::ToolTip; };
    QWidget *question = QApplication::activeModalWidget();
    // A top-level widget's close reaches its native window first, then the widget; both are
    // stopped, so that neither Qt's window handling nor the window's own closeEvent runs.
    if (watched->isWindowType()) {
        const auto *window = static_cast<QWindow *>(watched);
        if (!window->isTopLevel() || passing(window->type()) || (question && question->windowHandle() == window))
            return false;
    } else if (watched->isWidgetType()) {
        const auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || passing(widget->windowType()) || widget == question)
            return false;
    } else {
        return false;
    }
    event->ignore();
    if (m_refused)
        m_refused();
    return true;
}

} // namespace MainWindowClosing
