// Books read the way the ePub reader reads them, without the screen: pandoc's books, and
// archives made to be broken or hostile.
#include "formats/EpubBook.h"

#include "EpubFixtures.h"
#include "platform/foundation/Paths.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

using namespace epubtest;

// Opens ePub files through EpubBook and judges it by what its delegate hears and by the chapter
// file it names. Each test makes its archives in the books folder, with pandoc or from paired
// lists of names and texts, then opens them with a stored place and moves about with previous,
// next and home. Heard gathers alerts and counts load requests, so a move that must do nothing
// shows as an unchanged count. A test that opens several books under fresh readers clears it
// before each one.
struct Heard : EpubBookDelegate {
    QList<EpubAlert> alerts;
    int loads = 0;
    void showAlert(EpubAlert alert) override { alerts << alert; }
    void loadChapter() override { ++loads; }
};

class EpubBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    // Pairs names and texts by position, so both lists need the same length and order; the archive
    // writer stops at the shorter one. The path is returned even if the tool failed, since ASSERT
    // cannot be used in a function that returns a value.
    QString made(const QString& name, const QStringList& names, const QStringList& texts)
    {
        const ToolRun run = craftedBook(path(name), names, texts);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return path(name);
    }
    // A sound book of `chapters` text files listed in that order under OEBPS.
    QString plainBook(const QString& name, int chapters)
    {
        QStringList names{QStringLiteral("META-INF/container.xml"), QStringLiteral("OEBPS/content.opf")};
        // The hrefs are relative to the package's folder, while the archive names below carry the
        // OEBPS prefix.
        QStringList hrefs, texts{container(QStringLiteral("OEBPS/content.opf"))};
        for (int n = 1; n <= chapters; ++n)
            hrefs << QStringLiteral("c%1.xhtml").arg(n);
        // The package text has to come before the chapter texts to line up with content.opf, the
        // second name. For two chapters the texts run container, package, chapter 1, chapter 2.
        texts << package(hrefs);
        for (int n = 1; n <= chapters; ++n) {
            names << QStringLiteral("OEBPS/c%1.xhtml").arg(n);
            texts << chapter(QStringLiteral("chapter %1").arg(n));
        }
        return made(name, names, texts);
    }
    QString chapterText(const EpubBook& book) const
    {
        // No chapter gives an empty string, so a check for contained text fails plainly instead of
        // reading through an empty optional.
        const std::optional<QString> file = book.chapterPath();
        return file ? QString::fromUtf8(ziptest::readAll(*file)) : QString();
    }

    // The books are made beside the work folder, in the test's own temporary directory.
    QString folder = QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("books"));
    // Readers keep a pointer to this; as a fixture member it outlives the readers that are local
    // to a test.
    Heard heard;
};

TEST_F(EpubBookTest, APandocBookReopensAtTheStoredChapterTruncatedAndOutOfRangeGivesTheFirst)
{
    const QString book = path(QStringLiteral("pandoc.epub"));
    const ToolRun made = pandocBook(book, 4);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // Has the book judged by an outside checker first, so that a later failure points at the
    // reader and not at the input.
    const ToolRun check = epubcheck(book);
    ASSERT_EQ(check.exitCode, 0) << check.output.toStdString();

    EpubBook reader(&heard);
    // The place is stored as a fraction: 2.7 is cut to 2, not rounded to 3. The title page takes
    // index 0, so index 2 is chapter 2.
    reader.open(book, 2.7);
    EXPECT_TRUE(heard.alerts.isEmpty());
    EXPECT_EQ(heard.loads, 1);
    EXPECT_EQ(reader.chapterCount(), 5) << "the title page, then the four chapters";
    EXPECT_EQ(reader.pageNumber(), 2);
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("The text of chapter 2."))) << chapterText(reader).toStdString();
    EXPECT_TRUE(reader.rootPath().endsWith(QStringLiteral("/UnzippedEpub/EPUB/")));

    // With five chapters the valid indexes are 0 to 4. 4.99 is cut to 4, the last one, and -0.5 to
    // 0, while -1.0 and 5.0 lie outside and give the first. Turning NaN, infinity or 1e12 into an
    // int is undefined in C++, so the range has to be settled on the double before any conversion.
    const struct {
        std::optional<double> y;
        int page;
    } stored[] = {{std::nullopt, 0}, {0.0, 0}, {4.99, 4}, {-0.5, 0}, {-1.0, 0}, {5.0, 0}, {1e12, 0},
                  {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& [y, page] : stored) {
        // In the trace, -999 marks the case with no stored place.
        SCOPED_TRACE(y ? *y : -999);
        // The same reader opens the book again each time, so a page left from the round before
        // must not show through.
        reader.open(book, y);
        EXPECT_EQ(reader.pageNumber(), page);
    }
}

