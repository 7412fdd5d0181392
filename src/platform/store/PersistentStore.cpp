/*
 * Opens the SQLite file that holds the records, brings its tables up to the model and keeps the
 * connection with its prepared statements. Opening runs in a fixed order: an emptied file is set
 * aside, openAndMigrate checks the file and changes the schema in one transaction, loadIdentity
 * reads the store's identifier, and moveSecrets then works with keys built from it. If the first
 * attempt reports damage, the connection is closed, the file is moved aside and a second attempt
 * starts a new one. The helpers reach the connection through the same Private member that execute,
 * prepared and lastError use, so it has to be set before any of them runs.
 */
#include "platform/store/PersistentStore.h"

#include "platform/store/Model.h"
#include "platform/store/StoreInternal.h"
#include "platform/store/StoreSecrets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <sqlite3.h>

namespace store {

// Owns the connection and the statements prepared on it. The destructor closes both, so a store
// dropped halfway through opening releases the file too.
struct PersistentStore::Private {
    std::shared_ptr<const ManagedObjectModel> model;
    QString path;
    OpenResult result;
    sqlite3* db = nullptr;
    // Keyed by the exact SQL text. The statements belong to this cache, and callers of prepared
    // must not finalize them.
    QHash<QString, sqlite3_stmt*> statements;
    QString identifier;
    // True while secrets may still be filed under keys without the identifier; legacySecretKey
    // gives a null string when it is false.
    bool legacySecretKeys = false;

    ~Private() { close(); }

    // Statements are finalized before the connection is closed: sqlite3_close_v2 puts off the real
    // close while a statement is left, and the file would stay open while open() renames it.
    // Afterwards the object is empty again, so a second call does nothing and a new connection can
    // take its place.
    void close()
    {
        for (sqlite3_stmt* statement : std::as_const(statements))
            sqlite3_finalize(statement);
        statements.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
};

namespace {

// Integers, booleans and dates share the default: toStoreValue turns a boolean into 0 or 1 and a
// date into milliseconds, so all three are stored as whole numbers.
const char* columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Double:
        return "REAL";
    case AttributeType::Binary:
        return "BLOB";
    default:
        return "INTEGER";
    }
}

// Serves both CREATE TABLE and ALTER TABLE ADD COLUMN. It sets neither NOT NULL nor a default, so
// rows that exist when a column is added read as NULL there.
QString columnDefinition(const EntityDescription& entity, int property)
{
    if (entity.isAttribute(property)) {
        const auto& attribute = entity.attribute(property);
        return quoted(attribute.name) + QLatin1Char(' ') + QLatin1String(columnType(attribute.type));
    }
    // The table referred to may not exist yet when this runs; SQLite accepts that in a definition,
    // so the entities can be created in any order.
    const auto& relationship = entity.relationship(property);
    // Deleting a record leaves those that pointed at it with none, as the nullify rule says.
    return QStringLiteral("%1 INTEGER REFERENCES %2(\"_pk\") ON DELETE SET NULL")
        .arg(quoted(relationship.name), quoted(relationship.destinationEntity));
}

// Tells damaged content from trouble such as a lock or a full disk, and so decides whether open()
// may move the file aside.
bool isDamage(int code)
{
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff is 11, which is SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Beside the records, in the same file: the store's identifier and what the program keeps
// with the store rather than in the settings.
constexpr char kMetadataTable[] = "td_metadata";
const QString kIdentifierKey = QStringLiteral("StoreIdentifier");
// Set on a store an earlier version made: its secrets may still be filed under the keys of
// that version, by row alone.
const QString kLegacySecretKeysKey = QStringLiteral("LegacySecretKeys");

} // namespace

PersistentStore::PersistentStore() : d(std::make_unique<Private>()) {}
// Defined here because the unique_ptr needs the complete Private to delete it.
PersistentStore::~PersistentStore() = default;

const ManagedObjectModel& PersistentStore::model() const { return *d->model; }
const QString& PersistentStore::path() const { return d->path; }
const OpenResult& PersistentStore::openResult() const { return d->result; }
sqlite3* PersistentStore::connection() const { return d->db; }

// With the identifier X, row 7 of Feed and the attribute password give "X/Feed/7/password". The
// identifier is empty until loadIdentity has run, so keys must not be built before that.
QString PersistentStore::secretKey(const QString& entity, qint64 row, const QString& attribute) const
{
    return QStringLiteral("%1/%2/%3/%4").arg(d->identifier, entity).arg(row).arg(attribute);
}

// The same record gives "Feed/7/password" here, with no identifier in front. Once moveSecrets has
// cleared the flag there is no such key to look under.
QString PersistentStore::legacySecretKey(const QString& entity, qint64 row, const QString& attribute) const
{
    if (!d->legacySecretKeys)
        return {};
    return QStringLiteral("%1/%2/%3").arg(entity).arg(row).arg(attribute);
}

// A missing key ends in SQLITE_DONE and a stored NULL in a row without a value; both give an
// invalid QVariant, and neither is an error.
std::expected<QVariant, Error> PersistentStore::metadataValue(const QString& key)
{
    auto statement = prepared(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(QLatin1String(kMetadataTable)));
    if (!statement)
        return std::unexpected(statement.error());
    const QByteArray keyText = key.toUtf8();
    sqlite3_bind_text(*statement, 1, keyText.constData(), int(keyText.size()), SQLITE_TRANSIENT);
    QVariant value;
    const int rc = sqlite3_step(*statement);
    if (rc == SQLITE_ROW) {
        // The value column has no declared type, so what comes back depends on how this one value
        // was written: a number as qint64, other values as text.
        switch (sqlite3_column_type(*statement, 0)) {
        case SQLITE_INTEGER:
            value = qint64(sqlite3_column_int64(*statement, 0));
            break;
        case SQLITE_NULL:
            break;
        default:
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(*statement, 0)));
        }
    }
    // Taken before the reset, while the connection still reports on the step. It is built on
    // success too, and then ignored.
    const Error failure = lastError(QStringLiteral("Reading %1 of the store").arg(key));
    // A statement left in the middle of its rows would keep a read open on the connection, and
    // this also runs inside the migration's transaction.
    sqlite3_reset(*statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return std::unexpected(failure);
    return value;
}

