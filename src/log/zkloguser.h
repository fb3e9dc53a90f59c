#pragma once

#include <QtGlobal>

#include <functional>

// The logged-in user as the logs see it: the owner of new entries and the scope of searches
// without a chosen user. ID 0 before the first login.
struct LogUser {
    qint64 id = 0;
    bool isSuper = false;
};
LogUser currentLogUser();
// Where the logged-in user comes from; an empty function restores the service locator's
// current user. Tests put a fixed user in its place.
void setLogUserSource(std::function<LogUser()> source);
