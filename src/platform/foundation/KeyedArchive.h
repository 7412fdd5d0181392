#pragma once
// Keyed archives as the platform's archiver writes them: a binary property list whose root
// object is one flat dictionary of strings and integers. A peer on the other side reads and
// writes exactly this layout, so the layout is fixed, not ours to tidy.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <expected>
#include <variant>

namespace foundation {

using KeyedValue = std::variant<QString, qint64>;
using KeyedDictionary = QMap<QString, KeyedValue>;

struct KeyedArchiveError {
    QString message;
};

// A dictionary archived as an immutable dictionary object ("NSDictionary").
[[nodiscard]] QByteArray archivedDataWithRootObject(const KeyedDictionary& dictionary);

// Reads what archivedDataWithRootObject (or another archiver of the same layout) wrote; anything
// else, malformed or hostile bytes included, is an error and never a partial dictionary.
[[nodiscard]] std::expected<KeyedDictionary, KeyedArchiveError> unarchiveObjectWithData(const QByteArray& data);

} // namespace foundation
