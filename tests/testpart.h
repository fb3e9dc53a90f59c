#pragma once

// CTest runs a long data-driven test in parts side by side (orvadex_add_test's PARTS): each part
// is told "k/n" in ORVADEX_TEST_PART and keeps every n-th row from the k-th.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct TestPart {
    int first = 0; // the first row this part keeps, from 0
    int step = 1;
    bool keeps(int row) const { return row >= first && (row - first) % step == 0; }
};

inline TestPart testPart()
{
    const QList<QByteArray> given = qgetenv("ORVADEX_TEST_PART").split('/');
    if (given.size() == 2 && given[1].toInt() > 0 && given[0].toInt() >= 1 && given[0].toInt() <= given[1].toInt())
        return {given[0].toInt() - 1, given[1].toInt()};
    return {};
}
