#pragma once
#include <QString>

namespace store {

struct Error {
    QString message;
    // The SQLite result code behind the failure, 0 when the store's own checks refused.
    int sqliteCode = 0;
};

} // namespace store
