/*
 * Numbers the properties of each entity and the entities of the model, so that a name is looked up
 * once and an index serves from then on. The model takes over the descriptions, gives each its
 * place, and in debug builds then checks that the relationships fit together.
 */
#include "platform/store/Model.h"

#include "platform/store/ManagedObject.h"

namespace store {

EntityDescription::EntityDescription(QString name, QList<AttributeDescription> attributes,
                                     QList<RelationshipDescription> relationships, Factory factory)
    : m_name(std::move(name))
    , m_attributes(std::move(attributes))
    , m_relationships(std::move(relationships))
    , m_factory(std::move(factory))
{
    for (int i = 0; i < m_attributes.size(); ++i)
        m_propertyIndex.insert(m_attributes[i].name, i);
    // Relationships go on counting where the attributes end: with 3 attributes, the second
    // relationship is property 4, and relationship(4) takes the 3 off again.
    for (int i = 0; i < m_relationships.size(); ++i)
        m_propertyIndex.insert(m_relationships[i].name, int(m_attributes.size()) + i);
    // An object keeps its changed properties in one 64-bit mask.
    Q_ASSERT(propertyCount() <= 64);
    // A name used twice overwrites its first entry, which leaves the hash smaller than the count.
    Q_ASSERT(m_propertyIndex.size() == propertyCount());
}

std::unique_ptr<ManagedObject> EntityDescription::makeObject() const
{
    if (m_factory)
        return m_factory();
    return std::make_unique<ManagedObject>();
}

ManagedObjectModel::ManagedObjectModel(QList<EntityDescription> entities)
{
    for (auto& entity : entities) {
        // Index and name are taken before the move below empties the description.
        entity.m_index = int(m_entities.size());
        m_byName.insert(entity.name(), entity.m_index);
        m_entities.push_back(std::make_unique<EntityDescription>(std::move(entity)));
    }
#ifndef QT_NO_DEBUG
    // Needs a pass of its own, since a relationship may name an entity that comes later in the
    // list.
    for (const auto& entity : m_entities) {
        for (const auto& relationship : entity->relationships()) {
            const EntityDescription* destination = this->entity(relationship.destinationEntity);
            Q_ASSERT_X(destination, "ManagedObjectModel", qPrintable(relationship.name));
            if (relationship.inverseName.isEmpty()) {
                Q_ASSERT(!relationship.toMany);
                continue;
            }
            const int inverse = destination->propertyIndex(relationship.inverseName);
            Q_ASSERT(inverse >= 0 && !destination->isAttribute(inverse));
            const auto& other = destination->relationship(inverse);
            Q_ASSERT(other.inverseName == relationship.name && other.destinationEntity == entity->name());
            // Exactly one side is to-many, so one-to-one and many-to-many pairs fail here.
            Q_ASSERT(other.toMany != relationship.toMany);
        }
    }
#endif
}

const EntityDescription* ManagedObjectModel::entity(const QString& name) const
{
    const auto it = m_byName.constFind(name);
    return it == m_byName.cend() ? nullptr : m_entities[size_t(*it)].get();
}

} // namespace store
