// The CHM reader pushed on a real navigation stack over the application's store, reading help
// files compiled by chmcmd through the itss scheme in the web engine.
#include "books/CHMBrowserController.h"

#include "books/IndexController.h"
#include "books/ReaderChrome.h"
#include "books/TableOfContentController.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "formats/CHMDocument.h"
#include "formats/CHMIndex.h"
#include "formats/LinkItem.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "preview/NSStringEncoding.h"
#include "preview/PreviewScreenFixture.h"
#include "preview/TextEncodingViewControllers.h"
#include "readers/ITSSProtocol.h"
#include "support/ChmFixture.h"
#include "support/EventLoop.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;
using chm_fixture::Entry;

// Encodings are numbered as NSStringEncoding does, the form in which documents, the picker and the
// recent list hold them.
constexpr quint32 kLatin1 = 5;
constexpr quint32 kWindowsCyrillic = 11;
const QString kRussian = QStringLiteral("Привет, мир");

// The web engine learns of the scheme before the test main makes the application object.
const bool kSchemeRegistered = [] {
    // The initialiser of a namespace constant runs before main, which is the point of the lambda;
    // the constant itself just gives it a place to run.
    ITSSProtocol::registerScheme();
    return true;
}();

// Puts the text in twice, as heading and in a sentence, so a test can search the page for it. The
// conversion to Latin-1 can't carry Cyrillic, which is why russian() spells its bytes out.
QByteArray page(const QString& text)
{
    return QStringLiteral("<html><body><h1>%1</h1><p>Text of %1.</p></body></html>").arg(text).toLatin1();
}

// Intro, Chapter 1 with two sections (the first an anchor in its chapter's page), Chapter 2, and
// a heading without a page of its own; one page stands outside the contents.
chm_fixture::Options manual()
{
    chm_fixture::Options options;
    options.title = QStringLiteral("Reader Manual");
    options.pages = {{QStringLiteral("intro.htm"), page(QStringLiteral("Intro page"))},
                     {QStringLiteral("ch1.htm"), page(QStringLiteral("Chapter one")) + "<a name=\"s1\">Section one</a>"},
                     {QStringLiteral("ch1s2.htm"), page(QStringLiteral("Section two"))},
                     {QStringLiteral("ch2.htm"), page(QStringLiteral("Chapter two"))},
                     {QStringLiteral("notes.htm"), page(QStringLiteral("Notes page"))},
                     {QStringLiteral("extra.htm"), page(QStringLiteral("Extra page"))}};
    // The order here is the order in which the page buttons walk: intro, ch1, ch1s2, ch2, notes.
    // Section 1.1 shares a page with its chapter and Appendix has no page, so neither adds a stop,
    // and extra.htm is left out on purpose.
    options.contents = {{QStringLiteral("Intro"), QStringLiteral("intro.htm"), {}},
                        {QStringLiteral("Chapter 1"),
                         QStringLiteral("ch1.htm"),
                         {{QStringLiteral("Section 1.1"), QStringLiteral("ch1.htm#s1"), {}},
                          {QStringLiteral("Section 1.2"), QStringLiteral("ch1s2.htm"), {}}}},
                        {QStringLiteral("Chapter 2"), QStringLiteral("ch2.htm"), {}},
                        {QStringLiteral("Appendix"), QString(), {{QStringLiteral("Notes"), QStringLiteral("notes.htm"), {}}}}};
    options.keywords = {{QStringLiteral("chapters"), QStringLiteral("ch1.htm"), {}},
                        {QStringLiteral("notes"), QStringLiteral("notes.htm"), {}},
                        {QStringLiteral("section two"), QStringLiteral("ch1s2.htm"), {}}};
    return options;
}

// One page of Russian text in the Windows Cyrillic code page, which Latin-1 reads wrong.
chm_fixture::Options russian()
{
    chm_fixture::Options options;
    // These bytes are the text of kRussian in the Windows Cyrillic code page. A hex escape takes
    // in as many hex digits as follow it, so the comma and the angle bracket after the words also
    // serve to end one.
    options.pages = {{QStringLiteral("ru.htm"), "<html><body><p>\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0</p></body></html>"}};
    options.defaultTopic = QStringLiteral("ru.htm");
    options.contents = {{QStringLiteral("Russian"), QStringLiteral("ru.htm"), {}}};
    return options;
}

