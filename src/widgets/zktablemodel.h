#pragma once

#include <QAbstractTableModel>
#include <QColor>

// Base of the table models whose row under the pointer is highlighted by ZkTableView.
class ZkTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static inline const QColor kHoverColor{251, 251, 194};

    explicit ZkTableModel(QObject *parent = nullptr);

    // What a subclass answers for Qt::BackgroundRole: the light yellow brush on the hover row.
    QVariant hoverBackground(int row) const;
    // Dark text for the light hover row, so it stays readable on the dark skins.
    QVariant hoverForeground(int row) const;

    int hoverRow = -1; // written by the view
};
