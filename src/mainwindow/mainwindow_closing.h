#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The main window's shut-down: which question it asks, and the fixed order in which it stops
// everything once the operator agreed.
namespace MainWindowClosing {

// The case of the exit question (UI text ids of the message table), first matching test wins.
enum ExitMessage {
    LiveAndPlaybackBusy = 1300,
    LiveBusy = 1298,
    PlaybackBusy = 1301,
    LocalPlaybackBusy = 1302,
    NothingBusy = 1304,
};
constexpr int kConfirmTitle = 1630;
// The question's words: the program ends, then a line for each thing that stops.
constexpr int kProgramEnds = 8860;
constexpr int kLiveStops = 8861;
constexpr int kPlaybackStops = 8862;
constexpr int kLocalPlaybackStops = 8863;
constexpr int kLocalRecordingStops = 4793;
constexpr int kDownloadsStop = 8864;
constexpr int kDialogCloses = 8865;

int exitMessageId(bool liveBusy, bool playbackPlays, bool localPlaybackPlays);

// What runs when the exit is asked for.
struct Running {
    bool live = false;
    bool playback = false;
    bool localPlayback = false;
    bool localRecording = false;
    int downloads = 0;
    QStringList openDialogs; // titles of the modal dialogs open (Remote Configuration)
};

// The exit question as the operator reads it.
QString exitQuestionText(const Running &running);

// What the exit question is about: its case, and the pages that stop when the operator agrees.
struct ExitCase {
    int messageId = NothingBusy;
    QList<QWidget *> busyLive;
    QWidget *playback = nullptr;      // plays
    QWidget *localPlayback = nullptr; // plays
};

// What the shut-down calls; any step may be left empty.
struct Steps {
    // Page kinds, told apart by object name.
    std::function<bool(QWidget *)> liveHasVideo;        // "mainview"
    std::function<bool(QWidget *)> playbackPlays;       // "playback"
    std::function<bool(QWidget *)> localPlaybackPlays;  // "localplayback"
    std::function<void(QWidget *)> closeMapPreview;     // "emap"
    // The operator's answer to the exit question: true only for Yes.
    std::function<bool(const ExitCase &)> confirm;
    // The moment the exit is agreed, before any other step: no recording begins any more.
    std::function<void()> refuseNewRecords;
    std::function<void()> closeDialogs;     // the modal dialogs the question named
    std::function<void()> saveWindows;
    std::function<void(QWidget *)> stopLive;
    std::function<void(QWidget *)> stopPlayback;
    std::function<void(QWidget *)> stopLocalPlayback;
    std::function<void()> stopDownloads;
    std::function<void()> recordStop;       // queued to the recording operator
    std::function<void()> stopAllRecords;   // on this thread
    std::function<void()> stopAlarmActions;
    std::function<void()> logoutDevices;    // every device, in list order
    std::function<void()> quitWorkers;      // returns once every worker's quit slot ran
};

// Runs the shut-down over the page list. False: the operator declined and nothing was touched.
bool run(const QList<QWidget *> &pages, bool askOnExit, const Steps &steps);

// While it lives (the exit question is open) the program ends only through the question's
// answer: every other close of a window of the program, the window manager's or the program's
// own, is refused and the question comes forward. Qt would otherwise take a second close of the
// window that is already closing as done, destroy it and end the loop on its last window; and a
// dragged-out window would go with its page. Menus and tool tips close as always, and so does
// the question's own window (its close counts as Cancel): the topmost modal one.
class QuestionCloseGuard : public QObject
{
public:
    explicit QuestionCloseGuard(std::function<void()> refused);
    ~QuestionCloseGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_refused;
};

} // namespace MainWindowClosing
