#pragma once

#include <QFont>
#include <QString>

// Every skin draws its text in one family that the set-up installs (fonts-dejavu-core). A family
// asked for by another name (Arial, Helvetica ...) is matched to whatever the machine happens to
// have, so what the console shows, and what its tests measure, would change with the fonts
// installed.
namespace SkinFont {

inline constexpr char kFamily[] = "DejaVu Sans";
inline constexpr int kOrdinaryPointSize = 9;
inline constexpr int kLargePointSize = 10;

inline QString family()
{
    return QString::fromLatin1(kFamily);
}

// The skin's family at pointSize; as QFont's constructor, a size of -1 means the default size.
inline QFont font(int pointSize = -1)
{
    return QFont(family(), pointSize);
}

} // namespace SkinFont
