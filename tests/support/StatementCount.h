#pragma once
// How many SQL statements a piece of work ran against a store connection: for tests that hold
// a cost independent of the library's size (none at all, where memory answers).
#include <functional>
#include <sqlite3.h>

namespace testsupport {

inline int countStatements(sqlite3* connection, const std::function<void()>& work)
{
    int count = 0;
    sqlite3_trace_v2(
        connection, SQLITE_TRACE_STMT,
        [](unsigned, void* counter, void*, void*) {
            ++*static_cast<int*>(counter);
            return 0;
        },
        &count);
    work();
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    return count;
}

} // namespace testsupport