// Whatever document an earlier test left current, every test starts with files of new names.
int g_documents = 0;

// Runs the reader on a navigation stack with a store beneath it. A test normally goes through
// build, which compiles a help file, document, which files it in the library, and open, which
// pushes the reader and waits for it. After that, andWait wraps each action that loads a page,
// because the web engine finishes loads later, on the event loop.
class CHMReaderTest : public previewtest::StackOverStoreTest {
protected:
    void SetUp() override
    {
        StackOverStoreTest::SetUp();
        ITSSProtocol::registerClass();
        // The encoding belongs to the process: a test that picks one must not read the next.
        CHMDocument::setCurrentDocumentEncoding(kLatin1);
    }
    // Takes things down in the reverse order of their use: the window with its screens first, then
    // the events still pending, then the scheme the pages were loaded through, and the store last.
    void TearDown() override
    {
        window.reset();
        testsupport::processEvents();
        ITSSProtocol::unregisterClass();
        // An idle hide takes the status bar away for the whole process.
        ui::Application::sharedApplication().setStatusBarHidden(false);
        StackOverStoreTest::TearDown();
    }

    // Counts g_documents up before naming the file, so the first one is book1. A failed compile is
    // recorded as a test failure and gives an empty path, since an ASSERT can't be used in a
    // function that returns a value.
    QString build(const chm_fixture::Options& options)
    {
        const auto chm = chm_fixture::buildChm(projects.path(), QStringLiteral("book%1").arg(++g_documents), options);
        EXPECT_TRUE(chm.has_value()) << (chm ? QString() : chm.error()).toStdString();
        return chm.value_or(QString());
    }

    // A saved document of the library whose file is the help file at `chm`.
    Attachment* document(const QString& chm, std::optional<qint64> encoding = std::nullopt)
    {
        auto* made = context->insertNewObject<Attachment>();
        made->setName(QStringLiteral("Help %1").arg(g_documents));
        made->setExt(QStringLiteral("chm"));
        // The counter makes each creation time differ by a second: document 3 gets 1'700'000'003.
        // The library path is asked for after these fields are set, and QFile::copy refuses to
        // overwrite, so two documents must not end up with the same path.
        made->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000 + g_documents, Qt::UTC));
        made->setEncoding(encoding);
        EXPECT_TRUE(context->save());
        EXPECT_TRUE(QFile::copy(chm, MyStringsExp::getFilePathForAttachment(*made)));
        return made;
    }

    // Pushes the reader and waits until its first page ended and its lists are there.
    CHMBrowserController& open(Attachment* shown)
    {
        // The reader gets the fixture's manual clock, so its idle hiding moves on when a test
        // advances the clock and never by itself during a slow load.
        auto* screen = new CHMBrowserController(&clock);
        screen->setAttachment(shown);
        loads = 0;
        // Connected after the counter is cleared and before the push, so the end of the first load
        // can't be missed.
        QObject::connect(screen, &CHMBrowserController::pageLoadEnded, [this] { ++loads; });
        nav->pushViewController(screen, true);
        reader = screen;
        // Waits for both conditions, because the page and the contents lists may be ready at
        // different times. Tests read the bars and lists straight afterwards.
        EXPECT_TRUE(testsupport::waitUntil([&] { return loads > 0 && screen->document()->tocIsReady(); }));
        testsupport::processEvents();
        return *screen;
    }
    // Runs `step` and waits for the page load it starts to end.
    void andWait(const std::function<void()>& step)
    {
        // The count is taken before the step runs, so a load that ends inside the step is still
        // noticed. Starting from the current count also keeps earlier loads from satisfying the
        // wait.
        const int before = loads;
        step();
        ASSERT_TRUE(testsupport::waitUntil([&] { return loads > before; }));
    }

    QVariant evaluate(const QString& script)
    {
        // The answer comes through a callback, later. The optional tells "no answer yet" from an
        // answer that is itself null, which a plain QVariant could not.
        std::optional<QVariant> answer;
        reader->webView()->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVariant());
    }
    // Asks the engine for the text as shown, after decoding, so it also reveals a wrong encoding.
    // A page without a body gives an empty text instead of a script error.
    QString pageText() { return evaluate(QStringLiteral("document.body ? document.body.innerText : ''")).toString(); }
    // The contents entry that belongs to the page on screen. The placeholder stands for a page
    // that has no entry, so the tests can compare plain strings.
    QString current() { return reader->currentItem() ? reader->currentItem()->name() : QStringLiteral("(none)"); }

    // Gives null when the top screen is of another type, so a test can check for the expected
    // screen and use it in one go.
    template <typename Screen>
    Screen* top()
    {
        return qobject_cast<Screen*>(nav->topViewController());
    }
    // Asks the data source for its cells directly, so rows that are scrolled out of sight are
    // included as well. A section without rows gives an empty list.
    QStringList rows(ui::TableViewDataSource& source, ui::TableView& table, int section = 0)
    {
        QStringList names;
        for (int row = 0; row < source.tableViewNumberOfRowsInSection(table, section); ++row)
            names << source.tableViewCellForRowAtIndexPath(table, {section, row})->textLabel()->text();
        return names;
    }

    QTemporaryDir projects;
    // Doesn't own the reader: the pointer turns null by itself when the navigation stack destroys
    // the screen.
    QPointer<CHMBrowserController> reader;
    foundation::ManualClock clock;
    // Counts loads that ended, including those that failed, so a test can wait for a missing page
    // too.
    int loads = 0;
};

