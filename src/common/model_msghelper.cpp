#include "model_msghelper.h"

#include <QHash>
#include <QStringList>
#include "widget_popup.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QRect>
#include <QScreen>
#include <QThread>

namespace {
// Wider or taller than this part of the screen, a widget is a page or a picture, not a control.
constexpr int kControlScreenPart = 4;
// Between a message and the control it answers.
constexpr int kBesideGap = 4;
const char *const kAnsweringClick = "answeringClick";

bool isControl(const QWidget *widget, const QRect &area)
{
    return widget && !widget->isWindow() && widget->width() <= area.width() / kControlScreenPart
        && widget->height() <= area.height() / kControlScreenPart;
}

// Whether a place overlaps any of the rectangles; touching edges is no overlap.
bool overlapsAny(const QList<QRect> &rects, const QRect &place)
{
    return std::any_of(rects.begin(), rects.end(), [&place](const QRect &r) { return r.intersects(place); });
}

QRect screenArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
} // namespace

// Each release on a control starts the handling of its click, which ends when the loop it came
// in runs on. The handler may open a dialog with a loop of its own (exec): the click is still
// being handled until that loop has ended and the handler has returned, and what it shows then
// answers it, not the dialog's button released meanwhile. So each click remembers the loop level
// it came at: one handled at a deeper level has ended once that loop is gone.
class Model_MsgHelper::ClickWatcher : public QObject
{
public:
    explicit ClickWatcher(QObject *parent) : QObject(parent) {}

    // The control whose click the code running at this loop level handles.
    QWidget *clicked()
    {
        const int level = loopLevel();
        m_clicks.removeIf([level](const Click &click) { return click.level > level; });
        return !m_clicks.isEmpty() && m_clicks.last().level == level ? m_clicks.last().control.data() : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_suspended)
            resumeEnds();
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonRelease && type != QEvent::KeyRelease)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !isControl(widget, screenArea()))
            return false;
        // A release replaces the click handled at its level and any of loops since ended; those
        // of the loops around it go on once its own has ended.
        const int level = loopLevel();
        m_clicks.removeIf([level](const Click &click) { return click.level >= level; });
        m_clicks.append({widget, level, ++m_lastId, false});
        postEnd(m_lastId);
        return false;
    }

private:
    struct Click
    {
        QPointer<QWidget> control;
        int level = 0;
        quint64 id = 0;
        bool suspended = false; // its handler runs a loop of its own
    };

    static int loopLevel() { return QThread::currentThread()->loopLevel(); }

    void postEnd(quint64 id)
    {
        QMetaObject::invokeMethod(this, [this, id] { end(id); }, Qt::QueuedConnection);
    }

    void end(quint64 id)
    {
        const auto it = std::find_if(m_clicks.begin(), m_clicks.end(), [id](const Click &click) { return click.id == id; });
        if (it == m_clicks.end())
            return;
        // Run by a loop its handler opened: the handling goes on once that loop has ended.
        if (loopLevel() > it->level) {
            it->suspended = true;
            m_suspended = true;
            return;
        }
        m_clicks.erase(it);
    }

    // Back at the level of a suspended click: it ends when this loop runs on, after its handler.
    void resumeEnds()
    {
        const int level = loopLevel();
        m_suspended = false;
        for (Click &click : m_clicks) {
            if (!click.suspended)
                continue;
            if (click.level >= level) {
                click.suspended = false;
                postEnd(click.id);
            } else {
                m_suspended = true;
            }
        }
    }

    QList<Click> m_clicks; // by level, one a level at most
    quint64 m_lastId = 0;
    bool m_suspended = false;
};

Model_MsgHelper::Model_MsgHelper(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_clicks = new ClickWatcher(this);
        app->installEventFilter(m_clicks);
    }
}

QRect Model_MsgHelper::clickedArea() const
{
    QWidget *control = m_clicks ? m_clicks->clicked() : nullptr;
    if (!control || !control->isVisible())
        return {};
    return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
}

namespace {
QRect screenRect(const QWidget *control, const QRect &part = QRect())
{
    if (!control || !control->isVisible())
        return {};
    const QRect local = part.isValid() ? part.intersected(control->rect()) : control->rect();
    return QRect(control->mapToGlobal(local.topLeft()), local.size());
}
} // namespace

Model_MsgHelper::Answer::Answer(Model_MsgHelper *helper, QWidget *control, const QRect &part, const QList<QWidget *> &named)
    : m_helper(helper)
    , m_control(control)
    , m_part(part)
{
    for (QWidget *widget : named)
        m_named.append(widget);
    if (m_helper) {
        m_outer = m_helper->m_answer;
        m_helper->m_answer = this;
    }
}

