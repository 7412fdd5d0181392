// The 4shared browsers' rules: the four comparisons by their keys alone, the orders the model
// sorts both sections by, and what a row reads.
#include "forshared/ForSharedRules.h"
#include "remote/RemoteBrowserModel.h"
#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"

#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remote::SortKey;
using testsupport::FakeRemoteBackend;
using testsupport::hrefs;

namespace {

// The size is stored as decimal text, the form the entry's fields hold. Leaving the date out gives
// an undated entry, which the date rule must place after the dated ones.
Entry file(const char* name, qint64 size = 1, const char* date = "")
{
    return Entry{QString::fromUtf8(name), QString::number(size), QString::fromLatin1(date), {}};
}

// The trailing slash is what makes the entry a folder here. Its size goes into sizeText, the
// number nameText later shows in brackets, so folder("Docs", 3) reads "Docs (3)".
Entry folder(const char* name, int size = 0, const char* date = "")
{
    Entry e{QString::fromUtf8(name) + "/", {}, QString::fromLatin1(date), {}};
    e.sizeText = QString::number(size);
    return e;
}

// Reduces a comparison's result to -1, 0 or 1, so the tests depend on its sign and not on its
// magnitude.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(ForSharedRules, EachComparisonReadsItsKeyAloneAndCallsEqualKeysTheSame)
{
    // Each pair's other fields are chosen to mislead: "a.PDF" must follow "z.doc" although its
    // name sorts earlier, because only the extension counts. The size pair 5368709120 against
    // 2147483648 needs 64 bits: cut to its low 32 bits, the first would be 1073741824 and the
    // order would flip.
    const struct {
        const char* what;
        int (*compare)(const Entry&, const Entry&);
        Entry a, b;
        int expected;
    } cases[] = {
        {"name ignores case", &forshared::forSharedCompareName, file("b.txt"), file("A.txt"), 1},
        {"same name but case", &forshared::forSharedCompareName, file("Notes"), file("notes"), 0},
        {"PDF after doc", &forshared::forSharedCompareType, file("a.PDF"), file("z.doc"), 1},
        {"PDF and pdf the same", &forshared::forSharedCompareType, file("a.PDF"), file("b.pdf"), 0},
        {"no extension first", &forshared::forSharedCompareType, file("README"), file("a.txt"), -1},
        {"last dot counts", &forshared::forSharedCompareType, file("a.tar.gz"), file("b.gz"), 0},
        {"smaller first", &forshared::forSharedCompareSize, file("a", 12), file("b", 2048), -1},
        {"over 4 GiB", &forshared::forSharedCompareSize, file("a", qint64(5) << 30), file("b", qint64(1) << 31), 1},
        {"same size", &forshared::forSharedCompareSize, file("a", 7), file("b", 7), 0},
        {"newest first", &forshared::forSharedCompareDate, file("old", 1, "2011-03-05T14:07:09Z"),
         file("new", 1, "2011-03-06T00:00:00Z"), 1},
        {"undated after dated", &forshared::forSharedCompareDate, file("none"), file("d", 1, "2011-03-05T14:07:09Z"), 1},
        {"same date", &forshared::forSharedCompareDate, file("a", 1, "2011-03-05T14:07:09Z"),
         file("b", 9, "2011-03-05T14:07:09Z"), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(c.compare(c.a, c.b)), c.expected) << c.what;
        // Swapping the arguments must negate the sign, and 0 must stay 0. A sort needs this
        // consistency to give a stable meaning to "before".
        EXPECT_EQ(sign(c.compare(c.b, c.a)), -c.expected) << c.what;
    }
}

TEST(ForSharedRules, EachSegmentSortsBothSectionsWithTheUpRowFirst)
{
    auto state = std::make_shared<FakeRemoteBackend::State>();
    // The rows are given out of name order, so an unsorted listing would fail. "c.pdf" is one
    // second newer than "a.txt", and "readme" has no date.
    state->folders[QStringLiteral("/Work/")] = {
        folder("zeta", 1, "2011-08-03T10:00:00Z"), folder("Alpha", 5, "2011-08-02T10:00:00Z"),
        folder("-dash", 2, "2011-08-01T10:00:00Z"), file("b.PDF", 3221225472, "2011-01-01T00:00:00Z"),
        file("a.txt", 12, "2011-03-05T08:00:00Z"), file("c.pdf", 2000000, "2011-03-05T08:00:01Z"),
        file("readme", 40),
    };
    // The backend carries the rules with it: which folders get a ".." row, and one comparison for
    // each section. The model under test sorts with these.
    remote::RemoteBrowserModel model(std::make_unique<FakeRemoteBackend>(
        state, FakeRemoteBackend::Rules{FakeRemoteBackend::parentsBelow("/"), &forshared::folderComparison,
                                        &forshared::fileComparison}));
    // The spy has to exist before listDir is called, or a listing that finished early would go
    // uncounted.
    QSignalSpy listed(&model, &remote::RemoteBrowserModel::listed);
    model.listDir(QStringLiteral("/Work/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));

    // Folders follow the name order under the Type and Size keys too, and only Date reorders them.
    const QStringList byName{"..", "-dash/", "Alpha/", "zeta/"};
    const struct {
        SortKey key;
        QStringList folders;
        QStringList files;
    } cases[] = {
        {SortKey::Date, {"..", "zeta/", "Alpha/", "-dash/"}, {"c.pdf", "a.txt", "b.PDF", "readme"}},
        {SortKey::Name, byName, {"a.txt", "b.PDF", "c.pdf", "readme"}},
        // The two PDF files are the same type: their names decide between them.
        {SortKey::Type, byName, {"readme", "b.PDF", "c.pdf", "a.txt"}},
        {SortKey::Size, byName, {"a.txt", "readme", "c.pdf", "b.PDF"}},
    };
    for (const auto& c : cases) {
        // The entries are read straight after this call with no wait, so the new order must be in
        // place when it returns. No second listing is requested.
        model.setSortKey(c.key);
        EXPECT_EQ(hrefs(model.dirEntries()), c.folders) << int(c.key);
        EXPECT_EQ(hrefs(model.listEntries()), c.files) << int(c.key);
    }
}

TEST(ForSharedRules, ARowReadsFolderNameWithSizeAndTheShortDate)
{
    EXPECT_EQ(forshared::nameText(folder("Docs", 3)), "Docs (3)");
    EXPECT_EQ(forshared::nameText(folder("Empty", 0)), "Empty (0)");
    EXPECT_EQ(forshared::nameText(file("a.txt")), "a.txt");
    EXPECT_EQ(forshared::nameText(Entry{"..", {}, {}, "/"}), "..");

    // The expected text goes through the same local time and default locale conversion, so the
    // check holds in whatever time zone the test runs.
    const QDateTime when = QDateTime::fromString("2011-03-05T14:07:09Z", Qt::ISODate);
    EXPECT_EQ(forshared::dateText(file("a", 1, "2011-03-05T14:07:09Z")),
              QLocale().toString(when.toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(forshared::dateText(file("a")), QString());

    // The icon alone marks a folder as shared; its name plays no part.
    Entry shared = folder("Public");
    shared.icon = "folder_user";
    EXPECT_TRUE(forshared::isSharedFolder(shared));
    EXPECT_FALSE(forshared::isSharedFolder(folder("Private")));

    // The top folder has no last segment to show and so keeps its slash, while "/Work/2011/" gives
    // just "2011".
    EXPECT_EQ(forshared::folderNameText("/"), "/");
    EXPECT_EQ(forshared::folderNameText("/Work/2011/"), "2011");
}