TEST(CHMReaderAddresses, PathsBecomeItssAddressesAndComeBack)
{
    struct Case {
        QString path;
        QString url;
        QString back;
    };
    // The path that comes back isn't quite the one that went in: a leading slash is dropped, so
    // "/sub/ch1.htm#s1" returns as "sub/ch1.htm#s1". The anchor stays a fragment and is not
    // escaped, a space becomes %20, and Cyrillic letters are escaped as UTF-8, two bytes each.
    const Case cases[] = {
        {QStringLiteral("intro.htm"), QStringLiteral("itss://chm/intro.htm"), QStringLiteral("intro.htm")},
        {QStringLiteral("/sub/ch1.htm#s1"), QStringLiteral("itss://chm/sub/ch1.htm#s1"), QStringLiteral("sub/ch1.htm#s1")},
        {QStringLiteral("my page.htm"), QStringLiteral("itss://chm/my%20page.htm"), QStringLiteral("my page.htm")},
        {QStringLiteral("стр.htm"), QStringLiteral("itss://chm/%D1%81%D1%82%D1%80.htm"), QStringLiteral("стр.htm")},
    };
    for (const Case& c : cases) {
        const QUrl url = CHMBrowserController::composeURL(c.path);
        EXPECT_TRUE(url.isValid()) << c.path.toStdString();
        // Compared in fully encoded form, because the default text of a QUrl may show escaped
        // characters decoded and hide a difference.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.url);
        EXPECT_EQ(CHMBrowserController::extractPathFromURL(url), c.back);
    }
}