Model_MsgHelper::Answer::~Answer()
{
    if (m_helper && m_helper->m_answer == this)
        m_helper->m_answer = m_outer;
}

QRect Model_MsgHelper::answeredArea() const
{
    if (m_answer && m_answer->m_control)
        return screenRect(m_answer->m_control, m_answer->m_part);
    return clickedArea();
}

QList<QRect> Model_MsgHelper::namedAreas() const
{
    QList<QRect> areas;
    if (m_answer)
        for (const QPointer<QWidget> &control : m_answer->m_named)
            if (const QRect r = screenRect(control); !r.isEmpty())
                areas.append(r);
    return areas;
}

QPoint Model_MsgHelper::besidePosition(const QRect &area, const QSize &size, const QRect &control, const Spared &spared)
{
    const int w = size.width();
    const int h = size.height();
    const int rightAligned = control.right() + 1 - w;
    const QList<QPoint> candidates{
        {rightAligned, control.top() - kBesideGap - h}, {control.left(), control.top() - kBesideGap - h},
        {rightAligned, control.bottom() + 1 + kBesideGap}, {control.left(), control.bottom() + 1 + kBesideGap},
        {control.left() - kBesideGap - w, control.top()}, {control.right() + 1 + kBesideGap, control.top()},
    };
    // What is spared, most first: a notice can be read after the click, a control covered must
    // be found first, and one the text points to most of all.
    const QList<QRect> &named = spared.named;
    const QList<QList<QRect>> avoided{named + spared.clear + spared.shown, named + spared.clear, named, {}};
    for (const QList<QRect> &avoid : avoided) {
        for (QPoint at : candidates) {
            // Kept on the screen; moved there, it may come over the control: not beside it then.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - w)));
            at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - h)));
            const QRect place(at, size);
            if (!place.intersects(control) && area.contains(place) && !overlapsAny(avoid, place))
                return at;
        }
    }
    return freePosition(area, size, spared.shown, control, named + spared.clear);
}

Widget_Popup *Model_MsgHelper::showMessage(const QString &text, int kind, int milliseconds)
{
    if (text.isEmpty())
        return nullptr;
    auto *popup = new Widget_Popup(milliseconds);
    if (!popup->setContent(text, kind)) {
        delete popup;
        return nullptr;
    }
    connect(popup, &Widget_Popup::openVideoRequest, this, &Model_MsgHelper::openVideoFileRequest);
    const QRect area = screenArea();
    QList<QRect> shown;
    m_shown.removeIf([](const QPointer<Widget_Popup> &p) { return p.isNull() || !p->isVisible(); });
    for (const QPointer<Widget_Popup> &p : std::as_const(m_shown))
        shown.append(QRect(p->pos(), p->size()));
    // The answer to a click (a refusal above all) is shown where the operator clicked, above the
    // notices standing in the corner, not in the corner among them.
    const QList<QRect> named = namedAreas();
    if (const QRect clicked = answeredArea(); !clicked.isEmpty()) {
        popup->setProperty(kAnsweringClick, true);
        popup->move(besidePosition(area, popup->size(), clicked,
                                   {.named = named, .clear = clearAreas(), .shown = shown}));
    } else {
        // Not over the button just pressed: a notice the pointer rests on stays as long as it
        // does (for reading) and takes the next clicks meant for the button.
        popup->move(freePosition(area, popup->size(), shown, usedArea(area), named + clearAreas()));
    }
    popup->show();
    popup->raise();
    m_shown.append(popup);
    return popup;
}

Widget_Popup *Model_MsgHelper::showText(const QString &text)
{
    return showMessage(text, Text, kDefaultMilliseconds);
}

Widget_Popup *Model_MsgHelper::showText(const QString &text, int milliseconds)
{
    return showMessage(text, Text, milliseconds);
}

QPoint Model_MsgHelper::freePosition(const QRect &area, const QSize &size, const QList<QRect> &shown,
                                     const QRect &used, const QList<QRect> &clear)
{
    const QPoint corner = Widget_Popup::cornerPosition(area, size);
    // What is spared, most first: the control just clicked and those kept clear, then those
    // kept clear, then nothing but the other notices.
    enum Spared { UsedAndClear, ClearOnly, Nothing };
    for (const Spared spared : {UsedAndClear, ClearOnly, Nothing}) {
        if (spared == UsedAndClear && used.isEmpty())
            continue;
        if (spared == ClearOnly && clear.isEmpty())
            continue;
        for (int x = corner.x(); x >= area.left(); x -= size.width()) {
            for (int y = corner.y(); y >= area.top(); y -= size.height()) {
                const QRect place(QPoint(x, y), size);
                if (spared == UsedAndClear && place.intersects(used))
                    continue;
                if (spared != Nothing && overlapsAny(clear, place))
                    continue;
                if (!overlapsAny(shown, place))
                    return place.topLeft();
            }
        }
    }
    return corner;
}

