#pragma once
#include <QString>

namespace store {

// What a failure means to a caller that must tell the user or decide what to do next; the
// engine's own result codes stay inside the store.
enum class FailureKind {
    Refused,    // the store's own checks said no: no entity, no record, a bad predicate
    ReadOnly,   // the file or its folder cannot be written
    DiskFull,
    Damaged,    // the file is not a store, or its pages do not hold together
    ReadWrite,  // the disk failed a read or a write
    CannotOpen, // the file cannot be opened at all
    Locked,     // another program holds it
    Other,
};

struct Error {
    QString message;
    // The SQLite result code behind the failure, 0 when the store's own checks refused. Read
    // by the store itself; callers read kind().
    int sqliteCode = 0;
    FailureKind kind() const;
};

} // namespace store