TEST_F(CHMReaderTest, OpensTheHomePageAndStepsThroughThePagesInContentsOrder)
{
    CHMBrowserController& screen = open(document(build(manual())));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Intro page")));
    EXPECT_EQ(current(), QStringLiteral("Intro"));
    EXPECT_TRUE(screen.mBarButtonToc()->isEnabled());
    EXPECT_TRUE(screen.mBarButtonIndex()->isEnabled());
    // On the first page there is neither a page before it nor any history, so both ways back are
    // off.
    EXPECT_FALSE(screen.pageupButton()->isEnabled());
    EXPECT_FALSE(screen.backButton()->isEnabled());

    // Section 1.1 is an anchor in its chapter's page: the page list steps over it.
    const QStringList expected{QStringLiteral("Chapter 1"), QStringLiteral("Section 1.2"), QStringLiteral("Chapter 2"),
                               QStringLiteral("Notes")};
    // Checked beside the entry names, so the page shown and the entry marked as current can't
    // drift apart unnoticed.
    const QStringList texts{QStringLiteral("Chapter one"), QStringLiteral("Section two"), QStringLiteral("Chapter two"),
                            QStringLiteral("Notes page")};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // Checked before each step, so the button has to stay on through Chapter 2 and, as the
        // check after the loop shows, go off at Notes.
        ASSERT_TRUE(screen.pagedownButton()->isEnabled()) << i;
        andWait([&] { screen.goNextPage(); });
        EXPECT_EQ(current(), expected[i]);
        EXPECT_TRUE(pageText().contains(texts[i])) << texts[i].toStdString();
    }
    EXPECT_FALSE(screen.pagedownButton()->isEnabled());
    EXPECT_TRUE(screen.pageupButton()->isEnabled());
    // Going to the previous page is a new load and adds to the history. That is why Back leads
    // from Chapter 2 to Notes afterwards, not to a page before it.
    andWait([&] { screen.goPrevPage(); });
    EXPECT_EQ(current(), QStringLiteral("Chapter 2"));

    // The history goes back over the page just left, and forward again.
    EXPECT_TRUE(screen.backButton()->isEnabled());
    andWait([&] { screen.goBackInHistory(); });
    EXPECT_EQ(current(), QStringLiteral("Notes"));
    EXPECT_TRUE(screen.forwardButton()->isEnabled());
    andWait([&] { screen.goHome(); });
    EXPECT_EQ(current(), QStringLiteral("Intro"));
}

TEST_F(CHMReaderTest, AnchorsQueriesAndPagesOutsideTheContentsFindTheirEntry)
{
    CHMBrowserController& screen = open(document(build(manual())));
    struct Case {
        QString path;
        QString item;
    };
    // An anchor with an entry of its own finds that entry, and an unknown anchor falls back to the
    // entry of its page. A query and a leading slash don't hinder the match. The rows run one
    // after another in the same reader, and extra.htm has to stay last because the checks after
    // the loop start from it.
    const Case cases[] = {
        {QStringLiteral("ch1.htm#s1"), QStringLiteral("Section 1.1")},
        {QStringLiteral("ch1s2.htm#nowhere"), QStringLiteral("Section 1.2")},
        {QStringLiteral("ch2.htm?from=index"), QStringLiteral("Chapter 2")},
        {QStringLiteral("/notes.htm"), QStringLiteral("Notes")},
        {QStringLiteral("extra.htm"), QStringLiteral("(none)")},
    };
    for (const Case& c : cases) {
        andWait([&] { screen.loadPath(c.path); });
        EXPECT_EQ(current(), c.item) << c.path.toStdString();
    }
    // A page outside the contents counts as the first: no previous, and next is the second.
    EXPECT_TRUE(pageText().contains(QStringLiteral("Extra page")));
    EXPECT_FALSE(screen.pageupButton()->isEnabled());
    // Counted as the first page, extra.htm stands at position 0, so next goes to position 1, which
    // is Chapter 1 and not Intro.
    andWait([&] { screen.goNextPage(); });
    EXPECT_EQ(current(), QStringLiteral("Chapter 1"));

    // A path the file does not hold fails without a word and leaves the page as it was.
    const int before = loads;
    screen.loadPath(QStringLiteral("missing.htm"));
    // The end of a load is also signalled when it failed, which gives this wait something to wait
    // for. Without it, the check of the page text could run before the failure was dealt with.
    ASSERT_TRUE(testsupport::waitUntil([&] { return loads > before; }));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Chapter one")));
    EXPECT_TRUE(previewtest::alertsOnScreen().isEmpty());
}

