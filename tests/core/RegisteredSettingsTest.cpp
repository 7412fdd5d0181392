/*
 * Checks which defaults the settings offer, what survives a relaunch and where secrets are kept.
 * Each test starts with the defaults registered, writes through the settings, the account slots or
 * the credential store, and often relaunches within the process so that later reads come from what
 * was saved. Registered defaults are served from memory and must stay out of the settings file,
 * and so must secrets, which belong in the credential store. Secrets already lying in the settings
 * leave by one of two ways: a new write to the same key, or one call that moves them all.
 */
#include "core/BuildSettings.h"
#include "core/MyStringsExpAccounts.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysBrowsing.h"
#include "core/SettingsKeysLanguage.h"
#include "core/SettingsKeysLibrary.h"
#include "core/SettingsKeysLock.h"
#include "core/SettingsKeysPreview.h"
#include "core/SettingsKeysReaders.h"
#include "core/SettingsKeysServices.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"

#include <QFile>
#include <gtest/gtest.h>

using foundation::UserDefaults;

namespace {

// Asks for the shared object on each call, so that no test keeps a reference across the reset in
// relaunch().
UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// What a relaunch does: the shared objects reopen their files, and the delegate registers again.
void relaunch()
{
    // The reset comes first, so the defaults are registered with the reopened settings and not
    // with the ones being dropped.
    foundation::resetSharedState();
    RegisteredSettings::registerDefaults();
}

QByteArray settingsFileContents()
{
    // Pending writes must be on disk before the file is read. A file that cannot be opened reads
    // as empty, so a check that something is absent means most beside one that something else is
    // present.
    defaults().synchronize();
    QFile f(defaults().filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RegisteredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisteredSettings::registerDefaults(); }
};

TEST_F(RegisteredSettingsTest, EveryKeyReadsItsDefaultInAFreshHome)
{
    using namespace SettingsKeys;
    const struct {
        const QString& key;
        QVariant expected;
    } cases[] = {
        {kFontNameKey, QStringLiteral("Courier")}, {kFontSizeKey, 12}, {kTextColorKey, 1}, {kBackColorKey, 11},
        {RecentEncoding1, 4}, {RecentEncoding2, 1}, {RecentEncoding3, 10}, {CurrentTransition, 0},
        {IsCurrentMusicEnabled, false}, {CurrentThemeKey, 5}, {CurrentGoogleThemeKey, 5},
        {SourceLang, QStringLiteral("en")}, {TargetLang, QStringLiteral("de")}, {RecentLang, QStringLiteral("fr")},
        {SpeechLang, QStringLiteral("en")}, {SpeechLang1, QStringLiteral("de")}, {SpeechLang2, QStringLiteral("fr")},
        {HttpAddressKey, QStringLiteral("http://")}, {DownloadAsKey, QStringLiteral("New Attachment.txt")},
        {IsPreviewKey, false}, {IsLockEnabled, false}, {LockHints, QString("")}, {LockAttempts, 5},
        {LockTimeout, 2}, {IsRememberLastPassword, true}, {IsScreenLocked, false}, {FirstLaunchKey, 0},
        {CurrentGoogleAccountKey, 0}, {CurrentDropBoxAccountKey, 0}, {CurrentFtpAccountKey, 0},
        {CurrentWebDavAccountKey, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // The type of the expected value picks the getter: a plain 12 makes an Int, false a Bool,
        // and the rest are read as strings. A new row for a flag therefore needs false, not 0, or
        // it is read as an integer.
        switch (c.expected.typeId()) {
        case QMetaType::Bool: EXPECT_EQ(defaults().boolForKey(c.key), c.expected.toBool()); break;
        case QMetaType::Int: EXPECT_EQ(defaults().integerForKey(c.key), c.expected.toInt()); break;
        default: EXPECT_EQ(defaults().stringForKey(c.key), c.expected.toString());
        }
    }
    // These two are checked on their own because the switch above has no case for unsigned 64-bit
    // or float values.
    EXPECT_EQ(defaults().unsignedLongLongForKey(CurrentMusicItem), 0u);
    EXPECT_FLOAT_EQ(defaults().floatForKey(CompressionSlider), 0.8f);

    const struct {
        const QString& key;
        foundation::FloatTriple rgb;
    } colours[] = {
        {CustomText1Color, {0, 0, 0}},       {CustomText2Color, {0.2f, 0.2f, 0.2f}},
        {CustomBackgroundColor, {1, 1, 1}},  {CustomGoogleText1Color, {0, 0, 0}},
        {CustomGoogleText2Color, {0.2f, 0.2f, 0.2f}}, {CustomGoogleBackgroundColor, {1, 1, 1}},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.key.toStdString());
        auto rgb = defaults().floatTripleForKey(c.key);
        // Stops here when no colour is found, since the loop below dereferences the optional.
        ASSERT_TRUE(rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ((*rgb)[i], c.rgb[i]);
    }

    // Dictionary and translation addresses keep their fixed forms around the built-in hosts.
    EXPECT_TRUE(defaults().stringForKey(GoogleDict).startsWith("http://"));
    EXPECT_TRUE(defaults().stringForKey(GoogleDict).endsWith("/dictionary"));
    EXPECT_TRUE(defaults().stringForKey(GoogleTranslate).startsWith("http://"));
    EXPECT_FALSE(defaults().stringForKey(GoogleTranslate).mid(7).contains('/'));

    // Qt treats a null string and an empty one as equal, so these two lines accept either. Only
    // the isNull check on the token tells "no secret at all" from an empty one.
    EXPECT_EQ(RegisteredSettings::secretForKey(LockPassword), "");
    EXPECT_EQ(RegisteredSettings::secretForKey(ZipPassword), "");
    EXPECT_TRUE(RegisteredSettings::secretForKey(FlickrAuthToken).isNull());
}

TEST_F(RegisteredSettingsTest, LockTillDateOfAFreshInstallLiesInThePast)
{
    const auto till = defaults().dateForKey(SettingsKeys::LockTillDate);
    ASSERT_TRUE(till);
    // Together the two bounds ask for a moment within the last minute: the date is taken from the
    // clock and set slightly back, so a new install does not start out locked.
    EXPECT_LT(*till, QDateTime::currentDateTimeUtc());
    EXPECT_GT(*till, QDateTime::currentDateTimeUtc().addSecs(-60));
}

TEST_F(RegisteredSettingsTest, LegacySlotDefaults)
{
    using namespace MyStringsExp;
    // Slots are indexed from 0 but shown from 1, so index 0 reads "Google Account 1".
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        const QString number = QString::number(n + 1);
        EXPECT_EQ(getGoogleAliasForIndex(n), "Google Account " + number);
        EXPECT_EQ(getGoogleLoginForIndex(n), "");
        EXPECT_EQ(getDropBoxAliasForIndex(n), "DropBox Account " + number);
        EXPECT_EQ(getDropBoxAddressForIndex(n), "/");
        EXPECT_EQ(getWebDavAliasForIndex(n), "iDisk Account " + number);
        EXPECT_EQ(getFtpAliasForIndex(n), "FTP Account " + number);
        EXPECT_EQ(getFtpAddressForIndex(n), "ftp://");
        EXPECT_EQ(getFtpPasswordForIndex(n), "");
        EXPECT_FALSE(isFtpLoginValidForIndex(n)) << "ftp:// is too short to convert";
        // Only the four presets are long enough to become accounts on the first launch.
        EXPECT_EQ(isWebDavLoginValidForIndex(n), n < 4);
        if (n >= 4)
            EXPECT_EQ(getWebDavAddressForIndex(n), "http://");
        else
            EXPECT_TRUE(getWebDavAddressForIndex(n).startsWith("https://"));
        // Only the slot at index 1 comes with a login and password; the other presets have just an
        // address.
        EXPECT_EQ(getWebDavLoginForIndex(n), n == 1 ? BuildSettings::publicTestAccountLogin() : "");
        EXPECT_EQ(getWebDavPasswordForIndex(n), n == 1 ? BuildSettings::publicTestAccountPassword() : "");
    }
    // The test account's folder is its login name, a four-letter word; its password is the
    // build setting's, not a literal of the program.
    EXPECT_EQ(getWebDavAddressForIndex(1),
              BuildSettings::webDavPresetAddress(1));
    EXPECT_TRUE(getWebDavAddressForIndex(1).endsWith("/" + BuildSettings::publicTestAccountLogin() + "/"));
    EXPECT_EQ(BuildSettings::publicTestAccountPassword(), "kvxq");
    EXPECT_EQ(BuildSettings::publicTestAccountLogin().size(), 4);
}

TEST_F(RegisteredSettingsTest, WrittenValuesSurviveARelaunchAndDefaultsAreNeverWritten)
{
    defaults().setInteger(49, SettingsKeys::FirstLaunchKey);
    defaults().setString("Menlo", SettingsKeys::kFontNameKey);
    defaults().setFloatTriple({0.1f, 0.2f, 0.3f}, SettingsKeys::CustomBackgroundColor);
    // The largest unsigned 64-bit value, 2^64 - 1, shows a detour through another type: a double
    // would round it to 2^64, and a signed integer cannot hold it.
    defaults().setUnsignedLongLong(18446744073709551615ull, SettingsKeys::CurrentMusicItem);
    relaunch();
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::FirstLaunchKey), 49);
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::kFontNameKey), "Menlo");
    EXPECT_FLOAT_EQ(defaults().floatTripleForKey(SettingsKeys::CustomBackgroundColor)->at(2), 0.3f);
    EXPECT_EQ(defaults().unsignedLongLongForKey(SettingsKeys::CurrentMusicItem), 18446744073709551615ull);
    // Nothing wrote this key, so after the relaunch its value can only come from the defaults
    // registered again.
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::LockAttempts), 5);

    const QByteArray file = settingsFileContents();
    // Shows that the file was really read, which gives the next check its meaning.
    EXPECT_TRUE(file.contains("FirstLaunchKey"));
    EXPECT_FALSE(file.contains("LockAttempts")) << "registered defaults stay in memory";
}