// An invalid value deletes the key, and deleting one that is not there succeeds. Otherwise the row
// is inserted or replaced, since the key is the primary key.
std::expected<void, Error> PersistentStore::setMetadataValue(const QVariant& value, const QString& key)
{
    const bool remove = !value.isValid();
    auto statement = prepared(remove ? QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(QLatin1String(kMetadataTable))
                                     : QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)")
                                           .arg(QLatin1String(kMetadataTable)));
    if (!statement)
        return std::unexpected(statement.error());
    const QByteArray keyText = key.toUtf8();
    sqlite3_bind_text(*statement, 1, keyText.constData(), int(keyText.size()), SQLITE_TRANSIENT);
    const QByteArray valueText = value.toString().toUtf8();
    // Strings are bound as text and other types as a 64-bit integer, so a value that is neither
    // text nor a whole number does not come back as it was given.
    if (!remove && value.typeId() == QMetaType::QString)
        sqlite3_bind_text(*statement, 2, valueText.constData(), int(valueText.size()), SQLITE_TRANSIENT);
    else if (!remove)
        sqlite3_bind_int64(*statement, 2, value.toLongLong());
    const int rc = sqlite3_step(*statement);
    const Error failure = lastError(QStringLiteral("Writing %1 of the store").arg(key));
    sqlite3_reset(*statement);
    if (rc != SQLITE_DONE)
        return std::unexpected(failure);
    return {};
}

// Reads the state of the connection's latest call, so it has to be called right after the failure,
// before another statement or a ROLLBACK replaces the message.
Error PersistentStore::lastError(const QString& what) const
{
    return Error{QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(d->db))),
                 sqlite3_extended_errcode(d->db)};
}

