/*
 * Checks where the home folder and its subfolders lie, and what creating the layout does to a real
 * file system. The tests work in a home supplied through an environment variable by the test
 * support code. Besides the plain paths they cover existing content with wide permissions, a
 * symbolic link leading out of the home and a file that blocks a folder.
 */
#include "platform/foundation/Paths.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Paths, TheHomeIsTheEnvironmentsAndHoldsThePhoneLayout)
{
    const QString home = testsupport::currentHome();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(foundation::homeDirectory(), QDir::cleanPath(home));
    EXPECT_EQ(foundation::documentsDirectory(), home + "/Documents");
    EXPECT_EQ(foundation::inboxDirectory(), home + "/Documents/Inbox");
    EXPECT_EQ(foundation::applicationSupportDirectory(), home + "/Library/Application Support");
    EXPECT_EQ(foundation::cachesDirectory(), home + "/Library/Caches");
    EXPECT_EQ(foundation::preferencesDirectory(), home + "/Library/Preferences");
    EXPECT_EQ(foundation::temporaryDirectory(), home + "/tmp");

    ASSERT_TRUE(foundation::createHomeLayout());
    for (const QString& dir : {foundation::inboxDirectory(), foundation::applicationSupportDirectory(),
                               foundation::cachesDirectory(), foundation::preferencesDirectory(),
                               foundation::temporaryDirectory()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_TRUE(foundation::createHomeLayout()) << "a second run finds everything in place";
}

TEST(Paths, WithoutTheVariableTheHomeIsInTheDesktopsDataFolder)
{
    // The variable is missing for a single call only. It is put back before the checks, since
    // other tests depend on it.
    const QByteArray saved = qgetenv("TESSADRIVE_HOME");
    qunsetenv("TESSADRIVE_HOME");
    const QString home = foundation::homeDirectory();
    qputenv("TESSADRIVE_HOME", saved);
    EXPECT_TRUE(home.endsWith("/Tessadrive"));
    // With the variable restored the same call gives a different answer, so the home is worked out
    // anew and not remembered.
    EXPECT_NE(home, foundation::homeDirectory());
}

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type, and a failed lookup gives 0, which equals none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The mode is set by chmod because the one given at creation depends on the umask. A failed
// assertion in here leaves only this helper, not the calling test.
void writeFile(const QString& path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Only the owner's bits may remain, so 0755 becomes 0700 and 0644 becomes 0600.
TEST(Paths, AHomeOthersCanReadIsNarrowedToItsOwnerLinksLeftAlone)
{
    // As an earlier version left it: folders 0755, the store and documents 0644.
    const QString home = testsupport::currentHome();
    // A sibling of the home, so that the link's target lies outside the tree being narrowed.
    const QString outside = home + "/../" + QFileInfo(home).fileName() + "-outside";
    ASSERT_TRUE(QDir().mkpath(home + "/Library/Application Support"));
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(home + "/Library/Application Support/Tessadrive.sqlite", 0644);
    writeFile(home + "/Library/Application Support/Tessadrive.sqlite-wal", 0644);
    writeFile(home + "/Documents/1700000000.sh", 0755);
    writeFile(outside + "/theirs.txt", 0644);
    ASSERT_EQ(::symlink(QFile::encodeName(outside + "/theirs.txt").constData(),
                        QFile::encodeName(home + "/Documents/link.txt").constData()), 0);
    for (const QString& dir : {home, home + "/Library", home + "/Library/Application Support", home + "/Documents"})
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);

    ASSERT_TRUE(foundation::createHomeLayout());

    // The script keeps its owner's execute bit and ends at 0700. The linked file must still be
    // 0644, which shows that the link was not followed.
    const struct {
        QString path;
        mode_t mode;
    } expected[] = {
        {home, 0700},
        {home + "/Library", 0700},
        {home + "/Library/Application Support", 0700},
        {home + "/Documents", 0700},
        {home + "/Documents/Inbox", 0700},
        {home + "/tmp", 0700},
        {home + "/Library/Application Support/Tessadrive.sqlite", 0600},
        {home + "/Library/Application Support/Tessadrive.sqlite-wal", 0600},
        {home + "/Documents/1700000000.sh", 0700},
        {outside + "/theirs.txt", 0644},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    // Lies beside the home, so the test removes it itself.
    QDir(outside).removeRecursively();
}

// A plain file named Library stops the folders beneath it from being made, and the failure must
// reach the caller as false.
TEST(Paths, AFileInTheWayMakesTheLayoutFail)
{
    QFile blocker(testsupport::currentHome() + "/Library");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(foundation::createHomeLayout());
}

} // namespace
