/*
 * Pins down how the home folder is spelled, how library names, shown names, dates and sizes turn
 * into text, and how the pad idiom is read. The home tests build real folders and symbolic links
 * below the test home, then steer the code through an environment variable and the working
 * directory; both belong to the process, so a scope object sets them and puts them back. Most
 * other tests are tables of inputs with the exact text expected, with rows placed on both sides of
 * a rounding or unit boundary.
 */
#include "core/CDeviceSupport.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Paths.h"
#include "platform/system/HandOver.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the home at `spelling` from `workingDirectory`, and puts both back afterwards.
class HomeSpelledAs {
public:
    // The members are filled before the body runs, so they hold the state to go back to and not
    // the one set here.
    HomeSpelledAs(const QString& spelling, const QString& workingDirectory)
        : m_home(qgetenv("TESSADRIVE_HOME"))
        , m_workingDirectory(QDir::currentPath())
    {
        // A relative spelling is resolved against the working directory, so both must be in place
        // before the home is asked for.
        QDir::setCurrent(workingDirectory);
        qputenv("TESSADRIVE_HOME", spelling.toUtf8());
    }
    // Runs at the end of the scope, also when an ASSERT leaves the test early, so a failing row
    // cannot pass its home on to later tests.
    ~HomeSpelledAs()
    {
        qputenv("TESSADRIVE_HOME", m_home);
        QDir::setCurrent(m_workingDirectory);
    }

private:
    QByteArray m_home;
    QString m_workingDirectory;
};

TEST(HomeTest, EverySpellingOfTheHomeIsItsOneCanonicalAbsolutePath)
{
    const QString base = testsupport::currentHome();
    const QString real = base + "/real";
    ASSERT_TRUE(QDir().mkpath(real + "/Documents"));
    ASSERT_TRUE(QFile::link(real, base + "/link"));
    // canonicalFilePath gives an empty string for a path that does not exist, so the folder has to
    // be made first. It also resolves links above the test home itself.
    const QString canonical = QFileInfo(real).canonicalFilePath();

    // Each row names the same folder. For the last one, ".." from real/Documents is real, a second
    // ".." is the base, and "real" leads back down.
    const std::pair<QString, QString> spellings[] = {
        // spelling, working directory
        {real, "/"},
        {real + "/", "/"},
        {real + "//.", "/"},
        {base + "/link", "/"},
        {base + "/link/", "/"},
        {base + "/link/Documents/..", "/"},
        {"real", base},
        {"./real/", base},
        {"link", base},
        {"../../real", real + "/Documents"},
    };
    // The file lies beside the home, not inside it, and the same one is handed over in each pass.
    QFile report(base + "/Report.pdf");
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.close();
    for (const auto& [spelling, workingDirectory] : spellings) {
        const HomeSpelledAs home(spelling, workingDirectory);
        EXPECT_EQ(foundation::homeDirectory(), canonical) << spelling.toStdString();
        EXPECT_EQ(foundation::inboxDirectory(), canonical + "/Documents/Inbox") << spelling.toStdString();
        // A handed-over file must reach the library as a file URL, never as a web link to download.
        const auto url = sys::handOver(report.fileName(), "/");
        // The streamed text is evaluated only when the assertion fails, so error() is not asked of
        // a successful result.
        ASSERT_TRUE(url) << url.error().message.toStdString();
        EXPECT_TRUE(url->toString().startsWith("file:///")) << url->toString().toStdString();
        EXPECT_TRUE(sys::isInboxFileURL(*url)) << spelling.toStdString();
    }
}

TEST(HomeTest, AHomeNotMadeYetIsSpelledAsItWillBeOnceMade)
{
    const QString base = testsupport::currentHome();
    ASSERT_TRUE(QDir().mkpath(base + "/real"));
    ASSERT_TRUE(QFile::link(base + "/real", base + "/link"));
    // The folder "new" does not exist yet and has no canonical path of its own, so the expected
    // one is joined from its parent's.
    const QString expected = QFileInfo(base + "/real").canonicalFilePath() + "/new";

    const HomeSpelledAs home("link/new/", base);
    EXPECT_EQ(foundation::homeDirectory(), expected);
    ASSERT_TRUE(foundation::createHomeLayout());
    EXPECT_TRUE(QFileInfo(expected + "/Documents/Inbox").isDir());
    // Asked again now that the folder exists: the answer must not change when the home is created,
    // or paths built earlier would differ from later ones.
    EXPECT_EQ(foundation::homeDirectory(), expected);
}

