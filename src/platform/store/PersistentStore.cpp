#include "platform/store/PersistentStore.h"

#include "platform/store/Model.h"
#include "platform/store/StoreInternal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <sqlite3.h>

namespace store {

struct PersistentStore::Private {
    std::shared_ptr<const ManagedObjectModel> model;
    QString path;
    OpenResult result;
    sqlite3* db = nullptr;
    QHash<QString, sqlite3_stmt*> statements;

    ~Private() { close(); }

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

QString columnDefinition(const EntityDescription& entity, int property)
{
    if (entity.isAttribute(property)) {
        const auto& attribute = entity.attribute(property);
        return quoted(attribute.name) + QLatin1Char(' ') + QLatin1String(columnType(attribute.type));
    }
    const auto& relationship = entity.relationship(property);
    // Deleting a record leaves those that pointed at it with none, as the nullify rule says.
    return QStringLiteral("%1 INTEGER REFERENCES %2(\"_pk\") ON DELETE SET NULL")
        .arg(quoted(relationship.name), quoted(relationship.destinationEntity));
}

bool isDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

} // namespace

PersistentStore::PersistentStore() : d(std::make_unique<Private>()) {}
PersistentStore::~PersistentStore() = default;

const ManagedObjectModel& PersistentStore::model() const { return *d->model; }
const QString& PersistentStore::path() const { return d->path; }
const OpenResult& PersistentStore::openResult() const { return d->result; }
sqlite3* PersistentStore::connection() const { return d->db; }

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

std::expected<sqlite3_stmt*, Error> PersistentStore::prepared(const QString& sql)
{
    if (sqlite3_stmt* statement = d->statements.value(sql)) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return statement;
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(d->db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        return std::unexpected(lastError(sql));
    d->statements.insert(sql, statement);
    return statement;
}

namespace {

// Opens the connection and brings the schema up to the model. Every failure carries the
// SQLite code, so that the caller can tell a damaged file from other trouble.
std::expected<void, Error> openAndMigrate(PersistentStore& store, sqlite3*& db, const QString& path,
                                          const ManagedObjectModel& model)
{
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Error error{QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))),
                    db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN};
        return std::unexpected(error);
    }
    sqlite3_extended_result_codes(db, 1);
    // Until the file has proved readable, closing must neither fold the log into it nor
    // delete the log: a damaged store is moved aside with its log as it was.
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (auto r = registerFolding(db); !r)
        return r;
    // The header is read here first: a file that is no database fails on this line.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", "PRAGMA synchronous=NORMAL"}) {
        if (auto r = store.execute(pragma); !r)
            return r;
    }
    if (auto r = store.execute("BEGIN IMMEDIATE"); !r)
        return r;
    auto fail = [&](const QString& what) {
        const Error error = store.lastError(what);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(error);
    };
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        QSet<QString> columns;
        sqlite3_stmt* info = nullptr;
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
        if (columns.isEmpty()) {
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
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("COMMIT"));
    keep = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {};
}

QString moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return {};
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    return target;
}

} // namespace

std::expected<std::shared_ptr<PersistentStore>, Error>
PersistentStore::open(std::shared_ptr<const ManagedObjectModel> model, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return std::unexpected(Error{QStringLiteral("Cannot make the folder of %1").arg(path)});
    std::shared_ptr<PersistentStore> store(new PersistentStore);
    store->d->model = std::move(model);
    store->d->path = path;
    auto opened = openAndMigrate(*store, store->d->db, path, *store->d->model);
    if (!opened && isDamage(opened.error().sqliteCode)) {
        store->d->close();
        const QString movedTo = moveAside(path);
        if (movedTo.isEmpty())
            return std::unexpected(Error{QStringLiteral("%1; it cannot be moved aside").arg(opened.error().message),
                                         opened.error().sqliteCode});
        store->d->result = OpenResult{true, movedTo};
        opened = openAndMigrate(*store, store->d->db, path, *store->d->model);
    }
    if (!opened)
        return std::unexpected(opened.error());
    return store;
}

} // namespace store
