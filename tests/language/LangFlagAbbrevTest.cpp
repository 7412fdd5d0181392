/*
 * Checks the language table's lookups by name and by code, first on small property lists written
 * for the test and then on the program's own table. record() makes one entry, smallTable() joins
 * three of them, and writeTable() saves the text and returns the path from which a table is
 * constructed. The written tables share one file, so a later one replaces an earlier one on disk.
 * A name is capitalized before it is looked up, while a code must match exactly; most expectations
 * follow from that difference.
 */
#include "language/LangFlagAbbrev.h"

#include "support/TestHome.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The key is also the Lang value, and the code also makes the flag's file name: "German" with "de"
// gives Flag-de.png. The three texts are put in by a single arg call, so a percent sign inside one
// of them is not taken for a placeholder.
QString record(const QString& key, const QString& abbrev, const QString& extra = QString())
{
    return QStringLiteral("<key>%1</key><dict><key>Lang</key><string>%1</string>"
                          "<key>Abbrev</key><string>%2</string><key>File</key><string>Flag-%2.png</string>%3</dict>")
        .arg(key, abbrev, extra);
}

QString writeTable(const QByteArray& body)
{
    const QString path = testsupport::currentHome() + QStringLiteral("/flags.plist");
    // The file closes when this function returns, so all bytes are written before a table reads
    // the path. An empty body still creates the file, which sets an empty table apart from a
    // missing one.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    return path;
}

// A table of three: English with speech, German without a t2s entry, and a key with an inner
// capital, which no lookup by name can reach.
QString smallTable()
{
    const QString dict = record(QStringLiteral("English"), QStringLiteral("en"), QStringLiteral("<key>t2s</key><true/>"))
        + record(QStringLiteral("German"), QStringLiteral("de"))
        + record(QStringLiteral("McLang"), QStringLiteral("mc"), QStringLiteral("<key>t2s</key><true/>"));
    return writeTable("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + dict.toUtf8()
                      + "</dict></plist>");
}

} // namespace

