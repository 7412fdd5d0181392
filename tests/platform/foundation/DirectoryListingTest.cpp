/*
 * Lists a temporary folder holding files, a subfolder, links and a pipe, and checks the name and
 * kind reported for each entry, with and without a name prefix. Results are gathered into maps, so
 * the order of the listing does not matter. A folder that does not exist must give an error
 * instead of an empty list.
 */
#include "platform/foundation/DirectoryListing.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Type = foundation::DirectoryEntry::Type;

TEST(DirectoryListing, NamesEveryEntryWithItsKindAndNeverFollowsALink)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QFile(root + "/plain.txt").open(QIODevice::WriteOnly);
    QFile(root + "/.hidden").open(QIODevice::WriteOnly);
    QFile(root + "/\u65e5\u672c.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(root + "/sub");
    QFile::link(root + "/sub", root + "/to-sub");
    // The target does not exist, so following the link would find nothing to report. Likewise
    // to-sub would come out as a Directory if it were followed.
    QFile::link(root + "/missing", root + "/dangling");
    // A named pipe is neither file, folder nor link, which gives the Other case something to find.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);

    const auto listing = foundation::listDirectory(root);
    ASSERT_TRUE(listing) << listing.error().toStdString();
    std::map<QString, Type> kinds;
    for (const auto& entry : listing->entries)
        kinds[entry.name] = entry.type;
    const std::map<QString, Type> expected{{"plain.txt", Type::File},   {".hidden", Type::File},
                                           {"\u65e5\u672c.txt", Type::File}, {"sub", Type::Directory},
                                           {"to-sub", Type::Link},      {"dangling", Type::Link},
                                           {"pipe", Type::Other}};
    // Whole maps are compared, so an extra entry fails as well: "." and ".." must be left out.
    EXPECT_EQ(kinds, expected);
    // The listing carries the same modification time as the separate call. The -1 stands in for a
    // failed call, so that shows up as a mismatch.
    EXPECT_EQ(foundation::directoryModifiedNanoseconds(root).value_or(-1), listing->modifiedNanoseconds);

    // A prefix keeps only the names that begin with it, as the file system holds them.
    const struct {
        const char* prefix;
        std::map<QString, Type> kept;
    } prefixes[] = {
        {".", {{".hidden", Type::File}}},
        {"日", {{"日本.txt", Type::File}}},
        {"d", {{"dangling", Type::Link}}},
        {"none", {}},
    };
    // "." keeps the hidden file, "d" keeps dangling, and a prefix that matches nothing gives an
    // empty list, which is still a success.
    for (const auto& p : prefixes) {
        const auto some = foundation::listDirectory(root, p.prefix);
        ASSERT_TRUE(some);
        std::map<QString, Type> kept;
        for (const auto& entry : some->entries)
            kept[entry.name] = entry.type;
        EXPECT_EQ(kept, p.kept) << p.prefix;
    }
}

TEST(DirectoryListing, AFolderThatCannotBeReadSaysWhy)
{
    const auto listing = foundation::listDirectory("/nonexistent/folder");
    ASSERT_FALSE(listing);
    // The message must name the folder, so that a user can tell which one failed.
    EXPECT_NE(listing.error().indexOf("/nonexistent/folder"), -1);
    EXPECT_FALSE(foundation::directoryModifiedNanoseconds("/nonexistent/folder"));
}

} // namespace