TEST_F(CHMReaderTest, TheContentsOpenAtTheLevelOfThePageRead)
{
    CHMBrowserController& screen = open(document(build(manual())));
    // The contents open at the entry of the current page, so a page from inside Chapter 1 has to
    // be loaded first.
    andWait([&] { screen.loadPath(QStringLiteral("ch1s2.htm")); });
    screen.navToTOC();
    testsupport::processEvents();

    const QList<ui::ViewController*> stack = nav->viewControllers();
    // From the bottom: the screen the fixture starts with, the reader, the top level of the
    // contents and the level of Chapter 1. Both levels are pushed at once, so Back can climb from
    // the inner to the outer.
    ASSERT_EQ(stack.size(), 4);
    auto* outer = qobject_cast<TableOfContentController*>(stack[2]);
    auto* inner = qobject_cast<TableOfContentController*>(stack[3]);
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer->lbTitle()->text(), QStringLiteral("Table Of Contents"));
    EXPECT_EQ(inner->lbTitle()->text(), QStringLiteral("Chapter 1"));
    EXPECT_EQ(rows(*inner, *inner->tableView()), (QStringList{QStringLiteral("Section 1.1"), QStringLiteral("Section 1.2")}));

    // Back climbs the tree.
    inner->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), outer);
    EXPECT_EQ(rows(*outer, *outer->tableView()),
              (QStringList{QStringLiteral("Intro"), QStringLiteral("Chapter 1"), QStringLiteral("Chapter 2"),
                           QStringLiteral("Appendix")}));

    // A page outside the contents opens them at the top.
    outer->cancel();
    testsupport::processEvents();
    andWait([&] { screen.loadPath(QStringLiteral("extra.htm")); });
    screen.navToTOC();
    testsupport::processEvents();
    // With no entry to open at, a single contents level lies on the reader, so the stack is one
    // shorter than before.
    EXPECT_EQ(nav->viewControllers().size(), 3);
    ASSERT_NE(top<TableOfContentController>(), nullptr);
    // Compares the item itself and not a title, which proves that the list stands at the root of
    // this document's tree.
    EXPECT_EQ(top<TableOfContentController>()->rootItem(), screen.document()->tocItems());
}

TEST_F(CHMReaderTest, TheContentsDrillDownAndLoadTheChosenPage)
{
    CHMBrowserController& screen = open(document(build(manual())));
    screen.navToTOC();
    testsupport::processEvents();
    TableOfContentController* contents = top<TableOfContentController>();
    ASSERT_NE(contents, nullptr);
    ui::TableView& table = *contents->tableView();
    using Accessory = ui::TableViewCellAccessoryType;
    const auto accessory = [&](int row) { return contents->tableViewCellForRowAtIndexPath(table, {0, row})->accessoryType(); };
    // Row 0, Intro, has nothing below it. Row 1, Chapter 1, has two sections and so gets the
    // button that leads down to them.
    EXPECT_EQ(accessory(0), Accessory::None);
    EXPECT_EQ(accessory(1), Accessory::DetailDisclosureButton);

    // A heading without a page drills down on a tap instead of loading.
    contents->tableViewDidSelectRowAtIndexPath(table, {0, 3});
    testsupport::processEvents();
    ASSERT_NE(top<TableOfContentController>(), contents);
    EXPECT_EQ(top<TableOfContentController>()->lbTitle()->text(), QStringLiteral("Appendix"));
    top<TableOfContentController>()->cancel();
    testsupport::processEvents();

    // Chapter 1 has both a page and sections: a tap on the row would load the page, so the way
    // down goes through the accessory button.
    contents->tableViewAccessoryButtonTappedForRowWithIndexPath(table, {0, 1});
    testsupport::processEvents();
    TableOfContentController* chapter = top<TableOfContentController>();
    ASSERT_NE(chapter, contents);
    EXPECT_EQ(chapter->lbTitle()->text(), QStringLiteral("Chapter 1"));

    // A page chosen two levels down: the reader is on top again, with that page.
    andWait([&] { chapter->tableViewDidSelectRowAtIndexPath(*chapter->tableView(), {0, 1}); });
    EXPECT_EQ(nav->topViewController(), &screen);
    // Both contents levels have been taken off, not just the upper one, which leaves the start
    // screen and the reader.
    EXPECT_EQ(nav->viewControllers().size(), 2);
    EXPECT_EQ(current(), QStringLiteral("Section 1.2"));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Section two")));
}

