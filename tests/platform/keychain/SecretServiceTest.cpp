// Runs against a real keyring only: tests/support/keychain-session.sh starts one on a private
// bus and sets TESSADRIVE_KEYCHAIN=secret-service. In the ordinary run these cases skip.
#include "ScopedEnv.h"

#include "platform/foundation/Paths.h"
#include "platform/keychain/Keychain.h"
#include "support/TestHome.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using keychain::Backend;
using keychain::Keychain;
using keychaintest::ScopedEnv;

namespace {

// Gates its cases on the environment: a skip or a fatal failure in SetUp keeps Google Test from
// running the case body, so no case reaches a backend other than the keyring.
class SecretService : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("TESSADRIVE_KEYCHAIN") != "secret-service")
            GTEST_SKIP() << "needs a keyring: run through tests/support/keychain-session.sh";
        ASSERT_EQ(Keychain::shared().backend(), Backend::SecretService);
    }

    static std::optional<QString> lookup(const QString& key)
    {
        // The result has two layers: the outer one says whether the read worked, the inner
        // optional whether the key exists. A failed read is recorded as a test failure and then
        // returned as nullopt, so comparing with nullopt cannot hide it.
        auto value = Keychain::shared().stringForKey(key);
        EXPECT_TRUE(value.has_value()) << value.error().message.toStdString();
        return value.value_or(std::nullopt);
    }

    static QString uniqueValue(const char* prefix)
    {
        return QString::fromUtf8(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
};

} // namespace

TEST_F(SecretService, StoresReplacesAndRemovesValues)
{
    Keychain& store = Keychain::shared();
    EXPECT_EQ(lookup("account"), std::nullopt);
    // Removing a key that was never stored counts as success, as does the second removal at the
    // end.
    EXPECT_TRUE(store.removeKey("never-stored").has_value());

    const QString unicode = QString::fromUtf8("pässwörd ✓ 密码 🔑");
    ASSERT_TRUE(store.setString("first", "account").has_value());
    EXPECT_EQ(lookup("account"), QString("first"));
    ASSERT_TRUE(store.setString(unicode, "account").has_value());
    EXPECT_EQ(lookup("account"), unicode);

    // After the reset the keychain is fetched again through shared(), so the value has to come
    // back from the keyring.
    foundation::resetSharedState();
    EXPECT_EQ(lookup("account"), unicode);

    ASSERT_TRUE(Keychain::shared().removeKey("account").has_value());
    EXPECT_EQ(lookup("account"), std::nullopt);
    EXPECT_TRUE(Keychain::shared().removeKey("account").has_value());
}

TEST_F(SecretService, SecretSitsInTheKeyringAndNowhereInTheHome)
{
    // A fresh UUID keeps the file search below from matching text that was there for another
    // reason.
    const QString value = uniqueValue("sëcret-");
    ASSERT_TRUE(Keychain::shared().setString(value, "mail.account").has_value());

    QProcess search;
    // Both output streams land in one text, so the checks do not depend on which stream
    // secret-tool uses.
    search.setProcessChannelMode(QProcess::MergedChannels);
    search.start("secret-tool", {"search", "--all", "xdg:schema", "org.tessadrive.Credential", "home",
                                 foundation::homeDirectory(), "key", "mail.account"});
    // This is also false when the program cannot be started, hence the hint about the package.
    ASSERT_TRUE(search.waitForFinished(10000)) << "secret-tool (libsecret-tools) is needed";
    const QString found = QString::fromUtf8(search.readAll());
    EXPECT_TRUE(found.contains("secret = " + value)) << found.toStdString();
    EXPECT_TRUE(found.contains("label = Tessadrive: mail.account")) << found.toStdString();

    const QByteArray needle = value.toUtf8();
    // Without the Hidden flag the iterator would pass over dot files and dot folders.
    QDirIterator files(foundation::homeDirectory(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(needle)) << "the secret was written to " << file.fileName().toStdString();
    }
}

TEST_F(SecretService, HomesDoNotShareSecrets)
{
    ASSERT_TRUE(Keychain::shared().setString("of the first home", "account").has_value());

    testsupport::useFreshHome();
    EXPECT_EQ(lookup("account"), std::nullopt);
    ASSERT_TRUE(Keychain::shared().setString("of the second home", "account").has_value());
    EXPECT_EQ(lookup("account"), QString("of the second home"));
}

TEST_F(SecretService, ChosenWhenTheServiceAnswersOnTheBus)
{
    // SetUp has already used the shared keychain with the variable set, so the state is reset
    // after clearing it to have the backend chosen anew.
    ScopedEnv unforced("TESSADRIVE_KEYCHAIN", std::nullopt);
    foundation::resetSharedState();
    EXPECT_EQ(Keychain::shared().backend(), Backend::SecretService);
}

TEST_F(SecretService, ConcurrentCallersAreServedInTurn)
{
    constexpr int kThreads = 4;
    constexpr int kKeysEach = 5;
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([t] {
            for (int k = 0; k < kKeysEach; ++k) {
                // Thread and key number make 4 x 5 = 20 distinct names, so no thread overwrites
                // what another reads back.
                const QString name = QString("t%1-k%2").arg(t).arg(k);
                EXPECT_TRUE(Keychain::shared().setString(name + "-value", name).has_value());
                const auto read = Keychain::shared().stringForKey(name);
                // Inside a thread this assertion leaves just the lambda; the other callers carry
                // on.
                ASSERT_TRUE(read.has_value());
                EXPECT_EQ(*read, name + "-value");
            }
        });
    // A std::thread destroyed while still joinable ends the program.
    for (auto& caller : callers)
        caller.join();
}
