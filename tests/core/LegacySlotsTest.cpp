/*
 * Checks the numbered account slots kept in the user defaults for FTP, WebDAV, Dropbox and Google.
 * A service, a field and an index are turned into a key, and the getters, setters and validity
 * checks work on the slot that key names. Indexes outside 0 to 7 fall to slot 7. The current-slot
 * setters first read the index from a setting, so it has to be stored before they are called.
 */
#include "core/MyStringsExpAccounts.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysServices.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace MyStringsExp;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

TEST(LegacySlots, KeysFollowEachFamilysNamingAndOutOfRangeIndexesAnswerAsSlotSeven)
{
    // Slot 0 is where the families part: Ftp and WebDav write the 0, Google leaves it out, and
    // DropBox leaves it out for the alias but writes it for the address.
    const struct {
        LegacyService service;
        LegacyField field;
        int index;
        const char* key;
    } cases[] = {
        {LegacyService::Ftp, LegacyField::Login, 9, "FtpLogin7"},
        {LegacyService::Ftp, LegacyField::Login, -1, "FtpLogin7"},
        {LegacyService::Ftp, LegacyField::Login, 6, "FtpLogin6"},
        {LegacyService::Ftp, LegacyField::Address, 0, "FtpAddress0"},
        {LegacyService::Google, LegacyField::Login, 0, "Gmail"},
        {LegacyService::Google, LegacyField::Login, 1, "Gmail1"},
        {LegacyService::Google, LegacyField::Password, 0, "Password"},
        {LegacyService::Google, LegacyField::Alias, 7, "GoogleAliasKey7"},
        {LegacyService::DropBox, LegacyField::Alias, 0, "DropBoxAliasKey"},
        {LegacyService::DropBox, LegacyField::Password, 2, "DropBoxPasswordKey2"},
        {LegacyService::DropBox, LegacyField::Address, 0, "DropBoxAddress0"},
        {LegacyService::WebDav, LegacyField::Alias, 0, "WebDavAliasKey0"},
        {LegacyService::WebDav, LegacyField::Password, 12, "WebDavPassword7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(legacySlotKey(c.service, c.field, c.index), QString::fromLatin1(c.key)) << c.key;
    // Google slots have no address, so there is no key to give and the answer is null.
    EXPECT_TRUE(legacySlotKey(LegacyService::Google, LegacyField::Address, 0).isNull());
}

TEST(LegacySlots, GettersReadTheStoredStringOrNothing)
{
    // No registration: a key never written reads as nothing, and counts as empty.
    EXPECT_TRUE(getFtpLoginForIndex(3).isNull());
    EXPECT_FALSE(isDropBoxLoginValidForIndex(0));
    // A number stored under the key is not turned into the text "42"; it reads as nothing.
    defaults().setInteger(42, "FtpLogin3"); // not a string
    EXPECT_TRUE(getFtpLoginForIndex(3).isNull());

    setFtpLogin("anna", 9);
    EXPECT_EQ(defaults().stringForKey("FtpLogin7"), "anna");
    // Written through index 9 and read through -5, since both mean slot 7.
    EXPECT_EQ(getFtpLoginForIndex(-5), "anna");
    EXPECT_TRUE(defaults().hasPersistentValue("FtpLogin7")) << "setters write through";
}

TEST(LegacySlots, ValidityRules)
{
    RegisteredSettings::registerDefaults();
    // Dropbox and Google need both a login and a password, whatever the alias.
    setDropBoxLogin("me", 2);
    EXPECT_FALSE(isDropBoxLoginValidForIndex(2));
    setDropBoxPassword("pw", 2);
    EXPECT_TRUE(isDropBoxLoginValidForIndex(2));
    // The password comes first here and the login second, the reverse of Dropbox above, so each
    // half is shown to be insufficient alone.
    setGooglePassword("pw", 1);
    EXPECT_FALSE(isGoogleLoginValidForIndex(1));
    setGoogleLogin("me@example.org", 1);
    EXPECT_TRUE(isGoogleLoginValidForIndex(1));

    // WebDAV and FTP need an address of ten characters or more, and nothing else.
    setFtpAddress("ftp://abc", 5); // nine
    EXPECT_FALSE(isFtpLoginValidForIndex(5));
    setFtpAddress("ftp://abcd", 5); // ten
    EXPECT_TRUE(isFtpLoginValidForIndex(5));
    // The slot counts as valid although its login is still empty.
    EXPECT_TRUE(getFtpLoginForIndex(5).isEmpty());
    setWebDavAddress("http://ab", 6);
    EXPECT_FALSE(isWebDavLoginValidForIndex(6));
    setWebDavAddress("http://abc", 6);
    EXPECT_TRUE(isWebDavLoginValidForIndex(6));
}

TEST(LegacySlots, CurrentSlotSettersWriteTheSlotOfTheCurrentIndex)
{
    RegisteredSettings::registerDefaults();
    // The stored current index is also limited: 12 leads to slot 7.
    defaults().setInteger(12, SettingsKeys::CurrentWebDavAccountKey);
    setCurrentWebDavAlias("Office");
    EXPECT_EQ(defaults().stringForKey("WebDavAliasKey7"), "Office");

    defaults().setInteger(0, SettingsKeys::CurrentDropBoxAccountKey);
    setCurrentDropBoxLogin("box");
    EXPECT_EQ(defaults().stringForKey("DropBoxLoginKey"), "box");

    defaults().setInteger(2, SettingsKeys::CurrentFtpAccountKey);
    setCurrentFtpPassword("secret");
    EXPECT_EQ(getFtpPasswordForIndex(2), "secret");
    // The getter returns the password, yet it is not among the persistent defaults, unlike the
    // login checked earlier.
    EXPECT_FALSE(defaults().hasPersistentValue("FtpPassword2"));
}

} // namespace
