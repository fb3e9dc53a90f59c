/*
 * Runs a device search whose hits arrive through a callback and are posted as events to the
 * receiver. The context's mutex guards the receiver and the reference count, so releaseNetSearch
 * can cut off the events while the search still runs.
 */
#include "devsearch.h"

#include "zkevents.h"

#include <QtCore/QCoreApplication>

DevSearchContext *startNetSearch(const SearchRequest *request)
{
    auto *ctx = new DevSearchContext;
    ctx->receiver = request ? request->receiver : nullptr;
    ctx->userValue = request ? request->userValue : 0;
    ZKNetSearchRecord rec{&netSearchHit, ctx, request ? request->flags : uint8_t(0)};
    if (!ZKNetSearchDev(&rec))
        ctx->references = 1; // the SDK never calls back for a search it did not start
    return ctx;
}

int netSearchHit(const DevSearchRecord *record, void *context)
{
    auto *ctx = static_cast<DevSearchContext *>(context);
    if (!ctx)
        return 0;
    ctx->mutex.lock();
    int posted = 0;
    if (ctx->receiver) {
        QCoreApplication::postEvent(ctx->receiver, new QDevDataEvent(ZKEvent::SearchHit, record, record ? int(sizeof(DevSearchRecord)) : 0, ctx->userValue));
        posted = 1;
    }
    // A null record gives up the callback's reference. The mutex lives in the context, so it is
    // unlocked before the delete.
    if (!record && --ctx->references == 0) {
        ctx->mutex.unlock();
        delete ctx;
        return posted;
    }
    ctx->mutex.unlock();
    return posted;
}

void releaseNetSearch(DevSearchContext *ctx)
{
    if (!ctx)
        return;
    ctx->mutex.lock();
    ctx->receiver = nullptr;
    ctx->userValue = 0;
    if (--ctx->references == 0) {
        ctx->mutex.unlock();
        delete ctx;
        return;
    }
    ctx->mutex.unlock();
}