std::expected<void, Error> PersistentStore::execute(const char* sql)
{
    if (sqlite3_exec(d->db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError(QString::fromUtf8(sql)));
    return {};
}

// One statement exists for each SQL text. Asking again for the same text resets the one handed out
// before, so a caller still stepping through its rows would lose its place.
std::expected<sqlite3_stmt*, Error> PersistentStore::prepared(const QString& sql)
{
    if (sqlite3_stmt* statement = d->statements.value(sql)) {
        sqlite3_reset(statement);
        // A reset keeps the old bindings; without this, a parameter the caller leaves unbound
        // would carry the value of the previous use.
        sqlite3_clear_bindings(statement);
        return statement;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept for long and used many
    // times.
    if (sqlite3_prepare_v3(d->db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        return std::unexpected(lastError(sql));
    d->statements.insert(sql, statement);
    return statement;
}

namespace {

// A sound file gives the single row "ok", and other rows each describe a problem. The first three
// go into the message; the rest are stepped over so that the final code can still be read.
std::expected<void, Error> quickCheck(PersistentStore& store, sqlite3* db)
{
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
        return std::unexpected(store.lastError(QStringLiteral("PRAGMA quick_check")));
    QStringList problems;
    int step;
    while ((step = sqlite3_step(check)) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        if (line != QLatin1String("ok") && problems.size() < 3)
            problems << line;
    }
    sqlite3_finalize(check);
    if (step != SQLITE_DONE)
        return std::unexpected(store.lastError(QStringLiteral("PRAGMA quick_check")));
    // Finding problems is no SQLite failure in itself, so the code is set by hand; isDamage then
    // recognises it and open() moves the file aside.
    if (!problems.isEmpty())
        return std::unexpected(Error{QStringLiteral("The store is damaged: %1").arg(problems.join(QLatin1String("; "))),
                                     SQLITE_CORRUPT});
    return {};
}

// Gives a store without one its identifier; a store that already held records before it had
// one was made by the last version, whose secrets may still sit under that version's keys.
std::expected<void, Error> makeMetadata(PersistentStore& store, bool hadTables)
{
    // Runs inside the transaction of openAndMigrate, so the table, the mark and the identifier are
    // kept together or not at all.
    const QByteArray create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value)")
                                  .arg(QLatin1String(kMetadataTable)).toUtf8();
    if (auto r = store.execute(create.constData()); !r)
        return r;
    auto identifier = store.metadataValue(kIdentifierKey);
    if (!identifier)
        return std::unexpected(identifier.error());
    // An identifier is never replaced: the keys of the secrets already filed contain it.
    if (identifier->isValid())
        return {};
    // The mark is written only while the identifier is missing, so later openings do not set it
    // again after moveSecrets has removed it.
    if (hadTables) {
        if (auto r = store.setMetadataValue(1, kLegacySecretKeysKey); !r)
            return r;
    }
    return store.setMetadataValue(QUuid::createUuid().toString(QUuid::WithoutBraces), kIdentifierKey);
}

// Opens the connection and brings the schema up to the model. Every failure carries the
// SQLite code, so that the caller can tell a damaged file from other trouble.
std::expected<void, Error> openAndMigrate(PersistentStore& store, sqlite3*& db, const QString& path,
                                          const ManagedObjectModel& model)
{
    // The db parameter refers to the store's own connection member. Opening fills it in, which is
    // what makes store.execute and store.lastError work below and lets close() release it after a
    // failure.
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and the reason is read from it;
        // without one, the general code stands in.
        Error error{QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))),
                    db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN};
        return std::unexpected(error);
    }
    sqlite3_extended_result_codes(db, 1);
    // A file the program may not write opens for reading alone, and would only fail at the
    // first save, taking the user's change with it.
    if (sqlite3_db_readonly(db, "main") == 1)
        return std::unexpected(Error{QStringLiteral("%1 can be read but not written").arg(path), SQLITE_READONLY});
    // Until the file has proved readable, closing must neither fold the log into it nor
    // delete the log: a damaged store is moved aside with its log as it was.
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (auto r = registerFolding(db); !r)
        return r;
    // The header is read here first: a file that is no database fails on this line.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}) {
        // These run before BEGIN because SQLite ignores foreign_keys inside a transaction and
        // cannot switch to WAL there. Foreign keys are normally off on a new connection, and the
        // ON DELETE SET NULL of the relationship columns would then have no effect.
        if (auto r = store.execute(pragma); !r)
            return r;
    }
    // Damaged pages behind a good header would otherwise fail the first fetch of every start.
    if (auto r = quickCheck(store, db); !r)
        return r;
    // Takes the write lock at once, so no other connection can change the schema between reading
    // the columns and adding to them. A failure further down rolls back the whole migration.
    if (auto r = store.execute("BEGIN IMMEDIATE"); !r)
        return r;
    auto fail = [&](const QString& what) {
        // Read before the ROLLBACK, which would overwrite the message and the code.
        const Error error = store.lastError(what);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(error);
    };
    // Becomes true when a table of the model was there before this opening; makeMetadata uses it
    // to tell an older store from a new one.
    bool hadTables = false;
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        QSet<QString> columns;
        sqlite3_stmt* info = nullptr;
        // For a table that does not exist this gives no rows rather than an error, so an empty set
        // of columns means the table has to be created.
        const QByteArray infoSql = QStringLiteral("PRAGMA table_info(%1)").arg(quoted(entity.name())).toUtf8();
        if (sqlite3_prepare_v2(db, infoSql.constData(), -1, &info, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("Reading the table %1").arg(entity.name()));
        int step;
        while ((step = sqlite3_step(info)) == SQLITE_ROW)
            columns.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))));
        sqlite3_finalize(info);
        if (step != SQLITE_DONE)
            return fail(QStringLiteral("Reading the table %1").arg(entity.name()));

        QStringList statements;
        // Judged from the columns read above, before this entity's own CREATE TABLE runs;
        // otherwise a new store would count as an old one.
        hadTables = hadTables || !columns.isEmpty();
        if (columns.isEmpty()) {
            // AUTOINCREMENT does not give out the number of a deleted row again. Secret keys name
            // a record by its row, so a reused number could lead a new record to the secret of a
            // deleted one.
            QStringList definitions{QStringLiteral("\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT")};
            for (int p = 0; p < entity.propertyCount(); ++p) {
                if (isStored(entity, p))
                    definitions << columnDefinition(entity, p);
            }
            statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity.name()), definitions.join(QLatin1String(", ")));
        } else {
            // Additive migration: what an older model lacked is added, empty, and nothing
            // the file has is dropped.
            for (int p = 0; p < entity.propertyCount(); ++p) {
                if (isStored(entity, p) && !columns.contains(propertyName(entity, p)))
                    statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(entity.name()), columnDefinition(entity, p));
            }
        }
        // Follows the column statements in the list, because an index needs its column to exist,
        // and covers old tables as well as new ones. Deleting a record makes SQLite look for the
        // rows that point at it, which without an index means reading the whole table. The
        // relationship feed of Article gives the index Article_feed.
        for (const auto& relationship : entity.relationships()) {
            if (!relationship.toMany)
                statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                                  .arg(quoted(entity.name() + QLatin1Char('_') + relationship.name), quoted(entity.name()),
                                       quoted(relationship.name));
        }
        for (const QString& statement : std::as_const(statements)) {
            if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return fail(statement);
        }
    }
    if (auto r = makeMetadata(store, hadTables); !r) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return r;
    }
    // A COMMIT that fails can leave the transaction open, so this path rolls back as well.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("COMMIT"));
    // The file has now been read, checked and migrated, so closing may again fold the log into it
    // and delete the log.
    keep = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {};
}

