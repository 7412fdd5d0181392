// The folder picker's rules over the WebDAV backend and a real server: the login folder's
// ".." rule as the picker walks, and names that need encoding, walked into and chosen.
#include "WebDAV/WebDavBackend.h"
#include "remote/FolderPickerModel.h"

#include "support/EventLoop.h"
#include "support/FakeRemoteBackend.h"
#include "support/QtPrinters.h"
#include "support/WebDavServers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using remote::Entry;
using remote::FolderPickerModel;
using testsupport::hrefs;

TEST(WebDavFolderPicker, WalksAServerWithTheLoginFoldersRule)
{
    QTemporaryDir root;
    for (const char* folder : {"owner/x/deep", "other/a b#c%d"})
        ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(folder)));
    for (const char* file : {"owner/f.txt", "other/g.txt"}) {
        QFile f(root.filePath(QString::fromUtf8(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString why;
    const auto server = testsupport::RcloneWebDav::start(root.path(), "owner", "secret", &why);
    ASSERT_TRUE(server) << why.toStdString();
    const auto at = [&](const char* path) { return server->url(QString::fromUtf8(path)); };

    FolderPickerModel model(std::make_unique<WebDavBackend>("owner", "secret", at("/")));
    model.setUrlString(at("/"));
    model.setDirEntries({Entry{"other/", {}, {}, {}}, Entry{"owner/", {}, {}, {}}});
    QSignalSpy failed(&model, &FolderPickerModel::failed);
    // Opens the row of that name and waits for its listing.
    const auto open = [&](const char* href) {
        for (const Entry& row : model.dirEntries()) {
            if (row.href != QString::fromUtf8(href))
                continue;
            QSignalSpy listed(&model, &FolderPickerModel::listed);
            model.open(row);
            return testsupport::waitUntil([&] { return listed.count() == 1 || failed.count() > 0; }) && failed.isEmpty();
        }
        ADD_FAILURE() << "no row " << href;
        return false;
    };

    // Below the server's root, a folder of another name has its way back up; its files are no rows.
    ASSERT_TRUE(open("other/")) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(hrefs(model.dirEntries()), (QStringList{"..", "a b#c%d/"}));
    EXPECT_EQ(model.dirEntries().first().url, at("/"));
    // The name is encoded once on its way to the server: the folder lists, and is chosen by its
    // name as the server spells it.
    EXPECT_EQ(model.addressOf(model.dirEntries().at(1)), at("/other/a b#c%d/"));
    ASSERT_TRUE(open("a b#c%d/")) << failed.value(0).value(0).toString().toStdString();
    EXPECT_EQ(model.urlString(), at("/other/a b#c%d/"));
    EXPECT_EQ(hrefs(model.dirEntries()), QStringList{".."});
    ASSERT_TRUE(open(".."));
    ASSERT_TRUE(open(".."));
    EXPECT_EQ(model.urlString(), at("/"));
    EXPECT_FALSE(hrefs(model.dirEntries()).contains("..")) << "none at the server's root";

    // The folder named after the login is the account's own root: no way up from it.
    ASSERT_TRUE(open("owner/"));
    EXPECT_EQ(hrefs(model.dirEntries()), QStringList{"x/"});
    ASSERT_TRUE(open("x/"));
    EXPECT_EQ(hrefs(model.dirEntries()), (QStringList{"..", "deep/"}));
    EXPECT_EQ(model.dirEntries().first().url, at("/owner/"));
    EXPECT_EQ(model.addressOf(model.dirEntries().at(1)), at("/owner/x/deep/"));
}