QDateTime secondsSince1970(double seconds)
{
    // 100.5 becomes exactly 100500 ms, so a tie in the tables below is still a tie when the name
    // is rounded.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
}

TEST(LibraryPathTest, FileNameIsTheRoundedSecondsDotExtension)
{
    struct Case {
        std::optional<double> seconds;
        const char* ext;
        const char* expected;
    };
    // Rounding halves up would fail on 100.5, and cutting the fraction off would fail on 100.6 and
    // 101.5. The dot stays even with an empty extension, and a missing date counts as second 0.
    const Case cases[] = {
        {100.4, "pdf", "100.pdf"},
        {100.6, "pdf", "101.pdf"},
        {100.5, "pdf", "100.pdf"}, // printf rounds ties to even
        {101.5, "pdf", "102.pdf"},
        {-1.5, "txt", "-2.txt"},
        {1304427909.0, "jpg", "1304427909.jpg"},
        {100.4, "", "100."},
        {std::nullopt, "pdf", "0.pdf"},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> created =
            c.seconds ? std::optional(secondsSince1970(*c.seconds)) : std::nullopt;
        EXPECT_EQ(MyStringsExp::libraryFileNameForCreated(created, QString::fromLatin1(c.ext)),
                  QString::fromLatin1(c.expected))
            << c.expected;
    }
}

TEST(LibraryPathTest, PathLiesInTheLibraryFolderOfTheHomeWithoutTouchingTheDisk)
{
    const QString path = MyStringsExp::getFilePathForCreated(secondsSince1970(100.4), QStringLiteral("pdf"));
    EXPECT_EQ(path, testsupport::currentHome() + QStringLiteral("/Documents/100.pdf"));
    EXPECT_FALSE(QFile::exists(path));
    // The local time zone must not shift the name: it counts from 1970 in UTC.
    EXPECT_EQ(MyStringsExp::getFilePathForCreated(secondsSince1970(100.4).toLocalTime(), QStringLiteral("pdf")),
              path);
}

TEST(LibraryPathTest, ShownNameAppendsTheExtension)
{
    EXPECT_EQ(MyStringsExp::getFileNameForName(QStringLiteral("Report"), QStringLiteral("pdf")),
              QStringLiteral("Report.pdf"));
    // A dot inside the name is not taken for an extension, so nothing is replaced or dropped.
    EXPECT_EQ(MyStringsExp::getFileNameForName(QStringLiteral("My.Report"), QStringLiteral("pdf")),
              QStringLiteral("My.Report.pdf"));
    EXPECT_EQ(MyStringsExp::getFileNameForName(QStringLiteral("Report"), QString()), QStringLiteral("Report."));
}

TEST(DateNameTest, UsesTheTwentyFourHourClockSoMorningAndAfternoonDiffer)
{
    // Without a zone these are local times, so the expected text holds on a machine in any time
    // zone.
    const QDateTime afternoon(QDate(2011, 5, 3), QTime(13, 5, 9));
    const QDateTime morning(QDate(2011, 5, 3), QTime(1, 5, 9));
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(afternoon, QStringLiteral("Photo")),
              QStringLiteral("Photo_2011_05_03_13h05m09s"));
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(morning, QStringLiteral("Photo")),
              QStringLiteral("Photo_2011_05_03_01h05m09s"));
    // The kind is taken as it stands; the camera's kinds are never localised.
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(afternoon, QStringLiteral("New Image")),
              QStringLiteral("New Image_2011_05_03_13h05m09s"));
    // A date given in another zone is shown in the local one.
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(afternoon.toUTC(), QStringLiteral("Video")),
              QStringLiteral("Video_2011_05_03_13h05m09s"));
    // The year is not padded to four digits.
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(QDateTime(QDate(987, 12, 31), QTime(23, 59, 59)),
                                                QStringLiteral("Photo")),
              QStringLiteral("Photo_987_12_31_23h59m59s"));
    // An invalid date leaves its part empty, but the separator stays.
    EXPECT_EQ(MyStringsExp::dateAsStringForDate(QDateTime(), QStringLiteral("Unknown")), QStringLiteral("Unknown_"));
}

