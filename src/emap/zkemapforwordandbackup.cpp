/*
 * Keeps the page history as two stacks around a current entry, with the nearest neighbour last in
 * each. With back [1], current 2 and both maps held, back() returns 1 and leaves forward [2];
 * next() then returns 2.
 */
#include "zkemapforwordandbackup.h"

#include "zkemapsmodel.h"

ZKEmapForwordAndBackup::ZKEmapForwordAndBackup(ZKEMapsModel *registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
}

bool ZKEmapForwordAndBackup::held(int entry) const
{
    return m_registry && m_registry->containsMap(entry);
}

void ZKEmapForwordAndBackup::push(int entry)
{
    // The entry goes in unchecked: the first push(5) stores the initial -1, and pushing the
    // current entry again stores it twice.
    m_backList.append(m_current);
    m_forwardList.clear();
    m_current = entry;
}

int ZKEmapForwordAndBackup::back()
{
    while (m_registry && !m_backList.isEmpty()) {
        if (held(m_current)) {
            // Only a held entry crosses to the other list, so a deleted map drops out here.
            m_forwardList.append(m_current);
            m_current = m_backList.takeLast();
            if (held(m_current))
                return m_current;
        } else {
            m_current = m_backList.takeLast();
        }
    }
    return kNowhere;
}

int ZKEmapForwordAndBackup::next()
{
    if (!m_registry || m_forwardList.isEmpty())
        return kNowhere;
    if (held(m_current)) {
        m_backList.append(m_current);
        m_current = m_forwardList.takeLast();
        if (held(m_current))
            return m_current;
    } else {
        m_current = m_forwardList.takeLast();
    }
    return back();
}