TEST_F(EpubBookTest, PreviousAndNextStopAtTheSpineEndsAndHomeAlwaysLoads)
{
    EpubBook reader(&heard);
    reader.open(plainBook(QStringLiteral("three.epub"), 3), 0);
    ASSERT_EQ(heard.loads, 1);

    reader.previous();
    EXPECT_EQ(heard.loads, 1) << "nothing before the first chapter";
    reader.next();
    reader.next();
    EXPECT_EQ(reader.pageNumber(), 2);
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("chapter 3")));
    // Already at the last chapter, so neither the page nor the count moves: one load from open and
    // two from the moves before make 3.
    reader.next();
    EXPECT_EQ(reader.pageNumber(), 2);
    EXPECT_EQ(heard.loads, 3) << "nothing after the last";
    // Both calls load, the second one even though the first chapter is already shown, which takes
    // the count from 3 to 5.
    reader.home();
    reader.home();
    EXPECT_EQ(reader.pageNumber(), 0);
    EXPECT_EQ(heard.loads, 5);
}

TEST_F(EpubBookTest, AHostileBookWritesAndNamesNothingOutsideItsFolder)
{
    // Only the first href is sound. The others try to leave by climbing, by an absolute path, by a
    // URL with a scheme or by encoded slashes. From OEBPS, "../../x" goes up once to the work
    // folder and once more out of it.
    const QStringList hrefs{QStringLiteral("ok.xhtml"), QStringLiteral("../../x"), QStringLiteral("../../../../../../etc/hostname"),
                            QStringLiteral("/etc/hostname"), QStringLiteral("file:///etc/hostname"),
                            QStringLiteral("..%2F..%2Fx"), QStringLiteral("http://127.0.0.1/x.xhtml"),
                            QStringLiteral("sub/../../../x")};
    // The entry names climb too, and one is absolute. The plain "x" at the top gives a reader that
    // merely dropped the ".." parts a real file to hit, which the checks below would notice.
    const QString book = made(QStringLiteral("hostile.epub"),
                              {QStringLiteral("../escaped.txt"), QStringLiteral("../../escaped2.txt"),
                               QStringLiteral("/tmp/absolute-epub-entry.txt"), QStringLiteral("META-INF/container.xml"),
                               QStringLiteral("OEBPS/content.opf"), QStringLiteral("OEBPS/ok.xhtml"), QStringLiteral("x")},
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                               container(QStringLiteral("OEBPS/content.opf")), package(hrefs), chapter(QStringLiteral("ok")),
                               QStringLiteral("outside")});
    // Clears a file left by an earlier run, so that the check after opening speaks of this run
    // alone.
    QFile::remove(QStringLiteral("/tmp/absolute-epub-entry.txt"));

    EpubBook reader(&heard);
    reader.open(book, 0);
    EXPECT_EQ(heard.loads, 1);
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("ok")));

    // Every file written lies in the work folder; the hostile names land inside it, if at all.
    const QString temporary = foundation::temporaryDirectory();
    QDirIterator everything(QDir(temporary).absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (everything.hasNext()) {
        const QString file = everything.next();
        // The slash is part of the comparison; without it a sibling whose name merely begins like
        // the folder's would pass.
        EXPECT_TRUE(file.startsWith(reader.workFolder() + '/') || file.startsWith(folder + '/')) << file.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute-epub-entry.txt")));

    // Starts at 1 because the sound chapter was checked after opening. A refused href keeps its
    // place in the spine: next still moves on to it, and only the path is missing.
    for (int n = 1; n < hrefs.size(); ++n) {
        reader.next();
        SCOPED_TRACE(hrefs[n].toStdString());
        EXPECT_EQ(reader.pageNumber(), n);
        EXPECT_EQ(reader.chapterPath(), std::nullopt);
    }
}

TEST_F(EpubBookTest, AHostilePackagePathIsNotFound)
{
    for (const QString& fullPath : {QStringLiteral("../content.opf"), QStringLiteral("/etc/hostname"),
                                    QStringLiteral("OEBPS/../../content.opf")}) {
        SCOPED_TRACE(fullPath.toStdString());
        // Resets both the alerts and the load count, so each path is judged alone.
        heard = {};
        // The package is there too, one folder up, where the path would reach it.
        ASSERT_TRUE(ziptest::writeFile(QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("content.opf")),
                                       package({QStringLiteral("books/c.xhtml")}).toUtf8()));
        EpubBook reader(&heard);
        // The archive holds nothing but the container, so a package could only come from outside.
        // The refusal has to look just like a missing file, with one alert and no load.
        reader.open(made(QStringLiteral("outside-package.epub"), {QStringLiteral("META-INF/container.xml")},
                         {container(fullPath)}),
                    0);
        EXPECT_EQ(heard.alerts, QList<EpubAlert>{EpubAlert::OPFFileNotFound});
        EXPECT_EQ(heard.loads, 0);
    }
}

