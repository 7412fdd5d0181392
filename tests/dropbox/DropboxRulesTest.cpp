// The Dropbox browsers' rules: where the ".." row leads, how the service's entries become rows,
// how a row's date reads, and the four orders as the browser's model applies them.
#include "dropbox/DropboxRules.h"
#include "remote/RemoteBrowserModel.h"
#include "support/EventLoop.h"
#include "support/StubDropbox.h"

#include <QDateTime>
#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

using remote::Entry;
using remote::SortKey;
using testsupport::hrefs;
using testsupport::StubDropbox;

namespace {

// Fills in the path, folder flag, byte count and date; icon, size text, thumbnail and deleted
// flags keep their defaults, so a test that needs them sets them on the result. An empty date
// stands for an entry the service did not date.
clients::DropboxMetadata metadata(const char* path, bool folder, qint64 bytes = 0, const char* modified = "")
{
    clients::DropboxMetadata m;
    m.path = QString::fromUtf8(path);
    m.isDirectory = folder;
    m.bytes = bytes;
    m.modified = QString::fromLatin1(modified);
    return m;
}

// Dereferences the result of entryFor without a look, so it must be given a path that entryFor
// accepts. A refused path such as "/" or "/Work/.." would dereference an empty optional.
Entry row(const char* path, bool folder, qint64 bytes = 0, const char* modified = "")
{
    return *dropbox::entryFor(metadata(path, folder, bytes, modified));
}

} // namespace