TEST_F(CHMReaderTest, TheIndexShowsLetterGroupsAndFiltersByPrefix)
{
    // Deliberately out of order and in mixed case, with one entry that starts with a digit, so
    // sorting and grouping both have something to do.
    const std::vector<Entry> keywords{{QStringLiteral("beta"), QStringLiteral("b.htm"), {}},
                                      {QStringLiteral("Alpha"), QStringLiteral("a.htm"), {}},
                                      {QStringLiteral("10 rules"), QStringLiteral("r.htm"), {}},
                                      {QStringLiteral("apple"), QStringLiteral("p.htm"), {}},
                                      {QStringLiteral("Apple Pie"), QStringLiteral("pie.htm"), {}}};
    // Built from the sitemap text directly, so this test needs no compiled help file and no page
    // load.
    const CHMIndex built(chm_fixture::sitemap(keywords, true), QStringLiteral("iso_8859_1"));
    auto* index = new IndexController(nullptr, built.rootItems());
    nav->pushViewController(index, false);
    testsupport::processEvents();
    ui::TableView& table = *index->tableView();
    ui::SearchBar& search = *index->searchBar();

    // Entries that don't start with a letter, here "10 rules", are gathered under "#", which comes
    // before the letters.
    const QStringList letters{QStringLiteral("#"), QStringLiteral("A"), QStringLiteral("B")};
    // Used twice, at the start and after the search is cancelled, to show that a search leaves the
    // full index unchanged.
    const auto showsFullIndex = [&] {
        EXPECT_EQ(index->numberOfSectionsInTableView(table), 3);
        for (int section = 0; section < 3; ++section)
            EXPECT_EQ(index->tableViewTitleForHeaderInSection(table, section), letters[section]);
        EXPECT_EQ(index->sectionIndexTitlesForTableView(table), letters);
        EXPECT_EQ(rows(*index, table, 1),
                  (QStringList{QStringLiteral("Alpha"), QStringLiteral("apple"), QStringLiteral("Apple Pie")}));
    };
    showsFullIndex();
    EXPECT_EQ(index->lbTitle()->text(), QStringLiteral("Index"));

    index->searchBarTextDidBeginEditing(search);
    EXPECT_TRUE(search.showsCancelButton());
    // The letter strip goes as soon as editing begins, before anything is typed.
    EXPECT_TRUE(index->sectionIndexTitlesForTableView(table).isEmpty());

    struct Case {
        QString text;
        QStringList listed;
    };
    // The match ignores case and looks at the start of the keyword: "ap" finds both apples but not
    // Alpha. The space in "APPLE " counts, which leaves Apple Pie alone, and "apples" finds
    // nothing because no keyword is that long a match. An empty text lists the whole index as one
    // flat section, without groups.
    const Case cases[] = {
        {QStringLiteral("ap"), {QStringLiteral("apple"), QStringLiteral("Apple Pie")}},
        {QStringLiteral("APPLE "), {QStringLiteral("Apple Pie")}},
        {QStringLiteral("apples"), {}},
        {QStringLiteral("1"), {QStringLiteral("10 rules")}},
        {QString(),
         {QStringLiteral("10 rules"), QStringLiteral("Alpha"), QStringLiteral("apple"), QStringLiteral("Apple Pie"),
          QStringLiteral("beta")}},
    };
    for (const Case& c : cases) {
        index->searchBarTextDidChange(search, c.text);
        EXPECT_EQ(index->numberOfSectionsInTableView(table), 1);
        EXPECT_TRUE(index->tableViewTitleForHeaderInSection(table, 0).isEmpty());
        EXPECT_EQ(rows(*index, table), c.listed) << c.text.toStdString();
    }
    // Ending the editing takes the cancel button away but keeps the results, so the user can still
    // pick from them. Cancelling is what empties the text and returns to the groups.
    index->searchBarTextDidEndEditing(search);
    EXPECT_FALSE(search.showsCancelButton());
    EXPECT_TRUE(index->isSearchListShown());

    index->searchBarCancelButtonClicked(search);
    EXPECT_FALSE(index->isSearchListShown());
    EXPECT_TRUE(search.text().isEmpty());
    showsFullIndex();

    // No index at all: one empty section, no headers, no letters.
    auto* empty = new IndexController(nullptr, nullptr);
    nav->pushViewController(empty, false);
    testsupport::processEvents();
    EXPECT_EQ(empty->numberOfSectionsInTableView(*empty->tableView()), 1);
    EXPECT_EQ(empty->tableViewNumberOfRowsInSection(*empty->tableView(), 0), 0);
    EXPECT_TRUE(empty->tableViewTitleForHeaderInSection(*empty->tableView(), 0).isEmpty());
    EXPECT_TRUE(empty->sectionIndexTitlesForTableView(*empty->tableView()).isEmpty());
}

