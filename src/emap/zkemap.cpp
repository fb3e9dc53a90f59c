/*
 * Builds map records and copies their stored values; the copy constructor runs through the
 * assignment, so both copy the same list of fields.
 */
#include "zkemap.h"

ZKEmap::ZKEmap(QObject *parent)
    : QObject(parent)
{
}

ZKEmap::ZKEmap(const QString &name, const QString &path, QObject *parent)
    : QObject(parent), Name(name), Path(path)
{
}

// The copy has no QObject parent, even when the source has one.
ZKEmap::ZKEmap(const ZKEmap &other)
    : QObject(nullptr)
{
    *this = other;
}

ZKEmap &ZKEmap::operator=(const ZKEmap &other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    Name = other.Name;
    Path = other.Path;
    ZoomRate = other.ZoomRate;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Width = other.Width;
    Height = other.Height;
    return *this;
}
