/*
 * Looks for drawing faults on gallery widgets, partly by measuring texts against the room they
 * have and partly by comparing pictures of a control in different states. The button checks share
 * buttonsOf(), which picks the buttons worth judging, and describe(), which words the entries of
 * the returned lists. Icon names are gathered separately in a file-wide set: startIconRequestLog()
 * must run before the widgets are built, and missingSkinIcons() after that. The picture checks
 * change live widgets for a moment and put their state back.
 */
#include "galleryaudit.h"

#include "common/iconrequests.h"
#include "common/skinfont.h"
#include "common/startup.h"
#include "common/model_servicelocator.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {

// Being a set, it lists a name once however often it is asked for. It is emptied by
// startIconRequestLog() and by nothing else here.
QSet<QString> g_requested;

void noteIconRequest(const QString &name)
{
    g_requested.insert(name);
}

QString describe(const QWidget *w)
{
    // A button named "ok" inside a dialog reads "QPushButton#ok in QDialog". The name and the
    // parent are left out when there is none.
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        d += QLatin1Char('#') + w->objectName();
    if (const QWidget *p = w->parentWidget())
        d += QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
    return d;
}

bool iconShows(const QIcon &icon, const QSize &size)
{
    // An icon that is not null can still yield no pixmap, so one is really produced. An empty or
    // invalid size would give a null pixmap even for a good icon, hence the 16 by 16 fallback.
    return !icon.isNull() && !icon.pixmap(size.isValid() && !size.isEmpty() ? size : QSize(16, 16)).isNull();
}

// Judges what is really painted, not what is set: a tool button's style can hide a text or an icon
// that the button holds.
bool showsSomething(const QAbstractButton *b)
{
    const bool hasText = !b->text().trimmed().isEmpty();
    const bool hasIcon = iconShows(b->icon(), b->iconSize());
    if (const auto *tool = qobject_cast<const QToolButton *>(b)) {
        // A tool button with an arrow type draws the arrow, so its text and icon need no check.
        if (tool->arrowType() != Qt::NoArrow)
            return true;
        switch (tool->toolButtonStyle()) {
        case Qt::ToolButtonTextOnly:
            return hasText;
        case Qt::ToolButtonTextBesideIcon:
        case Qt::ToolButtonTextUnderIcon:
            return hasText || hasIcon;
        default:
            // Icon only: the text is drawn only when there is no icon at all.
            return hasIcon || (b->icon().isNull() && hasText);
        }
    }
    return hasText || hasIcon;
}

// Lists the push and tool buttons that take up space on the widget. Other button classes, such as
// check boxes, are passed over.
QList<QAbstractButton *> buttonsOf(QWidget *root)
{
    QList<QAbstractButton *> all;
    // findChildren() does not return the widget it is called on, so a root that is itself a button
    // is added by hand.
    if (auto *b = qobject_cast<QAbstractButton *>(root))
        all.append(b);
    all += root->findChildren<QAbstractButton *>();
    QList<QAbstractButton *> shown;
    for (QAbstractButton *b : all) {
        if (!qobject_cast<QPushButton *>(b) && !qobject_cast<QToolButton *>(b))
            continue;
        // isVisibleTo(root) asks whether a button would show if root were shown, so buttons on
        // hidden pages drop out. The root itself is exempt from that test, but not from the size
        // test.
        if ((b != root && !b->isVisibleTo(root)) || b->width() <= 0 || b->height() <= 0)
            continue;
        shown.append(b);
    }
    return shown;
}

// Sets the widget's own enabled state and grabs it; the own state is put back.
QImage grabIn(QWidget *w, bool enabled)
{
    // WA_ForceDisabled tells whether the widget itself was disabled. isEnabled() is also false
    // under a disabled parent, and restoring from it would leave the widget disabled for good.
    const bool ownDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    w->setEnabled(enabled);
    const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    w->setEnabled(!ownDisabled);
    return picture;
}

// Adds up the differences of the four channels. Two opaque greys 16 steps apart give 3 * 16 = 48
// and count as equal; at 17 steps the sum is 51 and they differ.
bool differs(QRgb p, QRgb q)
{
    return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
        + std::abs(qAlpha(p) - qAlpha(q)) > 48;
}

