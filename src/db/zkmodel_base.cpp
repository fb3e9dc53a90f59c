/*
 * Keeps an item's kind and its check state as quint8.
 */
#include "zkmodel_base.h"

ZKModel_Base::ZKModel_Base(int type, QObject *parent)
    : QObject(parent), objectType(type)
{
}

bool ZKModel_Base::setCheckState(int state)
{
    checkState = quint8(state);
    return true;
}
