// Help files compiled by chmcmd, read through the document and compared with chmlib's own tools
// and chmls.
#include "formats/CHMDocument.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"
#include "support/ChmFixture.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

using chm_fixture::Entry;
using chm_fixture::Options;

// Only standard output is returned, decoded with the locale's 8-bit codec; the exit code and
// standard error are not looked at. A program that cannot start or runs longer than 60 seconds
// fails the test without stopping it, so callers go on with whatever text arrived, possibly none.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A file that cannot be opened gives the same empty array as an empty file. The comparison with
// non-empty content then fails, which is how a missing extracted file shows up.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compiles a help file into the library folder and answers its file name there.
QString libraryChm(const QString& name, const chm_fixture::Options& options)
{
    const auto built = chm_fixture::buildLibraryChm(name, options);
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().toStdString());
    // After a failed compile the test goes on with an empty file name; the expectation above has
    // already recorded the compiler's error.
    return built.value_or(QString());
}

QString libraryPath(const QString& fileName) { return foundation::documentsDirectory() + u'/' + fileName; }

// Makes optionals comparable and printable, and keeps an absent value apart from a present but
// empty string, which stays "".
QString str(const std::optional<QString>& value) { return value ? *value : QStringLiteral("<none>"); }

// A manual with a style sheet, a page in a sub-folder, a page with a space in its name and a
// larger page that spans compression blocks.
Options manual()
{
    Options options;
    options.title = QStringLiteral("Manual");
    QByteArray big;
    // The lines add up to about 131,000 bytes: 29 fixed characters each plus one to four digits.
    for (int i = 0; i < 4000; ++i)
        big += "<p>Line " + QByteArray::number(i) + " of a long page.</p>\n";
    // Pages are appended, so those that Options starts with stay beside these.
    options.pages.push_back({"style.css", "body { color: black; }"});
    options.pages.push_back({"sub/page.htm", "<html><body>Sub</body></html>"});
    options.pages.push_back({"two words.html", "<html><body>Spaced</body></html>"});
    options.pages.push_back({"big.htm", "<html><body>" + big + "</body></html>"});
    // "Part" has an empty path: it is a heading with children and no page of its own. The contents
    // therefore hold four entries but only three pages, which the background build test counts.
    options.contents = {{"Intro", "intro.htm", {}},
                        {"Part", "", {{"Sub page", "sub/page.htm", {}}, {"Big", "big.htm", {}}}}};
    // The keywords are deliberately unsorted, mixed in case and include one that starts with a
    // digit, so that sorting and grouping have something to do.
    options.keywords = {{"beta", "big.htm", {}}, {"Alpha", "intro.htm", {}}, {"10 rules", "sub/page.htm", {}}};
    return options;
}

// Builds of documents opened by earlier tests finish first: their notifications are not ours.
bool drainEarlierBuilds()
{
    // The pool has to be empty before the events are processed. The other way round, a build that
    // ends after the event loop has run would leave its notification to reach the next observer.
    QThreadPool::globalInstance()->waitForDone();
    testsupport::processEvents();
    return true;
}

// Counts the notifications of one test. Members are initialised in this order: draining comes
// before the observers exist, and the list exists before the lambdas can append to it. The lambdas
// hold this object's address, so it must stay where it was built, and it has to be created before
// the document is opened.
struct Notified {
    bool drained = drainEarlierBuilds();
    QStringList names;
    foundation::ObserverToken toc = foundation::NotificationCenter::defaultCenter().observe(
        CHMDocumentTOCReady, [this] { names << "toc"; });
    foundation::ObserverToken idx = foundation::NotificationCenter::defaultCenter().observe(
        CHMDocumentIDXReady, [this] { names << "idx"; });

    // Two notifications of either kind are enough, from whichever document. A test that cares
    // about kind or order checks names itself.
    bool waitForBoth() { return testsupport::waitUntil([this] { return names.size() >= 2; }); }
};

