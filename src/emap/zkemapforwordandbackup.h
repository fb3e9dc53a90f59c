#pragma once

#include <QObject>
#include <QVector>

class ZKEMapsModel;

// Back and forward through the maps shown on the e-map page. Entries are map IDs, or -1 for the
// map list; steps skip maps that were deleted meanwhile. back() and next() return the entry to
// show, or -2 when there is nowhere to go.
class ZKEmapForwordAndBackup : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMapList = -1;
    static constexpr int kNowhere = -2;

    explicit ZKEmapForwordAndBackup(ZKEMapsModel *registry, QObject *parent = nullptr);

    void push(int entry);
    int back();
    int next();
    int current() const { return m_current; }
    void setCurrent(int entry) { m_current = entry; }
    bool canGoBack() const { return !m_backList.isEmpty(); }
    bool canGoForward() const { return !m_forwardList.isEmpty(); }

    QVector<int> backList() const { return m_backList; }
    QVector<int> forwardList() const { return m_forwardList; }

private:
    bool held(int entry) const;

    QVector<int> m_backList;
    QVector<int> m_forwardList;
    ZKEMapsModel *m_registry;
    int m_current = kMapList;
};
