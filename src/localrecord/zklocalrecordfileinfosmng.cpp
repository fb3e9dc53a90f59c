#include "zklocalrecordfileinfosmng.h"

ZKLocalRecordFileInfosMng::ZKLocalRecordFileInfosMng(QObject *parent)
    : QObject(parent)
{
}
