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

Model_MsgHelper::Model_MsgHelper(QObject *parent)
    : QObject(parent)
{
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
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QList<QRect> shown;
    m_shown.removeIf([](const QPointer<Widget_Popup> &p) { return p.isNull() || !p->isVisible(); });
    for (const QPointer<Widget_Popup> &p : std::as_const(m_shown))
        shown.append(QRect(p->pos(), p->size()));
    // Not over the button just pressed: a notice the pointer rests on stays as long as it does
    // (for reading) and takes the next clicks meant for the button.
    popup->move(freePosition(area, popup->size(), shown, usedArea(area), clearAreas()));
    popup->show();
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
    const auto covers = [](const QList<QRect> &rects, const QRect &place) {
        return std::any_of(rects.begin(), rects.end(), [&place](const QRect &r) { return r.intersects(place); });
    };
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
                if (spared != Nothing && covers(clear, place))
                    continue;
                if (!covers(shown, place))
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
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    for (const QPointer<Widget_Popup> &popup : std::as_const(m_shown)) {
        const QRect at(popup->pos(), popup->size());
        if (std::none_of(clear.begin(), clear.end(), [&at](const QRect &r) { return r.intersects(at); }))
            continue;
        QList<QRect> others;
        for (const QPointer<Widget_Popup> &other : std::as_const(m_shown))
            if (other != popup)
                others.append(QRect(other->pos(), other->size()));
        const QRect place(freePosition(area, popup->size(), others, QRect(), clear), popup->size());
        // No place spares them: it stays where it was read.
        if (std::none_of(clear.begin(), clear.end(), [&place](const QRect &r) { return r.intersects(place); })
            && std::none_of(others.begin(), others.end(), [&place](const QRect &r) { return r.intersects(place); }))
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
