#include "StoreFixture.h"

#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace storetest;
using store::FetchRequest;
using store::ManagedObject;

namespace {

std::optional<QString> credential(const QString& key)
{
    return keychain::Keychain::shared().stringForKey(key).value_or(QStringLiteral("<error>"));
}

// Every byte the store keeps on disk: the file and its log.
QByteArray storeBytes()
{
    QByteArray bytes;
    for (const char* suffix : {"", "-wal"}) {
        QFile file(storePath() + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

ManagedObject* onlyAccount(store::ManagedObjectContext& context)
{
    auto accounts = context.executeFetchRequest(FetchRequest{QStringLiteral("Account")});
    return accounts && accounts->size() == 1 ? accounts->first() : nullptr;
}

} // namespace

TEST(Secrets, KeptInTheCredentialStoreNeverInTheFile)
{
    {
        auto context = openContext();
        ManagedObject* account = context->insertNewObjectForEntity(QStringLiteral("Account"));
        account->setValueForKey(QStringLiteral("alice"), QStringLiteral("login"));
        account->setValueForKey(QStringLiteral("pa55-Word"), QStringLiteral("password"));
        account->setValueForKey(QStringLiteral("tok-123"), QStringLiteral("authToken"));
        ASSERT_TRUE(context->save());
        EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("pa55-Word"));
    }
    EXPECT_FALSE(storeBytes().contains("pa55-Word"));
    EXPECT_FALSE(storeBytes().contains("tok-123"));
    EXPECT_EQ(peer(QStringLiteral("SELECT login, password IS NULL, authToken IS NULL FROM Account")), QStringLiteral("alice|1|1"));
    EXPECT_EQ(credential(QStringLiteral("Account/1/password")), QStringLiteral("pa55-Word"));
    EXPECT_EQ(credential(QStringLiteral("Account/1/authToken")), QStringLiteral("tok-123"));

    foundation::resetSharedState();
    auto context = openContext();
    ManagedObject* account = onlyAccount(*context);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("pa55-Word"));
    account->setValueForKey(QVariant(), QStringLiteral("authToken"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(credential(QStringLiteral("Account/1/authToken")), std::nullopt);

    context->deleteObject(account);
    ASSERT_TRUE(context->save());
    EXPECT_EQ(credential(QStringLiteral("Account/1/password")), std::nullopt);
}

TEST(Secrets, AnEarlierVersionsValueIsReadThenMovedOnWrite)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    peer(QStringLiteral("CREATE TABLE Account (_pk INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT, password TEXT);"
                        "INSERT INTO Account (login, password) VALUES ('bob', 'old-secret');"));
    auto context = openContext();
    ManagedObject* account = onlyAccount(*context);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->valueForKey(QStringLiteral("password")).toString(), QStringLiteral("old-secret"));
    EXPECT_TRUE(account->valueForKey(QStringLiteral("authToken")).isNull());

    // Writing the same value still moves it out of the file.
    account->setValueForKey(QStringLiteral("old-secret"), QStringLiteral("password"));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(peer(QStringLiteral("SELECT password IS NULL FROM Account")), QStringLiteral("1"));
    EXPECT_EQ(credential(QStringLiteral("Account/1/password")), QStringLiteral("old-secret"));
    peer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;"));
    EXPECT_FALSE(storeBytes().contains("old-secret"));
}
