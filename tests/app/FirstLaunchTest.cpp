// The first launch runs once however the settings fare, and what an earlier version left in
// the clear is put away at the next start.
#include "LaunchFixture.h"

#include "core/MyStringsExpAccounts.h"
#include "core/MyStringsExpPaths.h"
#include "core/SettingsKeysLibrary.h"
#include "core/SettingsKeysLock.h"
#include "core/StoreFailure.h"

using namespace launchtest;

namespace {

// Adds nothing to the launch fixture; it only gives these tests a suite name of their own.
class FirstLaunchTest : public LaunchTest {};

TEST_F(FirstLaunchTest, ASettingsFileLostOrDamagedDoesNotRunTheFirstLaunchAgain)
{
    // The damaged contents are JSON cut off after the mark, so the value 49 can be seen in the
    // text but the file does not parse.
    const struct {
        const char* what;
        std::optional<QByteArray> contents; // none: the file is deleted
    } cases[] = {{"deleted", std::nullopt}, {"damaged", QByteArray("{\"FirstLaunchKey\": 49,")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The application of the round before is ended before its home directory is swapped for a
        // new one.
        quit();
        testsupport::useFreshHome();
        launch();
        ASSERT_EQ(accounts().size(), 4);
        ASSERT_EQ(manuals(), 1);

        // Quitting comes first, so that the running application cannot write its settings over the
        // loss made below.
        quit();
        QFile::remove(settingsPath());
        if (c.contents)
            write(settingsPath(), *c.contents);
        launch();
        EXPECT_EQ(accounts().size(), 4) << "no second conversion";
        EXPECT_EQ(manuals(), 1) << "no second manual";
        // The store carries a mark of its own, and the next start restores the one in the settings
        // from it.
        EXPECT_EQ(defaults().integerForKey(SettingsKeys::FirstLaunchKey), 49) << "the mark is back in the settings";
        if (c.contents) {
            const QStringList aside = QDir(foundation::preferencesDirectory()).entryList({"Tessadrive.json.corrupt-*"});
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(toldOnScreen().contains(aside.first())) << toldOnScreen().toStdString();
            // The damaged file is moved aside byte for byte, so the user can still get at what was
            // in it.
            EXPECT_EQ(readAll(foundation::preferencesDirectory() + u'/' + aside.first()), *c.contents);
        }
    }
}

TEST_F(FirstLaunchTest, TheFirstLaunchStepsAreSafeToRepeat)
{
    launch();
    // The user renames one account; then both marks of the first launch are lost.
    accounts().first()->setAlias(QStringLiteral("Mine"));
    // The new name has to be in the store before the next launch, which reads the accounts from
    // there.
    saveOrExit(*delegate->managedObjectContext());
    // Both marks must go: with only the settings' mark lost, the one in the store's metadata still
    // prevents a first launch. The synchronize() puts the cleared value on disk for the next
    // start.
    auto forgetTheFirstLaunch = [this] {
        ASSERT_TRUE(delegate->managedObjectContext()->persistentStore().setMetadataValue(QVariant(), SettingsKeys::FirstLaunchKey));
        defaults().setInteger(0, SettingsKeys::FirstLaunchKey);
        defaults().synchronize();
    };
    forgetTheFirstLaunch();
    launch();

    const QList<Accounts*> converted = accounts();
    // A preset is missed by its alias, so the renamed one counts as absent: four accounts and one
    // new one make five.
    ASSERT_EQ(converted.size(), 5) << "only the renamed preset is made again";
    EXPECT_EQ(converted.first()->alias(), "Mine");
    EXPECT_EQ(converted.last()->alias(), "iDisk Account 1");
    // The first four accounts hold the places 0 to 3, so the next free one is 4.
    EXPECT_EQ(converted.last()->orderedBy(), 4) << "after the accounts already there";
    EXPECT_EQ(manuals(), 1);

    // A manual an earlier version added is no manual of this version: the new one joins it.
    for (Attachment* a : all<Attachment>(QStringLiteral("created")))
        if (a->name() == QLatin1String("Tessadrive Manual"))
            write(MyStringsExp::getFilePathForAttachment(*a), "%PDF-1.3 an older manual");
    forgetTheFirstLaunch();
    launch();
    // The name is unchanged and only the file's contents differ, so a manual is recognised by its
    // contents.
    EXPECT_EQ(manuals(), 2);
    EXPECT_EQ(accounts().size(), 5);
}

// What an earlier version left: secrets in the settings file and in the store's columns.
void writeEarlierVersionsFiles()
{
    // The mark 49 makes the launch treat the first launch as done, so no presets are added beside
    // the one account below.
    write(settingsPath(), R"({"FirstLaunchKey": 49, "LockHints": "a hint", "LockPassword": "lock-old",
                              "FtpPassword0": "ftp-old", "DropBoxPasswordKey": "dropbox-old", "ZipPassword": ""})");
    // The table is made before the application first opens the store, with the password and
    // authToken columns still holding text.
    peer(QStringLiteral(
        "CREATE TABLE Accounts (_pk INTEGER PRIMARY KEY AUTOINCREMENT, serviceName TEXT, alias TEXT, login TEXT,"
        " password TEXT, address TEXT, port INTEGER, encoding INTEGER, authToken TEXT, orderedBy INTEGER, selected INTEGER);"
        "INSERT INTO Accounts (serviceName, alias, login, password, authToken, orderedBy)"
        " VALUES ('Box.net', 'box', 'me', 'box-pw', 'box-token', 0);"));
}

// Each value is distinct and plain text, so a search through a file's raw bytes finds any copy
// left behind.
const char* const kOldSecrets[] = {"lock-old", "ftp-old", "dropbox-old", "box-pw", "box-token"};

TEST_F(FirstLaunchTest, SecretsAnEarlierVersionLeftInTheClearAreMovedAtStartUp)
{
    writeEarlierVersionsFiles();
    launch();
    EXPECT_TRUE(toldOnScreen().isEmpty()) << toldOnScreen().toStdString();

    const QByteArray settings = readAll(settingsPath());
    // The hint is no secret and must survive, which shows that the file was not simply emptied.
    EXPECT_TRUE(settings.contains("a hint"));
    // The mask covers Qt's permission bits for the group and for others.
    EXPECT_EQ(QFile::permissions(settingsPath()) & 0x0077, 0) << "owner-only";
    // The raw bytes are searched because SQLite can leave deleted text in unused parts of its
    // file, where a query would not show it.
    const QByteArray store = storeBytes();
    for (const char* secret : kOldSecrets) {
        EXPECT_FALSE(settings.contains(secret)) << secret;
        EXPECT_FALSE(store.contains(secret)) << secret;
    }

    EXPECT_EQ(RegisteredSettings::secretForKey(SettingsKeys::LockPassword), "lock-old");
    EXPECT_EQ(MyStringsExp::getFtpPasswordForIndex(0), "ftp-old");
    EXPECT_EQ(MyStringsExp::getDropBoxPasswordForIndex(0), "dropbox-old");
    ASSERT_EQ(accounts().size(), 1);
    EXPECT_EQ(accounts().first()->password(), "box-pw");
    EXPECT_EQ(accounts().first()->authToken(), "box-token");
}

TEST_F(FirstLaunchTest, ACredentialStoreThatRefusesKeepsTheClearCopiesAndSaysSo)
{
    writeEarlierVersionsFiles();
    // A directory in the file's place cannot be opened as a file, and the entry inside keeps it
    // from being replaced as an empty directory could be.
    QDir().mkpath(foundation::preferencesDirectory() + QStringLiteral("/Credentials.json/x")); // neither read nor written
    launch();

    const QString told = toldOnScreen();
    EXPECT_TRUE(told.contains("LockPassword")) << told.toStdString();
    EXPECT_TRUE(told.contains("FtpPassword0")) << told.toStdString();
    EXPECT_TRUE(told.contains(storePath())) << told.toStdString();
    // The messages may name the keys and the store's path but must not show a secret's value.
    for (const char* secret : kOldSecrets)
        EXPECT_FALSE(told.contains(secret)) << secret;

    // Nothing is lost: the clear copies stay until the credential store takes them.
    EXPECT_TRUE(readAll(settingsPath()).contains("lock-old"));
    EXPECT_EQ(peer(QStringLiteral("SELECT password, authToken FROM Accounts")), "box-pw|box-token");
    // Reading still works from the clear copy, so the user is not locked out while the credential
    // store refuses.
    EXPECT_EQ(RegisteredSettings::secretForKey(SettingsKeys::LockPassword), "lock-old");
    EXPECT_EQ(accounts().first()->password(), "box-pw");
}

} // namespace
