// The Box.net browsers' rules: where the ".." row leads, how a listed entry becomes a row and
// what the row reads, and the four orders as the browser's model applies them.
#include "boxnet/BoxNetRules.h"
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

// Builds the record the Box.net client would hand over. A size left out means the size is unknown,
// which the rules keep apart from a size of 0.
clients::BoxNetEntry boxEntry(const char* name, bool folder, std::optional<qint64> size = std::nullopt,
                              const char* updated = nullptr, int fileCount = 0)
{
    clients::BoxNetEntry e;
    e.name = QString::fromUtf8(name);
    e.isFolder = folder;
    e.size = size;
    // Without a date the field keeps its default, an invalid QDateTime, and dateText later shows
    // that as an empty string.
    if (updated)
        e.updated = QDateTime::fromString(QString::fromLatin1(updated), Qt::ISODate);
    e.fileCount = fileCount;
    return e;
}

// Passes the record through boxnet::entryFor, so the tests work on entries made by the rules
// themselves. The optional is dereferenced unchecked, so the name must be one entryFor accepts:
// not empty, ".", ".." or a name with a slash.
Entry row(const char* name, bool folder, std::optional<qint64> size = std::nullopt, const char* updated = nullptr,
          int fileCount = 0)
{
    return *boxnet::entryFor(boxEntry(name, folder, size, updated, fileCount));
}

} // namespace

