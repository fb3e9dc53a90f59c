#include "zkemapsmodel.h"

ZKEMapsModel::ZKEMapsModel(QObject *parent)
    : QObject(parent)
{
}
