#pragma once
// One record as the context hands it out. The context owns every object; a pointer stays
// valid until the object's deletion has been saved or the context is destroyed. There is one
// object per row in a context, so pointers compare as identities.
#include "platform/store/PropertyValues.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace store {

class EntityDescription;
class ManagedObjectContext;

// A record's identity: its entity and its row. The row is negative (temporary) until the
// first save gives the record its permanent row id, which never changes after that.
struct ObjectID {
    const EntityDescription* entity = nullptr;
    qint64 row = 0;

    bool isTemporaryID() const { return row < 0; }
    // "x-td://<Entity>/<row>", "x-td://<Entity>/t<n>" while temporary.
    QString URIRepresentation() const;
    friend bool operator==(const ObjectID&, const ObjectID&) = default;
};

class ManagedObject {
public:
    ManagedObject() = default;
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    ManagedObjectContext* managedObjectContext() const { return m_context; }
    ObjectID objectID() const { return {m_entity, m_row}; }

    // Attributes as QVariant: a null QVariant is nil; dates are QDateTime, booleans bool,
    // integers qint64, doubles double, binary QByteArray.
    QVariant valueForKey(const QString& key) const;
    void setValueForKey(const QVariant& value, const QString& key);
    // An integer, boolean or date attribute as stored, a date in milliseconds since the epoch:
    // no date is made, so no local-time conversion runs. None for nil.
    std::optional<qint64> storedIntegerForKey(const QString& key) const;

    // To-one relationships; nullptr is none.
    ManagedObject* toOne(const QString& key) const;
    void setToOne(const QString& key, ManagedObject* object);
    // To-many relationships, read from the inverse to-one of their destination, in row order.
    // Adding or removing sets that inverse, so both sides always agree.
    QList<ManagedObject*> toMany(const QString& key) const;
    void addToManyObject(const QString& key, ManagedObject* object);
    void removeToManyObject(const QString& key, ManagedObject* object);

    bool isInserted() const { return m_state == State::Inserted; }
    bool isUpdated() const { return m_state == State::Updated; }
    bool isDeleted() const { return m_state == State::Deleted || m_state == State::InsertedDeleted; }

private:
    friend class ManagedObjectContext;
    enum class State : quint8 { Clean, Inserted, Updated, Deleted, InsertedDeleted };

    // Values in the store's own form (dates as milliseconds, booleans and to-ones as numbers),
    // by property; to-many slots stay nil.
    PropertyValues m_values;
    ManagedObjectContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    qint64 m_row = 0;
    quint64 m_changed = 0;      // properties written since the last save
    quint64 m_unloaded = 0;     // binary attributes not read yet
    quint64 m_secretsRead = 0;  // secret attributes looked up in the credential store
    quint32 m_slot = 0;         // place in the context's registry
    State m_state = State::Clean;
};

} // namespace store
