#pragma once
// Small services of the live panes: notices and the sound holder.
#include <QObject>
#include <QString>

#include <functional>

class QZKFactory;
struct PlayContext;

namespace LiveNotice {
// Through the message helper (kind 0 plain text, 1 picture file, 2 video file).
void message(const QString &text, int kind, int milliseconds = 3000);
inline void text(const QString &t) { message(t, 0, 3000); }
// Tests catch notices here instead of showing them; what was still being gathered is dropped.
void setSink(std::function<void(const QString &text, int kind)> sink);
// A stream end that many panes hear at once (a fleet gone with the network) is one notice: the
// ends of one kind within a moment of each other make one notice that counts the channels and
// names their devices. The pane is compared only; single is its own notice if it stays alone,
// gathered the kind's "... %1 channels of %2 ..." (count, devices).
void streamEnded(int kind, const void *pane, const QString &device, const QString &single, const QString &gathered);
// For tests: the quiet time and the longest time of a burst of stream ends.
void setStreamEndTiming(int quietMs, int longestMs);
// A pane's recording the player gave up on (a full disk, a folder that refuses it). The file
// stays where recordings are found when it plays (the player's kept span from start to end, or
// the file itself); a file without a playable frame goes with its picture. The notice names the
// channel and why, and says which happened. True when the file stays.
bool recordingFailed(const QString &channel, const QString &reason, const QString &path, quint64 start,
                     quint64 end);
// The operator stopped a clip and the player answered result: it ends the clip whatever it
// answers, so the clip is over either way. A refused stop is told as a failed recording, keeping
// what plays. True when the file stays.
bool clipStopped(const QString &channel, int result, const QString &path, quint64 start, quint64 end);
} // namespace LiveNotice

// The one audio holder of live view: opening a channel's sound asks every other holder to
// close its own unless several channels may sound at once ("gen/enablemultisound").
class ZKLiveSoundHub : public QObject
{
    Q_OBJECT
public:
    static ZKLiveSoundHub *instance();
    // Switches the player's audio on; flag 1 is an operator's request, 0 a pane taking its
    // audio back. Goes through the device message distributor when it runs, so playback cells
    // and live panes share one holder.
    void openChannelSound(QZKFactory *handle, PlayContext *record, int flag);

signals:
    void closeSoundRequest();
};
