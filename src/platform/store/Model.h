#pragma once
// The shape of the records: entities with typed attributes and relationships whose inverse
// sides the context keeps in step.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace store {

class ManagedObject;

enum class AttributeType { String, Integer, Double, Boolean, Date, Binary };

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::String;
    // Kept in the credential store under the record, never in the store file.
    bool secret = false;
    // Its values repeat from record to record (an extension, a service's name): the context
    // keeps one copy of each text for all the records that hold it.
    bool shared = false;
};

struct RelationshipDescription {
    QString name;
    QString destinationEntity;
    // Empty only for a to-one without an inverse. A to-many is always the inverse of a to-one
    // of its destination: the rows hold the to-one side and the to-many is read from them.
    QString inverseName;
    bool toMany = false;
};

class EntityDescription {
public:
    using Factory = std::function<std::unique_ptr<ManagedObject>()>;

    EntityDescription(QString name, QList<AttributeDescription> attributes,
                      QList<RelationshipDescription> relationships = {}, Factory factory = {});

    const QString& name() const { return m_name; }
    const QList<AttributeDescription>& attributes() const { return m_attributes; }
    const QList<RelationshipDescription>& relationships() const { return m_relationships; }
    // Its place in the model.
    int index() const { return m_index; }

    // Properties are numbered attributes first, then relationships; -1 for an unknown key.
    int propertyIndex(const QString& key) const { return m_propertyIndex.value(key, -1); }
    int propertyCount() const { return int(m_attributes.size() + m_relationships.size()); }
    bool isAttribute(int property) const { return property >= 0 && property < m_attributes.size(); }
    const AttributeDescription& attribute(int property) const { return m_attributes[property]; }
    const RelationshipDescription& relationship(int property) const
    {
        return m_relationships[property - m_attributes.size()];
    }

    // A new, empty object of the entity's class.
    std::unique_ptr<ManagedObject> makeObject() const;

private:
    friend class ManagedObjectModel;
    QString m_name;
    QList<AttributeDescription> m_attributes;
    QList<RelationshipDescription> m_relationships;
    Factory m_factory;
    QHash<QString, int> m_propertyIndex;
    int m_index = -1;
};

class ManagedObjectModel {
public:
    // Asserts that every relationship names an entity of the model and a matching inverse.
    explicit ManagedObjectModel(QList<EntityDescription> entities);

    const EntityDescription* entity(const QString& name) const;
    const EntityDescription& entity(int index) const { return *m_entities[size_t(index)]; }
    int entityCount() const { return int(m_entities.size()); }

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    QHash<QString, int> m_byName;
};

} // namespace store