TEST(LangFlagAbbrev, NamesFindTheirRecordInAnyCaseCodesOnlyExactly)
{
    const LangFlagAbbrev table(smallTable());
    for (const char* name : {"English", "english", "ENGLISH", "eNgLiSh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(table.getAbbrForLang(QString::fromLatin1(name)), QStringLiteral("en"));
        EXPECT_EQ(table.getFlagFileForLang(QString::fromLatin1(name)), QStringLiteral("Flag-en.png"));
        EXPECT_TRUE(table.isValidLang(QString::fromLatin1(name)));
        EXPECT_TRUE(table.isSoundAvailableForLang(QString::fromLatin1(name)));
    }
    EXPECT_EQ(table.getLangForAbbr(QStringLiteral("de")), QStringLiteral("German"));
    EXPECT_EQ(table.getFlagFileForAbbr(QStringLiteral("de")), QStringLiteral("Flag-de.png"));
    EXPECT_EQ(table.getDictForAbbr(QStringLiteral("de")).value(QStringLiteral("Lang")), QStringLiteral("German"));
    // Other capitals, a part of a code, an unknown code and the empty string must all miss.
    for (const char* code : {"EN", "De", "e", "xx", ""}) {
        SCOPED_TRACE(code);
        // Asks for a null string, which is stricter than an empty one: a record found with an
        // empty name would not pass.
        EXPECT_TRUE(table.getLangForAbbr(QString::fromLatin1(code)).isNull());
        EXPECT_TRUE(table.getDictForAbbr(QString::fromLatin1(code)).isEmpty());
        EXPECT_TRUE(table.getFlagFileForAbbr(QString::fromLatin1(code)).isNull());
    }
}

TEST(LangFlagAbbrev, MissingSpeechEntryInnerCapitalsAndUnknownsAnswerNothing)
{
    const LangFlagAbbrev table(smallTable());
    EXPECT_TRUE(table.isValidLang(QStringLiteral("german")));
    // The German record has no t2s entry, and a missing entry counts as no speech although the
    // language itself is valid.
    EXPECT_FALSE(table.isSoundAvailableForLang(QStringLiteral("German")));

    // Listed, but its capitalized form is another key.
    EXPECT_TRUE(table.abbrDictionary().contains(QStringLiteral("McLang")));
    // The search by code compares the Abbrev values and does not capitalize, so it reaches the
    // record that the searches by name below miss, even though that record has its t2s entry set.
    EXPECT_EQ(table.getLangForAbbr(QStringLiteral("mc")), QStringLiteral("McLang"));
    EXPECT_FALSE(table.isSoundAvailableForLang(QStringLiteral("McLang")));
    EXPECT_TRUE(table.getAbbrForLang(QStringLiteral("McLang")).isNull());
    EXPECT_FALSE(table.isValidLang(QStringLiteral("McLang")));

    // The null answer of a failed search by code goes straight into the searches by name, which
    // have to take it without a check by the caller.
    const QString unknown = table.getLangForAbbr(QStringLiteral("xx"));
    EXPECT_TRUE(unknown.isNull());
    EXPECT_FALSE(table.isSoundAvailableForLang(unknown));
    EXPECT_FALSE(table.isValidLang(unknown));
    EXPECT_TRUE(table.getAbbrForLang(unknown).isNull());
}

TEST(LangFlagAbbrev, AMissingOrUnreadableTableIsEmpty)
{
    const QString missing = testsupport::currentHome() + QStringLiteral("/nothing.plist");
    const QString empty = writeTable(QByteArray());
    for (const QString& path : {missing, empty}) {
        const LangFlagAbbrev table(path);
        EXPECT_TRUE(table.abbrDictionary().isEmpty());
        EXPECT_TRUE(table.getDictForAbbr(QStringLiteral("en")).isEmpty());
        EXPECT_FALSE(table.isValidLang(QStringLiteral("English")));
    }
    // This is well-formed but has an array at its root where the table needs a dictionary, so it
    // too gives an empty table.
    const LangFlagAbbrev notADictionary(writeTable("<plist version=\"1.0\"><array><string>en</string></array></plist>"));
    EXPECT_TRUE(notADictionary.abbrDictionary().isEmpty());
}

TEST(LangFlagAbbrev, LangSortOrdersRecordsByNameAndNonRecordsAsSame)
{
    const LangFlagAbbrev table(smallTable());
    const QVariant english = table.abbrDictionary().value(QStringLiteral("English"));
    const QVariant german = table.abbrDictionary().value(QStringLiteral("German"));
    EXPECT_EQ(langSort(english, german), std::weak_ordering::less);
    EXPECT_EQ(langSort(german, english), std::weak_ordering::greater);
    EXPECT_EQ(langSort(german, german), std::weak_ordering::equivalent);
    // Compared as plain text, "Aaa" would come before "German". It is not a record with a Lang
    // entry, so the two count as the same.
    EXPECT_EQ(langSort(german, QVariant(QStringLiteral("Aaa"))), std::weak_ordering::equivalent);
    EXPECT_EQ(langSort(QVariant(), english), std::weak_ordering::equivalent);
}

// What the program relies on in its own table.
TEST(LangFlagAbbrev, TheProgramsTableHoldsTheDefaultsWithUniqueCodesAndExistingFlags)
{
    const LangFlagAbbrev& table = LangFlagAbbrev::sharedLangFlagAbbrev();
    // Both calls must give the same object, not merely equal tables.
    EXPECT_EQ(&table, &LangFlagAbbrev::sharedLangFlagAbbrev());
    for (const char* code : {"en", "de", "fr"})
        EXPECT_FALSE(table.getLangForAbbr(QString::fromLatin1(code)).isNull()) << code;
    QSet<QString> codes;
    const QVariantMap& all = table.abbrDictionary();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QVariantMap rec = it.value().toMap();
        // A key that differs from its capitalized form could not be found by name, as McLang shows
        // in the small table.
        EXPECT_EQ(LangFlagAbbrev::capitalized(it.key()), it.key());
        // A search by code answers with the Lang value, which can be used for a search by name
        // only if it equals the key.
        EXPECT_EQ(rec.value(QStringLiteral("Lang")).toString(), it.key());
        const QString code = rec.value(QStringLiteral("Abbrev")).toString();
        EXPECT_FALSE(code.isEmpty());
        // With a code used twice, a search by code could reach just one of the two languages.
        EXPECT_FALSE(codes.contains(code));
        codes.insert(code);
        EXPECT_FALSE(QImage(QStringLiteral(":/images/") + rec.value(QStringLiteral("File")).toString()).isNull());
    }
    // Counts different codes, since a set does not grow when a code comes again.
    EXPECT_GE(codes.size(), 30);
    EXPECT_FALSE(QImage(QStringLiteral(":/images/text-speak.png")).isNull());
}
