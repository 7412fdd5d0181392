#pragma once
// The SQLite file under the records: a table per entity with a column per attribute and per
// to-one relationship. Opening adds the tables and columns the file lacks; a file that is not
// a database, is damaged or was emptied to nothing is moved aside for a new, empty store.
#include "platform/store/Error.h"

#include <QString>
#include <QVariant>
#include <expected>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class ManagedObjectModel;

struct OpenResult {
    bool movedAside = false;
    QString movedTo; // where the unreadable file went
    // Moved aside because it held nothing at all, rather than because it was damaged.
    bool emptied = false;
    // Secrets an earlier version left in the file that the credential store would not take;
    // they stay where they were, and why is said here (never with the values).
    int secretsLeftInClear = 0;
    QString credentialError;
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

    // A value kept beside the records; an invalid QVariant when the key holds none.
    [[nodiscard]] std::expected<QVariant, Error> metadataValue(const QString& key);
    [[nodiscard]] std::expected<void, Error> setMetadataValue(const QVariant& value, const QString& key);

    // Where the credential store files a secret attribute of a record: under the store's own
    // random identifier, so that a store started anew never meets the secrets of one set aside.
    QString secretKey(const QString& entity, qint64 row, const QString& attribute) const;
    // The key the last version filed it under, while this store may still have secrets there;
    // a null string otherwise.
    QString legacySecretKey(const QString& entity, qint64 row, const QString& attribute) const;

    // For the context: the connection, and statements prepared once and reset for reuse.
    sqlite3* connection() const;
    [[nodiscard]] std::expected<sqlite3_stmt*, Error> prepared(const QString& sql);
    [[nodiscard]] std::expected<void, Error> execute(const char* sql);
    Error lastError(const QString& what) const;

private:
    PersistentStore();
    [[nodiscard]] std::expected<void, Error> loadIdentity();
    [[nodiscard]] std::expected<void, Error> moveSecrets();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace store