TEST(BoxNetRules, TheTopHasNoUpRowAndEveryOtherFolderLeadsToItsParent)
{
    // The slash that ends a folder's path does not count as a further level: "/Work/2011/" leads
    // to "/Work/", and so does the file path "/Work/a.txt". An empty path is treated like "/".
    const struct {
        const char* path;
        const char* up; // none: no ".." row
    } cases[] = {
        {"/", nullptr},
        {"", nullptr},
        {"/Work/", "/"},
        {"/Work/2011/", "/Work/"},
        {"/Work/a.txt", "/Work/"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> up = boxnet::parentPath(QString::fromLatin1(c.path));
        // An assertion rather than an expectation, because the next step dereferences the
        // optional.
        ASSERT_EQ(up.has_value(), c.up != nullptr) << c.path;
        if (c.up) {
            EXPECT_EQ(*up, QString::fromLatin1(c.up)) << c.path;
        }
    }
}

TEST(BoxNetRules, ARowReadsNameWithCountSizeOrDashAndDate)
{
    const Entry folder = row("Docs", true, std::nullopt, "2011-08-02T10:00:00Z", 3);
    // The slash at the end of the href marks a folder. The count belongs to the shown text only
    // and never enters the href.
    EXPECT_EQ(folder.href, QStringLiteral("Docs/"));
    EXPECT_EQ(boxnet::nameText(folder), QStringLiteral("Docs (3)"));
    EXPECT_EQ(boxnet::nameText(row("Empty", true)), QStringLiteral("Empty (0)"));

    const Entry sized = row("a.txt", false, 2048, "2011-08-02T10:00:00Z");
    EXPECT_EQ(boxnet::nameText(sized), QStringLiteral("a.txt"));
    EXPECT_EQ(sized.size(), 2048);
    EXPECT_TRUE(sized.sizeText.isEmpty()) << "the family words a known size";
    // 5 << 30 is 5368709120, more than 32 bits hold. The cast comes before the shift so that the
    // shift itself is done in 64 bits.
    const Entry large = row("big.mov", false, qint64(5) << 30);
    EXPECT_EQ(large.size(), qint64(5) << 30);
    EXPECT_EQ(row("nosize.bin", false).sizeText, QStringLiteral("-"));
    EXPECT_EQ(row("zero.bin", false, 0).sizeText, QString()) << "a size of 0 is a size";

    // The expected text is computed with the machine's own locale and time zone, so the check
    // holds wherever the test runs.
    const QDateTime when = QDateTime::fromString(QStringLiteral("2011-08-02T10:00:00Z"), Qt::ISODate);
    EXPECT_EQ(boxnet::dateText(sized), QLocale().toString(when.toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(boxnet::dateText(row("undated.txt", false, 1)), QString());

    for (const char* refused : {"", ".", "..", "a/b"})
        EXPECT_FALSE(boxnet::entryFor(boxEntry(refused, false))) << refused;
}

TEST(BoxNetRules, EachSortSegmentOrdersBothSectionsWithTheUpRowAsAFolder)
{
    auto state = std::make_shared<FakeRemoteBackend::State>();
    // Listed in an order that matches none of the expected ones, so a model that merely kept the
    // backend's order would fail. "readme" has neither size nor date, and the two files of
    // 2011-03-05 are one second apart.
    state->folders[QStringLiteral("/Work/")] = {
        row("zeta", true, std::nullopt, "2011-08-01T10:00:00Z"),
        row("Alpha", true, std::nullopt, "2011-08-02T10:00:00Z"),
        row("-dash", true, std::nullopt, "2011-08-03T10:00:00Z"),
        row("future", true, std::nullopt, "2999-01-01T00:00:00Z"),
        row("big.MOV", false, 3221225472, "2011-01-01T00:00:00Z"),
        row("notes.txt", false, 12, "2011-03-05T08:00:00Z"),
        row("Archive.zip", false, 2000000, "2011-03-05T08:00:01Z"),
        row("readme", false),
    };
    // Only the transport is fake: the model gets the real Box.net parent rule and both
    // comparisons. The test keeps its share of the state so that it can add another folder later.
    remote::RemoteBrowserModel model(std::make_unique<FakeRemoteBackend>(
        state, FakeRemoteBackend::Rules{&boxnet::parentPath, &boxnet::folderComparison, &boxnet::fileComparison}));
    // The spy is attached before the listing is asked for, so the signal cannot be missed.
    QSignalSpy listed(&model, &remote::RemoteBrowserModel::listed);
    model.listDir(QStringLiteral("/Work/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));

    // "readme" comes last by date but first by type and size. By size the files run 12, 2000000,
    // 3221225472; the last does not fit a signed 32-bit integer, where it would turn negative and
    // sort ahead of the others.
    const struct {
        SortKey key;
        QStringList folders;
        QStringList files;
    } cases[] = {
        // Newest first; ".." is dated by its listing, so only a folder changed later leads it.
        {SortKey::Date, {"future/", "..", "-dash/", "Alpha/", "zeta/"}, {"Archive.zip", "notes.txt", "big.MOV", "readme"}},
        // ".." by its own name: after a name that sorts before ".".
        {SortKey::Name, {"-dash/", "..", "Alpha/", "future/", "zeta/"}, {"Archive.zip", "big.MOV", "notes.txt", "readme"}},
        {SortKey::Type, {"-dash/", "..", "Alpha/", "future/", "zeta/"}, {"readme", "big.MOV", "notes.txt", "Archive.zip"}},
        {SortKey::Size, {"-dash/", "..", "Alpha/", "future/", "zeta/"}, {"readme", "notes.txt", "Archive.zip", "big.MOV"}},
    };
    for (const auto& c : cases) {
        // The entries already listed are put in the new order; no new listing is requested.
        model.setSortKey(c.key);
        EXPECT_EQ(hrefs(model.dirEntries()), c.folders) << int(c.key);
        EXPECT_EQ(hrefs(model.listEntries()), c.files) << int(c.key);
    }

    state->folders[QStringLiteral("/")] = {row("Work", true)};
    model.listDir(QStringLiteral("/"));
    // Waits for exactly two signals, one for each listDir, so this relies on the four changes of
    // sort key not emitting listed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 2; }));
    EXPECT_EQ(hrefs(model.dirEntries()), QStringList{"Work/"}) << "no \"..\" at the top";
}

TEST(BoxNetRules, OnlyThirteenExtensionsPrintInAnyCase)
{
    // Extensions are passed without their dot. The last two repeat "pdf" and "jpg" in other cases,
    // so the list names thirteen different ones.
    for (const char* ext : {"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg", "ico", "cur", "xbm", "pdf", "txt", "rtf",
                            "PDF", "Jpg"})
        EXPECT_TRUE(boxnet::isPrintableExtension(QString::fromLatin1(ext))) << ext;
    // "pdfx" shows that the whole extension must match, not just its beginning.
    for (const char* ext : {"", "doc", "html", "mp3", "svg", "pdfx"})
        EXPECT_FALSE(boxnet::isPrintableExtension(QString::fromLatin1(ext))) << ext;
    // The top has no last component to show, so its path stands as its name.
    EXPECT_EQ(boxnet::folderNameText(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(boxnet::folderNameText(QStringLiteral("/Work/2011/")), QStringLiteral("2011"));
}