// A disabled control must change most of what it shows: at least half of the pixels of its
// text and icon, those where its picture differs from `bare` (the same control without them).
bool looksDisabled(const QImage &enabled, const QImage &disabled, const QImage &bare)
{
    // Pictures of different sizes cannot be compared pixel by pixel, so the control gets the
    // benefit of the doubt.
    if (enabled.size() != disabled.size() || enabled.size() != bare.size())
        return true;
    int content = 0, changed = 0;
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x) {
            if (!differs(enabled.pixel(x, y), bare.pixel(x, y)))
                continue;
            ++content;
            if (differs(enabled.pixel(x, y), disabled.pixel(x, y)))
                ++changed;
        }
    // With 100 content pixels, 50 must change. With 6, half would be 3, but the minimum of 4
    // applies. A control without visible content has nothing to judge and passes.
    return content == 0 || (changed >= 4 && changed * 2 >= content);
}

bool buttonLooksDisabled(QAbstractButton *b)
{
    // Both states are pictured before the content is taken away. The bare picture is taken
    // enabled, so it differs from the first one by text and icon alone.
    const QImage enabled = grabIn(b, true);
    const QImage disabled = grabIn(b, false);
    const QString text = b->text();
    const QIcon icon = b->icon();
    b->setText(QString());
    b->setIcon(QIcon());
    const QImage bare = grabIn(b, true);
    b->setText(text);
    b->setIcon(icon);
    return looksDisabled(enabled, disabled, bare);
}

} // namespace

// Writes the number of skins to `count`, which must not be null. The array is static, so the
// returned pointer stays valid.
const GallerySkin *gallerySkins(int *count)
{
    // As the console picks them: the ordinary screen's, and the large screen's with its font.
    static const GallerySkin skins[] = {
        {"gray1", ":/qss/res/gray1/Quillmar_gray1.qss", false},
        {"gray", ":/qss/res/gray/Quillmar_gray.qss", true},
    };
    *count = int(std::size(skins));
    return skins;
}