TEST_F(CHMReaderTest, AKeywordFromTheSearchListLoadsItsPageInTheReader)
{
    CHMBrowserController& screen = open(document(build(manual())));
    screen.navToIDX();
    testsupport::processEvents();
    IndexController* index = top<IndexController>();
    ASSERT_NE(index, nullptr);
    // The helper reads section 0, which is the letter group of "chapters" here; the other two
    // keywords stand under letters of their own.
    EXPECT_EQ(rows(*index, *index->tableView()), (QStringList{QStringLiteral("chapters")}));

    index->searchBarTextDidChange(*index->searchBar(), QStringLiteral("SEC"));
    // Search results form one section, so row 0 is now "section two", where the full index had
    // "chapters". The tap below must be resolved against the filtered list and would otherwise
    // load ch1.htm.
    ASSERT_EQ(rows(*index, *index->tableView()), QStringList{QStringLiteral("section two")});
    andWait([&] { index->tableViewDidSelectRowAtIndexPath(*index->tableView(), {0, 0}); });
    EXPECT_EQ(nav->topViewController(), &screen);
    // The keyword leads to ch1s2.htm, and the entry name comes from the contents, which call that
    // page Section 1.2.
    EXPECT_EQ(current(), QStringLiteral("Section 1.2"));
}

TEST_F(CHMReaderTest, AnotherEncodingRereadsThePageAndBecomesTheDocumentsOwn)
{
    // Another encoding is applied after the Cyrillic one, so Cyrillic isn't the latest in the
    // list. If the later change moved it, the comparison with this copy would show it.
    NSString_Encoding::applyRecentEncoding(kWindowsCyrillic);
    NSString_Encoding::applyRecentEncoding(4);
    const QList<quint32> recent = NSString_Encoding::recentEncodings();
    Attachment* shown = document(build(russian()));
    CHMBrowserController& screen = open(shown);
    // Read as Latin-1, the bytes give other characters. This proves that the text further down
    // becomes right through the change of encoding and wasn't so from the start.
    EXPECT_FALSE(pageText().contains(kRussian));

    // The picker marks Latin-1 for a document that has no encoding of its own.
    screen.openSettings();
    testsupport::processEvents();
    ASSERT_NE(top<EditTextEncodingViewController>(), nullptr);
    EXPECT_EQ(top<EditTextEncodingViewController>()->nsStringEncoding(), kLatin1);
    // Takes the picker away again so that the reader is on top when its encoding is changed
    // directly.
    nav->popViewControllerAnimated(false);
    testsupport::processEvents();

    // Already among the recent ones: the list keeps its order.
    andWait([&] { screen.changeEncoding(kWindowsCyrillic); });
    EXPECT_TRUE(pageText().contains(kRussian)) << pageText().toStdString();
    EXPECT_EQ(NSString_Encoding::recentEncodings(), recent);
    // The choice is kept twice: on the document, so that it opens this way next time, and as the
    // current encoding of the process, which is what decoding uses now.
    EXPECT_EQ(shown->encoding(), kWindowsCyrillic);
    EXPECT_EQ(CHMDocument::currentDocumentEncoding(), kWindowsCyrillic);
}

