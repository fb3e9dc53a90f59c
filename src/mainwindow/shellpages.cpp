#include "shellpages.h"
#include "window_base.h"

#include "common/uitexttable.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace ShellPages {
namespace {

struct HostSetter {
    const char *objectName;
    const char *method;
};

// The host-window setter of every page kind that keeps a pointer to its window.
constexpr HostSetter kHostSetters[] = {
    {"playback", "setOwnerWindow"},
    {"import", "setParentWindow"},
    {"log", "setHostWindow"},
    {"account", "setBaseWindow"},
    {"device", "setParentWindow"},
    {"file", "setParentWindow"},
    {"mainview", "setOwnerWindow"},
    {"emap", "setParentWindow"},
    {"localplayback", "setParentWindow"},
    {"localrecordschedule", "setParentWindow"},
    {"alarmconfig", "setHostWindow"},
};

bool callBool(QWidget *page, const char *method)
{
    if (!page || page->metaObject()->indexOfMethod(QByteArray(method) + "()") < 0)
        return false;
    bool result = false;
    QMetaObject::invokeMethod(page, method, Qt::DirectConnection, Q_RETURN_ARG(bool, result));
    return result;
}

void callVoid(QWidget *page, const char *method)
{
    if (page && page->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(page, method, Qt::DirectConnection);
}

Question &questionHandler()
{
    static Question handler;
    return handler;
}

} // namespace

bool isBusy(QWidget *page)
{
    if (!page)
        return false;
    const QString name = page->objectName();
    if (name == mainView)
        return callBool(page, "hasOpenedVideo");
    if (name == playback || name == localPlayback)
        return callBool(page, "isPlaying");
    return false;
}

void stopBusy(QWidget *page)
{
    if (!page)
        return;
    const QString name = page->objectName();
    if (name == mainView)
        callVoid(page, "mutexStopAllPreview");
    else if (name == playback)
        callVoid(page, "stopAllPlayback");
    else if (name == localPlayback)
        callVoid(page, "stopAll");
}

int closeQuestionText(const QString &objectName)
{
    if (objectName == mainView)
        return 1190;
    if (objectName == playback)
        return 1191;
    if (objectName == localPlayback)
        return 1192;
    return 0;
}

QString hostSetterName(const QString &objectName)
{
    for (const HostSetter &setter : kHostSetters) {
        if (objectName == QLatin1String(setter.objectName))
            return QLatin1String(setter.method);
    }
    return QString();
}

bool setHostWindow(QWidget *page, Window_Base *window)
{
    if (!page)
        return false;
    const QByteArray method = hostSetterName(page->objectName()).toLatin1();
    if (method.isEmpty())
        return false;
    const QMetaObject *meta = page->metaObject();
    if (meta->indexOfMethod(method + "(Window_Base*)") >= 0)
        return QMetaObject::invokeMethod(page, method.constData(), Qt::DirectConnection,
                                         Q_ARG(Window_Base *, window));
    if (meta->indexOfMethod(method + "(QWidget*)") >= 0)
        return QMetaObject::invokeMethod(page, method.constData(), Qt::DirectConnection,
                                         Q_ARG(QWidget *, window));
    return false;
}

void restoreOpenChannels(QWidget *page)
{
    if (page && page->objectName() == mainView)
        callVoid(page, "restoreOpenChannels");
}

int ask(const QString &message, QWidget *over)
{
    return ask(message, over, Asking());
}

int ask(const QString &message, QWidget *over, const Asking &asking)
{
    if (questionHandler()) {
        const int answer = questionHandler()(message);
        if (answer == ResultDone && asking.onYes)
            asking.onYes();
        return answer;
    }
    auto *box = new Widget_ConfirmBox(message);
    // Only the box's own answer counts, and only its first: a frame that ends otherwise (hidden
    // with its window, closed by the system) ends with the dialog's first result, 0, which reads
    // as Yes; gone with its window unanswered, nothing was agreed to. Taken before the frame
    // hears of it, so that Yes acts while the question still shows.
    int answer = ResultCancel;
    bool answered = false;
    QObject::connect(box, &Widget_DialogBase::doneRequest, box, [&](ResultType result, QObject *) {
        if (std::exchange(answered, true))
            return;
        answer = result;
        if (result == ResultDone && asking.onYes)
            asking.onYes();
    });
    // Owned by the window it asks about: a frame of the main window would bring the main window
    // up over a dragged-out one, and leave it there after Cancel.
    QPointer<Dialog_Base> frame = new Dialog_Base(box, uiText(1630), over ? over->window() : nullptr, true);
    if (asking.follow && asking.message) {
        Dialog_Base *shown = frame;
        asking.follow(box, [box, shown, &asking, &answered] {
            if (answered)
                return;
            box->setMessage(asking.message());
            shown->fitToContent();
        });
    }
    frame->exec();
    delete frame.data();
    return answer;
}

void inform(const QString &message, QWidget *over)
{
    if (questionHandler()) {
        questionHandler()(message);
        return;
    }
    auto *box = new Widget_ConfirmBox(message);
    box->setInformOnly();
    QPointer<Dialog_Base> frame = new Dialog_Base(box, uiText(1630), over ? over->window() : nullptr, true);
    frame->exec();
    delete frame;
}

void setQuestionHandler(Question handler)
{
    questionHandler() = std::move(handler);
}

} // namespace ShellPages