TEST(ChmDocument, EveryListedObjectReadsAsExtractChmLibWritesIt)
{
    const QString fileName = libraryChm("manual", manual());
    const auto document = CHMDocument::initWithoutTOCWithFileName(fileName);
    ASSERT_TRUE(document->isOpen());
    QTemporaryDir extracted;
    run("extract_chmLib", {libraryPath(fileName), extracted.path()});

    // Takes the object's length, its kind and its path from a row. Rows of another shape, such as
    // headings or paths that do not begin with a slash, do not match and are skipped.
    static const QRegularExpression line(QStringLiteral(R"(^\s*\d+\s+\d+\s+(\d+)\s+\w+ (file|dir)\t+(/.*)$)"));
    int compared = 0;
    for (const QString& row : run("enum_chmLib", {libraryPath(fileName)}).split(u'\n')) {
        const auto m = line.match(row);
        if (!m.hasMatch() || m.captured(2) != "file")
            continue;
        const QString path = m.captured(3);
        SCOPED_TRACE(path.toStdString());
        const auto content = document->content(path);
        // An object of length 0 reads as no content at all, not as an empty array.
        if (m.captured(1) == "0") {
            EXPECT_FALSE(content.has_value());
            continue;
        }
        // This has to stop the test, because the next line dereferences the value.
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(*content, readFile(extracted.path() + path));
        ++compared;
    }
    // The pages, sitemaps and the inner files the metadata comes from.
    EXPECT_GE(compared, 12);
}

