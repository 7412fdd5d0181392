/*
 * Writes a flat dictionary as a binary keyed archive and reads one back, and turns any property
 * list into a tree of variants. Writing builds a libplist tree whose objects refer to each other
 * by index, then serialises it. Reading goes through two stages: the bytes are parsed and copied
 * into variants, then the archive's references are followed within that copy. Each stage gives up
 * as a whole at the first thing it does not accept, so callers get a complete result or an error.
 */
#include "platform/foundation/KeyedArchive.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace foundation {
namespace {

constexpr quint64 archiverVersion = 100000;

// Frees a node with all that hangs under it, so just the root of a tree goes into a Plist; a node
// appended or set belongs to its parent from then on.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistFree>;

plist_t newString(const QString& text)
{
    return plist_new_string(text.toUtf8().constData());
}

plist_t newValue(const KeyedValue& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return newString(*text);
    // The format's writer takes unsigned numbers, so a negative one goes out as its 64 bits: -1
    // becomes 18446744073709551615, which the cast in toVariant turns back into -1.
    return plist_new_uint(quint64(std::get<qint64>(value)));
}

plist_t classDescription()
{
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("NSDictionary"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string("NSDictionary"));
    plist_dict_set_item(description, "$classes", classes);
    return description;
}

// $objects holds "$null", the dictionary, its keys, its values, then its class, the order the
// platform's archiver uses; the dictionary points at the others by their index (a UID).
plist_t objectsFor(const KeyedDictionary& dictionary)
{
    // With two entries, index 0 is "$null", 1 the dictionary, 2 and 3 the keys, 4 and 5 the values
    // and 6 the class. An empty dictionary has its class at 2.
    const quint64 count = quint64(dictionary.size());
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    for (quint64 i = 0; i < count; ++i) {
        plist_array_append_item(keys, plist_new_uid(2 + i));
        plist_array_append_item(values, plist_new_uid(2 + count + i));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "NS.keys", keys);
    plist_dict_set_item(root, "NS.objects", values);
    plist_dict_set_item(root, "$class", plist_new_uid(2 + 2 * count));

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_array_append_item(objects, root);
    // Both loops walk the same map in its sorted key order, so the key and the value of entry i
    // land at the indices given out above. Changing either order would pair keys with the wrong
    // values.
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        plist_array_append_item(objects, newString(it.key()));
    for (const KeyedValue& value : dictionary)
        plist_array_append_item(objects, newValue(value));
    plist_array_append_item(objects, classDescription());
    return objects;
}

std::unexpected<KeyedArchiveError> refuse(const QString& why)
{
    return std::unexpected(KeyedArchiveError{QStringLiteral("Not a keyed archive: %1").arg(why)});
}

// Deeper than anything we read; a hostile list must not take the stack.
constexpr int kMaxNesting = 256;

// Declared ahead because containers and their contents convert each other in turn.
std::optional<QVariant> toVariant(plist_t node, int depth);

std::optional<QVariant> dictionaryOf(plist_t node, int depth)
{
    QVariantMap map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a copy that has to be freed here, while the value still belongs to the tree
        // and must not be. A null key marks the end.
        plist_dict_next_item(node, it, &key, &value);
        if (!key)
            break;
        const QString name = QString::fromUtf8(key);
        free(key);
        auto converted = toVariant(value, depth + 1);
        if (!converted) {
            // The iterator is separate from the tree and would leak on this early way out.
            free(it);
            return std::nullopt;
        }
        map.insert(name, std::move(*converted));
    }
    free(it);
    return map;
}

std::optional<QVariant> arrayOf(plist_t node, int depth)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // One item that cannot be converted fails the whole array, and through it each container
        // around it.
        auto converted = toVariant(plist_array_get_item(node, i), depth + 1);
        if (!converted)
            return std::nullopt;
        list << std::move(*converted);
    }
    return list;
}

std::optional<QVariant> toVariant(plist_t node, int depth)
{
    // A null node is what a failed parse leaves, so that case is caught here as well. The root has
    // depth 0, so a node at depth 256 is still read and one at 257 is not.
    if (!node || depth > kMaxNesting)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: return dictionaryOf(node, depth);
    case PLIST_ARRAY: return arrayOf(node, depth);
    case PLIST_KEY:
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The length is passed on, so text is not cut at a zero byte inside it. With no pointer
        // the result is still of string type, which valueAs depends on.
        return QVariant(text ? QString::fromUtf8(text, qsizetype(length)) : QString());
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray(""));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(bool(value));
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Property list dates count from the start of 2001 and not from 1970: 86400 seconds is 2
        // January 2001. Microseconds are cut to whole milliseconds, so 1500 adds 1 ms.
        static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return QVariant(epoch.addSecs(seconds).addMSecs(microseconds / 1000));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant::fromValue(PropertyListUid{value});
    }
    // Another kind of node fails the whole tree rather than leaving a gap in it.
    default: return std::nullopt;
    }
}

// ---- keyed archives, read from the tree

