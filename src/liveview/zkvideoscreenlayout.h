#pragma once

#include <QObject>
#include <QVector>

// A square grid of cells in which square blocks may be merged into one larger pane.
// Cell entries: 1 a pane of its own, n >= 2 the top-left corner of an n x n pane, 0 a cell
// covered by a merged pane.
class ZKVideoScreenLayout : public QObject
{
    Q_OBJECT
public:
    // One pane of a layout: its top-left cell and its span, in pane-number order.
    struct Pane
    {
        int row = 0;
        int column = 0;
        int span = 1;
    };

    ZKVideoScreenLayout(quint8 rows, quint8 columns, QObject *parent = nullptr);

    void getSize(quint8 &rows, quint8 &columns) const;
    quint8 rows() const { return m_rows; }
    quint8 columns() const { return m_columns; }
    // 0 outside the grid, as for a covered cell.
    quint8 cellSpan(int row, int column) const;
    int videoCount() const;
    // Does nothing when the block cannot be merged; a refused merge changes no cell.
    void mergeCells(int row, int column, int size);
    // Panes in reading order of their top-left cells.
    QVector<Pane> panes() const;

private:
    quint8 m_rows;
    quint8 m_columns;
    QVector<quint8> m_cells;
};

// The eighteen built-in layouts, indexed 0 to 17 in ascending pane count.
class ZKVideoScreenLayoutManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLayoutCount = 18;
    static constexpr int kSingleLayout = 0;

    static ZKVideoScreenLayoutManager *instance();
    int layoutCount() const { return int(m_layouts.size()); }
    ZKVideoScreenLayout *layout(int index) const;
    int indexOf(const ZKVideoScreenLayout *layout) const { return int(m_layouts.indexOf(const_cast<ZKVideoScreenLayout *>(layout))); }
    // The first layout with at least the wanted number of panes, else the last one.
    int layoutIndexForPanes(int wanted) const;

private:
    ZKVideoScreenLayoutManager();
    QVector<ZKVideoScreenLayout *> m_layouts;
};
