/*
 * Names text encodings, lists those a user may pick, and keeps three recent choices in the user
 * defaults. buildEncodingList goes through availableEncodings, which drops encodings without a
 * name, so that no entry has an empty name or section letter. The recent list is read, recomputed
 * by a function that touches no settings, and written back when it differs.
 */
#include "preview/NSStringEncoding.h"

#include "core/SettingsKeysPreview.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace NSString_Encoding {
namespace {

// Position in this array is the recency rank: reading and writing both go by it, so reordering the
// keys would reorder the user's stored choices.
const QString* const kRecentKeys[] = {&SettingsKeys::RecentEncoding1, &SettingsKeys::RecentEncoding2,
                                      &SettingsKeys::RecentEncoding3};

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Settings are signed: 0x80000A01 may have been stored as a negative number or as a large
// positive one. Only the low 32 bits name the encoding.
quint32 readEncoding(const QString& key) { return quint32(defaults().objectForKey(key).toLongLong()); }

} // namespace

QString stringForEncoding(quint32 encoding)
{
    if (QString localized = foundation::localizedNameOfStringEncoding(encoding); !localized.isEmpty())
        return localized;
    QString fixed = foundation::nameOfStringEncoding(encoding);
    return fixed.isNull() ? QStringLiteral("") : fixed;
}

int compareEncodingName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive); }

QString titleCharOfName(const QString& name)
{
    if (name.isEmpty())
        return QString();
    // A character outside the basic plane takes two UTF-16 units; taking one would leave half a
    // surrogate pair as the letter.
    return name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QList<quint32> availableEncodings()
{
    QList<quint32> named;
    for (quint32 encoding : foundation::availableStringEncodings())
        if (!stringForEncoding(encoding).isEmpty())
            named.append(encoding);
    return named;
}

EncodingList buildEncodingList()
{
    EncodingList list;
    for (quint32 encoding : availableEncodings()) {
        const QString name = stringForEncoding(encoding);
        if (const QString letter = titleCharOfName(name); !list.lettersArray.contains(letter))
            list.lettersArray.append(letter);
        list.actionsArray.append({name, encoding, QStringLiteral("encoding")});
    }
    const auto byName = [](const EncodingEntry& a, const EncodingEntry& b) {
        return compareEncodingName(a.name, b.name) < 0;
    };
    // Stable, so that two encodings of one name keep the platform's order.
    std::stable_sort(list.actionsArray.begin(), list.actionsArray.end(), byName);
    // The letters are already distinct, so stability does not matter here as it does for the
    // entries.
    std::sort(list.lettersArray.begin(), list.lettersArray.end(),
              [](const QString& a, const QString& b) { return compareEncodingName(a, b) < 0; });
    return list;
}

QList<quint32> recentEncodings()
{
    QList<quint32> recent;
    for (const QString* key : kRecentKeys)
        recent.append(readEncoding(*key));
    return recent;
}

QList<quint32> nextRecentEncodings(const QList<quint32>& recent, quint32 chosen)
{
    if (recent.contains(chosen))
        return recent;
    // With 4, 1, 10 stored, choosing 8 gives 8, 4, 1. A list that is too short is filled up with
    // 0.
    return {chosen, recent.value(0), recent.value(1)};
}

bool applyRecentEncoding(quint32 encoding)
{
    const QList<quint32> recent = recentEncodings();
    const QList<quint32> next = nextRecentEncodings(recent, encoding);
    if (next == recent)
        return false;
    // The cast keeps the 32 bits: 0x80000A01 is stored as -2147481087, and readEncoding turns it
    // back into the same number.
    for (int i = 0; i < 3; ++i)
        defaults().setInteger(int(next[i]), *kRecentKeys[i]);
    return true;
}

} // namespace NSString_Encoding
