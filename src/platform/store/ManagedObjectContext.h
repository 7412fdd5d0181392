#pragma once
// The one context of the main thread: it hands out the records of the store, tracks what was
// inserted, changed and deleted since the last save, and saves all of it in one transaction.
#include "platform/store/Error.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <expected>
#include <functional>
#include <vector>
#include <memory>

struct sqlite3_stmt;

namespace store {

class ManagedObjectModel;
class PersistentStore;

// Attribute values in the store's own form (dates as milliseconds), row after row, without
// making records of them: for questions over every record that need a column or two.
struct StoredValues {
    int columns = 0;
    std::vector<qint64> rows; // each record's row, as its ObjectID has it
    std::vector<QVariant> values;
    qsizetype rowCount() const { return columns ? qsizetype(values.size()) / columns : 0; }
    const QVariant& at(qsizetype row, int column) const { return values[size_t(row * columns + column)]; }
};

class ManagedObjectContext {
public:
    explicit ManagedObjectContext(std::shared_ptr<PersistentStore> store);
    // Destroys every object the context handed out.
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    const ManagedObjectModel& model() const;
    PersistentStore& persistentStore() const;

    // nullptr for an entity the model does not have.
    ManagedObject* insertNewObjectForEntity(const QString& entityName);
    template <class T>
    T* insertNewObject()
    {
        return static_cast<T*>(insertNewObjectForEntity(QString::fromLatin1(T::kEntityName)));
    }

    // Results reflect the unsaved changes too: pending inserts match, pending deletes do not.
    // Without sort descriptors the order is the order of insertion.
    [[nodiscard]] std::expected<QList<ManagedObject*>, Error> executeFetchRequest(const FetchRequest& request);
    template <class T>
    [[nodiscard]] std::expected<QList<T*>, Error> executeFetchRequestAs(const FetchRequest& request)
    {
        auto objects = executeFetchRequest(request);
        if (!objects)
            return std::unexpected(objects.error());
        QList<T*> typed;
        typed.reserve(objects->size());
        for (ManagedObject* object : std::as_const(*objects))
            typed.append(static_cast<T*>(object));
        return typed;
    }
    // The named attributes (not binary, not secret) of the records the request matches, in its
    // order, unsaved changes included, as executeFetchRequest would find them.
    [[nodiscard]] std::expected<StoredValues, Error> fetchStoredValues(const FetchRequest& request,
                                                                       const QStringList& keys);
    // Puts records that are all of one entity and all saved into the order a fetch with these
    // sort descriptors would give them, in memory. False, leaving them as they were, where
    // memory cannot answer as the store would: a record not saved yet, a key that is binary or
    // secret, or a comparison other than Plain.
    bool sortLikeFetch(QList<ManagedObject*>& objects, const QList<SortDescriptor>& sortDescriptors) const;
    template <class T>
    bool sortLikeFetch(QList<T*>& objects, const QList<SortDescriptor>& sortDescriptors) const
    {
        QList<ManagedObject*> plain(objects.cbegin(), objects.cend());
        if (!sortLikeFetch(plain, sortDescriptors))
            return false;
        for (qsizetype i = 0; i < plain.size(); ++i)
            objects[i] = static_cast<T*>(plain[i]);
        return true;
    }
    [[nodiscard]] std::expected<qint64, Error> countForFetchRequest(const FetchRequest& request);
    // The object with that id, read from the store when the context does not hold it yet.
    [[nodiscard]] std::expected<ManagedObject*, Error> existingObjectWithID(const ObjectID& id);

    // Marks the object deleted; to-one references to it from other objects become none.
    // The object stays valid, and isDeleted, until the next successful save.
    void deleteObject(ManagedObject* object);

    bool hasChanges() const;
    // Grows with every insert, change, delete and save: two equal readings mean that no object
    // of the context changed in between, so a list fetched at the first still holds.
    quint64 changeCount() const;
    // Writes every pending change in one transaction. On failure nothing of it is in the
    // store, and the context still holds the same pending changes, so a later save can retry.
    [[nodiscard]] std::expected<void, Error> save();

private:
    friend class ManagedObject;
    std::expected<void, Error> select(const FetchRequest& request, const QString& selectList,
                                      const std::function<void(sqlite3_stmt*, qint64 row)>& onRow);
    void objectDidChange(ManagedObject* object, int property);
    // A shared attribute's text as the one copy the context keeps of it.
    QVariant keptValue(const EntityDescription& entity, int property, QVariant value);
    ManagedObject* objectForRow(const EntityDescription& entity, qint64 row);
    void loadBinary(ManagedObject* object, int property);
    void readSecret(ManagedObject* object, int property);
    QList<ManagedObject*> toMany(const ManagedObject* object, int property);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace store
