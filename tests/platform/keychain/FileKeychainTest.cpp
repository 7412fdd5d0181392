/*
 * Exercises the keychain that keeps its values in a JSON file, through the shared store and by
 * looking at the file itself. Tests plant or inspect Credentials.json directly, and call
 * resetSharedState where values must come back from disk and not from memory. What is checked
 * beyond storing is the file's mode, links, corrupt content, writers on several threads and errors
 * that must not repeat a secret.
 */
#include "platform/foundation/Paths.h"
#include "platform/keychain/Keychain.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using keychain::Backend;
using keychain::Keychain;

namespace {

QString credentialFile() { return foundation::preferencesDirectory() + QStringLiteral("/Credentials.json"); }

// Gives the permission bits, or 0 when the file can't be examined. stat follows links, so a link
// reports the mode of its target.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// A failed ASSERT in here leaves just this helper; the calling test carries on with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& bytes, unsigned mode)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // The mode is set by chmod because the one a file gets at creation is cut down by the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The outer result tells whether the store could be read and the inner optional whether the key
// exists. A read error is recorded as a test failure and then looks like a missing key, so callers
// can compare the value directly.
std::optional<QString> lookup(const QString& key)
{
    auto value = Keychain::shared().stringForKey(key);
    EXPECT_TRUE(value.has_value()) << value.error().message.toStdString();
    return value.value_or(std::nullopt);
}

} // namespace

TEST(FileKeychain, StoresReplacesAndRemovesValues)
{
    Keychain& store = Keychain::shared();
    // Stops the test before it writes anything if another backend was chosen.
    ASSERT_EQ(store.backend(), Backend::File);

    EXPECT_EQ(lookup("account"), std::nullopt);
    // Removing a key that isn't there counts as success, here and again after the real removal
    // below.
    EXPECT_TRUE(store.removeKey("never-stored").has_value());

    ASSERT_TRUE(store.setString("first", "account").has_value());
    EXPECT_EQ(lookup("account"), QString("first"));
    ASSERT_TRUE(store.setString("second", "account").has_value());
    EXPECT_EQ(lookup("account"), QString("second"));

    ASSERT_TRUE(store.removeKey("account").has_value());
    EXPECT_EQ(lookup("account"), std::nullopt);
    EXPECT_TRUE(store.removeKey("account").has_value());
}

TEST(FileKeychain, ValuesSurviveARelaunchAsUtf8)
{
    const std::vector<std::pair<QString, QString>> entries = {
        {"unicode", QString::fromUtf8("pässwörd ✓ 密码 🔑")},
        {"empty", QString("")},
        {"punctuation", QString("line\nbreak \"quoted\" \\ {}")},
        {QString::fromUtf8("clé"), QString("keyed by non-ASCII")},
    };
    for (const auto& [key, value] : entries)
        ASSERT_TRUE(Keychain::shared().setString(value, key).has_value());

    // Drops the shared state, so the lookups that follow can't be served by the store that did the
    // writing.
    foundation::resetSharedState();
    for (const auto& [key, value] : entries)
        EXPECT_EQ(lookup(key), value) << key.toStdString();
    EXPECT_TRUE(readFile(credentialFile()).contains(QString::fromUtf8("密码 🔑").toUtf8()));
}

TEST(FileKeychain, FileIsOwnerOnlyWhateverTheUmask)
{
    // With a umask of 0 nothing is masked off, so the store itself has to ask for 0600. The umask
    // belongs to the whole process and is put back before the ASSERT, which could leave the test
    // early.
    const mode_t previous = ::umask(0);
    const auto stored = Keychain::shared().setString("secret", "account");
    ::umask(previous);
    ASSERT_TRUE(stored.has_value()) << stored.error().message.toStdString();

    EXPECT_EQ(modeOf(credentialFile()), 0600u);
    // Hidden files are listed too, since a temporary file may have a name that starts with a dot.
    const QStringList left = QDir(foundation::preferencesDirectory()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"Credentials.json"}) << "no temporary file may be left behind";
}

