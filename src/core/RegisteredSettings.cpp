/*
 * Builds the table of default settings, keeps secrets in the credential store, and holds the
 * first-launch mark in two places. Plain settings take their defaults from defaultValues(), which
 * registerDefaults() hands to the shared user defaults; until it has run, secretForKey() has no
 * registered value to fall back on. Secrets are written to the credential store first, and the
 * settings copy is dropped only after that write succeeds. moveSecretsOutOfSettings() applies the
 * same order in bulk to copies still lying in the settings file. The first-launch functions write
 * the persistent store before the settings, so a failed store write leaves both as they were.
 */
#include "core/RegisteredSettings.h"

#include "core/BuildSettings.h"
#include "core/MyStringsExpAccounts.h"
#include "core/SettingsKeysBrowsing.h"
#include "core/SettingsKeysLanguage.h"
#include "core/SettingsKeysLibrary.h"
#include "core/SettingsKeysLock.h"
#include "core/SettingsKeysPreview.h"
#include "core/SettingsKeysReaders.h"
#include "core/SettingsKeysServices.h"
#include "core/SettingsKeysSharing.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/PersistentStore.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace RegisteredSettings {
namespace {

// A colour is kept as a plain list of three doubles in the order r, g, b. The defaults below stay
// within 0 to 1, so 0.2, 0.2, 0.2 is a dark grey.
QVariantList colour(double r, double g, double b) { return {r, g, b}; }

QString slotKey(MyStringsExp::LegacyService s, MyStringsExp::LegacyField f, int n)
{
    return MyStringsExp::legacySlotKey(s, f, n);
}

// Gives each of the four services eight slots. Keys count from 0 while the visible names count
// from 1, so slot 0 of Google is shown as "Google Account 1". Google is the one service that gets
// no address here.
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
        // Slots 0 to 3 start with a preset address from the build settings; slots 4 to 7 start
        // with the bare scheme for the user to complete.
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Address, n),
                 n < 4 ? BuildSettings::webDavPresetAddress(n) : QStringLiteral("http://"));
        // Slot 1, shown as account 2, is the one prefilled with the public test account. Its login
        // and password must stay on the same slot.
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Login, n),
                 n == 1 ? BuildSettings::publicTestAccountLogin() : QString(""));
        d.insert(slotKey(LegacyService::WebDav, LegacyField::Password, n),
                 n == 1 ? BuildSettings::publicTestAccountPassword() : QString(""));

        d.insert(slotKey(LegacyService::Ftp, LegacyField::Alias, n), QStringLiteral("FTP Account ") + number);
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Address, n), QStringLiteral("ftp://"));
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Login, n), QString(""));
        d.insert(slotKey(LegacyService::Ftp, LegacyField::Password, n), QString(""));
    }
    // The list holds pointers so that the key strings are not copied. The value 0 selects the
    // first slot, the one whose alias ends in 1.
    for (const QString* key : {&SettingsKeys::CurrentGoogleAccountKey, &SettingsKeys::CurrentDropBoxAccountKey,
                               &SettingsKeys::CurrentFtpAccountKey, &SettingsKeys::CurrentWebDavAccountKey})
        d.insert(*key, 0);
}

