#pragma once
// The SQLite file under the records: a table per entity with a column per attribute and per
// to-one relationship. Opening adds the tables and columns the file lacks; a file that is not
// a database or is damaged is moved aside for a new, empty store.
#include "platform/store/Error.h"

#include <QString>
#include <expected>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class ManagedObjectModel;

struct OpenResult {
    bool movedAside = false;
    QString movedTo; // where the unreadable file went
};

class PersistentStore {
public:
    // Creates the folder and the file when missing. Fails without touching the file when it
    // cannot be opened for another reason than its content (rights, a full disk, a lock).
    [[nodiscard]] static std::expected<std::shared_ptr<PersistentStore>, Error>
    open(std::shared_ptr<const ManagedObjectModel> model, const QString& path);

    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const ManagedObjectModel& model() const;
    const QString& path() const;
    const OpenResult& openResult() const;

    // For the context: the connection, and statements prepared once and reset for reuse.
    sqlite3* connection() const;
    [[nodiscard]] std::expected<sqlite3_stmt*, Error> prepared(const QString& sql);
    [[nodiscard]] std::expected<void, Error> execute(const char* sql);
    Error lastError(const QString& what) const;

private:
    PersistentStore();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace store
