#include "platform/foundation/Paths.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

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
    const QByteArray saved = qgetenv("TESSADRIVE_HOME");
    qunsetenv("TESSADRIVE_HOME");
    const QString home = foundation::homeDirectory();
    qputenv("TESSADRIVE_HOME", saved);
    EXPECT_TRUE(home.endsWith("/Tessadrive"));
    EXPECT_NE(home, foundation::homeDirectory());
}

TEST(Paths, AFileInTheWayMakesTheLayoutFail)
{
    QFile blocker(testsupport::currentHome() + "/Library");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(foundation::createHomeLayout());
}

} // namespace