// The one list that decides what counts as a secret: isSecretKey() answers from it and
// moveSecretsOutOfSettings() walks it. A new secret setting has to be added here, or a copy in the
// settings file is never moved.
const QSet<QString>& secretKeys()
{
    // Built once, on the first call, and shared from then on; initialization of a local static is
    // safe between threads.
    static const QSet<QString> keys = [] {
        using MyStringsExp::LegacyField;
        using MyStringsExp::LegacyService;
        QSet<QString> s{SettingsKeys::LockPassword, SettingsKeys::ZipPassword, SettingsKeys::FlickrAuthToken,
                        SettingsKeys::WebSharingPasswordKey, SettingsKeys::SmtpPasswordKey,
                        SettingsKeys::TranslationApiKey};
        // Four services times eight slots add 32 password keys to the six named above. The bound
        // of 8 must match the one in addLegacySlots(), or the passwords of further slots would not
        // be treated as secrets.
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
    // Asks for a stored value rather than any value, so a key that has only its registered default
    // causes no write of the settings file.
    if (defaults.hasPersistentValue(key)) {
        defaults.removeObjectForKey(key);
        defaults.synchronize();
    }
}

// A value the credential store already holds is the one every read answers: the copy in the
// settings is stale then, and only goes.
std::expected<void, keychain::Error> moveSettingsCopy(const QString& key)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const QString value = defaults.objectForKey(key).toString();
    auto& credentials = keychain::Keychain::shared();
    auto held = credentials.stringForKey(key);
    // When the credential store cannot be read, the settings copy is left alone, since it may be
    // the only one.
    if (!held)
        return std::unexpected(held.error());
    // Stores the copy only where the credential store has no entry. An entry that exists wins,
    // even an empty one, and an empty copy is not worth storing: it is just removed.
    if (!held->has_value() && !value.isEmpty()) {
        if (auto stored = credentials.setString(value, key); !stored)
            return stored;
    }
    // Reached only once the value is held elsewhere or is empty. The file is not written here; the
    // caller does that once for all keys.
    defaults.removeObjectForKey(key);
    return {};
}

} // namespace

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
    // The explicit type keeps this an unsigned 64-bit number; a plain 0 would be stored as an int.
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
    d.insert(TranslationServiceAddress, BuildSettings::translationServiceAddress());
    d.insert(TranslationApiKey, QString(""));
    d.insert(SpeechServiceAddress, BuildSettings::speechServiceAddress());
    d.insert(WebMailHost, BuildSettings::webMailHost());
    d.insert(AboutPageAddress, BuildSettings::aboutPageAddress());
    d.insert(GoogleSignUpAddress, BuildSettings::googleSignUpAddress());
    d.insert(DownloadAsKey, QStringLiteral("New Attachment.txt"));
    d.insert(IsPreviewKey, false);
    d.insert(IsLockEnabled, false);
    d.insert(LockPassword, QString(""));
    d.insert(LockHints, QString(""));
    d.insert(LockAttempts, 5);
    d.insert(LockTimeout, 2);
    // Never locks by itself: an unwritten lock-out always ended a second ago.
    d.insert(LockTillDate, QDateTime::currentDateTimeUtc().addSecs(-1));
    d.insert(LockFailedAttempts, 0);
    d.insert(IsRememberLastPassword, true);
    d.insert(ZipPassword, QString(""));
    d.insert(IsScreenLocked, false);
    d.insert(CompressionSlider, 0.8f);
    d.insert(FirstLaunchKey, 0);
    d.insert(WebSharingPasswordKey, QString(""));
    d.insert(WebSharingInterfaceKey, QString(""));
    d.insert(SmtpServerKey, QString(""));
    d.insert(SmtpPortKey, 587);
    d.insert(SmtpLoginKey, QString(""));
    d.insert(SmtpPasswordKey, QString(""));
    d.insert(SmtpSenderKey, QString(""));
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
    auto kept = keychain::Keychain::shared().stringForKey(key);
    // Two layers: the outer one says whether the read worked, the inner one whether an entry
    // exists. An empty stored string is therefore returned as it is and does not fall through to
    // the settings.
    if (kept && *kept)
        return **kept;
    if (!kept) // never name the value, only the key and the reason
        std::fprintf(stderr, "tessadrive: the credential store could not read %s: %s\n", qPrintable(key),
                     qPrintable(kept.error().message));
    // Reached both when there is no entry and when the read failed. The lookup covers a stored
    // copy as well as the registered default; a key with neither, such as an unset
    // FlickrAuthToken, gives a null string.
    const QVariant left = foundation::UserDefaults::standardUserDefaults().objectForKey(key);
    return left.isValid() ? left.toString() : QString();
}

