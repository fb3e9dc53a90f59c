#include "mainwindow_closing.h"

#include "common/uitexttable.h"

#include <QPointer>
#include <QWidget>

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

QString exitQuestionText(int messageId, bool localRecording)
{
    QString text = uiText(messageId);
    if (localRecording)
        text += QLatin1Char('\n') + uiText(kLocalRecordingStops);
    return text;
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
            call(steps.closeMapPreview, page);
        }
    }

    if (askOnExit) {
        const int message = exitMessageId(!busyLive.isEmpty(), ask(steps.playbackPlays, playback),
                                          ask(steps.localPlaybackPlays, localPlayback));
        if (!steps.confirm || !steps.confirm(message))
            return false;
    }

    call(steps.saveWindows);
    for (const QPointer<QWidget> &page : busyLive)
        if (page)
            call(steps.stopLive, page.data());
    if (ask(steps.playbackPlays, playback))
        call(steps.stopPlayback, playback.data());
    if (ask(steps.localPlaybackPlays, localPlayback))
        call(steps.stopLocalPlayback, localPlayback.data());
    call(steps.recordStop);
    call(steps.stopAllRecords);
    call(steps.stopAlarmActions);
    call(steps.logoutDevices);
    call(steps.quitWorkers);
    return true;
}

} // namespace MainWindowClosing