// Kept beside the new store, with its log, for whoever wants to look into it.
QString moveAside(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem = path + QLatin1Char('.') + why + QLatin1Char('-') + stamp;
    QString target = stem;
    // A second file set aside within the same second gets "-2", the next "-3", so an earlier one
    // is not overwritten.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return {};
    // SQLite finds these files by the database's name plus the suffix, so they have to take the
    // new name to stay with their database.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    return target;
}

// A file of no bytes, with no log that could hold its pages, was a store once (a new store
// gets its first page the moment it is opened): starting anew in it would lose the library
// without a word.
bool wasEmptied(const QString& path)
{
    const QFileInfo file(path);
    // A path with no file is an ordinary new store and gives false here.
    if (!file.isFile() || file.size() != 0)
        return false;
    // A log with bytes in it may still hold the pages, so SQLite gets the chance to recover them.
    const QFileInfo log(path + QStringLiteral("-wal"));
    return !log.exists() || log.size() == 0;
}

} // namespace

// Needs the metadata table, so it follows a successful openAndMigrate. Both values are read before
// either field is set, and the presence of the legacy mark counts, not its value.
std::expected<void, Error> PersistentStore::loadIdentity()
{
    auto identifier = metadataValue(kIdentifierKey);
    if (!identifier)
        return std::unexpected(identifier.error());
    auto legacy = metadataValue(kLegacySecretKeysKey);
    if (!legacy)
        return std::unexpected(legacy.error());
    d->identifier = identifier->toString();
    d->legacySecretKeys = legacy->isValid();
    return {};
}

