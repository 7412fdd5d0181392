/*
 * Checks how a home directory becomes a key, where its hand-over socket is put, and that its lock
 * has one holder at a time. Both socket tests first fix XDG_RUNTIME_DIR for their own duration,
 * then ask for a path and look at the folder on disk, so the chosen name and the permissions are
 * both covered. The key is part of the socket's file name, so different spellings of one home must
 * agree on it.
 */
#include "platform/system/InstancePlace.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets $XDG_RUNTIME_DIR for one test and puts it back afterwards.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const QString& path)
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        // Tests isNull, not isEmpty: a null string removes the variable, while an empty one would
        // set it to an empty value.
        if (path.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_saved); }

private:
    QByteArray m_saved;
};

struct stat statusOf(const QString& path)
{
    struct stat status{};
    // lstat describes a link itself instead of its target, so a link to a folder cannot pass for a
    // folder. On failure the zeroed struct is returned and the caller's checks go on with zeros.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

TEST(InstancePlace, EverySpellingOfAHomeHasOneKeyAndOtherHomesAnother)
{
    const QString home = testsupport::currentHome();
    // The link points back at the home, so "/link/link/" passes through it twice and still ends
    // there.
    ASSERT_TRUE(QFile::link(home, home + "/link"));
    const QString key = sys::instanceKey(home);
    for (const QString& spelling : {home + "/", home + "//.", home + "/Documents/..", home + "/link", home + "/link/link/"})
        EXPECT_EQ(sys::instanceKey(spelling), key) << spelling.toStdString();
    EXPECT_NE(sys::instanceKey(home + "/other"), key);
}

TEST(InstancePlace, TheSocketLiesInAFolderOnlyThisUserCanWriteIn)
{
    const QString home = testsupport::currentHome();
    const QString inHome = home + "/Library/Caches/HandOver/" + sys::instanceKey(home) + ".socket";
    const struct {
        const char* what;
        std::function<void(const QString& folder)> prepare;
        bool runtimeFolderUsed;
    } cases[] = {
        {"nothing there yet", [](const QString&) {}, true},
        {"a link to a folder", [](const QString& folder) { QFile::link(QDir::tempPath(), folder); }, false},
        {"a plain file", [](const QString& folder) { QFile(folder).open(QIODevice::WriteOnly); }, false},
        {"a folder all may write in",
         [](const QString& folder) {
             // The mode is set by chmod after mkdir because the umask would take write bits away
             // from a mode given at creation.
             QDir().mkdir(folder);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         },
         false},
        {"another user's folder",
         [](const QString& folder) {
             QDir().mkdir(folder);
             if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
                 ::chmod(QFile::encodeName(folder).constData(), 0777); // no root: stand in with the case above
         },
         false},
    };
    for (const auto& c : cases) {
        QTemporaryDir runtime;
        // Declared after the temporary folder, so it is destroyed first and the variable is put
        // back before the folder goes.
        const RuntimeFolder set(runtime.path());
        const QString folder = runtime.path() + "/tessadrive";
        c.prepare(folder);
        const auto path = sys::handOverSocketPath(home);
        ASSERT_TRUE(path) << c.what << ": " << path.error().message.toStdString();
        if (c.runtimeFolderUsed) {
            EXPECT_EQ(*path, folder + "/" + sys::instanceKey(home) + ".socket") << c.what;
            EXPECT_EQ(statusOf(folder).st_mode & 0777, 0700u) << c.what;
        } else {
            EXPECT_EQ(*path, inHome) << c.what;
            // Only the group and other bits must be clear: 0700 & 0077 is 0, while 0750 & 0077
            // would leave 050.
            EXPECT_EQ(statusOf(QFileInfo(inHome).path()).st_mode & 0077, 0u);
        }
    }
}

TEST(InstancePlace, AHomeTooDeepForASocketPathGetsAShortPrivateFolder)
{
    const RuntimeFolder none{QString()};
    // 120 letters alone are more than the 108 bytes Linux gives a socket address for its path.
    const QString deep = testsupport::currentHome() + "/" + QString(120, QLatin1Char('d'));
    const auto path = sys::handOverSocketPath(deep);
    ASSERT_TRUE(path) << path.error().message.toStdString();
    EXPECT_LT(QFile::encodeName(*path).size(), 108);
    const struct stat folder = statusOf(QFileInfo(*path).path());
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0077, 0u);
}

TEST(HomeLock, OneHolderAtATime)
{
    const QString home = testsupport::currentHome();
    // The result has two layers: the outer one tells whether the attempt worked, the inner one
    // whether the lock was obtained. A home that is already held is therefore no error, just an
    // empty inner value.
    auto first = sys::HomeLock::tryAcquire(home);
    ASSERT_TRUE(first && *first) << (first ? "held" : first.error().message.toStdString());
    auto second = sys::HomeLock::tryAcquire(home + "/");
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second) << "one program per home";
    EXPECT_TRUE(*sys::HomeLock::tryAcquire(home + "/other")) << "another home is free";
    first->reset();
    auto third = sys::HomeLock::tryAcquire(home);
    EXPECT_TRUE(third && *third) << "free again once its holder let go";
}

} // namespace