TEST(DropboxRules, TheUpRowLeadsToTheParentAndIsMissingOnlyForAnEmptyPath)
{
    // A trailing slash adds no component: "/Work/2011" and "/Work/2011/" both lead to "/Work". The
    // root is its own parent and so still has a row.
    const struct {
        const char* path;
        const char* up; // none: no ".." row
    } cases[] = {
        {"", nullptr},
        {"/Work/2011", "/Work"},
        {"/Work/2011/", "/Work"},
        {"/Work", "/"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> up = dropbox::parentPath(QString::fromLatin1(c.path));
        // A fatal check, because the dereference below needs a value exactly where the case names
        // a parent.
        ASSERT_EQ(up.has_value(), c.up != nullptr) << c.path;
        if (c.up) {
            EXPECT_EQ(*up, QString::fromLatin1(c.up)) << c.path;
        }
    }
}

TEST(DropboxRules, EntriesBecomeRowsNamedByTheirLastComponent)
{
    // The service claims a thumbnail for this folder, so the expected false shows that the folder
    // flag wins. The slash at the end of the href marks a folder: "/Work/Photos" becomes
    // "Photos/".
    clients::DropboxMetadata photos = metadata("/Work/Photos", true);
    photos.icon = QStringLiteral("folder_photos");
    photos.thumbExists = true;
    const Entry folder = *dropbox::entryFor(photos);
    EXPECT_EQ(folder.href, QStringLiteral("Photos/"));
    EXPECT_EQ(folder.icon, QStringLiteral("folder_photos"));
    EXPECT_FALSE(folder.hasThumbnail) << "only files are drawn";

    // 2621440 is 2.5 * 1024 * 1024. The number and the service's text travel separately, one for
    // sorting and one for showing.
    clients::DropboxMetadata picture = metadata("/Work/Sea View.JPG", false, 2621440, "Sat, 21 Aug 2010 22:31:20 +0000");
    picture.size = QStringLiteral("2.5 MB");
    picture.thumbExists = true;
    const Entry file = *dropbox::entryFor(picture);
    EXPECT_EQ(file.href, QStringLiteral("Sea View.JPG"));
    EXPECT_EQ(file.size(), 2621440);
    EXPECT_EQ(file.sizeText, QStringLiteral("2.5 MB"));
    EXPECT_TRUE(file.hasThumbnail);

    // Four reasons for no row: deleted, a last component of "..", the root with no last component,
    // and an empty path.
    clients::DropboxMetadata gone = metadata("/Work/old.txt", false);
    gone.isDeleted = true;
    for (const clients::DropboxMetadata& refused : {gone, metadata("/Work/..", true), metadata("/", true), metadata("", false)})
        EXPECT_FALSE(dropbox::entryFor(refused)) << qPrintable(refused.path);
}

TEST(DropboxRules, ARowsDateIsTheServersTimeInTheShortLocalForm)
{
    const QDateTime when = QDateTime::fromString(QStringLiteral("Sat, 21 Aug 2010 22:31:20 +0000"), Qt::RFC2822Date);
    // Without this check an unreadable date would make the expected text empty too, and the
    // comparison could pass for nothing. Going through local time and the default locale keeps the
    // expectation right on any machine.
    ASSERT_TRUE(when.isValid());
    EXPECT_EQ(dropbox::dateText(row("/a.txt", false, 1, "Sat, 21 Aug 2010 22:31:20 +0000")),
              QLocale().toString(when.toLocalTime(), QLocale::ShortFormat));
    EXPECT_EQ(dropbox::dateText(row("/a.txt", false)), QString()) << "no date, no text";
    EXPECT_EQ(dropbox::dateText(row("/a.txt", false, 1, "yesterday")), QString());
}

TEST(DropboxRules, EachSortSegmentOrdersBothSections)
{
    auto service = std::make_shared<StubDropbox::Service>();
    // The files stand in none of the four expected orders. Two dates differ by one second, so the
    // order must heed seconds, and 3221225472 bytes is above the signed 32-bit limit of
    // 2147483647: cut to 32 bits it would turn negative and sort first.
    service->folders[QStringLiteral("/Work/2011/")] = {
        row("/Work/2011/zeta", true, 0, "Mon, 01 Aug 2011 10:00:00 +0000"),
        row("/Work/2011/Alpha", true, 0, "Tue, 02 Aug 2011 10:00:00 +0000"),
        row("/Work/2011/big.MOV", false, 3221225472, "Sat, 01 Jan 2011 00:00:00 +0000"),
        row("/Work/2011/notes.txt", false, 12, "Sat, 05 Mar 2011 08:00:00 +0000"),
        row("/Work/2011/Archive.zip", false, 2000000, "Sat, 05 Mar 2011 08:00:01 +0000"),
        row("/Work/2011/readme", false, 0),
    };
    remote::RemoteBrowserModel model(std::make_unique<StubDropbox>(service));
    // The spy is in place before the listing is asked for, so the signal cannot be missed.
    QSignalSpy listed(&model, &remote::RemoteBrowserModel::listed);
    model.listDir(QStringLiteral("/Work/2011/"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listed.count() == 1; }));
    // The service's rows hold no "..": the model adds it, with the parent of the listed path as
    // its url.
    const auto up = std::find_if(model.dirEntries().cbegin(), model.dirEntries().cend(),
                                 [](const Entry& e) { return e.isUpRow(); });
    ASSERT_NE(up, model.dirEntries().cend());
    EXPECT_EQ(up->url, QStringLiteral("/Work"));

    // By type, a name without an extension comes first, then MOV, txt and zip. By size the files
    // rise from 0 through 12 and 2000000, while the folders fall back to the order of their names.
    const struct {
        SortKey key;
        QStringList folders;
        QStringList files;
    } cases[] = {
        // Newest first, ".." ahead of all; a row without a date (readme) last.
        {SortKey::Date, {"..", "Alpha/", "zeta/"}, {"Archive.zip", "notes.txt", "big.MOV", "readme"}},
        // ".." stands under its parent's name, "Work".
        {SortKey::Name, {"Alpha/", "..", "zeta/"}, {"Archive.zip", "big.MOV", "notes.txt", "readme"}},
        {SortKey::Type, {"Alpha/", "..", "zeta/"}, {"readme", "big.MOV", "notes.txt", "Archive.zip"}},
        {SortKey::Size, {"Alpha/", "..", "zeta/"}, {"readme", "notes.txt", "Archive.zip", "big.MOV"}},
    };
    for (const auto& c : cases) {
        // The rows are read straight after the key is set, so the model must reorder what it holds
        // without a new listing.
        model.setSortKey(c.key);
        EXPECT_EQ(hrefs(model.dirEntries()), c.folders) << int(c.key);
        EXPECT_EQ(hrefs(model.listEntries()), c.files) << int(c.key);
    }
}
