/*
 * Describes square-celled grids in which some panes cover several cells, and keeps a fixed,
 * numbered set of them. Each grid is a flat row-by-row array: a pane's top-left cell holds its
 * span, and the cells it covers hold 0. Merging changes that array, while counting and listing
 * panes only read it. The manager builds all grids once in its constructor and then hands them out
 * by index or by the number of panes wanted.
 */
#include "zkvideoscreenlayout.h"


ZKVideoScreenLayout::ZKVideoScreenLayout(quint8 rows, quint8 columns, QObject *parent)
    : QObject(parent), m_rows(rows), m_columns(columns), m_cells(int(rows) * int(columns), quint8(1))
{
}

void ZKVideoScreenLayout::getSize(quint8 &rows, quint8 &columns) const
{
    rows = m_rows;
    columns = m_columns;
}

// Returns 0 both for a covered cell and for a position outside the grid.
quint8 ZKVideoScreenLayout::cellSpan(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return 0;
    return m_cells[row * m_columns + column];
}

int ZKVideoScreenLayout::videoCount() const
{
    return int(m_cells.size() - m_cells.count(quint8(0)));
}

// Works on a copy and stores it only at the end, so a merge that meets a covered cell or another
// merged pane changes nothing. Growing a single cell to size 2 takes the 3 cells around it, so a
// 3x3 grid falls from 9 panes to 6.
void ZKVideoScreenLayout::mergeCells(int row, int column, int size)
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return;
    const int span = m_cells[row * m_columns + column];
    if (span == 0 || span >= size || row + size > m_rows || column + size > m_columns)
        return;
    QVector<quint8> cells = m_cells;
    auto take = [&](int r, int c) {
        quint8 &cell = cells[r * m_columns + c];
        if (cell != 1)
            return false;
        cell = 0;
        return true;
    };
    // Bands from the current span outwards, so an existing merged pane can grow.
    for (int k = span; k < size; ++k) {
        for (int j = 0; j < k; ++j)
            if (!take(row + j, column + k) || !take(row + k, column + j))
                return;
        if (!take(row + k, column + k))
            return;
    }
    cells[row * m_columns + column] = quint8(size);
    m_cells = cells;
}

// Panes come out row by row, left to right.
QVector<ZKVideoScreenLayout::Pane> ZKVideoScreenLayout::panes() const
{
    QVector<Pane> out;
    out.reserve(videoCount());
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            if (const int span = m_cells[r * m_columns + c])
                out.append(Pane{r, c, span});
    return out;
}

// ---------------------------------------------------------------------------------------------

ZKVideoScreenLayoutManager *ZKVideoScreenLayoutManager::instance()
{
    // Built on first use, destroyed with the process.
    static ZKVideoScreenLayoutManager manager;
    return &manager;
}

ZKVideoScreenLayoutManager::ZKVideoScreenLayoutManager()
{
    struct Merge
    {
        int row, column, size;
    };
    struct Built
    {
        int grid;
        std::initializer_list<Merge> merges;
    };
    // The position in the table is the layout number used by layout(). Pane counts never fall from
    // one entry to the next, and layoutIndexForPanes() depends on that.
    const Built table[kLayoutCount] = {
        {1, {}},
        {2, {}},
        {3, {{0, 0, 2}}},
        {4, {{0, 0, 3}}},
        {3, {}},
        {4, {{0, 0, 2}, {0, 2, 2}}},
        {5, {{0, 0, 4}}},
        {4, {{1, 1, 2}}},
        {5, {{0, 0, 2}, {0, 2, 2}, {2, 0, 2}, {2, 2, 2}}},
        {5, {{0, 0, 3}, {0, 3, 2}}},
        {4, {}},
        {5, {{0, 0, 3}}},
        {5, {{0, 0, 2}, {0, 2, 2}}},
        {5, {{0, 0, 2}}},
        {5, {}},
        {7, {{0, 0, 2}, {0, 2, 2}, {2, 0, 2}, {2, 2, 3}}},
        {8, {}},
        {12, {{0, 0, 3}, {0, 3, 3}}},
    };
    for (const Built &b : table) {
        // The manager is the parent and deletes the layouts with itself.
        auto *layout = new ZKVideoScreenLayout(quint8(b.grid), quint8(b.grid), this);
        for (const Merge &m : b.merges)
            layout->mergeCells(m.row, m.column, m.size);
        m_layouts.append(layout);
    }
}

ZKVideoScreenLayout *ZKVideoScreenLayoutManager::layout(int index) const
{
    return (index >= 0 && index < m_layouts.size()) ? m_layouts[index] : nullptr;
}

// The first layout that is large enough wins: 7 panes give index 3, which has 8. A number above
// the largest layout gives the last index.
int ZKVideoScreenLayoutManager::layoutIndexForPanes(int wanted) const
{
    for (int i = 0; i < m_layouts.size(); ++i)
        if (m_layouts[i]->videoCount() >= wanted)
            return i;
    return int(m_layouts.size()) - 1;
}
