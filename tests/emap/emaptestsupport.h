#pragma once
// Shared fixtures of the e-map tests: a fresh copy of the shipped database and small pictures.

#include "device/session/sessiontestsupport.h"

#include "emap/zkemap.h"
#include "emap/zkemapobject.h"
#include "emap/zkemaptable.h"

#include <QColor>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

// A map row made through the table; the record is the caller's.
inline ZKEmap *insertTestMap(const QString &name, const QString &path = QStringLiteral("/nowhere/map.png"))
{
    ZKEmapTable table;
    return table.insertMap(new ZKEmap(name, path));
}

inline bool insertTestObject(quint64 mapId, quint8 type, quint64 target, const QString &name = QStringLiteral("obj"),
                             quint64 *id = nullptr)
{
    ZKEmapObject o;
    o.Type = type;
    o.EmapID = mapId;
    if (type == ZKEmapObject::ChannelObject)
        o.ChannelID = target;
    else
        o.LinkMapID = target;
    o.Name = name;
    o.CoordinateX = 10;
    o.CoordinateY = 20;
    ZKEmapObjectTable table;
    const bool ok = table.insertObject(&o);
    if (id)
        *id = o.ID;
    return ok;
}

// A small picture file of the given format ("PNG", "JPG").
inline bool writeTestPicture(const QString &path, const char *format = "PNG", const QColor &colour = Qt::darkCyan)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format);
}
