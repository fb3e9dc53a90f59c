#include "clickanswer.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/widget_popup.h"
#include "device/session/zksubsystemhooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace {
// The message helper's gap between an answer and its control, and one pixel of slack.
constexpr int kBesideReach = 5;

QList<Widget_Popup *> popupsInView()
{
    QList<Widget_Popup *> popups;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *popup = qobject_cast<Widget_Popup *>(window); popup && popup->isVisible())
            popups.append(popup);
    return popups;
}
} // namespace

QRect ClickAnswer::screenRect(const QWidget *control, const QRect &part)
{
    if (!control || !control->isVisible())
        return {};
    const QRect local = part.isValid() ? part.intersected(control->rect()) : control->rect();
    return QRect(control->mapToGlobal(local.topLeft()), local.size());
}

QPoint ClickAnswer::position(const QRect &area, const QSize &size, const QRect &control, const QList<QRect> &shown,
                             const QList<QRect> &named, const QList<QRect> &clear)
{
    // The message helper tries the places beside the control in its order, sparing what it is
    // given as notices first: given the controls as notices, it spares them before the notices.
    for (const QList<QRect> &avoid : {named + clear + shown, named + clear, named}) {
        const QPoint at = Model_MsgHelper::besidePosition(area, size, control, avoid);
        const QRect place(at, size);
        QRegion spared;
        for (const QRect &r : avoid)
            spared += r;
        // What it gives when nothing beside the control spares them may be elsewhere.
        if (area.contains(place) && !place.intersects(control)
            && place.adjusted(-kBesideReach, -kBesideReach, kBesideReach, kBesideReach).intersects(control)
            && !spared.intersects(place))
            return at;
    }
    return Model_MsgHelper::besidePosition(area, size, control, shown, named + clear);
}

void ClickAnswer::show(QWidget *control, const QString &text, const QList<QWidget *> &named, const QRect &part)
{
    QList<QPointer<Widget_Popup>> before;
    for (Widget_Popup *popup : popupsInView())
        before.append(popup);
    subsystemHooks()->toast(text);
    const QRect clicked = screenRect(control, part);
    if (clicked.isEmpty())
        return;
    const QScreen *screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QList<QRect> namedRects;
    for (const QWidget *w : named)
        if (const QRect r = screenRect(w); !r.isEmpty())
            namedRects.append(r);
    const Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
    const QList<QRect> clear = helper ? helper->clearAreas() : QList<QRect>();
    const QList<Widget_Popup *> now = popupsInView();
    for (Widget_Popup *popup : now) {
        if (before.contains(popup))
            continue;
        QList<QRect> shown;
        for (const Widget_Popup *other : now)
            if (other != popup)
                shown.append(QRect(other->pos(), other->size()));
        popup->move(position(area, popup->size(), clicked, shown, namedRects, clear));
    }
}
