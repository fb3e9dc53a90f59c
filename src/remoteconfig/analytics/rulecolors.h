#pragma once
// Rule colours as the device stores them: 0xAARRGGBB.
#include <QColor>
#include <cstdint>

inline QColor argb(uint32_t v)
{
    return QColor::fromRgba(v);
}
