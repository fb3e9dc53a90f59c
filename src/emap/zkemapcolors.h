#pragma once

#include <QString>
#include <QStringList>

// The colours of map objects. Rows store the key ("green", "red" ...); dialogs show the text of
// the current language, so a colour chosen in one language reads back right in any other.
namespace ZKEmapColors {

// Keys in the order of the hot-region colour box: green, white, red, yellow, gray, blue, black.
QStringList keys();
// The translated name of a key, or the text itself when it is no known key.
QString text(const QString &key);
// The skin icon name of a key ("green-color"), or "" for an unknown key.
QString iconName(const QString &key);
// The key for a stored colour name: a key in any letter case, or the translated name of the
// current language (rows written by older versions); "" when nothing matches.
QString keyOf(const QString &colorName);

} // namespace ZKEmapColors
