/*
 * Turns each pair of items into -1, 0 or 1 by reading one key from both and comparing the two.
 * Where a key can be missing, it is read into an optional and orderMissingLast settles the missing
 * cases, so that the comparison itself sees two real values. Records go through an entity check
 * before their key is read, which makes a null object or one of another kind count as having no
 * key. Nothing is kept between calls, and the context pointer is ignored.
 */
#include "library/LibraryComparators.h"

#include "core/Entities.h"
#include "platform/store/Model.h"

#include <optional>

namespace {

// Takes the difference in its own type and reduces it before it becomes an int: a 64-bit
// difference of 4294967296 would turn into 0 if it were simply narrowed, and two different items
// would look the same.
int sign(auto difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Present keys before missing ones; two missing keys are the same.
template <typename Key, typename Compare>
int orderMissingLast(const std::optional<Key>& a, const std::optional<Key>& b, Compare compare)
{
    // With keys 5 and none the answer is -1, with none and 5 it is 1, so swapping the arguments
    // flips the sign as a sort needs, and a descending comparison cannot bring missing keys to the
    // front.
    if (a && b)
        return compare(*a, *b);
    if (a)
        return -1;
    if (b)
        return 1;
    return 0;
}

// Null counts as no entity at all, so callers may pass it without a check.
bool isEntity(const store::ManagedObject* object, const char* name)
{
    return object && object->entity().name() == QLatin1String(name);
}

bool isRecord(const store::ManagedObject* object)
{
    return isEntity(object, Attachment::kEntityName) || isEntity(object, Folder::kEntityName);
}

// The key of a record the comparator serves, or none.
template <typename Key, typename Read>
std::optional<Key> recordKey(const store::ManagedObject* object, Read read)
{
    // The reader runs after this check, so it may use the object without testing for null and ask
    // for keys that both entities have.
    if (!isRecord(object))
        return std::nullopt;
    return read(object);
}

// As stored, in milliseconds: a date made for every comparison would convert to local time
// each time.
std::optional<qint64> createdOf(const store::ManagedObject* object)
{
    // Built once, because a sort calls this for both sides of each comparison.
    static const QString key = QStringLiteral("created");
    return object->storedIntegerForKey(key);
}

int caseInsensitive(const QString& a, const QString& b)
{
    return sign(QString::compare(a, b, Qt::CaseInsensitive));
}

} // namespace

int compareDate(const store::ManagedObject* first, const store::ManagedObject* second, void*)
{
    const auto a = recordKey<qint64>(first, [](const store::ManagedObject* o) { return createdOf(o); });
    const auto b = recordKey<qint64>(second, [](const store::ManagedObject* o) { return createdOf(o); });
    // Newest first.
    return orderMissingLast(a, b, [](qint64 x, qint64 y) { return sign(y - x); });
}

int compareName(const store::ManagedObject* first, const store::ManagedObject* second, void*)
{
    // A missing name becomes an empty string, which is still a key: such a record sorts before the
    // named ones, not after them.
    const auto name = [](const store::ManagedObject* o) { return o->valueForKey(QStringLiteral("name")).toString(); };
    return orderMissingLast(recordKey<QString>(first, name), recordKey<QString>(second, name), caseInsensitive);
}

int compareType(const store::ManagedObject* first, const store::ManagedObject* second, void*)
{
    // A folder yields no key here, so two folders compare as the same and a stable sort leaves
    // them as they were. An attachment with an empty extension does have a key and comes first.
    const auto ext = [](const store::ManagedObject* o) -> std::optional<QString> {
        if (!isEntity(o, Attachment::kEntityName))
            return std::nullopt;
        return o->valueForKey(QStringLiteral("ext")).toString();
    };
    return orderMissingLast(ext(first), ext(second), caseInsensitive);
}

int compareOrderedBy(const store::ManagedObject* first, const store::ManagedObject* second, void*)
{
    // A value that does not convert to a number reads as 0 and so ranks with the first place.
    const auto order = [](const store::ManagedObject* o) { return o->valueForKey(QStringLiteral("orderedBy")).toLongLong(); };
    return orderMissingLast(recordKey<qint64>(first, order), recordKey<qint64>(second, order),
                            [](qint64 x, qint64 y) { return sign(x - y); });
}

int photoCompareDate(const media::Asset& first, const media::Asset& second, void*)
{
    // An invalid date is turned into none here, since its millisecond value would otherwise take
    // part in the comparison as if it were real.
    const auto date = [](const media::Asset& asset) -> std::optional<QDateTime> {
        const QDateTime d = asset.date();
        return d.isValid() ? std::optional(d) : std::nullopt;
    };
    return orderMissingLast(date(first), date(second),
                            [](const QDateTime& x, const QDateTime& y) { return sign(y.toMSecsSinceEpoch() - x.toMSecsSinceEpoch()); });
}

int photoCompareName(const media::Asset& first, const media::Asset& second, void*)
{
    // The text compared is the asset's type property, so assets of one type are the same to this
    // order and keep their earlier sequence in a stable sort.
    return caseInsensitive(first.valueForProperty(media::ALAssetPropertyType).toString(),
                           second.valueForProperty(media::ALAssetPropertyType).toString());
}

int photoCompareType(const media::Asset& first, const media::Asset& second, void*)
{
    return orderMissingLast(media::assetURLExtension(first), media::assetURLExtension(second), caseInsensitive);
}

int photoCompareSize(const media::Asset& first, const media::Asset& second, void*)
{
    // The whole 64-bit size: a video of 4 GiB must not sort as a small one.
    return sign(first.defaultRepresentation().size() - second.defaultRepresentation().size());
}

int mediaCompareDate(const media::MediaItem& first, const media::MediaItem& second, void*)
{
    // Most recently played first; never played last.
    return orderMissingLast(first.lastPlayedDate(), second.lastPlayedDate(),
                            [](const QDateTime& x, const QDateTime& y) { return sign(y.toMSecsSinceEpoch() - x.toMSecsSinceEpoch()); });
}

int mediaCompareName(const media::MediaItem& first, const media::MediaItem& second, void*)
{
    return caseInsensitive(first.title(), second.title());
}

int mediaCompareType(const media::MediaItem& first, const media::MediaItem& second, void*)
{
    return sign(first.mediaType() - second.mediaType());
}

int mediaCompareSize(const media::MediaItem& first, const media::MediaItem& second, void*)
{
    // Playing time stands in for size, shortest first.
    return sign(first.playbackDuration() - second.playbackDuration());
}
