#pragma once

#include <QObject>
#include <QString>

// One map: a row of TEmap. The registry owns the records it holds; lists returned by the map
// table belong to their caller.
class ZKEmap : public QObject
{
    Q_OBJECT
public:
    explicit ZKEmap(QObject *parent = nullptr);
    ZKEmap(const QString &name, const QString &path, QObject *parent = nullptr);
    // Copies the stored values; `opened` is never copied (a copy starts closed, an assigned
    // record keeps its own flag).
    ZKEmap(const ZKEmap &other);
    ZKEmap &operator=(const ZKEmap &other);

    quint64 ID = 0;
    QString Name;
    QString Path;
    // Scale of the image when the editor last closed the map; 0 means never shown.
    double ZoomRate = 0;
    // The view rectangle in navigator units when the editor last closed the map.
    double CoordinateX = 0;
    double CoordinateY = 0;
    double Width = 0;
    double Height = 0;
    // Not stored: the map is on show in the editor.
    bool opened = false;
};
