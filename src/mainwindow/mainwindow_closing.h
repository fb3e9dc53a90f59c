#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// The main window's shut-down: which question it asks, and the fixed order in which it stops
// everything once the operator agreed.
namespace MainWindowClosing {

enum ExitMessage {
    LiveAndPlaybackBusy = 1300,
    LiveBusy = 1298,
    PlaybackBusy = 1301,
    LocalPlaybackBusy = 1302,
    NothingBusy = 1304,
};
constexpr int kConfirmTitle = 1630;
constexpr int kLocalRecordingStops = 4793;

// The question as shown: the message, and a second line when local recording runs, since
// closing ends it too.
QString exitQuestionText(int messageId, bool localRecording);

// The question's text (UI text id), first matching test wins.
int exitMessageId(bool liveBusy, bool playbackPlays, bool localPlaybackPlays);

// What the shut-down calls; any step may be left empty.
struct Steps {
    // Page kinds, told apart by object name.
    std::function<bool(QWidget *)> liveHasVideo;        // "mainview"
    std::function<bool(QWidget *)> playbackPlays;       // "playback"
    std::function<bool(QWidget *)> localPlaybackPlays;  // "localplayback"
    std::function<void(QWidget *)> closeMapPreview;     // "emap"
    // The operator's answer to the exit question: true only for Yes.
    std::function<bool(int messageId)> confirm;
    std::function<void()> saveWindows;
    std::function<void(QWidget *)> stopLive;
    std::function<void(QWidget *)> stopPlayback;
    std::function<void(QWidget *)> stopLocalPlayback;
    std::function<void()> recordStop;       // queued to the recording operator
    std::function<void()> stopAllRecords;   // on this thread
    std::function<void()> stopAlarmActions;
    std::function<void()> logoutDevices;    // every device, in list order
    std::function<void()> quitWorkers;      // returns once every worker's quit slot ran
};

// Runs the shut-down over the page list. False: the operator declined and nothing was
// stopped (open e-map previews are closed all the same).
bool run(const QList<QWidget *> &pages, bool askOnExit, const Steps &steps);

} // namespace MainWindowClosing