// Runs after loadIdentity, since the new keys contain the identifier. Secrets that could not be
// moved do not make opening fail; they are reported through the OpenResult.
std::expected<void, Error> PersistentStore::moveSecrets()
{
    auto moved = moveSecretsOutOfTheClear(*this);
    if (!moved)
        return std::unexpected(moved.error());
    d->result.secretsLeftInClear = moved->leftInClear;
    d->result.credentialError = moved->credentialError;
    // The mark goes only when no secret is left under an old key. It is deleted from the file
    // first, so after a failed write the flag in memory still agrees with the file.
    if (d->legacySecretKeys && !moved->legacyKeysLeft) {
        if (auto r = setMetadataValue(QVariant(), kLegacySecretKeysKey); !r)
            return r;
        d->legacySecretKeys = false;
    }
    return {};
}

std::expected<std::shared_ptr<PersistentStore>, Error>
PersistentStore::open(std::shared_ptr<const ManagedObjectModel> model, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(Error{QStringLiteral("Cannot make the folder of %1").arg(path)});
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<PersistentStore> store(new PersistentStore);
    store->d->model = std::move(model);
    store->d->path = path;
    // Has to be asked before SQLite opens the path, because afterwards an emptied file could not
    // be told from a new one.
    if (wasEmptied(path)) {
        const QString movedTo = moveAside(path, QStringLiteral("emptied"));
        if (movedTo.isEmpty())
            return std::unexpected(Error{QStringLiteral("%1 is empty and cannot be moved aside").arg(path), SQLITE_CANTOPEN});
        store->d->result.movedAside = true;
        store->d->result.movedTo = movedTo;
        store->d->result.emptied = true;
    }
    auto opened = openAndMigrate(*store, store->d->db, path, *store->d->model);
    // Only damaged content leads to a move. A lock, missing rights or a full disk falls through to
    // the return below, with the file left in its place.
    if (!opened && isDamage(opened.error().sqliteCode)) {
        // Releases the file before it is renamed, and drops the statements prepared on the old
        // connection, which could not be used on the next one.
        store->d->close();
        const QString movedTo = moveAside(path, QStringLiteral("damaged"));
        if (movedTo.isEmpty())
            return std::unexpected(Error{QStringLiteral("%1; it cannot be moved aside").arg(opened.error().message),
                                         opened.error().sqliteCode});
        store->d->result.movedAside = true;
        store->d->result.movedTo = movedTo;
        // The result describes the latest move, so an earlier "emptied" no longer applies.
        store->d->result.emptied = false;
        // Tried once more and not in a loop: a second failure, of whatever kind, goes back to the
        // caller.
        opened = openAndMigrate(*store, store->d->db, path, *store->d->model);
    }
    if (opened)
        opened = store->loadIdentity();
    if (opened)
        opened = store->moveSecrets();
    if (!opened)
        return std::unexpected(opened.error());
    return store;
}

} // namespace store
