#pragma once

#include <QStringList>

class QWidget;

// What a new user sees on a gallery widget: buttons that show nothing, skin icons the code
// asks for that the skin lacks, and disabled controls drawn like enabled ones. Each list
// names the offenders; an empty list passes.

// The two skins, by the name of their folder and their style sheet resource.
struct GallerySkin {
    const char *name;
    const char *styleSheet;
    bool largeFont; // the console's larger application font goes with it
};
const GallerySkin *gallerySkins(int *count);
void applyGallerySkin(const GallerySkin &skin);

// Starts noting every icon name asked for through the skin; the names asked for since then
// that the skin does not hold.
void startIconRequestLog();
QStringList missingSkinIcons();

// Visible push and tool buttons of `root` (itself included) that show neither text, an icon
// nor an arrow.
QStringList blankButtons(QWidget *root);

// Visible push buttons of `root` that stick out of the widget they sit in, so they are drawn
// cut (a style's minimum height wins over a fixed size smaller than it), or whose text is wider
// than the room the style leaves it.
QStringList cutButtons(QWidget *root);

// Visible labels of `root` with a line (or, wrapped, a word) wider than the label, or wrapped
// lines taller than it, so that it is cut off.
QStringList clippedLabels(QWidget *root);

// The disabled push and tool buttons of `root`, and the first disabled item of each of its
// menus, whose picture hardly differs from the one they have enabled. The states are put back
// afterwards.
QStringList disabledLikeEnabled(QWidget *root);
