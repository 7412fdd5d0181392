// The contents and index of help files: trees, page order, lookups by path, keyword groups.
#include "formats/CHMIndex.h"
#include "formats/CHMTableOfContent.h"

#include "platform/foundation/TextEncoding.h"
#include "support/ChmFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using chm_fixture::Entry;

// Turns sitemap HTML into CHMTableOfContent and CHMIndex objects and compares the trees they build
// with expected names, paths and page ids. Well-formed input comes from nested Entry values
// through the fixture; odd input is put together by hand from item and param. The contents tests
// go on from the tree to the flat page list, to stepping between pages and to lookups by path. The
// index tests flatten each heading and its keywords into one string, so that order and grouping
// are checked together.
QByteArray sitemapOf(const std::vector<Entry>& entries, bool keywords = false)
{
    return chm_fixture::sitemap(entries, keywords);
}

QByteArray item(const QByteArray& params) { return "<LI><OBJECT type=\"text/sitemap\">" + params + "</OBJECT>"; }
// The value goes in raw, with no escaping, so bytes of any charset reach the reader unchanged; a
// double quote in it would end the attribute early.
QByteArray param(const QByteArray& name, const QByteArray& value)
{
    return "<param name=\"" + name + "\" value=\"" + value + "\">";
}

QStringList namesOf(const std::vector<LinkItem*>& items)
{
    QStringList names;
    for (const LinkItem* i : items)
        names << i->name();
    return names;
}

// Reads one level only, in stored order, so grandchildren have to be asked for through their own
// parent.
QStringList childNames(const LinkItem& parent)
{
    QStringList names;
    for (const auto& child : parent.children())
        names << child->name();
    return names;
}

// Intro, then Chapter 1 with a section inside its page and a section on a page of its own.
const std::vector<Entry> kBook = {
    {"Intro", "intro.htm", {}},
    {"Chapter 1", "ch1.htm", {{"Section 1.1", "ch1.htm#s1", {}}, {"Section 1.2", "ch1s2.htm", {}}}},
};

TEST(ChmContents, BuildsTreeAndPageListWithSharedPageIds)
{
    const CHMTableOfContent toc(sitemapOf(kBook), {});
    const LinkItem& root = *toc.rootItems();
    EXPECT_EQ(root.name(), "root");
    EXPECT_EQ(root.path(), "/");
    ASSERT_EQ(childNames(root), QStringList({"Intro", "Chapter 1"}));
    LinkItem* intro = root.childAtIndex(0);
    LinkItem* chapter = root.childAtIndex(1);
    ASSERT_EQ(childNames(*chapter), QStringList({"Section 1.1", "Section 1.2"}));
    LinkItem* s11 = chapter->childAtIndex(0);
    LinkItem* s12 = chapter->childAtIndex(1);

    EXPECT_EQ(namesOf(toc.pageList()), QStringList({"Intro", "Chapter 1", "Section 1.2"}));
    // A page id is the position in the page list. Section 1.1 is only a fragment of ch1.htm, so it
    // adds no page and shares id 1 with its chapter, while ch1s2.htm opens page 2.
    EXPECT_EQ((std::vector<quint32>{intro->pageID(), chapter->pageID(), s11->pageID(), s12->pageID()}),
              (std::vector<quint32>{0, 1, 1, 2}));
    // Stepping goes by page id, not by tree position: from Section 1.1 (id 1) the next is page 2,
    // and back from page 2 comes the chapter that owns page 1, not the section that shares it.
    EXPECT_EQ(toc.getNextPage(s11), s12);
    EXPECT_EQ(toc.getPrevPage(intro), nullptr);
    EXPECT_FALSE(toc.canGoNextPage(s12));
    EXPECT_EQ(toc.getPrevPage(s12), chapter);
    // A page that is not in the contents counts as the first.
    EXPECT_EQ(toc.getNextPage(nullptr), chapter);
    EXPECT_FALSE(toc.canGoPrevPage(nullptr));
}

TEST(ChmContents, PageWhoseNameExtendsThePreviousOneIsAPageOfItsOwn)
{
    // The text "a.html" begins with "a.htm", so a bare prefix comparison would merge the two. With
    // "?x=1" added it is still a.html, so the third item adds no page and takes id 1.
    const CHMTableOfContent toc(sitemapOf({{"A", "a.htm", {}}, {"A long", "a.html", {}}, {"A again", "a.html?x=1", {}}}),
                                {});
    EXPECT_EQ(namesOf(toc.pageList()), QStringList({"A", "A long"}));
    EXPECT_EQ(toc.rootItems()->childAtIndex(2)->pageID(), 1u);
}

TEST(ChmContents, ParametersFirstNameLastLocalAndEmptyItemsPurged)
{
    // The first item repeats both parameters, the second has neither a name nor a path, and the
    // third spells its parameter names in other cases. Two children must remain.
    const QByteArray data = "<UL>" + item(param("Name", "A") + param("Name", "B") + param("Local", "one.htm") + param("Local", "two.htm"))
        + item(param("ImageNumber", "3") + param("Comment", "x")) + item(param("NAME", "Upper") + param("local", "u.htm"))
        + "</UL>";
    const CHMTableOfContent toc(data, {});
    ASSERT_EQ(toc.rootChildrenCount(), 2);
    EXPECT_EQ(toc.rootItems()->childAtIndex(0)->name(), "A");
    EXPECT_EQ(toc.rootItems()->childAtIndex(0)->path(), "two.htm");
    EXPECT_EQ(toc.rootItems()->childAtIndex(1)->name(), "Upper");
    EXPECT_EQ(toc.rootItems()->childAtIndex(1)->path(), "u.htm");
}