TEST_F(RegisteredSettingsTest, SecretsLiveInTheCredentialStoreAndNeverInTheSettingsFile)
{
    using namespace SettingsKeys;
    ASSERT_TRUE(RegisteredSettings::setSecret("lock-pw-1", LockPassword));
    ASSERT_TRUE(RegisteredSettings::setSecret("zip-pw-2", ZipPassword));
    ASSERT_TRUE(RegisteredSettings::setSecret("flickr-token-3", FlickrAuthToken));
    MyStringsExp::setFtpPassword("ftp-pw-4", 3);
    MyStringsExp::setGooglePassword("google-pw-5", 0);
    defaults().setString("visible", LockHints);
    relaunch();

    EXPECT_EQ(RegisteredSettings::secretForKey(LockPassword), "lock-pw-1");
    EXPECT_EQ(RegisteredSettings::secretForKey(ZipPassword), "zip-pw-2");
    EXPECT_EQ(RegisteredSettings::secretForKey(FlickrAuthToken), "flickr-token-3");
    EXPECT_EQ(MyStringsExp::getFtpPasswordForIndex(3), "ftp-pw-4");
    EXPECT_EQ(MyStringsExp::getGooglePasswordForIndex(0), "google-pw-5");
    // Reads the store directly to fix the key's form: the prefix followed by the index from 0, not
    // by the number shown to the user. Changing it would cut users off from passwords already
    // stored.
    EXPECT_EQ(*keychain::Keychain::shared().stringForKey("FtpPassword3").value(), "ftp-pw-4");

    const QByteArray file = settingsFileContents();
    // The hint is no secret and has to be in the file. Without this check an empty read would pass
    // the loop below.
    ASSERT_TRUE(file.contains("visible"));
    for (const char* secret : {"lock-pw-1", "zip-pw-2", "flickr-token-3", "ftp-pw-4", "google-pw-5"})
        EXPECT_FALSE(file.contains(secret)) << secret;

    // After removal the secret is null again, as in a fresh home.
    ASSERT_TRUE(RegisteredSettings::removeSecret(FlickrAuthToken));
    EXPECT_TRUE(RegisteredSettings::secretForKey(FlickrAuthToken).isNull());
}

