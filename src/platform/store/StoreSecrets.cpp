/*
 * Moves secret attribute values out of the database's columns and into the keychain, in two passes
 * over the same list of secret columns. The first pass refiles entries from legacy keys under the
 * store's own keys; the second files the values still held in columns and sets those columns to
 * NULL. Both follow one rule, that an entry already under the new key is kept, so the order of the
 * passes decides which value survives. Keychain refusals are noted in a SecretsMove and the work
 * goes on, while a database error ends it.
 */
#include "platform/store/StoreSecrets.h"

#include "platform/keychain/Keychain.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreInternal.h"

#include <QList>
#include <sqlite3.h>

namespace store {
namespace {

struct SecretColumn {
    QString entity;
    QString attribute;
};

QList<SecretColumn> secretColumns(const ManagedObjectModel& model)
{
    QList<SecretColumn> columns;
    for (int e = 0; e < model.entityCount(); ++e) {
        for (const AttributeDescription& attribute : model.entity(e).attributes()) {
            if (attribute.secret)
                columns.append({model.entity(e).name(), attribute.name});
        }
    }
    return columns;
}

// A row's primary key and its column's text; the text is empty when readRows was asked for every
// row.
struct ClearValue {
    qint64 row;
    QString value;
};

// Every row of the entity, or only those whose column holds a non-empty value.
std::expected<QList<ClearValue>, Error> readRows(PersistentStore& store, const SecretColumn& column, bool onlyClear)
{
    // Selecting NULL in place of the column lists the rows without loading a secret: for entity
    // Account and attribute token the query is SELECT "_pk", NULL FROM "Account".
    const QString value = onlyClear ? quoted(column.attribute) : QStringLiteral("NULL");
    QString sql = QStringLiteral("SELECT \"_pk\", %1 FROM %2").arg(value, quoted(column.entity));
    if (onlyClear)
        sql += QStringLiteral(" WHERE %1 IS NOT NULL AND %1 <> ''").arg(value);
    auto statement = store.prepared(sql);
    if (!statement)
        return std::unexpected(statement.error());
    QList<ClearValue> rows;
    int rc;
    while ((rc = sqlite3_step(*statement)) == SQLITE_ROW)
        rows.append({sqlite3_column_int64(*statement, 0),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(*statement, 1)))});
    // The error is captured before the reset, so that it describes the step, and judged after it,
    // so that the statement is reset on success and failure alike.
    const Error failure = store.lastError(QStringLiteral("Reading %1.%2").arg(column.entity, column.attribute));
    sqlite3_reset(*statement);
    if (rc != SQLITE_DONE)
        return std::unexpected(failure);
    return rows;
}

// A value already filed under the key wins: it is what every read of the record answers.
std::expected<void, keychain::Error> file(keychain::Keychain& credentials, const QString& value, const QString& key)
{
    auto held = credentials.stringForKey(key);
    if (!held)
        return std::unexpected(held.error());
    if (held->has_value())
        return {};
    return credentials.setString(value, key);
}

// Copies first and removes the old entry last, so a failure in between leaves the secret under at
// least one key. A repeated run then finds the new key filled, keeps it and only removes the old
// one. Having nothing under the old key counts as success.
std::expected<void, keychain::Error> moveKey(keychain::Keychain& credentials, const QString& from, const QString& to)
{
    auto old = credentials.stringForKey(from);
    if (!old)
        return std::unexpected(old.error());
    if (!old->has_value())
        return {};
    if (auto filed = file(credentials, **old, to); !filed)
        return filed;
    return credentials.removeKey(from);
}

// The two lists run in parallel: rows[c] holds the rows of columns[c]. A refusal does not stop the
// loop, and credentialError keeps the message of the last one.
void moveLegacyKeys(PersistentStore& store, const QList<SecretColumn>& columns, const QList<QList<ClearValue>>& rows,
                    SecretsMove& move)
{
    keychain::Keychain& credentials = keychain::Keychain::shared();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const SecretColumn& column = columns[c];
        for (const ClearValue& row : rows[c]) {
            auto moved = moveKey(credentials, store.legacySecretKey(column.entity, row.row, column.attribute),
                                 store.secretKey(column.entity, row.row, column.attribute));
            if (!moved) {
                move.legacyKeysLeft = true;
                move.credentialError = moved.error().message;
            }
        }
    }
}