TEST_F(CHMReaderTest, ADocumentOpensInTheEncodingChosenForItBefore)
{
    // SetUp has made Latin-1 current, so the right text can only come from the encoding stored
    // with the document.
    open(document(build(russian()), kWindowsCyrillic));
    EXPECT_TRUE(pageText().contains(kRussian)) << pageText().toStdString();
}

TEST_F(CHMReaderTest, ZoomReloadsAndFullScreenGivesThePageTheWholeView)
{
    CHMBrowserController& screen = open(document(build(manual())));
    for (int i = 0; i < 3; ++i)
        andWait([&] { screen.zoomIn(); });
    andWait([&] { screen.zoomOut(); });
    // Three steps in and one out leave two steps of 1.2: 1.2 * 1.2 = 1.44. The tolerance allows
    // for rounding in the repeated factor.
    EXPECT_NEAR(screen.document()->zoomFactor(), 1.44, 1e-4);
    // Asks the page itself, since a factor changed in the document alone would not show that the
    // reload applied it.
    EXPECT_NEAR(evaluate(QStringLiteral("Number(getComputedStyle(document.documentElement).zoom)")).toDouble(), 1.44, 1e-4);

    // Measured while the bars are shown, as the height the page should reach once they are gone.
    const double full = screen.view()->bounds().height();
    EXPECT_LT(screen.webView()->frame().height(), full);
    screen.toggleFullScreen();
    EXPECT_TRUE(screen.toolBar()->isHidden());
    EXPECT_TRUE(screen.topToolBar()->isHidden());
    EXPECT_EQ(screen.webView()->frame().height(), full);
    screen.toggleFullScreen();
    EXPECT_FALSE(screen.toolBar()->isHidden());
    EXPECT_LT(screen.webView()->frame().height(), full);

    // The switch leaves the idle count alone: once the reader has been idle, the next tick
    // hides the bars it showed, and the page takes their room again.
    clock.advance(4500ms);
    EXPECT_TRUE(screen.toolBar()->isHidden());
    screen.toggleFullScreen();
    EXPECT_FALSE(screen.topToolBar()->isHidden());
    // Half a second is enough because the idle time has already run out. Had the switch restarted
    // the count, the bars would still be there.
    clock.advance(500ms);
    EXPECT_TRUE(screen.topToolBar()->isHidden());
    // The status bar went with the first idle hide: the view is taller now.
    EXPECT_EQ(screen.webView()->frame().height(), screen.view()->bounds().height());
    // A single tap leaves the bars hidden; a double tap brings them back.
    screen.chrome()->handleSingleTap();
    EXPECT_TRUE(screen.toolBar()->isHidden());
    screen.chrome()->handleDoubleTap();
    EXPECT_FALSE(screen.toolBar()->isHidden());
    EXPECT_LT(screen.webView()->frame().height(), screen.view()->bounds().height());
}

TEST_F(CHMReaderTest, AFileThatIsNoHelpFileShowsNothingAndSaysNothing)
{
    const QString junk = projects.filePath(QStringLiteral("junk.chm"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a help file");
    // Closed before document() copies the file, because the bytes may sit in the QFile buffer
    // until then.
    file.close();
    // This file doesn't go through build, which normally counts up, so the test does it to get a
    // name and creation time of its own.
    ++g_documents;
    // The wait inside open still ends: even an unreadable file must signal the end of its load and
    // report its contents as ready, though they are empty.
    CHMBrowserController& screen = open(document(junk));
    EXPECT_FALSE(screen.mBarButtonToc()->isEnabled());
    EXPECT_FALSE(screen.mBarButtonIndex()->isEnabled());
    EXPECT_FALSE(screen.pagedownButton()->isEnabled());
    // The load is over, so the indicator must not go on turning over an empty screen.
    EXPECT_FALSE(screen.loadIndicatorView()->isAnimating());
    EXPECT_TRUE(previewtest::alertsOnScreen().isEmpty());
}

} // namespace