TEST(FileKeychain, FileReadableByOthersIsTightenedOnOpen)
{
    writeFile(credentialFile(), R"({"account": "kept"})", 0644);

    EXPECT_EQ(lookup("account"), QString("kept"));
    EXPECT_EQ(modeOf(credentialFile()), 0600u);
}

TEST(FileKeychain, ALinkInPlaceOfTheFileIsRefusedAndItsTargetLeftAlone)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/other.json";
    writeFile(target, R"({"other": "theirs"})", 0644);
    // The link can't be made until its folder exists.
    ASSERT_TRUE(QDir().mkpath(foundation::preferencesDirectory()));
    ASSERT_TRUE(QFile::link(target, credentialFile()));

    // The key asked for exists in the target, so an answer would prove that the link was followed.
    const auto read = Keychain::shared().stringForKey("other");
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().message.contains("link")) << read.error().message.toStdString();
    EXPECT_FALSE(Keychain::shared().setString("mine", "account").has_value());

    // Neither the tightening of the mode nor the write may reach the target, and the link itself
    // must not have been replaced by a new file.
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(readFile(target), R"({"other": "theirs"})");
    EXPECT_TRUE(QFileInfo(credentialFile()).isSymLink());
}

class CorruptCredentialFile : public ::testing::TestWithParam<const char*> {};

// Reading a damaged file is no error: the key is simply absent, and the old bytes are kept under a
// new name. Stderr is captured around the read because the warning must name the moved file
// without quoting its content.
TEST_P(CorruptCredentialFile, IsMovedAsideAndTheStoreStartsEmpty)
{
    const QByteArray corrupt = GetParam();
    writeFile(credentialFile(), corrupt, 0600);

    ::testing::internal::CaptureStderr();
    const auto value = Keychain::shared().stringForKey("account");
    const std::string message = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(value.has_value()) << value.error().message.toStdString();
    EXPECT_EQ(*value, std::nullopt);
    EXPECT_NE(message.find("Credentials.json.corrupt-"), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << "a secret reached stderr: " << message;

    const QStringList aside =
        QDir(foundation::preferencesDirectory()).entryList({"Credentials.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(foundation::preferencesDirectory() + "/" + aside.first()), corrupt);

    // The store must be usable again at the old path, which the read after the reset confirms.
    ASSERT_TRUE(Keychain::shared().setString("fresh", "account").has_value());
    foundation::resetSharedState();
    EXPECT_EQ(lookup("account"), QString("fresh"));
}

INSTANTIATE_TEST_SUITE_P(FileKeychain, CorruptCredentialFile,
                         ::testing::Values(R"({"account": "hunter2")",            // cut short
                                           R"(["hunter2"])",                      // not an object
                                           R"({"account": "hunter2", "n": 42})", // a value that is no string
                                           ""));

// Six threads store eight keys each, 48 in all, into one file. If two writers each loaded the
// file, added a key and saved it without excluding each other, the later save would drop the
// earlier key.
TEST(FileKeychain, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 6;
    constexpr int kKeysEach = 8;
    std::vector<std::thread> writers;
    // The thread number is captured by value, because the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int k = 0; k < kKeysEach; ++k) {
                const QString name = QString("t%1-k%2").arg(t).arg(k);
                EXPECT_TRUE(Keychain::shared().setString(name + "-value", name).has_value());
            }
        });
    for (auto& writer : writers)
        writer.join();

    foundation::resetSharedState();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeysEach; ++k) {
            const QString name = QString("t%1-k%2").arg(t).arg(k);
            EXPECT_EQ(lookup(name), name + "-value");
        }
}

TEST(FileKeychain, UnwritableLocationIsAnErrorThatHidesTheValue)
{
    const QString blocker = testsupport::currentHome() + "/blocker";
    writeFile(blocker, "a file where a folder should be", 0600);
    // The parent of this path is a regular file, so no folder can be made there. Unlike a
    // read-only folder, this fails for root as well.
    const auto store = keychain::makeFileKeychain(blocker + "/Credentials.json");

    const auto stored = store->setString("hunter2", "account");
    ASSERT_FALSE(stored.has_value());
    EXPECT_FALSE(stored.error().message.isEmpty());
    EXPECT_FALSE(stored.error().message.contains("hunter2"));
}
