/*
 * Answers questions about languages from a table read once, at construction, from a property list.
 * The table maps a language name to a record holding its abbreviation, flag file and speech flag.
 * Lookups by name normalise the case and go straight to the key, while lookups by abbreviation
 * scan the records. A miss gives an empty string, an empty map or false, never an error. langSort
 * stands apart from the table and orders records by their localized names.
 */
#include "language/LangFlagAbbrev.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Localization.h"

#include <QFile>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initLanguageResource()
{
    // The resource lives in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(language);
}

namespace {

QVariantMap readTable(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty table, so later lookups simply find nothing.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const auto table = foundation::propertyListWithData(file.readAll());
    // Anything but a dictionary at the top is no table: read as empty.
    return table ? table->toMap() : QVariantMap();
}

// A missing record and a missing key both give a null string, so callers cannot tell them apart.
QString entry(const QVariant* record, const char* key)
{
    return record ? record->toMap().value(QLatin1String(key)).toString() : QString();
}

} // namespace

// The comma expression registers the resource first, so that the constructor can open the file
// inside it.
LangFlagAbbrev& LangFlagAbbrev::sharedLangFlagAbbrev()
{
    // A function-local static: its first creation is thread-safe, so two first calls make one.
    static LangFlagAbbrev shared((initLanguageResource(), QStringLiteral(":/flags.plist")));
    return shared;
}

LangFlagAbbrev::LangFlagAbbrev(const QString& path)
    : m_abbrDictionary(readTable(path))
{
}

// Only whitespace starts a new word: "CHINESE simplified" becomes "Chinese Simplified", but
// "serbo-croatian" becomes "Serbo-croatian". A key of the table has to be in this form to be found
// by name.
QString LangFlagAbbrev::capitalized(const QString& text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (wordStart)
            c = c.toUpper();
        wordStart = c.isSpace();
    }
    return out;
}

// The pointer refers into the table itself, so it must not outlive this object.
const QVariant* LangFlagAbbrev::recordForLang(const QString& lang) const
{
    const auto it = m_abbrDictionary.constFind(capitalized(lang));
    return it == m_abbrDictionary.cend() ? nullptr : &it.value();
}

QVariantMap::const_iterator LangFlagAbbrev::findAbbr(const QString& abbr) const
{
    // A null abbreviation would equal the null string read from a record without an "Abbrev"
    // entry, so it is turned away before the scan.
    if (abbr.isNull())
        return m_abbrDictionary.cend();
    // The comparison is case-sensitive, and if two records share an abbreviation the first in key
    // order wins.
    return std::find_if(m_abbrDictionary.cbegin(), m_abbrDictionary.cend(), [&](const QVariant& record) {
        return record.toMap().value(QStringLiteral("Abbrev")).toString() == abbr;
    });
}

QString LangFlagAbbrev::getLangForAbbr(const QString& abbr) const
{
    const auto it = findAbbr(abbr);
    return it == m_abbrDictionary.cend() ? QString() : it.key();
}

QVariantMap LangFlagAbbrev::getDictForAbbr(const QString& abbr) const
{
    const auto it = findAbbr(abbr);
    return it == m_abbrDictionary.cend() ? QVariantMap() : it.value().toMap();
}

QString LangFlagAbbrev::getFlagFileForAbbr(const QString& abbr) const
{
    return getDictForAbbr(abbr).value(QStringLiteral("File")).toString();
}

QString LangFlagAbbrev::getAbbrForLang(const QString& lang) const
{
    return entry(recordForLang(lang), "Abbrev");
}

QString LangFlagAbbrev::getFlagFileForLang(const QString& lang) const
{
    return entry(recordForLang(lang), "File");
}

bool LangFlagAbbrev::isSoundAvailableForLang(const QString& lang) const
{
    const QVariant* record = recordForLang(lang);
    // A record without the "t2s" entry counts as having no sound.
    return record && record->toMap().value(QStringLiteral("t2s")).toBool();
}

bool LangFlagAbbrev::isValidLang(const QString& lang) const
{
    return recordForLang(lang) != nullptr;
}

std::weak_ordering langSort(const QVariant& a, const QVariant& b)
{
    const auto isRecord = [](const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; };
    if (!isRecord(a) || !isRecord(b))
        return std::weak_ordering::equivalent;
    const auto name = [](const QVariant& record) {
        return foundation::localizedString(record.toMap().value(QStringLiteral("Lang")).toString());
    };
    // Compared by the rules of the user's locale on the translated names, so the order can change
    // with the interface language.
    return QString::localeAwareCompare(name(a), name(b)) <=> 0;
}
