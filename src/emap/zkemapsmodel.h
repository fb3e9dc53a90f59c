#pragma once

#include <QObject>

// The registry of maps and their camera and hot-region objects.
class ZKEMapsModel : public QObject
{
    Q_OBJECT
public:
    explicit ZKEMapsModel(QObject *parent = nullptr);
};
