/*
 * Gives a record its access by key: each accessor turns the key into a property index through the
 * entity, turns away a key of the wrong kind, and works on the slot of that index. Reading an
 * attribute may first pull a binary or a secret into its slot through the context. A write puts
 * the converted value in the slot and then reports the property to the context, which is what gets
 * it saved. To-one slots hold the target's row, and to-many changes are made through the to-one on
 * the other side.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Model.h"
#include "platform/store/StoreInternal.h"

#include <QDebug>

namespace store {

QString ObjectID::URIRepresentation() const
{
    const QString name = entity ? entity->name() : QString();
    // A temporary row is printed without its sign: row -3 of an entity Note ends in Note/t3, saved
    // row 3 in Note/3.
    if (row < 0)
        return QStringLiteral("x-td://%1/t%2").arg(name).arg(-row);
    return QStringLiteral("x-td://%1/%2").arg(name).arg(row);
}

ManagedObject::~ManagedObject() = default;

QVariant ManagedObject::valueForKey(const QString& key) const
{
    const int property = m_entity->propertyIndex(key);
    if (!m_entity->isAttribute(property)) {
        qWarning("store: %s has no attribute %s", qPrintable(m_entity->name()), qPrintable(key));
        return {};
    }
    const quint64 bit = quint64(1) << property;
    // Both lookups write straight into m_values, so they must come before the read at the end.
    // Filling a slot this way does not mark the record as changed.
    if (m_unloaded & bit)
        m_context->loadBinary(const_cast<ManagedObject*>(this), property);
    const AttributeDescription& attribute = m_entity->attribute(property);
    // Credential keys are built from the row, so a record that still has a temporary row is not
    // looked up.
    if (attribute.secret && !(m_secretsRead & bit) && m_row >= 0)
        m_context->readSecret(const_cast<ManagedObject*>(this), property);
    return fromStoreValue(attribute.type, m_values.at(size_t(property)));
}

std::optional<qint64> ManagedObject::storedIntegerForKey(const QString& key) const
{
    const int property = m_entity->propertyIndex(key);
    if (!m_entity->isAttribute(property)) {
        qWarning("store: %s has no attribute %s", qPrintable(m_entity->name()), qPrintable(key));
        return std::nullopt;
    }
    // A null QVariant would convert to 0, so nil has to be told apart first.
    if (m_values.isNil(size_t(property)))
        return std::nullopt;
    return m_values.at(size_t(property)).toLongLong();
}

void ManagedObject::setValueForKey(const QVariant& value, const QString& key)
{
    const int property = m_entity->propertyIndex(key);
    if (!m_entity->isAttribute(property)) {
        qWarning("store: %s has no attribute %s", qPrintable(m_entity->name()), qPrintable(key));
        return;
    }
    if (isDeleted())
        return;
    const quint64 bit = quint64(1) << property;
    const AttributeDescription& attribute = m_entity->attribute(property);
    QVariant stored = m_context->keptValue(*m_entity, property, toStoreValue(attribute.type, value));
    // An unread binary shows nil here although its row may hold bytes, so the comparison below
    // leaves it out: setting it to nil must still be recorded.
    const QVariant slot = m_values.at(size_t(property));
    // A secret is written even when unchanged: the write is what moves an old value out of
    // the store file.
    if (!attribute.secret && !(m_unloaded & bit) && slot.isNull() == stored.isNull() && slot == stored)
        return;
    m_values.set(size_t(property), stored);
    // With both marks settled, a later read does not fetch the old value over the new one.
    m_unloaded &= ~bit;
    m_secretsRead |= bit;
    m_context->objectDidChange(this, property);
}

ManagedObject* ManagedObject::toOne(const QString& key) const
{
    const int property = m_entity->propertyIndex(key);
    if (property < 0 || m_entity->isAttribute(property) || m_entity->relationship(property).toMany) {
        qWarning("store: %s has no to-one %s", qPrintable(m_entity->name()), qPrintable(key));
        return nullptr;
    }
    const QVariant value = m_values.at(size_t(property));
    if (value.isNull())
        return nullptr;
    const EntityDescription* destination =
        m_context->model().entity(m_entity->relationship(property).destinationEntity);
    return m_context->objectForRow(*destination, value.toLongLong());
}

void ManagedObject::setToOne(const QString& key, ManagedObject* object)
{
    const int property = m_entity->propertyIndex(key);
    if (property < 0 || m_entity->isAttribute(property) || m_entity->relationship(property).toMany) {
        qWarning("store: %s has no to-one %s", qPrintable(m_entity->name()), qPrintable(key));
        return;
    }
    if (isDeleted())
        return;
    Q_ASSERT(!object || (object->m_context == m_context
                         && object->m_entity->name() == m_entity->relationship(property).destinationEntity));
    // A deleted target counts as none, so no reference to a row about to vanish is kept.
    if (object && object->isDeleted())
        object = nullptr;
    const QVariant value = object ? QVariant(object->m_row) : QVariant();
    const QVariant slot = m_values.at(size_t(property));
    if (slot.isNull() == value.isNull() && (value.isNull() || slot.toLongLong() == value.toLongLong()))
        return;
    m_values.set(size_t(property), value);
    m_context->objectDidChange(this, property);
}

QList<ManagedObject*> ManagedObject::toMany(const QString& key) const
{
    const int property = m_entity->propertyIndex(key);
    if (property < 0 || m_entity->isAttribute(property) || !m_entity->relationship(property).toMany) {
        qWarning("store: %s has no to-many %s", qPrintable(m_entity->name()), qPrintable(key));
        return {};
    }
    return m_context->toMany(this, property);
}

void ManagedObject::addToManyObject(const QString& key, ManagedObject* object)
{
    const int property = m_entity->propertyIndex(key);
    if (!object || property < 0 || m_entity->isAttribute(property) || !m_entity->relationship(property).toMany)
        return;
    // The change lands on the other object, which is the one reported as changed.
    object->setToOne(m_entity->relationship(property).inverseName, this);
}

void ManagedObject::removeToManyObject(const QString& key, ManagedObject* object)
{
    const int property = m_entity->propertyIndex(key);
    if (!object || property < 0 || m_entity->isAttribute(property) || !m_entity->relationship(property).toMany)
        return;
    const QString& inverse = m_entity->relationship(property).inverseName;
    // An object that points at another owner, or at none, keeps its link.
    if (object->toOne(inverse) == this)
        object->setToOne(inverse, nullptr);
}

} // namespace store