TEST(SizeTextTest, FileSizeSwitchesUnitAtATenthAndShowsAtMostOneDecimal)
{
    // The switch to MB comes at 104857.6 bytes, a tenth of 1048576: 104857 is still 102.4 KB and
    // 104858 is 0.1 MB. Bytes hold on until 1024. GB is the last unit, so the largest 64-bit size
    // runs to 2^34 GB.
    const std::pair<quint64, const char*> cases[] = {
        {1, "1 byte"},
        {0, "0 bytes"},
        {2, "2 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {104857, "102.4 KB"},
        {104858, "0.1 MB"},
        {1048575, "1 MB"},
        {1048576, "1 MB"},
        {107374182, "102.4 MB"},
        {107374183, "0.1 GB"},
        {2147483648ULL, "2 GB"},
        {18446744073709551615ULL, "17179869184 GB"},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(MyStringsExp::_stringForFileSize(size), QString::fromLatin1(expected)) << size;
}

TEST(SizeTextTest, NumberDropsTheDecimalNearAWholeNumber)
{
    // 1.95 and 2.09 lie less than a tenth from 2 and lose the decimal; 1.9 and 2.1 keep it.
    const std::pair<double, const char*> cases[] = {
        {2.0, "2 MB"}, {1.95, "2 MB"}, {2.09, "2 MB"}, {2.1, "2.1 MB"}, {1.5, "1.5 MB"},
        {1.9, "1.9 MB"}, {0.05, "0 MB"},
        // Whole-number rounding takes halves away from zero (printf alone would give -2).
        {-2.5, "-3 MB"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(MyStringsExp::_stringForNumber(value, QStringLiteral("MB")), QString::fromLatin1(expected))
            << value;
}

TEST(SizeTextTest, PrettyBytesDividesAbove1024AndShowsTwoDecimals)
{
    // A count is divided only while it is above 1024: 1048576 gives 1024.00 KB and stops there,
    // while one byte more goes on to 1.00 MB. Past 1024 PB no unit is left, and zero or less gives
    // a dash.
    const std::pair<qint64, const char*> cases[] = {
        {0, "-"},
        {-1, "-"},
        {-3000000000LL, "-"},
        {1, "1 Bytes"},
        {1024, "1024 Bytes"},
        {1025, "1.00 KB"},
        {1048576, "1024.00 KB"},
        {1048577, "1.00 MB"},
        {3000000000LL, "2.79 GB"},
        {qint64(1) << 60, "1024.00 PB"},
        {std::numeric_limits<qint64>::max(), "HUGE"},
    };
    for (const auto& [count, expected] : cases)
        EXPECT_EQ(Bytes::prettyBytes(count), QString::fromLatin1(expected)) << count;
}

TEST(PathOperationsTest, DirectoryAndSizeOfWhatIsAtAPath)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = dir.filePath(QStringLiteral("file.bin"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1536, 'x'));
    // Closing flushes QFile's buffer, so the size asked for below is the full 1536 bytes, or 1.5
    // times 1024.
    f.close();
    const QString missing = dir.filePath(QStringLiteral("missing"));

    EXPECT_TRUE(MyStringsExp::isDirectory(folder));
    EXPECT_FALSE(MyStringsExp::isDirectory(file));
    EXPECT_FALSE(MyStringsExp::isDirectory(missing));
    EXPECT_FALSE(MyStringsExp::isDirectory(QString()));

    // A folder and a missing path give the same answer, so a caller cannot tell them apart by it.
    const auto ofFolder = MyStringsExp::prettySize(folder);
    EXPECT_EQ(ofFolder.text, QStringLiteral("-"));
    EXPECT_EQ(ofFolder.count, 0);
    const auto ofMissing = MyStringsExp::prettySize(missing);
    EXPECT_EQ(ofMissing.text, QStringLiteral("-"));
    EXPECT_EQ(ofMissing.count, 0);
    const auto ofFile = MyStringsExp::prettySize(file);
    EXPECT_EQ(ofFile.text, QStringLiteral("1.50 KB"));
    EXPECT_EQ(ofFile.count, 1536);
}

TEST(DeviceSupportTest, OnlyThePadIdiomIsAPad)
{
    // This holds only while no earlier test in the process has left another idiom set, which is
    // why the test ends by putting Unspecified back.
    EXPECT_EQ(userInterfaceIdiom(), UserInterfaceIdiom::Unspecified);
    EXPECT_FALSE(DeviceIsPad());
    setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    EXPECT_FALSE(DeviceIsPad());
    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_TRUE(DeviceIsPad());
    setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
    EXPECT_FALSE(DeviceIsPad());
}

} // namespace
