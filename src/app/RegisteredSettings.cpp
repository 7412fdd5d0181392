/*
 * Supplies the starting values of the settings and keeps secret values in the keychain instead of
 * the settings file. registerDefaults() hands the map from defaultValues() to UserDefaults.
 * secretForKey() asks the keychain first and falls back on UserDefaults, while setSecret() and
 * removeSecret() change the keychain first and drop the settings copy only after that has
 * succeeded.
 */
#include "app/RegisteredSettings.h"

#include "app/BuildSettings.h"
#include "app/MyStringsExpAccounts.h"
#include "app/SettingsKeys.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QSet>
#include <cstdio>

namespace RegisteredSettings {
namespace {

QVariantList colour(double r, double g, double b) { return {r, g, b}; }

QString slotKey(MyStringsExp::LegacyService s, MyStringsExp::LegacyField f, int n)
{
    return MyStringsExp::legacySlotKey(s, f, n);
}

// Gives eight slots to each of four services. The slot index starts at 0 but the shown number at
// 1, so n = 0 becomes "Google Account 1". Google gets no address entry; the other three do.
void addLegacySlots(QVariantMap& d)
{
    using MyStringsExp::LegacyField;
    using MyStringsExp::LegacyService;
    for (int n = 0; n < 8; ++n) {
        const QString number = QString::number(n + 1);
        d.insert(slotKey(LegacyService::Google, LegacyField::Alias, n), QStringLiteral("Google Account ") + number);
        d.insert(slotKey(LegacyService::Google, LegacyField::Login, n), QString(""));
        d.insert(slotKey(LegacyService::Google, LegacyField::Password, n), QString(""));

        d.insert(slotKey(LegacyService::DropBox, LegacyField::Alias, n), QStringLiteral("DropBox Account ") + number);
        d.insert(slotKey(LegacyService::DropBox, LegacyField::Address, n), QStringLiteral("/"));
        d.insert(slotKey(LegacyService::DropBox, LegacyField::Login, n), QString(""));
        d.insert(slotKey(LegacyService::DropBox, LegacyField::Password, n), QString(""));

        d.insert(slotKey(LegacyService::WebDav, LegacyField::Alias, n), QStringLiteral("iDisk Account ") + number);
        // Slots 0 to 3 start with a preset address, slots 4 to 7 with the bare scheme.
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Address, n),
                 n < 4 ? BuildSettings::webDavPresetAddress(n) : QStringLiteral("http://"));
        // Only index 1, shown as "iDisk Account 2", starts with the test account; login and
        // password must stay in the same slot.
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Login, n),
                 n == 1 ? BuildSettings::publicTestAccountLogin() : QString(""));
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Password, n),
                 n == 1 ? BuildSettings::publicTestAccountPassword() : QString(""));

        d.insert(slotKey(LegacyService::Ftp, LegacyField::Alias, n), QStringLiteral("FTP Account ") + number);
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Address, n), QStringLiteral("ftp://"));
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Login, n), QString(""));
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Password, n), QString(""));
    }
    for (const QString* key : {&SettingsKeys::CurrentGoogleAccountKey, &SettingsKeys::CurrentDropBoxAccountKey,
                               &SettingsKeys::CurrentFtpAccountKey, &SettingsKeys::CurrentWebDavAccountKey})
        d.insert(*key, 0);
}

// Built once, on the first call, and shared afterwards. Three fixed keys are joined by one
// password key per service and slot, 4 x 8 = 32. The bound 8 must match addLegacySlots(): a ninth
// slot added only there would have a password that isSecretKey() does not recognise.
const QSet<QString>& secretKeys()
{
    static const QSet<QString> keys = [] {
        using MyStringsExp::LegacyField;
        using MyStringsExp::LegacyService;
        QSet<QString> s{SettingsKeys::LockPassword, SettingsKeys::ZipPassword, SettingsKeys::FlickrAuthToken};
        for (auto service : {LegacyService::Google, LegacyService::DropBox, LegacyService::WebDav, LegacyService::Ftp})
            for (int n = 0; n < 8; ++n)
                s.insert(MyStringsExp::legacySlotKey(service, LegacyField::Password, n));
        return s;
    }();
    return keys;
}

// A copy an earlier version left in the settings file goes once the credential store holds the
// value, or no longer holds one.
void dropSettingsCopy(const QString& key)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    if (defaults.hasPersistentValue(key)) {
        defaults.removeObjectForKey(key);
        defaults.synchronize();
    }
}

} // namespace

