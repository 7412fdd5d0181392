/*
 * Checks how ApplicationRegistry lists and launches desktop applications, using the ones that
 * desktopApplications() sets up. The listing tests look at ids, names and icons. The launch tests
 * pass a file in the test's home to an application, then read the record that application writes.
 * The record file is state the tests share, so SetUp deletes it before each test, and an empty
 * record afterwards means no launch was recorded.
 */
#include "platform/system/ApplicationRegistry.h"

#include "platform/foundation/Paths.h"

#include "support/DesktopApplications.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using sys::ApplicationRegistry;

namespace {

// Before anything in the process asks the desktop's registry, which reads its folders once.
const bool kApplicationsRegistered = (testsupport::desktopApplications(), true);

QStringList idsFor(const QString& mimeType)
{
    QStringList ids;
    for (const sys::ApplicationInfo& app : ApplicationRegistry::applicationsForType(mimeType))
        ids << app.id;
    return ids;
}

// EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function that
// returns a value. The QFile closes when it goes out of scope, so the bytes are written out before
// a caller uses the path.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(testsupport::currentHome()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Gives an empty string both while the record is absent and while it has no content, so callers
// can poll it.
QString readOpened()
{
    QFile file(testsupport::desktopApplications().openedRecord);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ApplicationRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::desktopApplications();
        QFile::remove(testsupport::desktopApplications().openedRecord);
    }
};

TEST_F(ApplicationRegistryTest, ListsTheApplicationsDeclaredForAType)
{
    // Checks membership, not the whole list, so other applications found on the machine do not
    // affect the result.
    const struct {
        const char* mimeType;
        QStringList listed;
        QStringList notListed;
    } cases[] = {
        {"text/plain", {"tessadrive-test-opener.desktop"},
         {"tessadrive-test-hidden.desktop", "tessadrive-test-viewer.desktop"}},
        {"application/pdf", {"tessadrive-test-opener.desktop"}, {"tessadrive-test-viewer.desktop"}},
        {"image/png", {"tessadrive-test-viewer.desktop"}, {"tessadrive-test-opener.desktop"}},
        {"application/x-tessadrive-nothing-opens-this", {}, {"tessadrive-test-opener.desktop"}},
        {"", {}, {"tessadrive-test-opener.desktop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        const QStringList ids = idsFor(QString::fromLatin1(c.mimeType));
        for (const QString& id : c.listed)
            EXPECT_TRUE(ids.contains(id)) << id.toStdString();
        for (const QString& id : c.notListed)
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
    }
}

TEST_F(ApplicationRegistryTest, AnApplicationComesWithItsNameAndIcon)
{
    const auto apps = ApplicationRegistry::applicationsForFile(writeFile("notes.txt", "plain words\n"));
    const auto opener = std::find_if(apps.begin(), apps.end(), [](const sys::ApplicationInfo& app) {
        return app.id == QLatin1String("tessadrive-test-opener.desktop");
    });
    // Stops the test here when nothing was found, since the lines below dereference the iterator.
    ASSERT_NE(opener, apps.end());
    EXPECT_EQ(opener->name, QStringLiteral("Test Opener"));
    EXPECT_EQ(opener->iconName, QStringLiteral("accessories-text-editor"));
}

TEST_F(ApplicationRegistryTest, LaunchStartsTheApplicationWithTheFile)
{
    // A space and a quote in the name: the path must reach the program as one argument.
    const QString path = writeFile("my 'notes'.txt", "plain words\n");
    // As the program runs: its own files the owner's alone, the desktop's umask 022 before it.
    const mode_t saved = ::umask(022);
    foundation::restrictNewFilesToOwner();
    ASSERT_TRUE(ApplicationRegistry::launch(QStringLiteral("tessadrive-test-opener.desktop"), path).has_value());
    ::umask(saved);
    // The application runs in its own process, so its record can appear after launch() has
    // returned.
    ASSERT_TRUE(testsupport::waitUntil([] { return !readOpened().isEmpty(); }));
    EXPECT_EQ(readOpened(), path);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(testsupport::desktopApplications().openedRecord).constData(), &status), 0);
    // The 0777 mask drops the file-type bits. A file created with mode 0666 under umask 022 ends
    // up 0644; under an owner-only umask of 077 it would be 0600.
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "what the started program writes is as the desktop makes it";
}

TEST_F(ApplicationRegistryTest, LaunchFailuresSayWhy)
{
    // This file exists, so only the unknown id can make the launch fail. The second half reverses
    // that: a known id with a missing file.
    const QString path = writeFile("notes.txt", "plain words\n");
    const auto unknown = ApplicationRegistry::launch(QStringLiteral("tessadrive-no-such-app.desktop"), path);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().message.contains(QLatin1String("tessadrive-no-such-app.desktop")));

    const QString missing = QDir(testsupport::currentHome()).filePath(QStringLiteral("gone.txt"));
    const auto gone = ApplicationRegistry::launch(QStringLiteral("tessadrive-test-opener.desktop"), missing);
    ASSERT_FALSE(gone.has_value());
    EXPECT_TRUE(gone.error().message.contains(missing));
    testsupport::processEvents();
    EXPECT_TRUE(readOpened().isEmpty()) << "nothing was started";
}

} // namespace
