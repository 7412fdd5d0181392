// The client lists WebDAV servers other than Apache: the program's own read-only share and
// rclone's. Each listing must equal what that server holds: the names, which are folders, and
// the files' sizes.
#include "WebDAV/WebDAV.h"
#include "WebDAV/WebDavRecorder.h"

#include "sharing/ShareFixture.h"
#include "support/WebDavServers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using sharetest::utc;
using webdavtest::held;
using webdavtest::listed;
using webdavtest::Recorder;

namespace {

// Lists one folder with a fresh client and gives its rows, sorted: "name|bytes" for a file,
// "name/" for a folder. The event check is an EXPECT, so a failed listing is reported with its
// folder and the caller still gets a list, an empty one, as entries are stored on success only.
// The folder must begin with a slash, because it is joined to the server address as it stands.
QStringList listing(const QString& server, const QString& folder, const QString& user = {},
                    const QString& password = {})
{
    const Recorder r = webdavtest::run(user, password, server, [&](WebDAV& c) { c.listDir(server + folder); });
    EXPECT_EQ(r.events, QStringList{"listDirSuccess"}) << qPrintable(folder);
    return listed(r.entries);
}

// Expected rows for files known by path, in the form that listed gives, so both sides can be
// compared as string lists. It has no branch for folders: each path must be a file, since no slash
// is added.
QStringList rowsOf(const QStringList& paths)
{
    QStringList rows;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        rows << info.fileName() + '|' + QString::number(info.size());
    }
    rows.sort();
    return rows;
}

class ShareListingTest : public sharetest::ShareFixture {
protected:
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
};

TEST_F(ShareListingTest, TheSharedDocumentsAreListedAsTheShareHoldsThem)
{
    // With 0 the share's root lists the documents themselves; the camera test below sets 2 and
    // finds a folder there instead.
    delegate->setISharedAllFiles(0);
    QStringList files;
    const auto add = [&](const char* name, const char* ext, const QDateTime& created, const QByteArray& bytes) {
        // The path is asked of getFilePathForAttachment, so the expected row carries the file's
        // name on disk. The path is also returned, which lets the film below be resized.
        files << MyStringsExp::getFilePathForAttachment(*makeDocument(name, ext, created, bytes));
        return files.last();
    };
    add("notes", "txt", utc(2010, 1, 22, 18, 0, 14), "12345");
    add("A&B <report>", "pdf", utc(2012, 3, 4, 5, 6, 7), QByteArray(300000, 'p'));
    // Sparse: a size past 32 bits must come through whole.
    ASSERT_TRUE(QFile(add("film", "mov", utc(2011, 11, 30, 23, 59, 59), "")).resize(3LL << 30));

    // rowsOf reads the sizes only here, after the resize, so the film's row must end in 3221225472
    // (3 times 2^30), more than a signed 32-bit number holds.
    EXPECT_EQ(listing(address(), "/"), rowsOf(files));
}

TEST_F(ShareListingTest, TheCameraFolderIsListedAsTheShareHoldsIt)
{
    delegate->setISharedAllFiles(2);
    for (const char* name :
         {"IMG_0001.JPG", "a & b <c>.mov", "Ünïcode 100%.png", "Album/inside.jpg", ".hidden.jpg"}) {
        // Opening a file does not make its folder: "Album/inside.jpg" needs Album first, while for
        // the plain names path() is "." and nothing is added.
        ASSERT_TRUE(QDir(pictures).mkpath(QFileInfo(QString::fromUtf8(name)).path()));
        QFile file(pictures + '/' + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is the name's own UTF-8 bytes, so sizes differ: 12 for "IMG_0001.JPG", and
        // 18 for the 16 characters of "Ünïcode 100%.png". The file is closed, and so flushed, at
        // the end of each pass.
        file.write(name);
    }

    EXPECT_EQ(listing(address(), "/"), QStringList{"100APPLE/"});
    // The pictures folder's own visible files: no album, nothing hidden.
    EXPECT_EQ(listing(address(), "/100APPLE/"),
              rowsOf({pictures + "/IMG_0001.JPG", pictures + "/a & b <c>.mov", pictures + "/Ünïcode 100%.png"}));
}

TEST(RcloneListingTest, EachFolderIsListedAsRcloneHoldsIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Space, #, ; and % need care in a URL, so the client must encode them on the way out and
    // decode them in the listing.
    ASSERT_TRUE(dir.mkpath("sub dir #1;%/empty"));
    for (const char* name : {"a b#é文件.txt", "100%;what?.bin", "sub dir #1;%/inner.txt"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    QFile big(dir.filePath("big.iso"));
    // 5 times 2^30 is 5368709120 bytes, past what even an unsigned 32-bit number holds.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(5LL << 30));
    big.close();

    QString why;
    const auto rclone = testsupport::RcloneWebDav::start(root.path(), "carol", "p w", &why);
    ASSERT_TRUE(rclone) << qPrintable(why);
    // The folders are given as plain names, not percent-encoded, and the same string finds the
    // folder on disk for held. The last one is empty: its listing must succeed with no rows rather
    // than fail.
    for (const QString& folder : {QString(), QStringLiteral("sub dir #1;%/"), QStringLiteral("sub dir #1;%/empty/")})
        EXPECT_EQ(listing(rclone->url(""), "/" + folder, "carol", "p w"), held(dir.filePath(folder)))
            << qPrintable(folder);
}

} // namespace