// Built anew on each call, as one entry depends on the current time. The map also holds entries
// for secret keys, such as the slot passwords, which secretForKey() can return when the keychain
// has no value.
QVariantMap defaultValues()
{
    using namespace SettingsKeys;
    QVariantMap d;
    d.insert(kFontNameKey, QStringLiteral("Courier"));
    d.insert(kFontSizeKey, 12);
    d.insert(kTextColorKey, 1);
    d.insert(kBackColorKey, 11);
    d.insert(RecentEncoding1, 4);
    d.insert(RecentEncoding2, 1);
    d.insert(RecentEncoding3, 10);
    d.insert(CurrentTransition, 0);
    d.insert(IsCurrentMusicEnabled, false);
    // Wrapped explicitly so that the variant holds an unsigned 64-bit number; a plain 0 would be
    // stored as an int.
    d.insert(CurrentMusicItem, QVariant::fromValue<quint64>(0));
    d.insert(CurrentThemeKey, 5);
    d.insert(CurrentGoogleThemeKey, 5);
    d.insert(CustomText1Color, colour(0, 0, 0));
    d.insert(CustomText2Color, colour(0.2, 0.2, 0.2));
    d.insert(CustomBackgroundColor, colour(1, 1, 1));
    d.insert(CustomGoogleText1Color, colour(0, 0, 0));
    d.insert(CustomGoogleText2Color, colour(0.2, 0.2, 0.2));
    d.insert(CustomGoogleBackgroundColor, colour(1, 1, 1));
    d.insert(SourceLang, QStringLiteral("en"));
    d.insert(TargetLang, QStringLiteral("de"));
    d.insert(RecentLang, QStringLiteral("fr"));
    d.insert(SpeechLang, QStringLiteral("en"));
    d.insert(SpeechLang1, QStringLiteral("de"));
    d.insert(SpeechLang2, QStringLiteral("fr"));

    d.insert(HttpAddressKey, QStringLiteral("http://"));
    d.insert(GoogleDict, BuildSettings::dictionaryAddress());
    d.insert(GoogleTranslate, BuildSettings::translationAddress());
    d.insert(DownloadAsKey, QStringLiteral("New Attachment.txt"));
    d.insert(IsPreviewKey, false);
    d.insert(IsLockEnabled, false);
    d.insert(LockPassword, QString(""));
    d.insert(LockHints, QString(""));
    d.insert(LockAttempts, 5);
    d.insert(LockTimeout, 2);
    // Never locks by itself: an unwritten lock-out always ended a second ago.
    d.insert(LockTillDate, QDateTime::currentDateTimeUtc().addSecs(-1));
    d.insert(IsRememberLastPassword, true);
    d.insert(ZipPassword, QString(""));
    d.insert(IsScreenLocked, false);
    d.insert(CompressionSlider, 0.8f);
    d.insert(FirstLaunchKey, 0);
    addLegacySlots(d);
    return d;
}

void registerDefaults()
{
    foundation::UserDefaults::standardUserDefaults().registerDefaults(defaultValues());
}

bool isSecretKey(const QString& key) { return secretKeys().contains(key); }

QString secretForKey(const QString& key)
{
    // Two levels are unwrapped: the outer tells whether the read worked, the inner whether a value
    // exists. A value found here ends the search, so a settings copy cannot override the keychain.
    auto kept = keychain::Keychain::shared().stringForKey(key);
    if (kept && *kept)
        return **kept;
    if (!kept) // never name the value, only the key and the reason
        std::fprintf(stderr, "tessadrive: the credential store could not read %s: %s\n", qPrintable(key),
                     qPrintable(kept.error().message));
    // Reached both when the keychain has no value and when it could not be read.
    const QVariant left = foundation::UserDefaults::standardUserDefaults().objectForKey(key);
    return left.isValid() ? left.toString() : QString();
}

std::expected<void, keychain::Error> setSecret(const QString& value, const QString& key)
{
    if (auto stored = keychain::Keychain::shared().setString(value, key); !stored)
        return stored; // the settings file keeps whatever it had: never the new value in the clear
    // If the old copy stayed, a later failed keychain read would bring the outdated value back
    // through secretForKey().
    dropSettingsCopy(key);
    return {};
}

// Removing the keychain entry alone would not be enough, as secretForKey() would then fall back on
// a copy in the settings. If the keychain refuses, that copy stays and the error is returned.
std::expected<void, keychain::Error> removeSecret(const QString& key)
{
    if (auto removed = keychain::Keychain::shared().removeKey(key); !removed)
        return removed;
    dropSettingsCopy(key);
    return {};
}

} // namespace RegisteredSettings