TEST_F(RegisteredSettingsTest, AnEarlierVersionsSecretIsReadThenMovedOnTheNextWrite)
{
    using namespace SettingsKeys;
    // What an earlier version left behind, in the clear.
    defaults().setString("old-lock", LockPassword);
    defaults().setString("old-dav", "WebDavPassword2");
    // Saved before the relaunch, so that the old values are read back from the file as a real
    // leftover would be.
    defaults().synchronize();
    relaunch();

    // The credential store has nothing under these keys yet, so the read has to fall back to the
    // settings.
    EXPECT_EQ(RegisteredSettings::secretForKey(LockPassword), "old-lock");
    EXPECT_EQ(MyStringsExp::getWebDavPasswordForIndex(2), "old-dav");

    // Writing has two effects to check: the new value goes to the store and the old clear text
    // leaves the settings.
    ASSERT_TRUE(RegisteredSettings::setSecret("new-lock", LockPassword));
    MyStringsExp::setWebDavPassword("new-dav", 2);
    relaunch();
    EXPECT_EQ(RegisteredSettings::secretForKey(LockPassword), "new-lock");
    EXPECT_EQ(MyStringsExp::getWebDavPasswordForIndex(2), "new-dav");
    EXPECT_FALSE(defaults().hasPersistentValue(LockPassword));
    EXPECT_FALSE(defaults().hasPersistentValue("WebDavPassword2"));
    const QByteArray file = settingsFileContents();
    // The text itself is searched for as well, as a dropped key alone would not prove that the old
    // secret has left the file.
    EXPECT_FALSE(file.contains("old-lock"));
    EXPECT_FALSE(file.contains("old-dav"));
}

