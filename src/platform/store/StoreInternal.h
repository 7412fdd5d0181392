#pragma once
// What the store's own files share; not for callers.
#include "platform/store/Error.h"
#include "platform/store/Model.h"
#include "platform/store/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <expected>
#include <functional>

struct sqlite3;

namespace store {

struct Predicate::Node {
    enum class Kind { Equal, NotEqual, EqualObject, NotEqualObject, Like, And, Or, Not };
    Kind kind;
    QString key;
    QVariant value;
    const ManagedObject* object = nullptr;
    LikeOptions options;
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

inline QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// A property with a column: every attribute and every to-one; a to-many is read from the
// inverse to-ones of its destination.
inline bool isStored(const EntityDescription& entity, int property)
{
    return entity.isAttribute(property) || !entity.relationship(property).toMany;
}

inline const QString& propertyName(const EntityDescription& entity, int property)
{
    return entity.isAttribute(property) ? entity.attribute(property).name : entity.relationship(property).name;
}

// Between a caller's QVariant and the form the store keeps and binds: QString, qint64,
// double or QByteArray, dates as milliseconds since 1970, booleans as 0 or 1.
QVariant toStoreValue(AttributeType type, const QVariant& value);
QVariant fromStoreValue(AttributeType type, const QVariant& stored);

struct CompiledPredicate {
    QString sql;
    QList<QVariant> bindings;
};
// rowOf gives the row an object has in the statement's view of the store.
[[nodiscard]] std::expected<CompiledPredicate, Error>
compilePredicate(const Predicate& predicate, const EntityDescription& entity,
                 const std::function<qint64(const ManagedObject*)>& rowOf);

// td_fold(text), td_like(pattern, text, options) and the collations TD_NOCASE and
// TD_LOCALIZED on one connection.
[[nodiscard]] std::expected<void, Error> registerFolding(sqlite3* db);

// The folding that like[c], like[d] and td_fold apply, and the match itself, for tests and
// the functions above.
QString foldForMatching(const QString& text, Predicate::LikeOptions options);
bool likeMatches(const QString& pattern, const QString& text, Predicate::LikeOptions options);

} // namespace store