template <typename T>
std::optional<T> valueAs(const QVariant& value)
{
    // Asks for the exact type, because value<T>() alone would convert, turning the number 5 into
    // the text "5". A missing map entry is an invalid variant and fails here too, so callers need
    // not test for presence first.
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// The object a UID names; none for a UID outside $objects (a hostile archive may point anywhere).
QVariant deref(const QVariantList& objects, const QVariant& uid)
{
    const auto index = valueAs<PropertyListUid>(uid);
    // Compared as unsigned before the cast, so a huge index cannot turn negative. With 7 objects,
    // 6 is the last one accepted; beyond that the empty variant fails the caller's next valueAs.
    if (!index || index->index >= quint64(objects.size()))
        return {};
    return objects.at(qsizetype(index->index));
}

// Text and integers are the kinds a KeyedValue can hold; a boolean, a real or a nested container
// gives none.
std::optional<KeyedValue> valueOf(const QVariant& object)
{
    if (const auto text = valueAs<QString>(object))
        return *text;
    if (const auto number = valueAs<qint64>(object))
        return *number;
    return std::nullopt;
}

bool isDictionaryClass(const QVariantList& objects, const QVariantMap& root)
{
    const auto description = valueAs<QVariantMap>(deref(objects, root.value(QStringLiteral("$class"))));
    if (!description)
        return false;
    const auto name = valueAs<QString>(description->value(QStringLiteral("$classname")));
    // The optional is compared directly: an absent name equals neither text. The mutable class is
    // accepted as well, though the writer here names just the immutable one.
    return name == u"NSDictionary" || name == u"NSMutableDictionary";
}

std::expected<KeyedDictionary, KeyedArchiveError> readDictionary(const QVariantList& objects, const QVariant& object)
{
    const auto root = valueAs<QVariantMap>(object);
    if (!root || !isDictionaryClass(objects, *root))
        return refuse(QStringLiteral("the root object is not a dictionary"));
    const auto keys = valueAs<QVariantList>(root->value(QStringLiteral("NS.keys")));
    const auto values = valueAs<QVariantList>(root->value(QStringLiteral("NS.objects")));
    // The loop below pairs the two lists by position, so unequal lengths would read past the
    // shorter one.
    if (!keys || !values || keys->size() != values->size())
        return refuse(QStringLiteral("the dictionary's keys and objects do not pair up"));
    KeyedDictionary dictionary;
    for (qsizetype i = 0; i < keys->size(); ++i) {
        const auto key = valueAs<QString>(deref(objects, keys->at(i)));
        const auto value = valueOf(deref(objects, values->at(i)));
        if (!key || !value)
            return refuse(QStringLiteral("entry %1 is not a string key with a string or integer").arg(i));
        // A key that occurs twice keeps its later value, since insert replaces.
        dictionary.insert(*key, *value);
    }
    return dictionary;
}

} // namespace

QByteArray archivedDataWithRootObject(const KeyedDictionary& dictionary)
{
    plist_t top = plist_new_dict();
    // The place objectsFor gives the dictionary, right after "$null".
    plist_dict_set_item(top, "root", plist_new_uid(1));
    const Plist archive(plist_new_dict());
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(archiverVersion));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$objects", objectsFor(dictionary));

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    // Copied, because the buffer is libplist's and has to be released with its own function.
    QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

std::expected<QVariant, PropertyListError> propertyListWithData(const QByteArray& data)
{
    // libplist takes a 32-bit length: a size of 4294967297 would be cut to 1 and just the first
    // byte would be parsed.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max())
        return std::unexpected(PropertyListError{QStringLiteral("Not a property list: empty or too large")});
    plist_t parsed = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &parsed);
    // Takes the tree before it is walked, so it is freed on each way out. The variants hold copies
    // and outlive it.
    const Plist owner(parsed);
    auto tree = toVariant(parsed, 0);
    if (!tree)
        return std::unexpected(PropertyListError{QStringLiteral("Not a property list: unreadable or nested too deep")});
    return std::move(*tree);
}

bool isBinaryPropertyList(const QByteArray& data)
{
    return data.size() <= std::numeric_limits<uint32_t>::max() && plist_is_binary(data.constData(), uint32_t(data.size()));
}

std::expected<KeyedDictionary, KeyedArchiveError> unarchiveObjectWithData(const QByteArray& data)
{
    // Asked first because propertyListWithData would accept XML as well, which is not a keyed
    // archive here.
    if (!isBinaryPropertyList(data))
        return refuse(QStringLiteral("not a binary property list"));
    const auto tree = propertyListWithData(data);
    const auto archive = tree ? valueAs<QVariantMap>(*tree) : std::nullopt;
    if (!archive)
        return refuse(QStringLiteral("unreadable property list"));
    // A missing or wrongly typed entry gives an empty optional, which differs from the expected
    // value and so is refused by the same test.
    if (valueAs<QString>(archive->value(QStringLiteral("$archiver"))) != u"NSKeyedArchiver"
        || valueAs<qint64>(archive->value(QStringLiteral("$version"))) != qint64(archiverVersion))
        return refuse(QStringLiteral("unknown archiver or version"));
    const auto objects = valueAs<QVariantList>(archive->value(QStringLiteral("$objects")));
    const auto top = valueAs<QVariantMap>(archive->value(QStringLiteral("$top")));
    if (!objects || !top)
        return refuse(QStringLiteral("no objects or no top"));
    // A root that is absent, is not a UID or points outside the objects arrives as an empty
    // variant, which readDictionary refuses as not being a dictionary.
    return readDictionary(*objects, deref(*objects, top->value(QStringLiteral("root"))));
}

} // namespace foundation
