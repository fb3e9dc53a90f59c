#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;
class Window_Base;

// What the shell asks of the feature pages, looked up by the page kind's object name. The
// pages live in other subsystems, so they are reached through their invokable methods
// (slots or Q_INVOKABLE) by name; a page without the method counts as idle.
namespace ShellPages {

// Object names of the page kinds.
inline const QString controlPanel = QStringLiteral("controlpanel");
inline const QString alarmArea = QStringLiteral("alarm");
inline const QString mainView = QStringLiteral("mainview");
inline const QString playback = QStringLiteral("playback");
inline const QString localPlayback = QStringLiteral("localplayback");

// Live view: hasOpenedVideo(); remote and local playback: isPlaying(). False for other kinds.
bool isBusy(QWidget *page);
// Live view: mutexStopAllPreview(); remote playback: stopAllPlayback(); local playback: stopAll().
void stopBusy(QWidget *page);
// The question asked before a busy page's tab closes (0 when the page is not one that asks).
int closeQuestionText(const QString &objectName);
// Hands a page over to the window that now hosts it, through the setter its kind has.
// Returns false when the kind has none (the page keeps its earlier host).
bool setHostWindow(QWidget *page, Window_Base *window);
// The setter's method name for a page kind; empty when the kind has none.
QString hostSetterName(const QString &objectName);
// The live view reopens the channels it remembered when its panes were stopped for another page.
void restoreOpenChannels(QWidget *page);

// Asks a yes/cancel question; returns the frame's result (0 is Yes). The default runs a
// confirmation box in a counted dialog frame over the window of `over` (the main window when
// null); tests replace it.
using Question = std::function<int(const QString &message)>;
int ask(const QString &message, QWidget *over = nullptr);
// What a question does besides returning its answer.
struct Asking {
    // Runs inside the Yes answer, before the question's window goes: what must hold from the
    // moment the operator agreed, whatever runs after. It must not wait: the question still
    // shows. A question that ends any other way never runs it.
    std::function<void()> onYes;
    // A message that may change while the question is open: `follow` is called once the box
    // is up, with the box as the context of its connections, and calls `changed` whenever the
    // message may have changed; the box then shows message() anew.
    std::function<QString()> message;
    std::function<void(QObject *question, const std::function<void()> &changed)> follow;
};
int ask(const QString &message, QWidget *over, const Asking &asking);
void setQuestionHandler(Question handler);
// Tells the operator something, with one OK button, over the window of `over`; tests see it
// through the question handler.
void inform(const QString &message, QWidget *over);

} // namespace ShellPages
