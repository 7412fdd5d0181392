#include "platform/foundation/KeyedArchive.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace foundation {
namespace {

constexpr quint64 archiverVersion = 100000;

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

plist_t itemOfType(plist_t dict, const char* key, plist_type type)
{
    const plist_t node = plist_dict_get_item(dict, key);
    return node && plist_get_node_type(node) == type ? node : nullptr;
}

std::optional<QString> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(text, qsizetype(length));
}

std::optional<quint64> uintOf(plist_t node, plist_type type)
{
    if (!node || plist_get_node_type(node) != type)
        return std::nullopt;
    uint64_t value = 0;
    if (type == PLIST_UID)
        plist_get_uid_val(node, &value);
    else
        plist_get_uint_val(node, &value);
    return value;
}

// The object a UID names; none for a UID outside $objects (a hostile archive may point anywhere).
plist_t deref(plist_t objects, plist_t uid)
{
    const auto index = uintOf(uid, PLIST_UID);
    if (!index || *index >= plist_array_get_size(objects))
        return nullptr;
    return plist_array_get_item(objects, uint32_t(*index));
}

std::optional<KeyedValue> valueOf(plist_t object)
{
    if (const auto text = stringOf(object))
        return *text;
    if (const auto number = uintOf(object, PLIST_UINT))
        return qint64(*number);
    return std::nullopt;
}

bool isDictionaryClass(plist_t objects, plist_t root)
{
    const plist_t description = deref(objects, plist_dict_get_item(root, "$class"));
    if (!description || plist_get_node_type(description) != PLIST_DICT)
        return false;
    const auto name = stringOf(plist_dict_get_item(description, "$classname"));
    return name == u"NSDictionary" || name == u"NSMutableDictionary";
}

std::expected<KeyedDictionary, KeyedArchiveError> readDictionary(plist_t objects, plist_t root)
{
    if (!root || plist_get_node_type(root) != PLIST_DICT || !isDictionaryClass(objects, root))
        return refuse(QStringLiteral("the root object is not a dictionary"));
    const plist_t keys = itemOfType(root, "NS.keys", PLIST_ARRAY);
    const plist_t values = itemOfType(root, "NS.objects", PLIST_ARRAY);
    if (!keys || !values || plist_array_get_size(keys) != plist_array_get_size(values))
        return refuse(QStringLiteral("the dictionary's keys and objects do not pair up"));
    KeyedDictionary dictionary;
    for (uint32_t i = 0; i < plist_array_get_size(keys); ++i) {
        const auto key = stringOf(deref(objects, plist_array_get_item(keys, i)));
        const auto value = valueOf(deref(objects, plist_array_get_item(values, i)));
        if (!key || !value)
            return refuse(QStringLiteral("entry %1 is not a string key with a string or integer").arg(i));
        dictionary.insert(*key, *value);
    }
    return dictionary;
}

} // namespace

QByteArray archivedDataWithRootObject(const KeyedDictionary& dictionary)
{
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    const Plist archive(plist_new_dict());
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(archiverVersion));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$objects", objectsFor(dictionary));

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

std::expected<KeyedDictionary, KeyedArchiveError> unarchiveObjectWithData(const QByteArray& data)
{
    if (data.size() > std::numeric_limits<uint32_t>::max() || !plist_is_binary(data.constData(), uint32_t(data.size())))
        return refuse(QStringLiteral("not a binary property list"));
    plist_t parsed = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
    const Plist archive(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return refuse(QStringLiteral("unreadable property list"));
    if (stringOf(plist_dict_get_item(parsed, "$archiver")) != u"NSKeyedArchiver"
        || uintOf(plist_dict_get_item(parsed, "$version"), PLIST_UINT) != archiverVersion)
        return refuse(QStringLiteral("unknown archiver or version"));
    const plist_t objects = itemOfType(parsed, "$objects", PLIST_ARRAY);
    const plist_t top = itemOfType(parsed, "$top", PLIST_DICT);
    if (!objects || !top)
        return refuse(QStringLiteral("no objects or no top"));
    return readDictionary(objects, deref(objects, plist_dict_get_item(top, "root")));
}

} // namespace foundation
