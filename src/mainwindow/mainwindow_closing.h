#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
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
constexpr int kDownloadDialogStops = 8867;
constexpr int kDownloadDialogIdle = 8868;
constexpr int kQuestionCloses = 8869;
constexpr int kMessageCloses = 8870;

int exitMessageId(bool liveBusy, bool playbackPlays, bool localPlaybackPlays);

// A modal dialog open at the exit, which closes first, and what its closing costs.
struct OpenDialog {
    enum Kind {
        Editor,       // its changes not saved are lost (Remote Configuration)
        Download,     // the download dialog, downloading
        IdleDownload, // the download dialog, nothing under way
        Question,     // a question box: it goes unanswered
        Message,      // a message box that only informs
    };
    QString title;
    Kind kind = Editor;
    QString subject; // what a question or message box says
};

// What an open dialog is to the exit question.
OpenDialog describeDialog(const QWidget *dialog);
// Calls `changed` whenever a download dialog starts or ends its downloads, for as long as
// `context` lives: the exit question says what they do while it is open.
void followDownloadDialogs(QObject *context, const std::function<void()> &changed);

// What runs when the exit is asked for.
struct Running {
    bool live = false;
    bool playback = false;
    bool localPlayback = false;
    bool localRecording = false;
    int downloads = 0;
    QList<OpenDialog> openDialogs; // the modal dialogs open, the topmost first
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
    // The operator's answer to the exit question: true only for Yes. `agreed` is called inside
    // the Yes answer, before the question's window goes.
    std::function<bool(const ExitCase &, const std::function<void()> &agreed)> confirm;
    // The moment the exit is agreed, inside the answer and before any other step, whatever runs
    // after it: no recording begins any more. It must not wait, the question still shows.
    std::function<void()> refuseNewRecords;
    // The first step after the question: a record file being opened at the answer is there
    // before anything else stops (stopAllRecords closes it with its row).
    std::function<void()> waitForRecordStarts;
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

// While it lives (the exit question is open) nothing goes around the question: a close of the
// main window, or of a window that holds a page the question names (a dragged-out live view or
// remote playback), is refused whoever sends it, the window manager or the program, and the
// question comes forward. Qt would otherwise take a second close of the main window, whose close
// is still running, as done, destroy it and end the loop; a dragged-out window would go with its
// page. Every other window closes as it would without the question: an alarm pop-up whose time
// ran out, a toast, a dialog that ends by done(), a map's preview, the question itself.
class QuestionCloseGuard : public QObject
{
public:
    // held: the main window and the pages the question names.
    QuestionCloseGuard(const QList<QWidget *> &held, std::function<void()> refused);
    ~QuestionCloseGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool holds(const QObject *window) const;

    QList<QPointer<QWidget>> m_held;
    std::function<void()> m_refused;
};

} // namespace MainWindowClosing
