/*
 * Runs one camera query and gathers the hits that the callback delivers. search_start sets m_ret
 * and m_hits before it posts the done event, so the receiver should collect them only after that.
 */
#include "searchipc.h"

#include "ipcrecords.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"

#include <QCoreApplication>

SearchIPC::SearchIPC(QZKFactory *handle, QObject *dialog)
    : m_handle(handle)
    , m_dialog(dialog)
{
}

QList<QByteArray> SearchIPC::takeHits()
{
    QList<QByteArray> hits;
    // Swapping empties m_hits, so a second call without a new search returns nothing.
    hits.swap(m_hits);
    return hits;
}

void SearchIPC::hitCallback(const char *data, int length, intptr_t user)
{
    auto *self = reinterpret_cast<SearchIPC *>(user);
    // Drops hits of any other length, so each stored one has exactly kSize bytes.
    if (self && data && length == IpcSearchHit::kSize)
        self->m_hits.append(QByteArray(data, length));
}

void SearchIPC::search_start()
{
    m_ret = 1;
    m_hits.clear();
    if (m_handle) {
        const uint32_t condition = m_condition;
        ZKNetTemporaryParamRequest request{};
        request.type = IpcSearchHit::kType;
        request.condition = &condition;
        request.conditionSize = 4;
        request.itemSize = IpcSearchHit::kSize;
        request.itemCallback = &SearchIPC::hitCallback;
        request.userValue = reinterpret_cast<intptr_t>(this);
        m_ret = QZKAdapterQueryTemporaryParam(m_handle, &request);
        // A failed query leaves no partial list behind.
        if (m_ret != 0)
            m_hits.clear();
    }
    // Always answered, so that the waiting box always ends.
    if (m_dialog)
        QCoreApplication::postEvent(m_dialog, new QEvent(IPC_SEARCH_DONE_EVENT));
}
