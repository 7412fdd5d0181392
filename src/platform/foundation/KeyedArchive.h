#pragma once
// Property lists, and keyed archives as the platform's archiver writes them: a binary property
// list whose root object is one flat dictionary of strings and integers. A peer on the other
// side reads and writes exactly this layout, so the layout is fixed, not ours to tidy.
//
// Every property list the program reads (keyed archives, saved web pages, the language table)
// goes through propertyListWithData, so hostile bytes meet one walk of the parsed tree.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <expected>
#include <variant>

namespace foundation {

// A reference between the objects of a keyed archive: the index of one in its "$objects".
struct PropertyListUid {
    quint64 index = 0;
    bool operator==(const PropertyListUid&) const = default;
};

struct PropertyListError {
    QString message;
};

// A property list, binary or XML, as a tree of variants: dictionaries are QVariantMap, arrays
// QVariantList, strings QString, data QByteArray, integers qint64 (the parser keeps no sign, so
// a negative number is the 64 bits it was written with), reals double, booleans bool, dates
// QDateTime in UTC and UIDs PropertyListUid. Bytes that are neither kind, or nest deeper than
// any list we read, are an error.
[[nodiscard]] std::expected<QVariant, PropertyListError> propertyListWithData(const QByteArray& data);
// Whether `data` is a binary property list, as opposed to XML or anything else.
[[nodiscard]] bool isBinaryPropertyList(const QByteArray& data);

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
