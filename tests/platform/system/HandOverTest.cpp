/*
 * Checks that handOver() turns a command-line argument into a URL: a document is copied into the
 * inbox and the copy's URL returned, while a link comes back unchanged. isInboxFileURL() is the
 * matching test on the receiving side, and must accept such copies and refuse other paths. The
 * exact names expected here need an inbox with no Report.DOCX in it at the start.
 */
#include "platform/foundation/Paths.h"
#include "platform/system/HandOver.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Creates the parent folders first, because opening a QFile for writing does not create them.
QString write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(HandOver, FilesAreCopiedIntoTheInboxUnderAFreeName)
{
    const QString outside = testsupport::currentHome() + "/elsewhere";
    write(outside + "/Report.DOCX", "first");
    write(outside + "/sub/Report.DOCX", "second");
    // A file every local user may read and run stays so outside; its copy is the owner's.
    QFile::setPermissions(outside + "/Report.DOCX", QFileDevice::Permissions(0x7755));

    // A relative name is resolved against the folder given as second argument.
    auto first = sys::handOver("Report.DOCX", outside);
    ASSERT_TRUE(first) << first.error().message.toStdString();
    EXPECT_EQ(first->toLocalFile(), foundation::inboxDirectory() + "/Report.DOCX");
    EXPECT_TRUE(sys::isInboxFileURL(*first));
    EXPECT_TRUE(QFile::exists(outside + "/Report.DOCX")) << "the user's own file stays";
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(first->toLocalFile()).constData(), &status), 0);
    // The 07777 mask also covers the setuid, setgid and sticky bits. A copy that kept its source's
    // mode would show 0755 here.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    auto second = sys::handOver(QUrl::fromLocalFile(outside + "/sub/Report.DOCX").toString(), "/");
    ASSERT_TRUE(second);
    // Report.DOCX is taken by the first copy, so the number goes in before the extension. The
    // content check below shows that neither file replaced the other.
    EXPECT_EQ(second->toLocalFile(), foundation::inboxDirectory() + "/Report-1.DOCX");
    QFile f(second->toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
}

TEST(HandOver, LinksPassAsTheyAreAndBadArgumentsFail)
{
    for (const char* link : {"td://auth?&frob=1234", "https://example.org/a.pdf", "ftp://host/file"}) {
        auto url = sys::handOver(link, "/");
        ASSERT_TRUE(url) << link;
        EXPECT_EQ(url->toString(), QString(link));
        EXPECT_FALSE(sys::isInboxFileURL(*url));
    }
    EXPECT_FALSE(sys::handOver("", "/"));
    EXPECT_FALSE(sys::handOver("missing.pdf", testsupport::currentHome()));
    EXPECT_FALSE(sys::handOver(testsupport::currentHome(), "/")) << "a folder is not a document";
}

TEST(HandOver, OnlyPlainFilesDirectlyInTheInboxCount)
{
    const QString secret = write(testsupport::currentHome() + "/private/notes.txt", "x");
    EXPECT_FALSE(sys::isInboxFileURL(QUrl::fromLocalFile(secret)));
    const QString nested = write(foundation::inboxDirectory() + "/deeper/a.txt", "x");
    EXPECT_FALSE(sys::isInboxFileURL(QUrl::fromLocalFile(nested)));
    // The link itself sits directly in the inbox and its target exists, so only its being a link
    // can rule it out.
    const QString link = foundation::inboxDirectory() + "/link.txt";
    ASSERT_TRUE(QFile::link(secret, link));
    EXPECT_FALSE(sys::isInboxFileURL(QUrl::fromLocalFile(link))) << "a link could name any file";
    const QString ok = write(foundation::inboxDirectory() + "/ok.txt", "x");
    EXPECT_TRUE(sys::isInboxFileURL(QUrl::fromLocalFile(ok)));
    // As text this path begins with the inbox directory, yet it leads to the parent folder, so
    // comparing prefixes would not be enough.
    EXPECT_FALSE(sys::isInboxFileURL(QUrl::fromLocalFile(foundation::inboxDirectory() + "/../ok.txt")));
}

} // namespace
