#pragma once

#include <QObject>

// The list of local record files, loaded from its table.
class ZKLocalRecordFileInfosMng : public QObject
{
    Q_OBJECT
public:
    explicit ZKLocalRecordFileInfosMng(QObject *parent = nullptr);
};
