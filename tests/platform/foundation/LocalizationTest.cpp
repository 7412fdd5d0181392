/*
 * Checks how a text is looked up in JSON tables: first in the user's language, then in English,
 * and finally the key itself is shown. The fixture writes small tables into a temporary folder,
 * and useLanguage() points the lookup at them through an environment variable and
 * setLocalizationDirectory(). Both are global to the process, so they are put back after each
 * test. The last test covers the filling of format markers, which needs no tables.
 */
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using foundation::localizedString;

namespace {

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value and whether it was set are kept apart, because a variable set to nothing and
        // one not set both give an empty array.
        m_savedLanguage = qgetenv("TESSADRIVE_LANGUAGE");
        m_hadLanguage = qEnvironmentVariableIsSet("TESSADRIVE_LANGUAGE");
        write("en/Localizable.json", R"j({"message.encoding_incorrect": "The text cannot be read in this encoding",
                                         "Back": "Back", "Only in English": "Only in English (en)"})j");
        // Count holds a number on purpose: a value that is not text must be passed over.
        write("de/Localizable.json", R"j({"Back": "Zurück", "Count": 3})j");
        write("de/Encodings.json", R"j({"Western (ASCII)": "Westeuropäisch (ASCII)"})j");
        // This JSON breaks off after the comma, so the French table cannot be parsed.
        write("fr/Localizable.json", R"j({"Back": "Retour",)j");
        // Lands beside the root folder, where a language named "../outside" would lead if it were
        // simply joined to the path.
        write("../outside/Localizable.json", R"j({"Only in English": "read from outside the tables"})j");
    }

    void TearDown() override
    {
        if (m_hadLanguage)
            qputenv("TESSADRIVE_LANGUAGE", m_savedLanguage);
        else
            qunsetenv("TESSADRIVE_LANGUAGE");
        // An empty path returns to the built-in tables, so later tests do not look in the deleted
        // temporary folder.
        foundation::setLocalizationDirectory(QString());
    }

    // Sets the variable first and the folder second, so the new language is already in place when
    // the lookup is pointed at the tables.
    void useLanguage(const char* language)
    {
        qputenv("TESSADRIVE_LANGUAGE", language);
        foundation::setLocalizationDirectory(root());
    }

    // One level below the temporary folder, so that "../outside" still falls inside it and is
    // removed with it.
    QString root() const { return m_tables.filePath("root"); }

    void write(const QString& relative, const QByteArray& json)
    {
        // cleanPath resolves the ".." before the folders are made. They must exist first, since
        // QFile does not create them.
        const QString path = QDir::cleanPath(root() + u'/' + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QTemporaryDir m_tables;
    QByteArray m_savedLanguage;
    bool m_hadLanguage = false;
};

} // namespace

TEST_F(LocalizationTest, WithoutAnyTableTheEnglishTextShows)
{
    qputenv("TESSADRIVE_LANGUAGE", "de");
    foundation::setLocalizationDirectory(m_tables.filePath("nothing-here"));
    EXPECT_EQ(localizedString("All Encoding"), "All Encoding");
    foundation::setLocalizationDirectory(QString()); // the built-in tables
    EXPECT_EQ(localizedString("Some text no table holds"), "Some text no table holds");
}

TEST_F(LocalizationTest, TheUserLanguageIsTriedThenEnglishThenTheKeyItself)
{
    useLanguage("de");
    EXPECT_EQ(localizedString("Back"), QString::fromUtf8("Zurück"));
    EXPECT_EQ(localizedString("Only in English"), "Only in English (en)");
    EXPECT_EQ(localizedString("message.encoding_incorrect"), "The text cannot be read in this encoding");
    EXPECT_EQ(localizedString("Nowhere"), "Nowhere");
    EXPECT_EQ(localizedString("Count"), "Count") << "a value that is not text is no translation";
    EXPECT_EQ(localizedString("Western (ASCII)", "Encodings"), QString::fromUtf8("Westeuropäisch (ASCII)"));
    // The German word for "Back" is in Localizable, so getting the key back shows that an unknown
    // table does not borrow from another one.
    EXPECT_EQ(localizedString("Back", "NoSuchTable"), "Back");
}

TEST_F(LocalizationTest, ARegionalLanguageFallsBackToItsLanguage)
{
    // Both separators are covered, the underscore here and the hyphen below. There is no table for
    // either region, so the answer comes from "de".
    useLanguage("de_AT");
    EXPECT_EQ(localizedString("Back"), QString::fromUtf8("Zurück"));
    useLanguage("de-CH");
    EXPECT_EQ(localizedString("Back"), QString::fromUtf8("Zurück"));
}

TEST_F(LocalizationTest, ABrokenTableOrAStrangeLanguageFallsBackToEnglish)
{
    useLanguage("fr");
    // The key exists in English alone, so this shows that the broken French table did not stop the
    // search.
    EXPECT_EQ(localizedString("Only in English"), "Only in English (en)");
    EXPECT_EQ(localizedString("Back"), "Back");

    useLanguage("../outside");
    // The outside table holds this very key with another text, so a lookup that left the root
    // folder would be noticed.
    EXPECT_EQ(localizedString("Only in English"), "Only in English (en)");
}

TEST(FilledFormatTest, MarkersAreFilledInTheOrderTheyStandAndValuesAreNeverReadAsMarkers)
{
    using foundation::filledFormat;
    // The third value contains markers itself, and they must survive: 1 and 3 go to the two %d,
    // the file name goes to %@, and the inserted text is not scanned again.
    EXPECT_EQ(filledFormat("Uploading file %d of %d %@", {"1", "3", "a %d %@.txt"}),
              QStringLiteral("Uploading file 1 of 3 a %d %@.txt"));
    EXPECT_EQ(filledFormat("%@: %d", {"x"}), QStringLiteral("x: %d")) << "a marker without a value stays";
    // A value with no marker to fill is dropped without an error.
    EXPECT_EQ(filledFormat("no markers", {"x"}), QStringLiteral("no markers"));
}
