#pragma once

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "mainwindow/shellpages.h"
#include "programdir.h"

#include <QStringList>
#include <QWidget>

class Window_Base;

// Loads the built English texts and creates the configuration.
inline void initShellTestEnvironment()
{
    if (!uiTextTable() || uiTextTable()->count() == 0)
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    AppConfig::instance();
}

// A feature page that answers the shell's questions like a real one of its kind.
class FakePage : public QWidget
{
    Q_OBJECT
public:
    explicit FakePage(const QString &kind, bool busy = false, QWidget *parent = nullptr)
        : QWidget(parent), busy(busy)
    {
        setObjectName(kind);
    }

    Q_INVOKABLE bool hasOpenedVideo() const { return busy; }
    Q_INVOKABLE bool isPlaying() const { return busy; }
    Q_INVOKABLE void mutexStopAllPreview() { record(QStringLiteral("mutexStopAllPreview")); busy = false; }
    Q_INVOKABLE void stopAllPlayback() { record(QStringLiteral("stopAllPlayback")); busy = false; }
    Q_INVOKABLE void stopAll() { record(QStringLiteral("stopAll")); busy = false; }
    Q_INVOKABLE void restoreOpenChannels() { record(QStringLiteral("restoreOpenChannels")); }
    Q_INVOKABLE void setOwnerWindow(Window_Base *w) { host = w; calls << QStringLiteral("setOwnerWindow"); }
    Q_INVOKABLE void setParentWindow(QWidget *w) { hostWidget = w; calls << QStringLiteral("setParentWindow"); }

    void record(const QString &call)
    {
        calls << call;
        if (outsideCalls)
            *outsideCalls << call;
    }

    bool busy = false;
    QStringList calls;
    // Also receives the calls; outlives the page (for pages the shell deletes).
    QStringList *outsideCalls = nullptr;
    Window_Base *host = nullptr;
    QWidget *hostWidget = nullptr;
};

// Answers every shell question with `answer` and records the texts asked.
struct QuestionRecorder {
    explicit QuestionRecorder(int answer) : answer(answer)
    {
        ShellPages::setQuestionHandler([this](const QString &message) {
            asked << message;
            return this->answer;
        });
    }
    ~QuestionRecorder() { ShellPages::setQuestionHandler({}); }
    int answer;
    QStringList asked;
};