TEST_F(RegisteredSettingsTest, MovingSecretsOutOfTheSettingsKeepsTheCredentialStoresValue)
{
    // The rows cover a secret found only in the settings, which moves; one found in both places,
    // where the store's wins because the settings may hold an older one; and an empty one, which
    // is dropped without making an entry in the store.
    const struct {
        const char* key;
        const char* inSettings;
        std::optional<QString> inCredentials;
        std::optional<QString> afterwards; // in the credential store
    } cases[] = {
        {"FtpPassword3", "ftp-old", std::nullopt, QString("ftp-old")},
        {"LockPassword", "lock-stale", QString("lock-newer"), QString("lock-newer")},
        {"ZipPassword", "", std::nullopt, std::nullopt}, // an empty value is no secret to keep
    };
    for (const auto& c : cases) {
        defaults().setString(c.inSettings, c.key);
        if (c.inCredentials) {
            ASSERT_TRUE(keychain::Keychain::shared().setString(*c.inCredentials, c.key));
        }
    }
    defaults().synchronize();
    relaunch();

    ASSERT_TRUE(RegisteredSettings::moveSecretsOutOfSettings());
    const QByteArray file = settingsFileContents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(defaults().hasPersistentValue(c.key));
        // Even the key's name must be gone, not just its value.
        EXPECT_FALSE(file.contains(c.key));
        // A failed read turns into "<error>" here, so it cannot pass for a key that is absent,
        // which reads as nullopt.
        EXPECT_EQ(keychain::Keychain::shared().stringForKey(c.key).value_or(QString("<error>")), c.afterwards);
    }
}

TEST_F(RegisteredSettingsTest, SecretKeysAreExactlyTheLockZipFlickrAndSlotPasswords)
{
    EXPECT_TRUE(RegisteredSettings::isSecretKey("LockPassword"));
    EXPECT_TRUE(RegisteredSettings::isSecretKey("ZipPassword"));
    EXPECT_TRUE(RegisteredSettings::isSecretKey("FlickrAuthToken"));
    // The first slot's key differs by service: "Password" has no digit, and "Password0" is refused
    // below, while "WebDavPassword0" does start at 0. Indexes end at 7, so "FtpPassword8" is an
    // ordinary key.
    for (const char* key : {"Password", "Password7", "DropBoxPasswordKey", "DropBoxPasswordKey3", "WebDavPassword0",
                            "FtpPassword7"})
        EXPECT_TRUE(RegisteredSettings::isSecretKey(key)) << key;
    for (const char* key : {"LockHints", "Gmail", "WebDavLogin1", "FtpPassword8", "Password0"})
        EXPECT_FALSE(RegisteredSettings::isSecretKey(key)) << key;
}

} // namespace