std::expected<void, Error> emptyColumn(PersistentStore& store, const SecretColumn& column, qint64 row)
{
    auto statement = store.prepared(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE \"_pk\" = ?")
                                        .arg(quoted(column.entity), quoted(column.attribute)));
    if (!statement)
        return std::unexpected(statement.error());
    sqlite3_bind_int64(*statement, 1, row);
    const int rc = sqlite3_step(*statement);
    const Error failure = store.lastError(QStringLiteral("Emptying %1.%2").arg(column.entity, column.attribute));
    sqlite3_reset(*statement);
    if (rc != SQLITE_DONE)
        return std::unexpected(failure);
    return {};
}

// The keychain takes no part in the transaction, so each value is filed before its column is
// emptied. If a rollback brings the columns back, the filed entries stay, and the next run finds
// them and merely empties the columns. With three values of which one is refused, leftInClear is
// 1, the other two columns become NULL and the commit still goes ahead.
std::expected<void, Error> moveClearValues(PersistentStore& store, const QList<SecretColumn>& columns,
                                           const QList<QList<ClearValue>>& values, SecretsMove& move)
{
    keychain::Keychain& credentials = keychain::Keychain::shared();
    // Freed space is overwritten, and the log folded into the file at once, so that no old
    // page keeps the value once its column is empty.
    if (auto r = store.execute("PRAGMA secure_delete=ON"); !r)
        return r;
    if (auto r = store.execute("BEGIN IMMEDIATE"); !r)
        return r;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const SecretColumn& column = columns[c];
        for (const ClearValue& clear : values[c]) {
            if (auto filed = file(credentials, clear.value, store.secretKey(column.entity, clear.row, column.attribute));
                !filed) {
                ++move.leftInClear;
                move.credentialError = filed.error().message;
                continue;
            }
            if (auto r = emptyColumn(store, column, clear.row); !r) {
                sqlite3_exec(store.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
                return r;
            }
        }
    }
    if (auto r = store.execute("COMMIT"); !r) {
        // A failed COMMIT can leave the transaction open, as when the database is busy, and a
        // later BEGIN on this connection would then fail.
        sqlite3_exec(store.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        return r;
    }
    // A checkpoint that cannot run now runs later; the values are out of the records already.
    sqlite3_exec(store.connection(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    return store.execute("PRAGMA secure_delete=OFF");
}

} // namespace

std::expected<SecretsMove, Error> moveSecretsOutOfTheClear(PersistentStore& store)
{
    SecretsMove move;
    const QList<SecretColumn> columns = secretColumns(store.model());
    if (columns.isEmpty())
        return move;

    // A null legacy key: the store has none to move.
    if (!store.legacySecretKey(columns.first().entity, 0, columns.first().attribute).isNull()) {
        // Every row is listed, not just those with text in the column, because a legacy entry may
        // belong to a row whose column is NULL.
        QList<QList<ClearValue>> rows;
        for (const SecretColumn& column : columns) {
            auto read = readRows(store, column, false);
            if (!read)
                return std::unexpected(read.error());
            rows.append(*read);
        }
        // This has to come before the column values are filed: where a row has both a legacy entry
        // and a column value, the legacy one gets to the new key first and wins, and the column
        // value is dropped.
        moveLegacyKeys(store, columns, rows, move);
    }

    QList<QList<ClearValue>> values;
    bool any = false;
    for (const SecretColumn& column : columns) {
        auto read = readRows(store, column, true);
        if (!read)
            return std::unexpected(read.error());
        any = any || !read->isEmpty();
        values.append(*read);
    }
    // With no value left in a column, the write transaction and the checkpoint are skipped.
    if (any) {
        if (auto r = moveClearValues(store, columns, values, move); !r)
            return std::unexpected(r.error());
    }
    return move;
}

} // namespace store
