/*
 * Copies the stored fields of a map object by hand, because QObject itself cannot be copied.
 */
#include "zkemapobject.h"

ZKEmapObject::ZKEmapObject(QObject *parent)
    : QObject(parent)
{
}

// The copy has no parent, so its maker must delete it. It keeps the ID and so stands for the same
// row.
ZKEmapObject::ZKEmapObject(const ZKEmapObject &other)
    : QObject(nullptr)
{
    *this = other;
}

ZKEmapObject &ZKEmapObject::operator=(const ZKEmapObject &other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    CoordinateX = other.CoordinateX;
    CoordinateY = other.CoordinateY;
    Type = other.Type;
    EmapID = other.EmapID;
    ChannelID = other.ChannelID;
    LinkMapID = other.LinkMapID;
    Name = other.Name;
    ColorName = other.ColorName;
    return *this;
}
