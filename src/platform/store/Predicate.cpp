/*
 * Builds filters as trees of shared nodes and turns them into an SQL condition with a separate
 * list of values. The factory functions make the leaves and the operators join existing trees;
 * neither checks a key, so mistakes show only when compilePredicate walks the tree against an
 * entity. The walk appends text and bindings in the same order, which keeps each "?" in step with
 * its value. The two conversions at the end define how attribute values look in the file, and
 * comparisons use the first of them so that both sides have the same form.
 */
#include "platform/store/Predicate.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/StoreInternal.h"

#include <QDateTime>

namespace store {

namespace {

using Node = Predicate::Node;

// Sets only what the leaves have in common; the caller adds the value, object or options that its
// kind needs.
std::shared_ptr<Node> leaf(Node::Kind kind, const QString& key)
{
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->key = key;
    return node;
}

// Names the place as entity and key, as in "Unknown key on Feed.titel".
Error refused(const QString& what, const QString& key, const EntityDescription& entity)
{
    return Error{QStringLiteral("%1 on %2.%3").arg(what, entity.name(), key)};
}

// Serves for one compilation. It holds references to the entity and to rowOf, so both must outlive
// it.
class Compiler {
public:
    Compiler(const EntityDescription& entity, const std::function<qint64(const ManagedObject*)>& rowOf)
        : m_entity(entity), m_rowOf(rowOf)
    {
    }

    // Walks the tree depth first. With a equal to 1 and not b equal to nil, the text becomes (a IS
    // ?) AND (NOT coalesce((b IS ?), 0)), column quotes left out, and the bindings are 1 and null.
    // Each operator puts its operands in parentheses, so precedence in SQL cannot change the
    // meaning. After an error the text is left half built and must not be used.
    std::expected<void, Error> compile(const Node& node)
    {
        switch (node.kind) {
        case Node::Kind::And:
        case Node::Kind::Or: {
            m_sql += QLatin1Char('(');
            if (auto r = compile(*node.left); !r)
                return r;
            m_sql += node.kind == Node::Kind::And ? QLatin1String(") AND (") : QLatin1String(") OR (");
            if (auto r = compile(*node.right); !r)
                return r;
            m_sql += QLatin1Char(')');
            return {};
        }
        case Node::Kind::Not: {
            // A comparison with nil inside is false, not unknown, so NOT turns it true.
            m_sql += QLatin1String("NOT coalesce((");
            if (auto r = compile(*node.left); !r)
                return r;
            m_sql += QLatin1String("), 0)");
            return {};
        }
        default:
            return comparison(node);
        }
    }

    // Moves the text and the bindings out, so it can be called only once.
    CompiledPredicate result() { return {std::move(m_sql), std::move(m_bindings)}; }

private:
    std::expected<void, Error> comparison(const Node& node)
    {
        // Column names cannot be bound as parameters, so the key does enter the SQL text; only a
        // name that the entity knows gets past this check.
        const int property = m_entity.propertyIndex(node.key);
        if (property < 0)
            return std::unexpected(refused(QStringLiteral("Unknown key"), node.key, m_entity));
        const QString column = quoted(node.key);
        // False stands for both kinds of "not equal"; Like leaves both branches below before this
        // is used.
        const bool equal = node.kind == Node::Kind::Equal || node.kind == Node::Kind::EqualObject;

        if (!m_entity.isAttribute(property)) {
            const auto& relationship = m_entity.relationship(property);
            if (relationship.toMany)
                return std::unexpected(refused(QStringLiteral("A to-many cannot be compared"), node.key, m_entity));
            if (node.kind == Node::Kind::Like)
                return std::unexpected(refused(QStringLiteral("like needs a string"), node.key, m_entity));
            // A null value is let through. The node then has no object, so NULL is bound and the
            // comparison asks whether the relationship is empty.
            if ((node.kind == Node::Kind::Equal || node.kind == Node::Kind::NotEqual) && !node.value.isNull())
                return std::unexpected(refused(QStringLiteral("Compare objects with equalObject"), node.key, m_entity));
            // Row numbers are counted per table, so the row of an object of another entity could
            // match an unrelated record.
            if (node.object && node.object->entity().name() != relationship.destinationEntity)
                return std::unexpected(refused(QStringLiteral("Object of another entity"), node.key, m_entity));
            m_sql += column + (equal ? QLatin1String(" IS ?") : QLatin1String(" IS NOT ?"));
            // The row is looked up now, during compilation, and from here on only its number is
            // used.
            m_bindings.append(node.object ? QVariant(m_rowOf(node.object)) : QVariant());
            return {};
        }

        const auto& attribute = m_entity.attribute(property);
        if (attribute.secret)
            return std::unexpected(refused(QStringLiteral("Secrets are not in the store file"), node.key, m_entity));
        if (node.kind == Node::Kind::EqualObject || node.kind == Node::Kind::NotEqualObject)
            return std::unexpected(refused(QStringLiteral("Not a relationship"), node.key, m_entity));
        if (node.kind == Node::Kind::Like) {
            if (attribute.type != AttributeType::String)
                return std::unexpected(refused(QStringLiteral("like needs a string"), node.key, m_entity));
            // The pattern comes first, as the one bound parameter, followed by the column and the
            // options as a plain number: both options together are 1 | 2, so 3 is written.
            m_sql += QStringLiteral("td_like(?, %1, %2)").arg(column).arg(int(node.options));
            m_bindings.append(node.value.toString());
            return {};
        }
        // IS and IS NOT give nil its plain meaning: equal only to nil.
        m_sql += column + (equal ? QLatin1String(" IS ?") : QLatin1String(" IS NOT ?"));
        // Converted to the stored form first, or the two sides would not match: true is bound as
        // 1, and a date as its milliseconds.
        m_bindings.append(toStoreValue(attribute.type, node.value));
        return {};
    }