void Model_MsgHelper::keepClear(QWidget *control)
{
    if (!control)
        return;
    m_keepClear.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    if (!m_keepClear.contains(control))
        m_keepClear.append(control);
    control->installEventFilter(this);
}

QList<QRect> Model_MsgHelper::clearAreas() const
{
    QList<QRect> areas;
    for (const QPointer<QWidget> &control : m_keepClear)
        if (control && control->isVisible() && !control->window()->isMinimized())
            areas.append(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    return areas;
}

bool Model_MsgHelper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !widget->isWindow())
            widget->window()->installEventFilter(this); // the window moving moves the control
        // Once the layouts have placed what just changed.
        if (!m_stepAsidePending) {
            m_stepAsidePending = true;
            QMetaObject::invokeMethod(this, [this] { stepAside(); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Model_MsgHelper::stepAside()
{
    m_stepAsidePending = false;
    const QList<QRect> clear = clearAreas();
    if (clear.isEmpty())
        return;
    m_shown.removeIf([](const QPointer<Widget_Popup> &p) { return p.isNull() || !p->isVisible(); });
    const QRect area = screenArea();
    for (const QPointer<Widget_Popup> &popup : std::as_const(m_shown)) {
        // An answer stays beside the control it answers.
        if (popup->property(kAnsweringClick).toBool())
            continue;
        const QRect at(popup->pos(), popup->size());
        if (!overlapsAny(clear, at))
            continue;
        QList<QRect> others;
        for (const QPointer<Widget_Popup> &other : std::as_const(m_shown))
            if (other != popup)
                others.append(QRect(other->pos(), other->size()));
        const QRect place(freePosition(area, popup->size(), others, QRect(), clear), popup->size());
        // No place spares them: it stays where it was read.
        if (!overlapsAny(clear, place) && !overlapsAny(others, place))
            popup->move(place.topLeft());
    }
}

QRect Model_MsgHelper::usedArea(const QRect &area)
{
    constexpr int kPointerMargin = 8;
    const QPoint pointer = QCursor::pos();
    if (!area.contains(pointer))
        return {};
    const QRect around(pointer - QPoint(kPointerMargin, kPointerMargin), QSize(2 * kPointerMargin, 2 * kPointerMargin));
    const QWidget *under = QApplication::widgetAt(pointer);
    if (!under || under->window()->windowType() == Qt::ToolTip)
        return around;
    const QRect control(under->mapToGlobal(QPoint(0, 0)), under->size());
    // A control, not a page or a video picture the pointer happens to be over.
    if (control.width() > area.width() / 4 || control.height() > area.height() / 4)
        return around;
    return control.united(around);
}

void Model_MsgHelper::setParentWindow(QWidget *window)
{
    m_parentWindow = window;
}

namespace {
// One pop-up per key: a new text joins those it shows (the newest few), so that many channels
// failing one by one do not cover the screen.
constexpr int kStandingTextsShown = 3;

QHash<QString, QStringList> &standingTexts(const Model_MsgHelper *helper)
{
    static QHash<const Model_MsgHelper *, QHash<QString, QStringList>> texts;
    return texts[helper];
}
} // namespace

Widget_Popup *Model_MsgHelper::showStanding(const QString &key, const QString &text)
{
    // Closed by the operator: what it told was read.
    QStringList texts = m_standing.value(key) ? standingTexts(this).value(key) : QStringList();
    texts.removeAll(text);
    texts.append(text);
    while (texts.size() > kStandingTextsShown)
        texts.removeFirst();
    endStanding(key);
    Widget_Popup *popup = showMessage(texts.join(QStringLiteral("\n\n")), Text, 0);
    if (popup) {
        m_standing.insert(key, popup);
        standingTexts(this).insert(key, texts);
    }
    return popup;
}

void Model_MsgHelper::endStanding(const QString &key)
{
    standingTexts(this).remove(key);
    const QPointer<Widget_Popup> popup = m_standing.take(key);
    if (popup)
        popup->closeResponse();
}
