#pragma once
// Notices of one cause that many sources raise within a moment of each other make one notice:
// seventy channels on a read-only disk, or a fleet of devices gone with the network, are one
// pop-up, not seventy. A cause is told once no source has raised it for the quiet time (or, for
// a burst that goes on, once the longest time since its first source is over): alone as its own
// notice, or for several sources as one notice made of them all.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class GatheredNotices
{
public:
    // The notice of several sources of one cause: how many, the cause's shared text, and the
    // sources' names in the order they came.
    using Compose = std::function<QString(int count, const QString &shared, const QStringList &names)>;
    // Shows a notice; always called on the application's thread.
    using Show = std::function<void(const QString &text)>;
    enum Retention {
        // A told cause is forgotten at once: the same cause raised later is told again.
        ForgetWhenTold,
        // A told cause stays until every source of it is over (forget()): a told source that
        // raises it again is not told again; a new source is told in a notice of its own burst.
        KeepUntilOver,
    };

    // With longestMs 0 (or not above gatherMs) a cause is told gatherMs after its first source.
    GatheredNotices(int gatherMs, Retention retention, Compose compose, Show show, int longestMs = 0);
    ~GatheredNotices();
    GatheredNotices(const GatheredNotices &) = delete;
    GatheredNotices &operator=(const GatheredNotices &) = delete;

    // Any thread. The source (compared only, never read through) raised the cause with the key;
    // single is its notice if it stays alone, shared what the gathered notice is made of (both
    // taken from the cause's first source). True when this started the cause's gathering.
    bool raise(const QString &key, const void *source, const QString &name, const QString &single,
               const QString &shared);
    // The source's cause is over: a cause over for all its sources is forgotten once told; one
    // still to be told counts the source all the same.
    void forget(const void *source);
    // Every source is over: what was told is forgotten, what is still to be told is told once.
    void forgetAll();
    // Drops everything, told or not.
    void clear();
    int gatherMs() const;
    // For tests: the quiet time and the longest time of a burst.
    void setTiming(int gatherMs, int longestMs);

    // Room a gathered notice gives its names, in characters; a name longer than that is still
    // given whole when it comes first.
    static constexpr int kNamesRoom = 80;
    // Names for a gathered notice, each whole: all of them, or as many as `shown` and the room
    // allow and how many more through `more` ("%1 and %2 more ..."), or `oneMore` ("%1 and one
    // more ...") for one.
    static QString nameSome(const QStringList &names, int shown, const QString &more, const QString &oneMore,
                            int room = kNamesRoom);

private:
    struct State;
    std::shared_ptr<State> d;
};
