#pragma once
// A filter of a fetch as a small tree. It is compiled to SQL with every value bound as a
// parameter, so that nothing a user typed becomes part of the statement text.
#include <QFlags>
#include <QString>
#include <QVariant>
#include <memory>

namespace store {

class ManagedObject;

class Predicate {
public:
    enum class LikeOption { CaseInsensitive = 1, DiacriticInsensitive = 2 };
    Q_DECLARE_FLAGS(LikeOptions, LikeOption)

    // An attribute equal to a value (a null QVariant: nil; true and false for YES and NO).
    // On a to-one relationship only nil may be given; compare objects with equalObject.
    static Predicate equal(const QString& key, const QVariant& value);
    static Predicate notEqual(const QString& key, const QVariant& value);
    // A to-one relationship that names the object (nullptr: none). The object must still be
    // alive when the fetch runs.
    static Predicate equalObject(const QString& key, const ManagedObject* object);
    static Predicate notEqualObject(const QString& key, const ManagedObject* object);
    // The whole string value against a pattern where "*" is any run of characters and "?" any
    // one character; every other character stands for itself.
    static Predicate like(const QString& key, const QString& pattern, LikeOptions options = {});
    // like[cd]
    static Predicate likeCD(const QString& key, const QString& pattern)
    {
        return like(key, pattern, LikeOptions(LikeOption::CaseInsensitive) | LikeOption::DiacriticInsensitive);
    }

    friend Predicate operator&&(const Predicate& a, const Predicate& b);
    friend Predicate operator||(const Predicate& a, const Predicate& b);
    friend Predicate operator!(const Predicate& a);

    struct Node;
    const Node& node() const { return *m_node; }

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Predicate::LikeOptions)

// A like pattern folded once, to narrow objects already in memory exactly as a fetch with
// the same pattern would. Main thread only.
class LikeMatcher {
public:
    LikeMatcher(const QString& pattern, Predicate::LikeOptions options);
    ~LikeMatcher();
    LikeMatcher(LikeMatcher&&) noexcept;
    LikeMatcher& operator=(LikeMatcher&&) noexcept;
    bool matches(const QString& text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

} // namespace store
