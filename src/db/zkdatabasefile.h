#pragma once

#include <functional>

// Changes of the database file (ZKDatabase::setDatabaseFileName), for a subsystem that keeps rows
// for the file in memory.
namespace ZKDatabaseFile {

// Runs before the file changes, on the caller's thread and while the old file is still there: the
// log writer stores its entries first. One hook; an empty one removes it.
void setBeforeChange(std::function<void()> hook);
// Closes the calling thread's connection; the thread's next table object opens the file in use
// then. Only while no table object of the thread lives.
void closeThreadConnection();

} // namespace ZKDatabaseFile