    const EntityDescription& m_entity;
    const std::function<qint64(const ManagedObject*)>& m_rowOf;
    QString m_sql;
    QList<QVariant> m_bindings;
};

} // namespace

Predicate Predicate::equal(const QString& key, const QVariant& value)
{
    auto node = leaf(Node::Kind::Equal, key);
    node->value = value;
    return Predicate(std::move(node));
}

Predicate Predicate::notEqual(const QString& key, const QVariant& value)
{
    auto node = leaf(Node::Kind::NotEqual, key);
    node->value = value;
    return Predicate(std::move(node));
}

// Keeps the bare pointer and does not own the object; compiling reads through it.
Predicate Predicate::equalObject(const QString& key, const ManagedObject* object)
{
    auto node = leaf(Node::Kind::EqualObject, key);
    node->object = object;
    return Predicate(std::move(node));
}

Predicate Predicate::notEqualObject(const QString& key, const ManagedObject* object)
{
    auto node = leaf(Node::Kind::NotEqualObject, key);
    node->object = object;
    return Predicate(std::move(node));
}

Predicate Predicate::like(const QString& key, const QString& pattern, LikeOptions options)
{
    auto node = leaf(Node::Kind::Like, key);
    node->value = pattern;
    node->options = options;
    return Predicate(std::move(node));
}

// The operands' nodes are shared, not copied. Nodes are constant once a Predicate holds them, so
// one filter can be part of several others.
Predicate operator&&(const Predicate& a, const Predicate& b)
{
    auto node = std::make_shared<Predicate::Node>();
    node->kind = Predicate::Node::Kind::And;
    node->left = a.m_node;
    node->right = b.m_node;
    return Predicate(std::move(node));
}

Predicate operator||(const Predicate& a, const Predicate& b)
{
    auto node = std::make_shared<Predicate::Node>();
    node->kind = Predicate::Node::Kind::Or;
    node->left = a.m_node;
    node->right = b.m_node;
    return Predicate(std::move(node));
}

// Uses the left side only; the right stays empty, and compile does not look at it for this kind.
Predicate operator!(const Predicate& a)
{
    auto node = std::make_shared<Predicate::Node>();
    node->kind = Predicate::Node::Kind::Not;
    node->left = a.m_node;
    return Predicate(std::move(node));
}

// The references held by the Compiler last for this call only, and a partly built text is dropped
// when an error is returned.
std::expected<CompiledPredicate, Error>
compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                 const std::function<qint64(const ManagedObject*)>& rowOf)
{
    Compiler compiler(entity, rowOf);
    if (auto r = compiler.compile(predicate.node()); !r)
        return std::unexpected(r.error());
    return compiler.result();
}

// Null stays null whatever the type. The results fit the column types chosen when the table is
// created.
QVariant toStoreValue(AttributeType type, const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (type) {
    case AttributeType::String:
        return value.toString();
    case AttributeType::Integer:
        return value.toLongLong();
    case AttributeType::Double:
        return value.toDouble();
    case AttributeType::Boolean:
        return qint64(value.toBool() ? 1 : 0);
    case AttributeType::Date: {
        const QDateTime date = value.toDateTime();
        // An invalid date is stored as NULL rather than as a number that would read back as some
        // real moment.
        return date.isValid() ? QVariant(date.toMSecsSinceEpoch()) : QVariant();
    }
    case AttributeType::Binary:
        return value.toByteArray();
    }
    return {};
}

// The way back from toStoreValue. Only booleans and dates need rebuilding, because SQLite holds
// them as integers; the other types are returned as they were read.
QVariant fromStoreValue(AttributeType type, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    switch (type) {
    case AttributeType::Boolean:
        return stored.toLongLong() != 0;
    case AttributeType::Date:
        // The moment is kept to the millisecond, but the original time zone is not stored: the
        // result is in local time.
        return QDateTime::fromMSecsSinceEpoch(stored.toLongLong());
    default:
        return stored;
    }
}

} // namespace store
