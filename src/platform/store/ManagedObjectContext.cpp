/*
 * Keeps the records of a store in memory, one object per row, and carries their changes back to
 * SQLite and the credential store. Inserts, property changes and deletions only alter objects and
 * three pending lists; writeChanges turns those lists into SQL. A save runs it in a real
 * transaction, while fetches and counts run it in a savepoint that is rolled back, so queries see
 * unsaved work. New records live under negative row ids until a commit succeeds, and only then are
 * the objects, the registry and the references moved to the permanent rows.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/foundation/MainThread.h"

#include "platform/keychain/Keychain.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/StoreInternal.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>
#include <optional>
#include <vector>

namespace store {

namespace {

// How an entity's rows are read: every stored column except the binary ones, which are read
// when first asked for, so that a list of documents does not load their thumbnails.
struct RowShape {
    // Column 0 is the row id, so the column for properties[c] is read at c + 1.
    QString selectList;           // "_pk", then the columns
    std::vector<int> properties;  // the property of each column after "_pk"
    QString insertSql;            // every stored column, binary ones too
    std::vector<int> inserted;    // the property of each of its columns
    // One bit per property index: a binary attribute at index 5 sets the value 32. The mask is
    // copied into m_unloaded of every object made from a row.
    quint64 binaryMask = 0;
    quint64 secretMask = 0;
};

// Binds a value in the store's form to a placeholder, counted from 1. The QVariant's own type
// picks the SQLite type; booleans, dates and to-one rows fall to the integer case.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local buffer
        // is gone when this case ends.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        break;
    }
}

// Reads a column in the form m_values keeps. The model's type decides the conversion, not the type
// SQLite reports, so a Double attribute whose column holds the integer 3 still comes back as the
// double 3.0. SQL NULL becomes a null QVariant.
QVariant columnValue(sqlite3_stmt* statement, int column, const EntityDescription& entity, int property)
{
    const int type = sqlite3_column_type(statement, column);
    if (type == SQLITE_NULL)
        return {};
    if (!entity.isAttribute(property))
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    switch (entity.attribute(property).type) {
    case AttributeType::String:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case AttributeType::Double:
        return sqlite3_column_double(statement, column);
    case AttributeType::Binary:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    default:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    }
}

// Row ids given to new objects inside a transaction that may still roll back, by their
// temporary ids; applied to the objects only once the transaction commits.
using AssignedRows = QHash<qint64, qint64>;

} // namespace

struct ManagedObjectContext::Private {
    std::shared_ptr<PersistentStore> store;
    // Rises on inserts, deletions, property changes and saves. Insert, delete and save raise it
    // before they check their input, so it can also rise when nothing changed.
    quint64 changeCount = 0;
    const ManagedObjectModel* model = nullptr;
    // Indexed by EntityDescription::index(), as the registry is; both are filled in the
    // constructor and keep their size afterwards.
    std::vector<RowShape> shapes;
    // Owns the objects. The order means nothing, since release moves the last one into a gap.
    std::vector<std::unique_ptr<ManagedObject>> objects;
    std::vector<QHash<qint64, ManagedObject*>> registry; // per entity, by row (temporary ids too)
    // A live object with changes is in one of these two lists: a new record stays in inserted
    // however often it is changed. Deletion takes it out of either and puts it in deleted, where
    // it waits for the next successful save to be destroyed.
    std::vector<ManagedObject*> inserted;
    std::vector<ManagedObject*> updated;
    std::vector<ManagedObject*> deleted;
    // Counts down across all entities together, so a temporary id names one object in the whole
    // context and AssignedRows needs no entity in its key.
    qint64 nextTemporary = -1;
    QSet<QString> sharedTexts;

    // Takes ownership of the object and enters it in the registry. The row must not be registered
    // yet, or the older object would drop out of the registry while pointers to it are still in
    // use.
    ManagedObject* adopt(std::unique_ptr<ManagedObject> object, const EntityDescription& entity, qint64 row,
                         ManagedObjectContext* context)
    {
        object->m_context = context;
        object->m_entity = &entity;
        object->m_row = row;
        // Taken before the push, the size is the index the object is about to get.
        object->m_slot = quint32(objects.size());
        ManagedObject* raw = object.get();
        objects.push_back(std::move(object));
        registry[size_t(entity.index())].insert(row, raw);
        return raw;
    }

    // Destroys an object, after which pointers to it are dangling. The gap is filled by the last
    // object: with five held, releasing slot 1 moves the object of slot 4 there, and its m_slot
    // must follow or its own release would hit the wrong entry.
    void release(ManagedObject* object)
    {
        // The registry goes first, because it needs the entity and row of an object that is
        // destroyed just below.
        registry[size_t(object->m_entity->index())].remove(object->m_row);
        const size_t slot = object->m_slot;
        if (slot + 1 != objects.size()) {
            objects[slot] = std::move(objects.back());
            objects[slot]->m_slot = quint32(slot);
        }
        objects.pop_back();
    }

    // The one copy of a shared attribute's text that every record holding it refers to.
    QString shared(const QString& text)
    {
        // QString shares its buffer between copies, so returning the set's own string is what lets
        // equal texts use one allocation.
        const auto found = sharedTexts.constFind(text);
        if (found != sharedTexts.cend())
            return *found;
        sharedTexts.insert(text);
        return text;
    }

    // A value about to be kept by a record, in the store's form.
    QVariant kept(const EntityDescription& entity, int property, QVariant value)
    {
        // Nil values and attributes that are not shared pass through untouched.
        if (entity.isAttribute(property) && entity.attribute(property).shared && value.typeId() == QMetaType::QString)
            return shared(*static_cast<const QString*>(value.constData()));
        return value;
    }

    // Makes a clean object from the statement's current row. The statement must stand on a row and
    // must have been built with this entity's selectList, because columns are matched to
    // properties by position.
    ManagedObject* materialize(sqlite3_stmt* statement, const EntityDescription& entity, ManagedObjectContext* context)
    {
        const RowShape& shape = shapes[size_t(entity.index())];
        ManagedObject* object = adopt(entity.makeObject(), entity, sqlite3_column_int64(statement, 0), context);
        // 64 slots match the 64 bits of the property masks, which set the same limit on an
        // entity's properties.
        QVariant values[64];
        for (size_t c = 0; c < shape.properties.size(); ++c)
            values[c] = kept(entity, shape.properties[c], columnValue(statement, int(c) + 1, entity, shape.properties[c]));
        object->m_values.assign(shape.properties, std::span(values, shape.properties.size()));
        // The binary slots stay nil and are marked, so the first valueForKey on one goes to
        // loadBinary.
        object->m_unloaded = shape.binaryMask;
        return object;
    }

    // The row SQL should use for an object. With -2 assigned row 17, an object at -2 gives 17 and
    // a saved object gives its own row; a temporary id with no assigned row gives -1.
    qint64 rowOf(const ManagedObject* object, const AssignedRows& assigned) const
    {
        return object->m_row >= 0 ? object->m_row : assigned.value(object->m_row, -1);
    }

    // A to-one value as the store should hold it: temporary ids become the rows just given.
    QVariant storedReference(const QVariant& value, const AssignedRows& assigned) const
    {
        if (value.isNull() || value.toLongLong() >= 0)
            return value;
        // A temporary id without a row becomes nil, so that a negative id does not reach the file.
        const auto it = assigned.constFind(value.toLongLong());
        return it == assigned.cend() ? QVariant() : QVariant(*it);
    }

    // A property's value as the file keeps it: never a secret, to-ones by their saved rows.
    QVariant columnBinding(const ManagedObject* object, int property, const AssignedRows& assigned) const
    {
        const EntityDescription& entity = *object->m_entity;
        const QVariant value = object->m_values.at(size_t(property));
        if (entity.isAttribute(property))
            return entity.attribute(property).secret ? QVariant() : value;
        return storedReference(value, assigned);
    }

    // The first rows of a numeric order, without sorting every matching row: the newest rows
    // (by row id) that match give a value the first `limit` rows cannot be worse than, and
    // rows worse than that are left out before the sort. Exact whatever the rows' order; it
    // only saves work where new rows tend to come first, as in a list of the newest documents.
    // `from` is the statement's FROM and WHERE.
    std::expected<void, Error> boundFirstRows(QString& from, QList<QVariant>& bindings, const FetchRequest& request,
                                              const EntityDescription& entity)
    {
        if (request.fetchLimit <= 0 || request.sortDescriptors.isEmpty())
            return {};
        const SortDescriptor& first = request.sortDescriptors.first();
        const int property = entity.propertyIndex(first.key);
        // A key that cannot serve here just leaves the query as it was; select is the one to
        // report keys it cannot sort by.
        if (!entity.isAttribute(property) || entity.attribute(property).secret)
            return {};
        const AttributeType type = entity.attribute(property).type;
        if (type == AttributeType::String || type == AttributeType::Binary || type == AttributeType::Double)
            return {};
        const QString column = quoted(first.key);
        // For a limit of 3, descending, with 50, 40 and 45 in the newest matching rows, the bound
        // is 40: three rows already reach it, so a row below 40 cannot be among the first three.
        // Rows equal to the bound must stay in, because later sort keys decide between them.
        const QString candidates =
            QStringLiteral("SELECT %1%2 ORDER BY \"_pk\" DESC LIMIT %3").arg(column, from).arg(request.fetchLimit);
        auto statement = store->prepared(candidates);
        if (!statement)
            return std::unexpected(statement.error());
        for (int i = 0; i < bindings.size(); ++i)
            bindValue(*statement, i + 1, bindings[i]);
        // Integers only: a real among them, or nil (which orders before every number), and
        // the plain sort stands.
        std::optional<qint64> bound;
        int found = 0;
        int rc;
        while ((rc = sqlite3_step(*statement)) == SQLITE_ROW) {
            if (sqlite3_column_type(*statement, 0) != SQLITE_INTEGER) {
                found = -1;
                break;
            }
            const qint64 value = sqlite3_column_int64(*statement, 0);
            // The bound is the worst of the values seen: the largest when ascending, the smallest
            // when descending.
            bound = !bound ? value : (first.ascending ? std::max(*bound, value) : std::min(*bound, value));
            ++found;
        }
        // The message is taken before the reset, while the connection still reports this
        // statement. It matters only if the loop ended in something other than a row or the end.
        const Error failure = store->lastError(candidates);
        sqlite3_reset(*statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return std::unexpected(failure);
        // Fewer rows than the limit means every match was seen and there is nothing to leave out.
        // The -1 set for a value that is not an integer ends here too.
        if (found < request.fetchLimit || !bound)
            return {};
        const bool hasWhere = request.predicate.has_value();
        // SQLite puts NULL first when ascending, so those rows must stay in. When descending they
        // come last, behind the limit's worth of numbers already found.
        QString condition = first.ascending ? QStringLiteral("(%1 <= ? OR %1 IS NULL)").arg(column)
                                            : QStringLiteral("%1 >= ?").arg(column);
        from += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + condition;
        // The new placeholder is the last one in the text, so its value has to be last in the
        // list.
        bindings.append(QVariant(*bound));
        return {};
    }

    // Runs a statement whose rows are of no interest. It is reset whatever the outcome, so the
    // same prepared statement can be bound again for the next object.
    std::expected<void, Error> step(sqlite3_stmt* statement, const QString& what)
    {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            return std::unexpected(store->lastError(what));
        return {};
    }

    // Writes the pending changes into the open transaction.
    std::expected<void, Error> writeChanges(AssignedRows& assigned)
    {
        struct Fixup {
            ManagedObject* object;
            int property;
        };
        // New records may point at each other in any order, even in a circle. If -1 refers to -2,
        // the first insert writes NULL and gets, say, row 10; the second gets row 11; the fixup
        // then sets the reference of row 10 to 11. A record that points at itself takes the same
        // path.
        std::vector<Fixup> fixups;
        for (ManagedObject* object : inserted) {
            const EntityDescription& entity = *object->m_entity;
            const RowShape& shape = shapes[size_t(entity.index())];
            auto statement = store->prepared(shape.insertSql);
            if (!statement)
                return std::unexpected(statement.error());
            for (size_t i = 0; i < shape.inserted.size(); ++i) {
                const int p = shape.inserted[i];
                const QVariant value = object->m_values.at(size_t(p));
                // A reference to a record not inserted yet is filled in once that one has its row.
                if (!entity.isAttribute(p) && !value.isNull() && value.toLongLong() < 0 && !assigned.contains(value.toLongLong()))
                    fixups.push_back({object, p});
                bindValue(*statement, int(i) + 1, columnBinding(object, p, assigned));
            }
            if (auto r = step(*statement, shape.insertSql); !r)
                return r;
            // The id must be read before the connection inserts anything else. It goes into the
            // map and not into the object, because the transaction may still be rolled back.
            assigned.insert(object->m_row, sqlite3_last_insert_rowid(store->connection()));
        }
        for (const Fixup& fixup : fixups) {
            const EntityDescription& entity = *fixup.object->m_entity;
            const QVariant target = storedReference(fixup.object->m_values.at(size_t(fixup.property)), assigned);
            // The target got no row in this pass, and the insert has already left NULL in the
            // column.
            if (target.isNull())
                continue;
            const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"_pk\" = ?")
                                    .arg(quoted(entity.name()), quoted(propertyName(entity, fixup.property)));
            auto statement = store->prepared(sql);
            if (!statement)
                return std::unexpected(statement.error());
            bindValue(*statement, 1, target);
            sqlite3_bind_int64(*statement, 2, rowOf(fixup.object, assigned));
            if (auto r = step(*statement, sql); !r)
                return r;
        }
        // Updates follow the inserts so that a reference to a new record finds its row in
        // assigned.
        for (ManagedObject* object : updated) {
            const EntityDescription& entity = *object->m_entity;
            QStringList sets;
            std::vector<int> properties;
            for (int p = 0; p < entity.propertyCount(); ++p) {
                // A changed secret is among these, but columnBinding gives nil for it, so the
                // update clears whatever the column held.
                if ((object->m_changed & (quint64(1) << p)) && isStored(entity, p)) {
                    sets << quoted(propertyName(entity, p)) + QStringLiteral(" = ?");
                    properties.push_back(p);
                }
            }
            // Without a column the SET list would be empty and the SQL invalid.
            if (properties.empty())
                continue;
            const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE \"_pk\" = ?")
                                    .arg(quoted(entity.name()), sets.join(QLatin1Char(',')));
            auto statement = store->prepared(sql);
            if (!statement)
                return std::unexpected(statement.error());
            for (size_t i = 0; i < properties.size(); ++i)
                bindValue(*statement, int(i) + 1, columnBinding(object, properties[i], assigned));
            // The row id's placeholder follows those of the columns: with two changed properties
            // it is number 3.
            sqlite3_bind_int64(*statement, int(properties.size()) + 1, object->m_row);
            if (auto r = step(*statement, sql); !r)
                return r;
        }
        for (ManagedObject* object : deleted) {
            // A record inserted and deleted between two saves has no row to delete.
            if (object->m_state != ManagedObject::State::Deleted)
                continue;
            const QString sql = QStringLiteral("DELETE FROM %1 WHERE \"_pk\" = ?").arg(quoted(object->m_entity->name()));
            auto statement = store->prepared(sql);
            if (!statement)
                return std::unexpected(statement.error());
            sqlite3_bind_int64(*statement, 1, object->m_row);
            if (auto r = step(*statement, sql); !r)
                return r;
        }
        return {};
    }
};

// Works out, once per entity, the column lists and masks that later reads and inserts use.
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStore> store) : d(std::make_unique<Private>())
{
    d->store = std::move(store);
    d->model = &d->store->model();
    // The vector keeps this size, so references to an entity's hash stay good while objects are
    // added.
    d->registry.resize(size_t(d->model->entityCount()));
    for (int e = 0; e < d->model->entityCount(); ++e) {
        const EntityDescription& entity = d->model->entity(e);
        RowShape shape;
        QStringList columns{QStringLiteral("\"_pk\"")};
        QStringList insertColumns;
        for (int p = 0; p < entity.propertyCount(); ++p) {
            if (!isStored(entity, p))
                continue;
            insertColumns << quoted(propertyName(entity, p));
            shape.inserted.push_back(p);
            // Binary columns take part in inserts but are kept out of the select list. The bit
            // recorded here is what later tells valueForKey to load them.
            if (entity.isAttribute(p) && entity.attribute(p).type == AttributeType::Binary) {
                shape.binaryMask |= quint64(1) << p;
                continue;
            }
            // A secret's column is still selected: it can hold a value from before secrets moved
            // to the credential store, and readSecret falls back on that.
            if (entity.isAttribute(p) && entity.attribute(p).secret)
                shape.secretMask |= quint64(1) << p;
            columns << quoted(propertyName(entity, p));
            shape.properties.push_back(p);
        }
        shape.selectList = columns.join(QLatin1Char(','));
        // Column names and placeholders pair up by position, and shape.inserted follows the same
        // order; three columns give (?,?,?).
        shape.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quoted(entity.name()), insertColumns.join(QLatin1Char(',')),
                                   QStringList(insertColumns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
        d->shapes.push_back(std::move(shape));
    }
}

ManagedObjectContext::~ManagedObjectContext() = default;

const ManagedObjectModel& ManagedObjectContext::model() const { return *d->model; }
PersistentStore& ManagedObjectContext::persistentStore() const { return *d->store; }

// Creates the record in memory alone; its row is written by a save, or for the length of a query
// by PendingView. An unknown entity gives nullptr and a warning.
ManagedObject* ManagedObjectContext::insertNewObjectForEntity(const QString& entityName)
{
    TD_ASSERT_MAIN_THREAD();
    ++d->changeCount;
    const EntityDescription* entity = d->model->entity(entityName);
    if (!entity) {
        qWarning("store: no entity %s", qPrintable(entityName));
        return nullptr;
    }
    ManagedObject* object = d->adopt(entity->makeObject(), *entity, d->nextTemporary--, this);
    object->m_state = ManagedObject::State::Inserted;
    // Nothing of a new record is in the credential store yet.
    object->m_secretsRead = ~quint64(0);
    d->inserted.push_back(object);
    return object;
}

namespace {

// The request's predicate as a WHERE clause, with the values it binds.
template <class RowOf>
std::expected<void, Error> appendWhere(QString& sql, QList<QVariant>& bindings, const FetchRequest& request,
                                       const EntityDescription& entity, RowOf&& rowOf)
{
    if (!request.predicate)
        return {};
    const auto compiled = compilePredicate(*request.predicate, entity, std::forward<RowOf>(rowOf));
    if (!compiled)
        return std::unexpected(compiled.error());
    // The parentheses keep an OR inside the predicate together when boundFirstRows adds its AND
    // behind it.
    sql += QStringLiteral(" WHERE (") + compiled->sql + QLatin1Char(')');
    // This replaces the list, so it has to run before anything else adds a binding.
    bindings = compiled->bindings;
    return {};
}

// Runs a statement against the store as the context sees it: with unsaved changes, they are
// written inside a savepoint that is rolled back after the query, so predicates and sorts
// over pending objects are still answered by SQL.
class PendingView {
public:
    PendingView(PersistentStore& store, bool active) : m_store(store), m_active(active) {}
    ~PendingView()
    {
        // ROLLBACK TO undoes the writes but leaves the savepoint in place; RELEASE then removes
        // it.
        if (m_open)
            sqlite3_exec(m_store.connection(), "ROLLBACK TO td_pending; RELEASE td_pending", nullptr, nullptr, nullptr);
    }
    template <class Write>
    std::expected<void, Error> open(Write&& write)
    {
        // Without pending changes no savepoint is opened, and assigned() stays empty.
        if (!m_active)
            return {};
        if (auto r = m_store.execute("SAVEPOINT td_pending"); !r)
            return r;
        // Set before the writes start, so that a write failing halfway is rolled back as well.
        m_open = true;
        return write(m_assigned);
    }
    const AssignedRows& assigned() const { return m_assigned; }

private:
    PersistentStore& m_store;
    bool m_active;
    bool m_open = false;
    AssignedRows m_assigned;
};

} // namespace

// The path shared by fetches of objects and of plain values: it writes pending changes into a
// savepoint, builds the query, and hands each row to onRow. The row passed on is the registry's
// id, which for a new record is its temporary one. onRow must take what it needs from the
// statement before it returns, since the next step replaces the row.
std::expected<void, Error> ManagedObjectContext::select(const FetchRequest& request, const QString& selectList,
                                                       const std::function<void(sqlite3_stmt*, qint64 row)>& onRow)
{
    TD_ASSERT_MAIN_THREAD();
    const EntityDescription* entity = d->model->entity(request.entityName);
    if (!entity)
        return std::unexpected(Error{QStringLiteral("No entity %1").arg(request.entityName)});
    // Must live until the rows are read, because its destructor takes the pending changes out of
    // the database again.
    PendingView view(*d->store, hasChanges());
    if (auto r = view.open([this](AssignedRows& assigned) { return d->writeChanges(assigned); }); !r)
        return std::unexpected(r.error());

    QString from = QStringLiteral(" FROM %1").arg(quoted(entity->name()));
    QList<QVariant> bindings;
    // A predicate that compares with a new object needs the row it was just given in the
    // savepoint, so this must come after the view is open.
    if (auto where = appendWhere(from, bindings, request, *entity, [&](const ManagedObject* object) {
            return d->rowOf(object, view.assigned());
        });
        !where)
        return std::unexpected(where.error());
    // Must follow appendWhere: it extends the WHERE clause and adds its value behind the bindings
    // already there.
    if (auto bounded = d->boundFirstRows(from, bindings, request, *entity); !bounded)
        return std::unexpected(bounded.error());
    QString sql = QStringLiteral("SELECT ") + selectList + from;
    QStringList order;
    for (const SortDescriptor& sort : request.sortDescriptors) {
        const int property = entity->propertyIndex(sort.key);
        // A secret's column does not hold the current value, so sorting by it would give a wrong
        // order without notice. A stored to-one passes and sorts by row id.
        if (property < 0 || !isStored(*entity, property)
            || (entity->isAttribute(property) && entity->attribute(property).secret))
            return std::unexpected(Error{QStringLiteral("Cannot sort %1 by %2").arg(entity->name(), sort.key)});
        QString term = quoted(sort.key);
        if (entity->isAttribute(property) && entity->attribute(property).type == AttributeType::String) {
            if (sort.comparison == SortDescriptor::Comparison::CaseInsensitive)
                term += QStringLiteral(" COLLATE TD_NOCASE");
            else if (sort.comparison == SortDescriptor::Comparison::LocalizedCaseInsensitive)
                term += QStringLiteral(" COLLATE TD_LOCALIZED");
        }
        order << term + (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // The row id as last key settles ties, so equal values come back in the same order every time.
    // sortLikeFetch ends its comparison the same way.
    order << QStringLiteral("\"_pk\" ASC");
    sql += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
    if (request.fetchLimit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(request.fetchLimit);

    auto statement = d->store->prepared(sql);
    if (!statement)
        return std::unexpected(statement.error());
    for (int i = 0; i < bindings.size(); ++i)
        bindValue(*statement, i + 1, bindings[i]);

    // Rows are numbered per table, temporary ids across the context: map back only this
    // entity's new objects.
    const QHash<qint64, ManagedObject*>& registered = d->registry[size_t(entity->index())];
    // If the new object -3 was given row 57 in the savepoint, row 57 is reported as -3 and leads
    // back to the object in memory. A new record of another entity may have got 57 in its own
    // table, hence the lookup by this entity's registry.
    QHash<qint64, qint64> temporaryOfRow;
    if (!view.assigned().isEmpty()) {
        for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
            if (it.key() < 0 && view.assigned().contains(it.key()))
                temporaryOfRow.insert(view.assigned().value(it.key()), it.key());
        }
    }
    int rc;
    while ((rc = sqlite3_step(*statement)) == SQLITE_ROW) {
        qint64 row = sqlite3_column_int64(*statement, 0);
        if (!temporaryOfRow.isEmpty())
            row = temporaryOfRow.value(row, row);
        onRow(*statement, row);
    }
    // The error text is taken before the reset. The reset must happen on failure too, so the
    // statement is no longer active when the savepoint is rolled back.
    const Error failure = d->store->lastError(sql);
    sqlite3_reset(*statement);
    if (rc != SQLITE_DONE)
        return std::unexpected(failure);
    return {};
}

// Returns objects in the query's order. The SQL decides which rows match, while the objects
// already held keep their values and identity.
std::expected<QList<ManagedObject*>, Error> ManagedObjectContext::executeFetchRequest(const FetchRequest& request)
{
    const EntityDescription* entity = d->model->entity(request.entityName);
    if (!entity)
        return std::unexpected(Error{QStringLiteral("No entity %1").arg(request.entityName)});
    const QHash<qint64, ManagedObject*>& registered = d->registry[size_t(entity->index())];
    QList<ManagedObject*> results;
    const auto selected = select(request, d->shapes[size_t(entity->index())].selectList,
                                 [&](sqlite3_stmt* statement, qint64 row) {
                                     // A row already held is not read again, so unsaved edits and
                                     // loaded binaries survive a fetch. Only unknown rows are
                                     // turned into objects.
                                     ManagedObject* object = registered.value(row);
                                     if (!object)
                                         object = d->materialize(statement, *entity, this);
                                     if (!object->isDeleted())
                                         results.append(object);
                                 });
    if (!selected)
        return std::unexpected(selected.error());
    return results;
}

// Reads columns without making objects. Unsaved changes are still seen, because select writes them
// first, and a new record appears under its negative id.
std::expected<StoredValues, Error> ManagedObjectContext::fetchStoredValues(const FetchRequest& request,
                                                                           const QStringList& keys)
{
    const EntityDescription* entity = d->model->entity(request.entityName);
    if (!entity)
        return std::unexpected(Error{QStringLiteral("No entity %1").arg(request.entityName)});
    std::vector<int> properties;
    QStringList columns{QStringLiteral("\"_pk\"")};
    for (const QString& key : keys) {
        const int property = entity->propertyIndex(key);
        // The columns of secrets do not hold their values, so asking for one is an error and not a
        // silent nil. Relationships and binaries are refused as well.
        if (!entity->isAttribute(property) || entity->attribute(property).secret
            || entity->attribute(property).type == AttributeType::Binary)
            return std::unexpected(Error{QStringLiteral("Cannot read %1 of %2").arg(key, entity->name())});
        properties.push_back(property);
        columns << quoted(key);
    }
    StoredValues values;
    // The values lie row after row in one list, so row r, column c is at r * columns + c: with two
    // keys, the second value of the third row is at 2 * 2 + 1 = 5.
    values.columns = int(keys.size());
    const auto selected = select(request, columns.join(QLatin1Char(',')), [&](sqlite3_stmt* statement, qint64 row) {
        values.rows.push_back(row);
        for (size_t c = 0; c < properties.size(); ++c)
            values.values.push_back(columnValue(statement, int(c) + 1, *entity, properties[c]));
    });
    if (!selected)
        return std::unexpected(selected.error());
    return values;
}

namespace {

// UTF-16 units compare as code points, as the store's UTF-8 text does, once the surrogates
// are moved above U+FFFF's neighbours.
int compareCodePoints(QStringView a, QStringView b)
{
    // Plain UTF-16 order would put U+1F600, which starts with D83D, before U+FFFD. Lifted, D83D
    // becomes F83D and FFFD becomes F7FD, so the larger code point comes last, as it does in
    // UTF-8. Units below D800 need no change.
    const auto lift = [](char16_t unit) -> char16_t {
        if (unit < 0xD800)
            return unit;
        return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
    };
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        // The first unit that differs decides. Within a pair with the same high surrogate that is
        // the low one, and both sides are shifted by the same amount.
        if (x[i] != y[i])
            return lift(x[i]) < lift(y[i]) ? -1 : 1;
    }
    // With a common beginning the shorter text comes first, so "ab" stands before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A stored value as the store orders it: nothing first, numbers by value, text by code point.
struct SortValue {
    enum class Kind : quint8 { Nil, Integer, Real, Text } kind = Kind::Nil;
    qint64 integer = 0;
    double real = 0;
    QStringView text; // the record's own string, which outlives the sort


    static SortValue of(const PropertyValues& values, size_t property, AttributeType type)
    {
        SortValue value;
        // The default kind is Nil, which compare puts before every value.
        if (values.isNil(property))
            return value;
        const QVariant stored = values.at(property);
        switch (type) {
        case AttributeType::String:
            // The store keeps text as QString (sortLikeFetch checks it).
            value.kind = Kind::Text;
            // A view is enough and avoids a copy per record; it requires that the record's slot is
            // not written while the sort runs.
            value.text = *values.text(property);
            break;
        case AttributeType::Double:
            value.kind = Kind::Real;
            value.real = stored.toDouble();
            break;
        default:
            value.kind = Kind::Integer;
            value.integer = stored.toLongLong();
            break;
        }
        return value;
    }

    int compare(const SortValue& other) const
    {
        // Two nils are equal here, so the next key or the row decides between them.
        if (kind == Kind::Nil || other.kind == Kind::Nil)
            return kind == other.kind ? 0 : (kind == Kind::Nil ? -1 : 1);
        // Past the nil test both sides have the same kind, as they were read from the same
        // attribute.
        switch (kind) {
        case Kind::Text: return compareCodePoints(text, other.text);
        case Kind::Real: return real < other.real ? -1 : (real > other.real ? 1 : 0);
        default: return integer < other.integer ? -1 : (integer > other.integer ? 1 : 0);
        }
    }
};

} // namespace

// Puts objects into the order a fetch with these descriptors would give, without a query. It
// returns false, with the list untouched, when it cannot match that order exactly, and the caller
// then has to get the order another way. The checks all run before the first object is moved.
bool ManagedObjectContext::sortLikeFetch(QList<ManagedObject*>& objects, const QList<SortDescriptor>& sortDescriptors) const
{
    if (objects.isEmpty())
        return true;
    const EntityDescription* entity = objects.first()->m_entity;
    struct Key {
        size_t property;
        AttributeType type;
        bool ascending;
    };
    std::vector<Key> keys;
    for (const SortDescriptor& sort : sortDescriptors) {
        const int property = entity->propertyIndex(sort.key);
        // The case-insensitive orders are collations applied by the store's SQL and have no
        // counterpart here.
        if (!entity->isAttribute(property) || sort.comparison != SortDescriptor::Comparison::Plain)
            return false;
        const AttributeDescription& attribute = entity->attribute(property);
        if (attribute.secret || attribute.type == AttributeType::Binary)
            return false;
        keys.push_back({size_t(property), attribute.type, sort.ascending});
    }
    for (const ManagedObject* object : std::as_const(objects)) {
        // The tie-break needs permanent rows of one table. Temporary ids run downwards, so they
        // would order new records in reverse of their creation.
        if (object->m_entity != entity || object->m_row < 0)
            return false;
        for (const Key& key : keys) {
            // SortValue::of dereferences this pointer, so a text slot that cannot supply one has
            // to be turned away here.
            if (key.type == AttributeType::String && !object->m_values.isNil(key.property)
                && !object->m_values.text(key.property))
                return false;
        }
    }
    // The first key read once per record, not once per comparison; later keys (rare) as needed.
    struct Entry {
        ManagedObject* object;
        SortValue first;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(objects.size()));
    // Without keys the first value is an unused Nil and the row alone sets the order.
    for (ManagedObject* object : std::as_const(objects))
        entries.push_back({object, keys.empty() ? SortValue() : SortValue::of(object->m_values, keys[0].property, keys[0].type)});
    std::sort(entries.begin(), entries.end(), [&keys](const Entry& a, const Entry& b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int order = k == 0 ? a.first.compare(b.first)
                                     : SortValue::of(a.object->m_values, keys[k].property, keys[k].type)
                                           .compare(SortValue::of(b.object->m_values, keys[k].property, keys[k].type));
            // Descending turns the whole result round, nil included, so nil comes last then, as in
            // SQLite.
            if (order != 0)
                return keys[k].ascending ? order < 0 : order > 0;
        }
        return a.object->m_row < b.object->m_row; // the fetch's last key: rows are unique, so the order is total
    });
    for (size_t i = 0; i < entries.size(); ++i)
        objects[qsizetype(i)] = entries[i].object;
    return true;
}

// Counts the matches in SQL, pending changes included, and makes no objects.
std::expected<qint64, Error> ManagedObjectContext::countForFetchRequest(const FetchRequest& request)
{
    TD_ASSERT_MAIN_THREAD();
    const EntityDescription* entity = d->model->entity(request.entityName);
    if (!entity)
        return std::unexpected(Error{QStringLiteral("No entity %1").arg(request.entityName)});
    PendingView view(*d->store, hasChanges());
    if (auto r = view.open([this](AssignedRows& assigned) { return d->writeChanges(assigned); }); !r)
        return std::unexpected(r.error());
    QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(quoted(entity->name()));
    QList<QVariant> bindings;
    if (auto where = appendWhere(sql, bindings, request, *entity, [&](const ManagedObject* object) {
            return d->rowOf(object, view.assigned());
        });
        !where)
        return std::unexpected(where.error());
    auto statement = d->store->prepared(sql);
    if (!statement)
        return std::unexpected(statement.error());
    for (int i = 0; i < bindings.size(); ++i)
        bindValue(*statement, i + 1, bindings[i]);
    // count(*) yields a row even for an empty table, so anything else is a failure.
    if (sqlite3_step(*statement) != SQLITE_ROW) {
        const Error failure = d->store->lastError(sql);
        sqlite3_reset(*statement);
        return std::unexpected(failure);
    }
    qint64 count = sqlite3_column_int64(*statement, 0);
    sqlite3_reset(*statement);
    // A LIMIT in the SQL would apply to the single result row, not to what is counted, so it is
    // applied here: 120 matches with a limit of 50 give 50.
    if (request.fetchLimit > 0)
        count = std::min<qint64>(count, request.fetchLimit);
    return count;
}

// Turns an id back into its object, reading the row if it is not held yet. A deleted record, a
// missing row and a failed read all end in the same error; the last also leaves a warning in the
// log.
std::expected<ManagedObject*, Error> ManagedObjectContext::existingObjectWithID(const ObjectID& id)
{
    TD_ASSERT_MAIN_THREAD();
    // The pointers are compared, so an entity of the same name from another model is refused.
    if (!id.entity || d->model->entity(id.entity->name()) != id.entity)
        return std::unexpected(Error{QStringLiteral("Not an id of this model")});
    ManagedObject* object = objectForRow(*id.entity, id.row);
    if (!object)
        return std::unexpected(Error{QStringLiteral("No record %1").arg(id.URIRepresentation())});
    return object;
}

// Looks in memory first and in the table second. No savepoint is needed: a record with unsaved
// changes is registered, so it is answered before any SQL runs.
ManagedObject* ManagedObjectContext::objectForRow(const EntityDescription& entity, qint64 row)
{
    if (ManagedObject* object = d->registry[size_t(entity.index())].value(row))
        return object->isDeleted() ? nullptr : object;
    // A temporary id exists in the registry or nowhere, so there is no row to ask for.
    if (row < 0)
        return nullptr;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE \"_pk\" = ?")
                            .arg(d->shapes[size_t(entity.index())].selectList, quoted(entity.name()));
    auto statement = d->store->prepared(sql);
    if (!statement) {
        qWarning("store: %s", qPrintable(statement.error().message));
        return nullptr;
    }
    sqlite3_bind_int64(*statement, 1, row);
    ManagedObject* object = nullptr;
    const int rc = sqlite3_step(*statement);
    if (rc == SQLITE_ROW)
        object = d->materialize(*statement, entity, this);
    else if (rc != SQLITE_DONE)
        qWarning("store: %s", qPrintable(d->store->lastError(sql).message));
    // The object has copied its values out of the row by now, so the statement can be let go.
    sqlite3_reset(*statement);
    return object;
}

// Fills one binary slot on first use. The value goes straight into m_values and not through
// setValueForKey, so reading does not make the record count as changed.
void ManagedObjectContext::loadBinary(ManagedObject* object, int property)
{
    const EntityDescription& entity = *object->m_entity;
    // Cleared before the query, so the read is tried once; if no row comes back the slot stays
    // nil.
    object->m_unloaded &= ~(quint64(1) << property);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE \"_pk\" = ?")
                            .arg(quoted(propertyName(entity, property)), quoted(entity.name()));
    auto statement = d->store->prepared(sql);
    if (!statement) {
        qWarning("store: %s", qPrintable(statement.error().message));
        return;
    }
    sqlite3_bind_int64(*statement, 1, object->m_row);
    if (sqlite3_step(*statement) == SQLITE_ROW)
        object->m_values.set(size_t(property), columnValue(*statement, 0, entity, property));
    sqlite3_reset(*statement);
}

// Looks a secret up on first use, under the current key and then the legacy one. The mark is set
// first, so the credential store is asked once per object and attribute, whatever the answer.
void ManagedObjectContext::readSecret(ManagedObject* object, int property)
{
    object->m_secretsRead |= quint64(1) << property;
    const auto& entity = *object->m_entity;
    const QString& attribute = entity.attribute(property).name;
    // Under the last version's key while a refusal of the credential store left it there.
    for (const QString& key : {d->store->secretKey(entity.name(), object->m_row, attribute),
                               d->store->legacySecretKey(entity.name(), object->m_row, attribute)}) {
        if (key.isNull())
            continue;
        auto value = keychain::Keychain::shared().stringForKey(key);
        // A failed lookup is not the same as nothing found: it ends the search and leaves the slot
        // with what the column gave.
        if (!value) {
            qWarning("store: credential store: %s", qPrintable(value.error().message));
            return;
        }
        if (value->has_value()) {
            object->m_values.set(size_t(property), **value);
            return;
        }
    }
    // Nothing filed under the record: the value an earlier version kept in the column stands.
}

// Asks for the records whose inverse to-one points at this object. Since that is an ordinary
// fetch, unsaved links count too, and with no sort descriptor the rows come in row order.
QList<ManagedObject*> ManagedObjectContext::toMany(const ManagedObject* object, int property)
{
    const RelationshipDescription& relationship = object->m_entity->relationship(property);
    FetchRequest request;
    request.entityName = relationship.destinationEntity;
    request.predicate = Predicate::equalObject(relationship.inverseName, object);
    auto objects = executeFetchRequest(request);
    if (!objects) {
        qWarning("store: %s", qPrintable(objects.error().message));
        return {};
    }
    return *objects;
}

QVariant ManagedObjectContext::keptValue(const EntityDescription& entity, int property, QVariant value)
{
    return d->kept(entity, property, std::move(value));
}

// The one place where a changed record joins the updated list; its state keeps it from being added
// twice.
void ManagedObjectContext::objectDidChange(ManagedObject* object, int property)
{
    TD_ASSERT_MAIN_THREAD();
    ++d->changeCount;
    // Recorded for new records as well: their insert writes every stored column anyway, but save
    // uses these bits to find the secrets to file.
    object->m_changed |= quint64(1) << property;
    if (object->m_state == ManagedObject::State::Clean) {
        object->m_state = ManagedObject::State::Updated;
        d->updated.push_back(object);
    }
}

// Marks the record deleted and clears the references to it held in memory. The object itself stays
// allocated until a save, so pointers to it can still be asked for isDeleted(). A null pointer, an
// object of another context or a second deletion changes nothing but the count.
void ManagedObjectContext::deleteObject(ManagedObject* object)
{
    TD_ASSERT_MAIN_THREAD();
    ++d->changeCount;
    if (!object || object->m_context != this || object->isDeleted())
        return;
    auto drop = [](std::vector<ManagedObject*>& list, ManagedObject* o) { std::erase(list, o); };
    if (object->m_state == ManagedObject::State::Inserted) {
        drop(d->inserted, object);
        // This state keeps the record out of the SQL, since no row was ever saved for it.
        object->m_state = ManagedObject::State::InsertedDeleted;
    } else {
        if (object->m_state == ManagedObject::State::Updated)
            drop(d->updated, object);
        object->m_state = ManagedObject::State::Deleted;
    }
    d->deleted.push_back(object);

    // Nullify: the records held here that point at this one let go of it now; rows not read
    // yet are cleared by the store's foreign keys when the deletion is saved.
    const QString& entityName = object->m_entity->name();
    for (int e = 0; e < d->model->entityCount(); ++e) {
        const EntityDescription& source = d->model->entity(e);
        for (int p = 0; p < source.propertyCount(); ++p) {
            if (source.isAttribute(p) || source.relationship(p).toMany
                || source.relationship(p).destinationEntity != entityName)
                continue;
            // setToOne may add a holder to the updated list but does not touch the registry, so
            // the loop over it stays valid.
            for (ManagedObject* holder : std::as_const(d->registry[size_t(e)])) {
                const QVariant value = holder->m_values.at(size_t(p));
                // Temporary ids match as well, so links to a record that was never saved are cut
                // too. The deleted object is skipped even if it points at itself.
                if (!holder->isDeleted() && !value.isNull() && value.toLongLong() == object->m_row)
                    holder->setToOne(propertyName(source, p), nullptr);
            }
        }
    }
}

quint64 ManagedObjectContext::changeCount() const
{
    return d->changeCount;
}

// Records that were inserted and deleted again do not count, as they leave nothing to write.
bool ManagedObjectContext::hasChanges() const
{
    TD_ASSERT_MAIN_THREAD();
    if (!d->inserted.empty() || !d->updated.empty())
        return true;
    for (const ManagedObject* object : d->deleted) {
        if (object->m_state == ManagedObject::State::Deleted)
            return true;
    }
    return false;
}

// Writes rows first, secrets second, then commits, and touches the objects only after the commit.
// A failure at any earlier step leaves the pending lists and temporary ids as they were, so the
// save can be tried again.
std::expected<void, Error> ManagedObjectContext::save()
{
    TD_ASSERT_MAIN_THREAD();
    ++d->changeCount;
    // With nothing to write, deleted can still hold records that never reached the store; they are
    // destroyed here.
    if (!hasChanges()) {
        for (ManagedObject* object : d->deleted)
            d->release(object);
        d->deleted.clear();
        return {};
    }
    PersistentStore& store = *d->store;
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up before any row
    // or secret has been written.
    if (auto r = store.execute("BEGIN IMMEDIATE"); !r)
        return r;
    auto abandon = [&](const Error& error) {
        sqlite3_exec(store.connection(), "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(error);
    };
    AssignedRows assigned;
    if (auto r = d->writeChanges(assigned); !r)
        return abandon(r.error());

    // Secrets go to the credential store inside the transaction's window, so that a failure
    // there still rolls the rows back; what was written is undone if the commit fails.
    struct Written {
        QString key;
        std::optional<QString> previous;
    };
    std::vector<Written> written;
    keychain::Keychain& credentials = keychain::Keychain::shared();
    // Goes backwards through the list, putting back each former value or removing a key that had
    // none. A failure here is logged and the rest is still undone.
    auto undoSecrets = [&] {
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            auto r = it->previous ? credentials.setString(*it->previous, it->key) : credentials.removeKey(it->key);
            if (!r)
                qWarning("store: credential store: %s", qPrintable(r.error().message));
        }
    };
    for (const auto* list : {&d->inserted, &d->updated}) {
        for (ManagedObject* object : *list) {
            const EntityDescription& entity = *object->m_entity;
            const quint64 secrets = d->shapes[size_t(entity.index())].secretMask & object->m_changed;
            if (!secrets)
                continue;
            // The key contains the permanent row, which for a new record is known only from
            // assigned at this point.
            const qint64 row = d->rowOf(object, assigned);
            for (int p = 0; p < entity.propertyCount(); ++p) {
                if (!(secrets & (quint64(1) << p)))
                    continue;
                const QString key = store.secretKey(entity.name(), row, entity.attribute(p).name);
                auto previous = credentials.stringForKey(key);
                if (!previous) {
                    undoSecrets();
                    return abandon(Error{previous.error().message});
                }
                // Noted before the write, so that undoSecrets also covers a write that reported
                // failure.
                written.push_back({key, *previous});
                const QVariant value = object->m_values.at(size_t(p));
                // Setting a secret to nil removes its entry.
                auto r = value.isNull() ? credentials.removeKey(key) : credentials.setString(value.toString(), key);
                if (!r) {
                    undoSecrets();
                    return abandon(Error{r.error().message});
                }
            }
        }
    }
    if (sqlite3_exec(store.connection(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message has to be taken before the rollback runs on the same connection and replaces
        // it.
        const Error error = store.lastError(QStringLiteral("COMMIT"));
        undoSecrets();
        // A COMMIT that fails, for instance because the database is busy, can leave the
        // transaction open, so it still needs the rollback.
        return abandon(error);
    }

    // Moves new records to their permanent rows: one at -4 that was given row 88 is found under 88
    // from now on, and an ObjectID copied earlier with -4 no longer leads to it.
    for (ManagedObject* object : d->inserted) {
        auto& registered = d->registry[size_t(object->m_entity->index())];
        registered.remove(object->m_row);
        object->m_row = assigned.value(object->m_row);
        registered.insert(object->m_row, object);
    }
    for (const auto* list : {&d->inserted, &d->updated}) {
        for (ManagedObject* object : *list) {
            const EntityDescription& entity = *object->m_entity;
            // Relationships follow the attributes in the property order. Their slots may still
            // hold temporary ids, which no longer resolve; a reference to -4 becomes 88. The two
            // lists cover every such holder, because setting a reference puts its record in one of
            // them.
            for (int p = int(entity.attributes().size()); p < entity.propertyCount(); ++p)
                object->m_values.set(size_t(p), d->storedReference(object->m_values.at(size_t(p)), assigned));
            object->m_changed = 0;
            object->m_state = ManagedObject::State::Clean;
        }
    }
    for (ManagedObject* object : d->deleted) {
        // Done after the commit, because the entries could not be restored by a rollback. A
        // refusal is only logged: the row is already gone. Records that were never saved have no
        // entries.
        if (object->m_state == ManagedObject::State::Deleted && d->shapes[size_t(object->m_entity->index())].secretMask) {
            const EntityDescription& entity = *object->m_entity;
            for (const auto& attribute : entity.attributes()) {
                if (!attribute.secret)
                    continue;
                for (const QString& key : {store.secretKey(entity.name(), object->m_row, attribute.name),
                                           store.legacySecretKey(entity.name(), object->m_row, attribute.name)}) {
                    if (key.isNull())
                        continue;
                    if (auto r = credentials.removeKey(key); !r)
                        qWarning("store: credential store: %s", qPrintable(r.error().message));
                }
            }
        }
        // Comes last for each object, as the keys above are built from its entity and row.
        d->release(object);
    }
    d->inserted.clear();
    d->updated.clear();
    d->deleted.clear();
    return {};
}

} // namespace store