// chmls's dump of a window: "60 TOC File   : toc.hhc (index value = 29)".
QString windowField(const QString& dump, const QString& offset)
{
    const QRegularExpression field(QStringLiteral("^%1 [^:]*: (.*) \\(index value").arg(offset),
                                   QRegularExpression::MultilineOption);
    const auto m = field.match(dump);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

// chmls's dump of a record: "(3)  Title from [options]          :Manual ", the record's bytes
// with their closing NUL.
QString systemField(const QString& dump, int code)
{
    // The capture ends before a NUL or a line break, so the quoted row gives "Manual" without the
    // closing NUL.
    const QRegularExpression field(QStringLiteral("^\\(%1\\)[^:]*:([^\\x{0}\\n]*)").arg(code),
                                   QRegularExpression::MultilineOption);
    const auto m = field.match(dump);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
}

TEST(ChmDocument, MetadataIsWhatChmlsShows)
{
    // The second file has no window, which leaves the system records as the source. Its title and
    // default topic differ from the first file's, so values read from the wrong file would be
    // noticed.
    Options withoutWindow = manual();
    withoutWindow.window = false;
    withoutWindow.title = QStringLiteral("Manual without window");
    withoutWindow.defaultTopic = QStringLiteral("sub/page.htm");
    for (const auto& [name, options] : {std::pair{QStringLiteral("windowed"), manual()}, std::pair{QStringLiteral("plain"), withoutWindow}}) {
        SCOPED_TRACE(name.toStdString());
        const QString fileName = libraryChm(name, options);
        const auto document = CHMDocument::initWithoutTOCWithFileName(fileName);
        const QString windows = run("chmls", {"printwindows", libraryPath(fileName)});
        const QString system = run("chmls", {"printsystem", libraryPath(fileName)});
        if (options.window) {
            // chmls labels the window fields by hexadecimal offset: 14, 60, 64 and 68 are the
            // bytes 20, 96, 100 and 104 of an entry.
            EXPECT_EQ(str(document->docTitle()), windowField(windows, "14"));
            EXPECT_EQ(str(document->tocPath()), windowField(windows, "60"));
            EXPECT_EQ(str(document->indexPath()), windowField(windows, "64"));
            EXPECT_EQ(str(document->homePath()), windowField(windows, "68"));
        } else {
            // The record codes are 3 for the title, 0 for the contents, 1 for the index and 2 for
            // the home page.
            EXPECT_EQ(str(document->docTitle()), systemField(system, 3));
            EXPECT_EQ(str(document->tocPath()), systemField(system, 0));
            EXPECT_EQ(str(document->indexPath()), systemField(system, 1));
            EXPECT_EQ(str(document->homePath()), systemField(system, 2));
        }
        // The static lookup works from the file name alone and must agree with the title given to
        // the compiler, with or without a window.
        EXPECT_EQ(str(CHMDocument::TitleForFile(fileName)), options.title);
    }
}

TEST(ChmDocument, RussianTitleIsReadInTheLanguagesCodePage)
{
    const QString russian = QString::fromUtf8("Справка");
    const quint32 cp1251 = *foundation::encodingForCharsetName("CP1251");
    Options options;
    // Without a window the title comes from a system record, whose bytes are decoded by the file's
    // language.
    options.window = false;
    options.lcid = 1049;
    options.title = russian;
    options.projectEncoding = cp1251;
    const auto document = CHMDocument::initWithoutTOCWithFileName(libraryChm("russian", options));
    EXPECT_EQ(str(document->docTitle()), russian);
    EXPECT_EQ(document->encodingName(), "CP1251");
    // Confirms that language 1049 really reached the compiled file, so the code page above was
    // derived from it.
    EXPECT_EQ(run("chmls", {"printsystem", libraryPath("russian.chm")}).contains("LCID from HHP file                : 1049"), true);
}

TEST(ChmDocument, BuildsContentsAndIndexInTheBackgroundThenNotifies)
{
    // The observers must be in place before the document is opened, or a quick build could finish
    // unheard.
    Notified notified;
    const auto document = CHMDocument::OpenDocument(libraryChm("manual", manual()));
    ASSERT_TRUE(notified.waitForBoth());
    // The order is part of the contract: contents first, then index.
    EXPECT_EQ(notified.names, QStringList({"toc", "idx"}));
    EXPECT_TRUE(document->tocIsReady());
    ASSERT_NE(document->tocItems(), nullptr);
    EXPECT_EQ(document->tocItems()->numberOfChildren(), 2);
    // Child 1 of the root is "Part", and child 1 of that is "Big"; indexes start at 0.
    EXPECT_EQ(document->tocItems()->childAtIndex(1)->childAtIndex(1)->name(), "Big");
    EXPECT_EQ(document->tocSource()->pageList().size(), 3u);
    ASSERT_NE(document->idxItems(), nullptr);
    QStringList groups;
    for (const auto& group : document->idxItems()->children())
        groups << group->name();
    // "10 rules" goes under "#" and "beta" under a capital B. The groups come out sorted although
    // the keywords were given as beta, Alpha, 10 rules.
    EXPECT_EQ(groups, QStringList({"#", "A", "B"}));
}

TEST(ChmDocument, CurrentDocumentIsKeptForItsNameAndReplacedForAnother)
{
    const QString first = libraryChm("first", manual());
    const QString second = libraryChm("second", manual());
    Notified notified;
    auto document = CHMDocument::OpenDocument(first);
    EXPECT_EQ(CHMDocument::OpenDocument(first), document);
    EXPECT_EQ(CHMDocument::CurrentDocument(), document);
    // A weak pointer watches the first document without keeping it alive. Once the test's own
    // reference is reset, only references held elsewhere can delay its end.
    const std::weak_ptr<CHMDocument> released = document;
    document.reset();
    const auto next = CHMDocument::OpenDocument(second);
    EXPECT_NE(next->fileName(), first);
    EXPECT_EQ(CHMDocument::CurrentDocument(), next);
    // The first build still runs to its end and says so; then the first document goes.
    ASSERT_TRUE(testsupport::waitUntil([&] { return notified.names.size() >= 4 && released.expired(); }));
}

TEST(ChmDocument, PathsAreNormalisedAndZoomPrefixesOnlyHtmlPages)
{
    const auto document = CHMDocument::initWithoutTOCWithFileName(libraryChm("manual", manual()));
    // The untouched bytes are read before any zooming, as the baseline for the comparisons below.
    const QByteArray intro = *document->content("/intro.htm");
    EXPECT_EQ(document->content("intro.htm"), intro);
    EXPECT_EQ(document->content("///intro.htm"), intro);
    // For exactly two slashes only agreement is required: content() and exist() must give the same
    // answer, whichever it is.
    EXPECT_EQ(document->content("//intro.htm").has_value(), document->exist("//intro.htm"));
    EXPECT_FALSE(document->content("/missing.htm"));
    EXPECT_FALSE(document->content(""));
    EXPECT_TRUE(document->exist("/intro.htm"));
    EXPECT_FALSE(document->exist("/missing.htm"));

    const QByteArray css = *document->content("style.css");
    document->zoomIn();
    // The digits come from single precision: 1.2f times 100 rounds to the float 120.00000763,
    // printed with six decimals as 120.000008. The same product in double would print 120.000005
    // and fail here.
    EXPECT_EQ(document->content("intro.htm"), "<style>body{-webkit-text-size-adjust: 120.000008%;}</style>" + intro);
    EXPECT_EQ(document->content("/two words.html")->left(7), "<style>");
    EXPECT_EQ(document->content("style.css"), css);
    // Inner files must keep their bytes while zoomed. The length 4 is given because the expected
    // bytes contain NULs, at which a plain literal would end.
    EXPECT_EQ(document->content("/#SYSTEM")->left(4), QByteArray("\x03\0\0\0", 4));
    document->zoomIn();
    document->zoomOut();
    // One step in and one out come back to 1.2 only within rounding, hence the tolerance.
    EXPECT_NEAR(document->zoomFactor(), 1.2f, 1e-6);
    document->zoomOut();
    // Back at the starting size the prefix is gone altogether, despite any rounding left by the
    // steps.
    EXPECT_EQ(document->content("intro.htm"), intro);
}

TEST(ChmDocument, HomePageFallsBackToCandidatesInTheFile)
{
    // With no window and no default topic the file names no home page, so the document has to look
    // for one. The last case expects "/index.html" although no such page was compiled: the final
    // fallback is not checked for existence.
    struct Case {
        const char* what;
        std::vector<chm_fixture::Page> pages;
        QString home;
    } const cases[] = {
        {"default.htm", {{"default.htm", "<html>d</html>"}, {"other.htm", "<html>o</html>"}}, "/default.htm"},
        {"index.htm before default.html", {{"default.html", "<html>d</html>"}, {"index.htm", "<html>i</html>"}}, "/index.htm"},
        {"no candidate", {{"other.htm", "<html>o</html>"}}, "/index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options options;
        options.window = false;
        options.defaultTopic.clear();
        options.withContents = options.withIndex = false;
        // Assigned, not appended: a default page left in the list could change which candidate is
        // found.
        options.pages = c.pages;
        const auto document = CHMDocument::initWithoutTOCWithFileName(libraryChm("home", options));
        EXPECT_EQ(str(document->homePath()), c.home);
        // The cases share the name home.chm, so each removes its file before the next one
        // compiles.
        QFile::remove(libraryPath("home.chm"));
    }
}

TEST(ChmDocument, FileWithoutContentsAndIndexIsReadyAtOnce)
{
    Options options;
    options.withContents = options.withIndex = false;
    Notified notified;
    const auto document = CHMDocument::OpenDocument(libraryChm("bare", options));
    // Checked without waiting: with nothing to build, the document is ready when OpenDocument
    // returns. Both notifications still arrive, so observers need no special case, and the trees
    // stay null.
    EXPECT_TRUE(document->tocIsReady());
    ASSERT_TRUE(notified.waitForBoth());
    EXPECT_EQ(document->tocItems(), nullptr);
    EXPECT_EQ(document->idxItems(), nullptr);
}

TEST(ChmDocument, FileThatIsNoHelpFileGivesAnEmptyDocument)
{
    // Nothing is compiled in this test, so it cannot count on the library folder being there.
    QDir().mkpath(foundation::documentsDirectory());
    QFile text(libraryPath("notes.chm"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The text begins with the signature of a real help file, so a check of the first four bytes
    // alone would accept it.
    text.write("ITSF but not really a help file");
    text.close();
    Notified notified;
    for (const QString& name : {QStringLiteral("notes.chm"), QStringLiteral("missing.chm")}) {
        const auto document = CHMDocument::OpenDocument(name);
        EXPECT_FALSE(document->isOpen());
        EXPECT_FALSE(document->content("/#SYSTEM"));
        EXPECT_FALSE(document->exist("/"));
        EXPECT_EQ(str(document->docTitle()), "<none>");
        EXPECT_EQ(str(document->homePath()), "<none>");
        // Ready here means that nothing more will come, so a caller does not wait for a build that
        // never starts.
        EXPECT_TRUE(document->tocIsReady());
    }
    // Queued notifications are delivered only when events run; without this the empty list would
    // prove nothing.
    testsupport::processEvents();
    EXPECT_TRUE(notified.names.isEmpty());
}

TEST(ChmDocument, ContentsAreReadInTheChosenEncoding)
{
    const quint32 cp1251 = *foundation::encodingForCharsetName("CP1251");
    const QString chapter = QString::fromUtf8("Глава");
    Options options;
    options.contents = {{chapter, "intro.htm", {}}};
    options.withIndex = false;
    const QString fileName = libraryChm("cyrillic", options);
    // The fixture writes its sitemaps in UTF-8; pages and contents follow the user's choice.
    CHMDocument::setCurrentDocumentEncoding(foundation::UTF8StringEncoding);
    Notified notified;
    const auto document = CHMDocument::OpenDocument(fileName);
    // Both notifications are expected although the file has no index.
    ASSERT_TRUE(notified.waitForBoth());
    EXPECT_EQ(document->tocItems()->childAtIndex(0)->name(), chapter);
    EXPECT_EQ(document->currentEncodingName(), foundation::charsetNameOfEncoding(foundation::UTF8StringEncoding));
    // Changing the encoding shows in the open document's encoding name at once, without opening it
    // again.
    CHMDocument::setCurrentDocumentEncoding(cp1251);
    EXPECT_EQ(document->currentEncodingName(), foundation::charsetNameOfEncoding(cp1251));
    EXPECT_EQ(CHMDocument::currentDocumentEncoding(), cp1251);
}

} // namespace