TEST_F(EpubBookTest, BrokenBooksRaiseTheirAlertAndShowNoChapter)
{
    ASSERT_TRUE(ziptest::writeFile(path(QStringLiteral("text.epub")), "not an archive at all"));
    // An empty alert list means the book fails silently. The books are made while this table is
    // filled, before the first is opened. The cut of 12 characters takes the whole closing package
    // tag, which is 10 long, and the last 2 of the closing spine tag, so the manifest and the
    // itemref come through complete.
    const struct {
        QString book;
        QList<EpubAlert> alerts;
    } cases[] = {
        {path(QStringLiteral("text.epub")), {EpubAlert::RootFileNotValid}},
        {made(QStringLiteral("nocontainer.epub"), {QStringLiteral("OEBPS/content.opf")}, {package({QStringLiteral("a.xhtml")})}),
         {EpubAlert::RootFileNotValid}},
        {made(QStringLiteral("nopackage.epub"), {QStringLiteral("META-INF/container.xml")}, {container(QStringLiteral("content.opf"))}),
         {EpubAlert::OPFFileNotFound}},
        {made(QStringLiteral("nofullpath.epub"), {QStringLiteral("META-INF/container.xml")},
              {QStringLiteral("<container><rootfiles><rootfile/></rootfiles></container>")}),
         {EpubAlert::OPFFileNotFound}},
        {made(QStringLiteral("norootfile.epub"), {QStringLiteral("META-INF/container.xml")}, {QStringLiteral("<container/>")}), {}},
        // A package whose names carry a prefix is not one this reader knows.
        {made(QStringLiteral("prefixed.epub"), {QStringLiteral("META-INF/container.xml"), QStringLiteral("p.opf"), QStringLiteral("a.xhtml")},
              {container(QStringLiteral("p.opf")), package({QStringLiteral("a.xhtml")}, QStringLiteral("opf:")), chapter("a")}),
         {}},
        // Cut off before the package ends: the manifest read stands, but nothing is shown.
        {made(QStringLiteral("cut.epub"), {QStringLiteral("META-INF/container.xml"), QStringLiteral("p.opf")},
              {container(QStringLiteral("p.opf")), package({QStringLiteral("a.xhtml")}).chopped(12)}),
         {}},
    };
    // Whatever alert is expected, even none, there must be no load request and no chapter path.
    for (const auto& [book, alerts] : cases) {
        SCOPED_TRACE(book.toStdString());
        heard = {};
        EpubBook reader(&heard);
        reader.open(book, 0);
        EXPECT_EQ(heard.alerts, alerts);
        EXPECT_EQ(heard.loads, 0);
        EXPECT_EQ(reader.chapterPath(), std::nullopt);
    }
}

