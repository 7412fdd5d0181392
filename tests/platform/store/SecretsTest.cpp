/*
 * Follows secret attributes to where they come to rest: the credential store holds the value and
 * the column in the SQLite file stays NULL. The tests look at this through a context, through SQL
 * run by another process, and through the raw bytes on disk. Older tables, refused credentials and
 * damaged headers are set up before the store is opened, because moving secrets and setting files
 * aside both happen during the open.
 */
#include "StoreFixture.h"

#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace storetest;
using store::FetchRequest;
using store::ManagedObject;

namespace {

// Three answers are kept apart: the value, nullopt for a key that is not there, and "<error>" for
// a failed read. A check for absence therefore cannot pass because reading failed.
std::optional<QString> credential(const QString& key)
{
    return keychain::Keychain::shared().stringForKey(key).value_or(QStringLiteral("<error>"));
}

// Where the store files a secret of the account in row 1.
QString accountKey(const store::ManagedObjectContext& context, const char* attribute)
{
    // The key is asked of the open store rather than spelled out, since it is not the plain
    // "Account/1/password" form; a secret found under that one is moved when the store opens.
    return context.persistentStore().secretKey(QStringLiteral("Account"), 1, QLatin1String(attribute));
}

// An account table as an earlier version left it, secrets in the clear.
void writeEarlierVersionsStore()
{
    // SQLite creates a missing file but not a missing folder, so the folder has to come first.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    // Bob holds two real secrets. Eve has an empty password and a NULL token, neither of which
    // counts as one.
    peer(QStringLiteral("CREATE TABLE Account (_pk INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT, password TEXT, authToken TEXT);"
                        "INSERT INTO Account (login, password, authToken) VALUES ('bob', 'old-secret', 'old-token'), ('eve', '', NULL);"));
}

// A credential store that can neither read nor write: its file is a folder.
void breakTheCredentialStore()
{
    // The shared state goes first, so that the next use of the credential store meets the broken
    // path. The inner folder "x" keeps Credentials.json from being an empty folder that could
    // simply be removed.
    foundation::resetSharedState();
    QDir().mkpath(foundation::preferencesDirectory() + QStringLiteral("/Credentials.json/x"));
}

// Every byte the store keeps on disk: the file and its log.
QByteArray storeBytes()
{
    // In WAL mode a committed page may still be in the log alone, so the main file is not enough.
    // A log that does not exist adds nothing.
    QByteArray bytes;
    for (const char* suffix : {"", "-wal"}) {
        QFile file(storePath() + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// Null both when the fetch fails and when there is any number of accounts but one.
ManagedObject* onlyAccount(store::ManagedObjectContext& context)
{
    auto accounts = context.executeFetchRequest(FetchRequest{QStringLiteral("Account")});
    return accounts && accounts->size() == 1 ? accounts->first() : nullptr;
}

// The secrets default to an invalid QVariant, which means nil, so an account can be made with a
// login alone.
ManagedObject* addAccount(store::ManagedObjectContext& context, const QString& login, const QVariant& password = {},
                          const QVariant& token = {})
{
    ManagedObject* account = context.insertNewObjectForEntity(QStringLiteral("Account"));
    account->setValueForKey(login, QStringLiteral("login"));
    account->setValueForKey(password, QStringLiteral("password"));
    account->setValueForKey(token, QStringLiteral("authToken"));
    return account;
}

} // namespace

TEST(Secrets, KeptInTheCredentialStoreNeverInTheFile)
{
    {
        auto context = openContext();
        ManagedObject* account = addAccount(*context, QStringLiteral("alice"), QStringLiteral("pa55-Word"), QStringLiteral("tok-123"));
        ASSERT_TRUE(context->save());
        EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("pa55-Word"));
    }
    // Read after the context has gone, so these are the bytes that stay behind on disk.
    EXPECT_FALSE(storeBytes().contains("pa55-Word"));
    EXPECT_FALSE(storeBytes().contains("tok-123"));
    // The columns exist and hold NULL: "IS NULL" answers 1 for both.
    EXPECT_EQ(peer(QStringLiteral("SELECT login, password IS NULL, authToken IS NULL FROM Account")), QStringLiteral("alice|1|1"));
    foundation::resetSharedState();
    auto context = openContext();
    EXPECT_EQ(credential(accountKey(*context, "password")), QStringLiteral("pa55-Word"));
    EXPECT_EQ(credential(accountKey(*context, "authToken")), QStringLiteral("tok-123"));
    ManagedObject* account = onlyAccount(*context);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("pa55-Word"));
    // Setting nil and saving removes the credential itself; an empty string left under the key
    // would fail the check below.
    account->setValueForKey(QVariant(), QStringLiteral("authToken"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(credential(accountKey(*context, "authToken")), std::nullopt);

    // The password is still filed at this point, so deleting the record has to take it along.
    context->deleteObject(account);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(credential(accountKey(*context, "password")), std::nullopt);
}

TEST(Secrets, ClearValuesOfAnEarlierVersionLeaveTheFileAtTheFirstOpen)
{
    writeEarlierVersionsStore();
    auto context = openContext();
    // No save has been called: the open alone moved the values.
    EXPECT_EQ((*context).persistentStore().openResult().secretsLeftInClear, 0);
    // Eve's empty password is not NULL and answers 0, while her missing token answers 1.
    EXPECT_EQ(peer(QStringLiteral("SELECT login, password IS NULL, authToken IS NULL FROM Account ORDER BY _pk")),
              QStringLiteral("bob|1|1\neve|0|1")) << "an empty value is no secret and stays";
    // A NULL column alone would not prove this. SQLite can leave the old bytes in the free space
    // of a page or in the log after an update.
    EXPECT_FALSE(storeBytes().contains("old-secret"));
    EXPECT_FALSE(storeBytes().contains("old-token"));
    EXPECT_EQ(credential(accountKey(*context, "password")), QStringLiteral("old-secret"));

    ManagedObject* bob = context->executeFetchRequest(FetchRequest{QStringLiteral("Account")})->first();
    EXPECT_EQ(bob->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("old-secret"));
    EXPECT_EQ(bob->valueForKey(QStringLiteral("authToken")).toString(), QStringLiteral("old-token"));
}

TEST(Secrets, ACredentialStoreThatRefusesLeavesTheClearValueAndSaysSo)
{
    writeEarlierVersionsStore();
    breakTheCredentialStore();
    auto context = openContext();
    const store::OpenResult& result = context->persistentStore().openResult();
    // Bob's password and token make two; Eve's empty and NULL values are not counted.
    EXPECT_EQ(result.secretsLeftInClear, 2);
    EXPECT_FALSE(result.credentialError.isEmpty());
    // Both clear values begin with "old-", so this one check shows that the message quotes
    // neither.
    EXPECT_FALSE(result.credentialError.contains(QStringLiteral("old-")));
    EXPECT_EQ(peer(QStringLiteral("SELECT password, authToken FROM Account WHERE login = 'bob'")),
              QStringLiteral("old-secret|old-token"));
    // With nothing in the credential store, the record still answers with the value left in its
    // column.
    ManagedObject* bob = context->executeFetchRequest(FetchRequest{QStringLiteral("Account")})->first();
    EXPECT_EQ(bob->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("old-secret"));
}

TEST(Secrets, SecretsFiledUnderTheLastVersionsKeysMoveUnderTheStoresOwn)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    peer(QStringLiteral("CREATE TABLE Account (_pk INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT, password TEXT, authToken TEXT);"
                        "INSERT INTO Account (login) VALUES ('carol');"));
    // Carol is row 1 and her password column is NULL, so this entry is the one place her password
    // exists.
    ASSERT_TRUE(keychain::Keychain::shared().setString(QStringLiteral("kept-pw"), QStringLiteral("Account/1/password")));
    {
        auto context = openContext();
        // Moved, not copied: the old key is empty once the new one is filled.
        EXPECT_EQ(credential(QStringLiteral("Account/1/password")), std::nullopt);
        EXPECT_EQ(credential(accountKey(*context, "password")), QStringLiteral("kept-pw"));
    }
    foundation::resetSharedState();
    auto context = openContext();
    EXPECT_EQ(onlyAccount(*context)->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("kept-pw"));
}

TEST(Secrets, AStoreStartedAnewNeverMeetsTheSecretsOfTheOneSetAside)
{
    {
        auto context = openContext();
        addAccount(*context, QStringLiteral("alice"), QStringLiteral("alices-pw"), QStringLiteral("alices-token"));
        ASSERT_TRUE(context->save());
    }
    {
        // The context above has closed by now. Overwriting the first 100 bytes destroys the SQLite
        // header and leaves the rest of the file as it was.
        QFile damaged(storePath());
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        damaged.write(QByteArray(100, 'z')); // the header
    }
    {
        auto context = openContext();
        ASSERT_TRUE(context->persistentStore().openResult().movedAside);
        // Bob is given no secrets, so anything read from his record later could only be Alice's.
        addAccount(*context, QStringLiteral("bob"));
        ASSERT_TRUE(context->save());
    }
    foundation::resetSharedState();
    auto context = openContext();
    ManagedObject* bob = onlyAccount(*context);
    ASSERT_NE(bob, nullptr);
    // The new table counts from 1 again, so a key built from entity, row and attribute alone would
    // lead Bob to Alice's entries.
    EXPECT_EQ(bob->objectID().row, 1) << "the row alice had";
    EXPECT_TRUE(bob->valueForKey(QStringLiteral("password")).isNull());
    EXPECT_TRUE(bob->valueForKey(QStringLiteral("authToken")).isNull());
}
