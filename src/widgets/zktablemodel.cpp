/*
 * Gives the hover row its brushes; other rows get an invalid variant, which leaves the view's own
 * colours in place.
 */
#include "zktablemodel.h"

#include <QBrush>

ZkTableModel::ZkTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QVariant ZkTableModel::hoverBackground(int row) const
{
    if (row >= 0 && row == hoverRow)
        return QBrush(kHoverColor);
    return {};
}

QVariant ZkTableModel::hoverForeground(int row) const
{
    if (row >= 0 && row == hoverRow)
        return QBrush(Qt::black);
    return {};
}