void applyGallerySkin(const GallerySkin &skin)
{
    QApplication::setFont(skin.largeFont ? Startup::largeSkinFont() : SkinFont::font(SkinFont::kOrdinaryPointSize));
    QFile sheet(QString::fromLatin1(skin.styleSheet));
    // When the resource cannot be opened, the previous style sheet stays in force.
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void startIconRequestLog()
{
    g_requested.clear();
    setIconRequestObserver(noteIconRequest);
}

QStringList missingSkinIcons()
{
    // The observer is taken off during the loop, so that no lookup made there can insert into the
    // set while it is being walked.
    setIconRequestObserver(nullptr);
    QStringList missing;
    for (const QString &name : std::as_const(g_requested))
        if (!QFile::exists(Model_ServiceLocator::iconPath(name)))
            missing.append(QLatin1Char('"') + name + QLatin1Char('"'));
    // Logging goes on with the names kept, so a later call reports these again unless
    // startIconRequestLog() has cleared them.
    setIconRequestObserver(noteIconRequest);
    // A QSet has no stable order; sorting makes the list the same from run to run.
    missing.sort();
    return missing;
}

QStringList blankButtons(QWidget *root)
{
    QStringList blank;
    for (QAbstractButton *b : buttonsOf(root))
        if (!showsSomething(b))
            blank.append(describe(b));
    return blank;
}

// Runs three checks per push button, from the frame to the text, and leaves off at the first that
// fails, so a button is listed at most once.
QStringList cutButtons(QWidget *root)
{
    QStringList cut;
    for (QAbstractButton *b : buttonsOf(root)) {
        auto *push = qobject_cast<QPushButton *>(b);
        if (!push)
            continue;
        // geometry() is in the parent's coordinates, so it can be compared with the parent's
        // rect() directly. The root's own parent is not under audit.
        if (b->parentWidget() && b != root && !b->parentWidget()->rect().contains(b->geometry())) {
            cut.append(describe(b));
            continue;
        }
        // The text must fit the room the style leaves it (borders and padding taken off).
        if (push->text().isEmpty())
            continue;
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        // Asks the style itself for the contents area, so padding and borders from the style sheet
        // are taken into account.
        const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        // The ampersand marks the shortcut letter and is not drawn. The check below allows one
        // pixel of slack: in a room of 50, a text of 51 passes and one of 52 is reported.
        int needed = push->fontMetrics().horizontalAdvance(QString(push->text()).remove(QLatin1Char('&')));
        if (!push->icon().isNull())
            needed += push->iconSize().width() + 4;
        // No room at all (a tiny button wider padded than it is): the style draws the text unclipped.
        if (room.width() > 0 && needed > room.width() + 1) {
            cut.append(describe(b) + QStringLiteral(" \"") + push->text() + QStringLiteral("\""));
            continue;
        }
        // Inside a view that cannot scroll sideways the text must also end within the view.
        for (QWidget *w = b->parentWidget(); w && w != root; w = w->parentWidget()) {
            auto *area = qobject_cast<QAbstractScrollArea *>(w);
            // Views that may scroll sideways are skipped, because the user can reach the text
            // there. The search goes on outwards and judges the nearest view that cannot scroll.
            if (!area || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                continue;
            const int textEnd = b->mapTo(area->viewport(), QPoint(room.left() + needed, 0)).x();
            if (textEnd > area->viewport()->width() + 1)
                cut.append(describe(b) + QStringLiteral(" \"") + push->text() + QStringLiteral("\" past its view"));
            break;
        }
    }
    return cut;
}

QStringList clippedLabels(QWidget *root)
{
    QStringList clipped;
    for (QLabel *l : root->findChildren<QLabel *>()) {
        // Rich text is left out because its markup would be measured as if it were shown.
        if (!l->isVisibleTo(root) || l->text().isEmpty() || Qt::mightBeRichText(l->text()) || l->width() <= 0)
            continue;
        // A wrapped text breaks between words only: each word must fit.
        int needed = 0;
        // "Save all files" is measured as three words when wrapped, and as one line when not. The
        // widest piece decides.
        const QStringList pieces = l->wordWrap() ? l->text().split(QRegularExpression(QStringLiteral("\\s+")))
                                                 : l->text().split(QLatin1Char('\n'));
        for (const QString &piece : pieces)
            needed = std::max(needed, l->fontMetrics().horizontalAdvance(piece));
        if (needed > l->contentsRect().width() + 1) {
            clipped.append(describe(l) + QStringLiteral(" \"") + l->text() + QStringLiteral("\""));
            continue;
        }
        // A wrapped text needs its lines' height: a label lower than that cuts off its top and
        // bottom lines.
        if (l->wordWrap() && l->heightForWidth(l->width()) > l->height() + 1)
            clipped.append(describe(l) + QStringLiteral(" \"") + l->text() + QStringLiteral("\" (lines cut off)"));
    }
    return clipped;
}

QStringList disabledLikeEnabled(QWidget *root)
{
    QStringList alike;
    // A button under a disabled parent is skipped, since setEnabled(true) could not make it draw
    // as enabled there.
    for (QAbstractButton *b : buttonsOf(root)) {
        // The buttons the widget itself disabled, drawn again enabled for the comparison.
        if (!b->testAttribute(Qt::WA_ForceDisabled) || !b->parentWidget() || !b->parentWidget()->isEnabled()
            || !showsSomething(b))
            continue;
        if (!buttonLooksDisabled(b))
            alike.append(describe(b));
    }
    // Submenus are found as children too. A root that is itself a menu has to be added by hand.
    QList<QMenu *> menus = root->findChildren<QMenu *>();
    if (auto *m = qobject_cast<QMenu *>(root))
        menus.prepend(m);
    for (QMenu *menu : menus) {
        // One disabled item stands for the whole menu. Separators and items without text have
        // nothing to compare.
        QAction *item = nullptr;
        for (QAction *a : menu->actions())
            if (a->isVisible() && !a->isEnabled() && !a->isSeparator() && !a->text().isEmpty()) {
                item = a;
                break;
            }
        if (!item)
            continue;
        // The menu may never have been shown. Without polishing and sizing, actionGeometry() might
        // not match how the items will be drawn.
        menu->ensurePolished();
        menu->adjustSize();
        // The item's text must tell: its icon fades through the style whatever the skin says.
        const QIcon icon = item->icon();
        const QString text = item->text();
        item->setIcon(QIcon());
        item->setEnabled(true);
        // Measured once, after the icon is gone, and used for the three pictures, so their sizes
        // match as looksDisabled() needs.
        const QRect box = menu->actionGeometry(item);
        auto grabItem = [&] { return menu->grab(box).toImage().convertToFormat(QImage::Format_ARGB32); };
        const QImage on = grabItem();
        item->setEnabled(false);
        const QImage off = grabItem();
        item->setEnabled(true);
        // Blanks keep the item a text item while drawing no letters, which gives the bare picture.
        item->setText(QString(text.size(), QLatin1Char(' ')));
        const QImage bare = grabItem();
        item->setText(text);
        // The item was chosen because it was disabled, so disabling it puts its own state back.
        item->setEnabled(false);
        item->setIcon(icon);
        if (!looksDisabled(on, off, bare))
            alike.append(QStringLiteral("menu item \"%1\" of %2").arg(item->text(), describe(menu)));
    }
    return alike;
}