std::expected<void, keychain::Error> setSecret(const QString& value, const QString& key)
{
    if (auto stored = keychain::Keychain::shared().setString(value, key); !stored)
        return stored; // the settings file keeps whatever it had: never the new value in the clear
    dropSettingsCopy(key);
    return {};
}

std::expected<void, keychain::Error> moveSecretsOutOfSettings()
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    QStringList keys;
    // Keys are collected before anything is removed, and only those with a stored value. With
    // none, the function returns without touching the credential store or the file.
    for (const QString& key : secretKeys())
        if (defaults.hasPersistentValue(key))
            keys << key;
    if (keys.isEmpty())
        return {};
    // A QSet has no fixed order; sorting makes the error text list the keys the same way each
    // time.
    std::sort(keys.begin(), keys.end());
    QStringList kept;
    QString why;
    for (const QString& key : std::as_const(keys)) {
        // One refused key does not stop the others. The reason reported is that of the last
        // refusal.
        if (auto moved = moveSettingsCopy(key); !moved) {
            kept << key;
            why = moved.error().message;
        }
    }
    // Without this write the file on disk still contains the copies, even of keys already moved.
    // So every key found is reported, and the file's problem replaces any earlier reason.
    if (!defaults.synchronize()) {
        kept = keys;
        why = QStringLiteral("the settings file %1 cannot be written").arg(defaults.filePath());
    }
    // The message reads like "LockPassword, ZipPassword: reason".
    if (!kept.isEmpty())
        return std::unexpected(keychain::Error{kept.join(QLatin1String(", ")) + QLatin1String(": ") + why});
    return {};
}

QString settingsFileProblem()
{
    const auto problem = foundation::UserDefaults::standardUserDefaults().loadProblem();
    if (!problem)
        return {};
    using foundation::localizedString;
    const QString path = foundation::UserDefaults::standardUserDefaults().filePath();
    // An empty movedTo means the damaged file is still in place. Both arguments go into one arg()
    // call, so a "%2" inside the path is not taken for a placeholder.
    if (problem->movedTo.isEmpty())
        return localizedString("The settings file %1 cannot be read (%2) and could not be set aside; the defaults apply "
                               "and changes are not saved.")
            .arg(path, problem->reason);
    return localizedString("The settings file could not be read (%1). It has been set aside and the defaults apply:")
               .arg(problem->reason)
         + QLatin1Char('\n') + problem->movedTo;
}

std::expected<int, store::Error> reconcileFirstLaunchMark(store::PersistentStore& store)
{
    auto kept = store.metadataValue(SettingsKeys::FirstLaunchKey);
    if (!kept)
        return std::unexpected(kept.error());
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const int inSettings = defaults.integerForKey(SettingsKeys::FirstLaunchKey);
    // A store without the mark counts as 0. With 2 in the settings and nothing in the store, the
    // mark is 2 and only the store is written; with 0 and 3 it is 3 and only the settings are
    // written.
    const int inStore = kept->isValid() ? kept->toInt() : 0;
    const int mark = std::max(inSettings, inStore);
    if (inStore < mark) {
        if (auto r = store.setMetadataValue(mark, SettingsKeys::FirstLaunchKey); !r)
            return std::unexpected(r.error());
    }
    if (inSettings < mark) {
        defaults.setInteger(mark, SettingsKeys::FirstLaunchKey);
        defaults.synchronize();
    }
    return mark;
}

std::expected<void, store::Error> setFirstLaunchMark(int mark, store::PersistentStore& store)
{
    // The store first: should it fail, neither mark moves and the next start runs the steps again.
    if (auto r = store.setMetadataValue(mark, SettingsKeys::FirstLaunchKey); !r)
        return r;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setInteger(mark, SettingsKeys::FirstLaunchKey);
    defaults.synchronize();
    return {};
}

// The credential store goes first here too: if it refuses, the settings copy stays and the error
// is passed on.
std::expected<void, keychain::Error> removeSecret(const QString& key)
{
    if (auto removed = keychain::Keychain::shared().removeKey(key); !removed)
        return removed;
    dropSettingsCopy(key);
    return {};
}

} // namespace RegisteredSettings
