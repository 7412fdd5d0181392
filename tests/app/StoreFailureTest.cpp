// A store that fails is named to the user in the window, with where its file is; one that was
// emptied or cannot be opened is never silently taken for a new one.
#include "LaunchFixture.h"

#include "core/SettingsKeysLibrary.h"
#include "core/StoreFailure.h"
#include "support/EventLoop.h"

#include <QMessageBox>
#include <QTimer>
#include <sqlite3.h>

using namespace launchtest;

namespace {

class StoreFailureTest : public LaunchTest {};

TEST_F(StoreFailureTest, AStoreEmptiedToNothingIsSetAsideAndTheLibraryComesBack)
{
    launch();
    write(foundation::documentsDirectory() + QStringLiteral("/Notes.txt"), "notes");
    delegate->applicationDidBecomeActive();
    ASSERT_EQ(all<Attachment>(QStringLiteral("created")).size(), 2);
    quit();
    ASSERT_TRUE(QFile::resize(storePath(), 0));

    launch();
    const QStringList aside = QDir(foundation::applicationSupportDirectory()).entryList({"Tessadrive.sqlite.emptied-*"});
    ASSERT_EQ(aside.size(), 1);
    const QString told = toldOnScreen();
    EXPECT_TRUE(told.contains(foundation::applicationSupportDirectory() + u'/' + aside.first())) << told.toStdString();
    EXPECT_TRUE(told.contains("empty")) << told.toStdString();
    EXPECT_TRUE(accounts().isEmpty()) << "not taken for a first launch";
    EXPECT_EQ(manuals(), 0);

    // The window shown at launch paints its first frame before the scan runs.
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(testsupport::waitUntil([&] { return all<Attachment>(QStringLiteral("created")).size() == 2; }))
        << "the import scan brings the files back";
}

TEST_F(StoreFailureTest, AStoreThatCannotBeOpenedIsNamedAndLeftAlone)
{
    QDir().mkpath(storePath()); // a folder where the file should be
    launch();
    EXPECT_EQ(delegate->managedObjectContext(), nullptr);
    const QString told = toldOnScreen();
    EXPECT_TRUE(told.contains(storePath())) << told.toStdString();
    EXPECT_TRUE(told.contains("Unable to get managedObjectContext!")) << told.toStdString();
    EXPECT_TRUE(QFileInfo(storePath()).isDir());
    EXPECT_EQ(QDir(foundation::applicationSupportDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::FirstLaunchKey), 0) << "the first launch is still to come";
}

TEST(StoreFailureText, EachKindOfFailureIsExplainedWithTheFilesPlace)
{
    const QString path = QStringLiteral("/home/someone/Tessadrive.sqlite");
    const struct {
        int code;
        const char* says;
    } cases[] = {
        {SQLITE_READONLY, "read-only"},        {SQLITE_READONLY_DBMOVED, "read-only"},
        {SQLITE_FULL, "full"},                 {SQLITE_CORRUPT, "damaged"},
        {SQLITE_NOTADB, "damaged"},            {SQLITE_IOERR_WRITE, "read or written"},
        {SQLITE_CANTOPEN, "cannot be opened"}, {SQLITE_BUSY, "another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString text = storeFailureMessage(store::Error{QStringLiteral("the engine's words"), c.code}, path);
        EXPECT_TRUE(text.contains(QLatin1String(c.says))) << text.toStdString();
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains("the engine's words")) << text.toStdString();
    }
}

TEST_F(StoreFailureTest, AFailedSaveTellsTheUserInAModalMessageThenEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    launch();
    store::ManagedObjectContext* context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    // The child runs the test again in the same home (named by the environment): the trigger may be there.
    peer(QStringLiteral("CREATE TRIGGER IF NOT EXISTS refuse BEFORE INSERT ON Folder "
                        "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;"));
    context->insertNewObject<Folder>()->setName(QStringLiteral("new"));
    // The message box runs its own loop; from there the test reads it and closes it.
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    std::fprintf(stderr, "shown: %s\n", qPrintable(box->text()));
                    box->accept();
                }
            });
            saveOrExit(*context);
        },
        ::testing::ExitedWithCode(255), "shown: .*disk says no.*Tessadrive.sqlite");
}

} // namespace
