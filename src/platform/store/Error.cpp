/*
 * Reduces a SQLite result code to the coarse kind of failure that callers act on.
 */
#include "platform/store/Error.h"

#include <sqlite3.h>

namespace store {

FailureKind Error::kind() const
{
    if (sqliteCode == 0)
        return FailureKind::Refused;
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xff is 10, SQLITE_IOERR.
    switch (sqliteCode & 0xff) {
    case SQLITE_READONLY: return FailureKind::ReadOnly;
    case SQLITE_FULL: return FailureKind::DiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return FailureKind::Damaged;
    case SQLITE_IOERR: return FailureKind::ReadWrite;
    case SQLITE_CANTOPEN: return FailureKind::CannotOpen;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return FailureKind::Locked;
    default: return FailureKind::Other;
    }
}

} // namespace store