TEST(ChmContents, BrokenOrEmptySitemapsGiveSoundTrees)
{
    // In turn: no input, no tags at all, an item after stray closing tags, and lists that are
    // never closed. None of the items has a Local, so no page may be listed.
    for (const QByteArray& data : {QByteArray(), QByteArray("garbage"), QByteArray("</UL></UL>" + item(param("Name", "lost")) + "<UL>"),
                                   QByteArray("<UL><LI><UL><LI><UL>" + item(param("Name", "deep")))}) {
        const CHMTableOfContent toc(data, {});
        SCOPED_TRACE(data.toStdString());
        EXPECT_EQ(toc.rootItems()->name(), "root");
        EXPECT_TRUE(toc.pageList().empty());
    }
    // The same unclosed nesting, now with a path: the item must be kept although its lists never
    // end.
    const CHMTableOfContent deep(QByteArray("<UL><LI><UL><LI><UL>" + item(param("Name", "deep") + param("Local", "d.htm"))), {});
    EXPECT_NE(deep.itemForPath("d.htm"), nullptr);
}

TEST(ChmContents, ItemForPathStripsOneLeadingPartAndFillsTheStack)
{
    std::vector<Entry> entries = kBook;
    entries.push_back({"Dotted", "./dot.htm", {}});
    entries.push_back({"Spaced", "my%20page.htm", {}});
    const CHMTableOfContent toc(sitemapOf(entries), {});
    struct Case {
        QString path;
        QString found; // empty: nothing
    } const cases[] = {
        {"/ch1.htm", "Chapter 1"},     {"ch1.htm", "Chapter 1"},     {"ch1.htm#s1", "Section 1.1"},
        {"/dot.htm", "Dotted"},        {"CH1.HTM", ""},              {"ch1.htm#s9", ""},
        {"/my page.htm", "Spaced"},    {"//ch1.htm", ""},
    };
    // One leading slash is dropped, so "//ch1.htm" still has one left and finds nothing. Case
    // counts, and an unknown fragment such as "#s9" does not fall back to its page.
    for (const Case& c : cases) {
        LinkItem* found = toc.itemForPath(c.path);
        EXPECT_EQ(found ? found->name() : QString(), c.found) << c.path.toStdString();
    }
    // The stack receives the ancestors from the nearest parent up to the root, without the item
    // found.
    std::vector<LinkItem*> stack;
    ASSERT_NE(toc.itemForPath("ch1.htm#s1", &stack), nullptr);
    EXPECT_EQ(namesOf(stack), QStringList({"Chapter 1", "root"}));
}

TEST(ChmContents, ReadsTheSitemapInTheGivenCharset)
{
    const QString russian = QString::fromUtf8("Глава");
    const QByteArray cp1251 = *foundation::encodeText(russian, *foundation::encodingForCharsetName("CP1251"));
    const QByteArray data = "<UL>" + item(param("Name", cp1251) + param("Local", "g.htm")) + "</UL>";
    EXPECT_EQ(CHMTableOfContent(data, "CP1251").rootItems()->childAtIndex(0)->name(), russian);
    // No charset reads ISO Latin-1: every byte is a character.
    EXPECT_EQ(CHMTableOfContent(data, {}).rootItems()->childAtIndex(0)->name(), QString::fromLatin1(cp1251));
}

struct IndexCase {
    const char* what;
    std::vector<Entry> keywords;
    QStringList groups; // "heading: keyword, keyword"
};

QStringList groupsOf(const CHMIndex& index)
{
    QStringList groups;
    // A heading is no page of its own, so its path must be empty. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    for (const auto& group : index.rootItems()->children()) {
        EXPECT_EQ(group->path(), "");
        groups << group->name() + ": " + childNames(*group).join(", ");
    }
    return groups;
}

TEST(ChmIndex, SortsAndGroupsKeywordsByInitial)
{
    const IndexCase cases[] = {
        {"letters and digits",
         {{"beta", "b.htm", {}}, {"Alpha", "a.htm", {}}, {"10 rules", "r.htm", {}}, {"apple", "p.htm", {}}},
         {"#: 10 rules", "A: Alpha, apple", "B: beta"}},
        {"sub-keywords name their parent", {{"colour", "c.htm", {{"red", "r.htm", {}}, {"blue", "b.htm", {}}}}},
         {"C: colour, red"}},
        {"empty index", {}, {}},
        {"keywords without a name are left out", {{"", "x.htm", {}}, {"zed", "z.htm", {}}}, {"Z: zed"}},
        {"a parent without a name goes by its first child", {{"", "", {{"child", "c.htm", {}}}}}, {"C: child"}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CHMIndex index(sitemapOf(c.keywords, true), {});
        EXPECT_EQ(groupsOf(index), c.groups);
    }
    // Takes the colour case by its position, so cases[1] has to stay in place. The first index
    // picks the heading C, the second the keyword under it, which keeps its own path and both
    // sub-keywords.
    const CHMIndex colour(sitemapOf(cases[1].keywords, true), {});
    const LinkItem* keyword = colour.rootItems()->childAtIndex(0)->childAtIndex(0);
    EXPECT_EQ(childNames(*keyword), QStringList({"red", "blue"}));
    EXPECT_EQ(keyword->path(), "c.htm");
}

TEST(ChmIndex, ASignAfterTheLettersJoinsTheFirstHashGroup)
{
    // "_" sorts after the upper-case letters by code unit but below "a" in the user's language.
    const CHMIndex index(sitemapOf({{"1st", "1.htm", {}}, {"Beta", "b.htm", {}}, {"_private", "p.htm", {}}}, true), {});
    // The sign is added to the group that "1st" opened; no second "#" heading may follow B.
    EXPECT_EQ(groupsOf(index), QStringList({"#: 1st, _private", "B: Beta"}));
}

} // namespace
