/*
 * Supplies a row layout with a 10-pixel left inset and a caption of fixed width, so the fields of
 * successive rows line up.
 */
#pragma once
// Form rows of the two device-log pages.
#include "common/uitexttable.h"
#include <QHBoxLayout>
#include <QLabel>

// The row has no parent until a page adds it to its own layout.
inline QHBoxLayout *formRow()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    return row;
}

inline QLabel *rowLabel(int text, QWidget *parent)
{
    auto *label = new QLabel(uiText(text), parent);
    label->setFixedSize(100, 23);
    return label;
}
