/*
 * Answers who is logged in, from a replaceable source or else the service locator.
 */
#include "zkloguser.h"

#include "common/model_servicelocator.h"
#include "db/zkuser.h"

#include <QMutex>

namespace {
QMutex g_sourceMutex;
std::function<LogUser()> g_source;

LogUser locatorUser()
{
    const ZKUser *user = Model_ServiceLocator::curUser();
    return user ? LogUser{user->ID, user->Type == ZKUser::SuperUser} : LogUser{};
}
} // namespace

LogUser currentLogUser()
{
    // Held while the source runs, so a source that calls back into either function here would
    // deadlock.
    QMutexLocker lock(&g_sourceMutex);
    return g_source ? g_source() : locatorUser();
}

void setLogUserSource(std::function<LogUser()> source)
{
    QMutexLocker lock(&g_sourceMutex);
    g_source = std::move(source);
}