TEST_F(EpubBookTest, ANotArchiveAfterAGoodBookNeverShowsTheEarlierBook)
{
    EpubBook reader(&heard);
    reader.open(plainBook(QStringLiteral("good.epub"), 2), 0);
    ASSERT_TRUE(reader.chapterPath());
    ASSERT_TRUE(ziptest::writeFile(path(QStringLiteral("bad.epub")), "plain text"));
    // Uses the same reader on purpose: the chapter list and the files unpacked from the good book
    // must both be gone, though the new file yields nothing to replace them.
    reader.open(path(QStringLiteral("bad.epub")), 0);
    EXPECT_EQ(heard.alerts, QList<EpubAlert>{EpubAlert::RootFileNotValid});
    EXPECT_EQ(reader.chapterPath(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(QDir(reader.workFolder()).filePath(QStringLiteral("OEBPS/c1.xhtml"))));
}

TEST_F(EpubBookTest, SpineAndManifestReadAsWritten)
{
    // Two items share the id "a", one has no id, and one sits in the metadata, outside the
    // manifest. The spine names b, nothing, an unknown id and a, which leaves three chapters.
    const QString opf = QStringLiteral(
        "<package><metadata><item id='m' href='meta.xhtml'/></metadata>"
        "<manifest><item id='a' href='old.xhtml'/><item id='a' href='a.xhtml'/><item href='no-id.xhtml'/>"
        "<item id='b' href='sp%20ace.xhtml#part'/></manifest>"
        "<spine toc='ncx'><itemref idref='b' linear='no'/><itemref/><itemref idref='missing'/><itemref idref='a'/></spine></package>");
    EpubBook reader(&heard);
    // The archive holds "sp ace.xhtml", so the href "sp%20ace.xhtml#part" finds it only once the
    // escape is decoded and the fragment dropped.
    reader.open(made(QStringLiteral("odd.epub"),
                     {QStringLiteral("META-INF/container.xml"), QStringLiteral("p.opf"), QStringLiteral("a.xhtml"),
                      QStringLiteral("sp ace.xhtml")},
                     {container(QStringLiteral("p.opf")), opf, chapter("the a"), chapter("the b")}),
                0);
    EXPECT_EQ(reader.chapterCount(), 3) << "an itemref without idref is skipped; non-linear ones are chapters";
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("the b"))) << "an href is a URL reference";
    reader.next();
    EXPECT_EQ(reader.chapterPath(), std::nullopt) << "an idref the manifest lacks names nothing";
    reader.next();
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("the a"))) << "a later item of the same id replaces it";
}

TEST_F(EpubBookTest, TwoRootfilesAreReadInTurnAndTheLastIsShown)
{
    const QString twoRoots = QStringLiteral("<container><rootfiles><rootfile full-path='one/p.opf'/>"
                                            "<rootfile full-path='two/p.opf'/></rootfiles></container>");
    EpubBook reader(&heard);
    // Both packages list an a.xhtml with different text, so the text read shows which folder the
    // href was resolved against. The stored place 1 is past the end of the first package, which
    // has one chapter, but valid in the second, which has two.
    reader.open(made(QStringLiteral("two.epub"),
                     {QStringLiteral("META-INF/container.xml"), QStringLiteral("one/p.opf"), QStringLiteral("one/a.xhtml"),
                      QStringLiteral("two/p.opf"), QStringLiteral("two/a.xhtml"), QStringLiteral("two/b.xhtml")},
                     {twoRoots, package({QStringLiteral("a.xhtml")}), chapter("first package"),
                      package({QStringLiteral("a.xhtml"), QStringLiteral("b.xhtml")}), chapter("second package"), chapter("b")}),
                1);
    // One load for each package; count and page then belong to the second alone.
    EXPECT_EQ(heard.loads, 2);
    EXPECT_EQ(reader.chapterCount(), 2);
    EXPECT_EQ(reader.pageNumber(), 1);
    reader.previous();
    EXPECT_TRUE(chapterText(reader).contains(QStringLiteral("second package")));
}

} // namespace
