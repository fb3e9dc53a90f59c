#include "model_msghelper.h"

#include <QHash>
#include <QStringList>
#include "widget_popup.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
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
    popup->move(freePosition(area, popup->size(), shown, usedArea(area)));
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
                                     const QRect &used)
{
    const QPoint corner = Widget_Popup::cornerPosition(area, size);
    for (const bool sparingUsed : {true, false}) {
        if (sparingUsed && used.isEmpty())
            continue;
        for (int x = corner.x(); x >= area.left(); x -= size.width()) {
            for (int y = corner.y(); y >= area.top(); y -= size.height()) {
                const QRect place(QPoint(x, y), size);
                if (sparingUsed && place.intersects(used))
                    continue;
                if (std::none_of(shown.begin(), shown.end(), [&place](const QRect &r) { return r.intersects(place); }))
                    return place.topLeft();
            }
        }
    }
    return corner;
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
