#pragma once

#include <QObject>
#include <QString>

// One object placed on a map: a row of TEmapObject. Type 0 is a camera (ChannelID), type 1 a
// hot region that opens another map (LinkMapID).
class ZKEmapObject : public QObject
{
    Q_OBJECT
public:
    enum ObjectType : quint8 { ChannelObject = 0, HotRegion = 1 };
    // ChannelID and LinkMapID of a new record: no channel, no linked map.
    static constexpr quint64 kNone = ~quint64(0);

    explicit ZKEmapObject(QObject *parent = nullptr);
    ZKEmapObject(const ZKEmapObject &other);
    ZKEmapObject &operator=(const ZKEmapObject &other);

    quint64 ID = 0;
    // Position in navigator units.
    double CoordinateX = 0;
    double CoordinateY = 0;
    quint8 Type = 0;
    quint64 EmapID = 0;
    quint64 ChannelID = kNone;
    quint64 LinkMapID = kNone;
    QString Name;
    // A colour key ("green", "red" ...); shown through its translated text.
    QString ColorName = QStringLiteral("Black");
};
