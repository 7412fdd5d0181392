#pragma once
// The one list of languages the language tools know: for every language its display name, its
// code (the value of the language settings, sent to the translation and speech services), the
// name of its flag image and whether the speech service can speak it.
//
// The table is the property list "flags.plist" of the resources, read once; its root maps a
// language's capitalized name to its record (Lang, Abbrev, File, t2s). Lookups by name
// capitalize their argument first; lookups by code compare exactly, case and all, and take the
// first match. Every lookup answers a null QString, an empty map or false when nothing matches.
//
// A missing or unreadable table is an empty one: the language tools then offer no languages.
// Main thread only after the first call.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <compare>

class LangFlagAbbrev {
public:
    static LangFlagAbbrev& sharedLangFlagAbbrev();

    // A table read from the property list at `path` (a file or a ":/" resource); the shared one
    // reads the program's own. For the tests, which give it tables of their own.
    explicit LangFlagAbbrev(const QString& path);

    LangFlagAbbrev(const LangFlagAbbrev&) = delete;
    LangFlagAbbrev& operator=(const LangFlagAbbrev&) = delete;

    // Language name to record; each record a QVariantMap.
    const QVariantMap& abbrDictionary() const { return m_abbrDictionary; }

    QString getLangForAbbr(const QString& abbr) const;
    QVariantMap getDictForAbbr(const QString& abbr) const;
    QString getFlagFileForAbbr(const QString& abbr) const;

    QString getAbbrForLang(const QString& lang) const;
    QString getFlagFileForLang(const QString& lang) const;
    bool isSoundAvailableForLang(const QString& lang) const;
    bool isValidLang(const QString& lang) const;

    // The platform's capitalization: the first character of every space-separated word upper
    // case, all others lower case.
    static QString capitalized(const QString& text);

private:
    const QVariant* recordForLang(const QString& lang) const;
    // The key of the first record whose Abbrev is `abbr`, or end().
    QVariantMap::const_iterator findAbbr(const QString& abbr) const;

    QVariantMap m_abbrDictionary;
};

// The order in which the pickers list the records: by their localized names, as the user's
// locale compares them. A value that is not a record counts as an empty name.
std::weak_ordering langSort(const QVariant& a, const QVariant& b);
