/*
 * Maps a service, a field and a slot number to one settings key, and reads or writes the string
 * under that key. The key comes first in both directions, then the field decides the store:
 * passwords go through RegisteredSettings, everything else through UserDefaults. The macros
 * further down generate the named getters and setters as plain forwards to this pair, and the
 * validity checks are built on those getters. No state is held here, so each call works from what
 * is stored at that moment.
 */
#include "core/MyStringsExpAccounts.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysServices.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdio>

namespace MyStringsExp {

// An index out of range is redirected, not refused: -1 and 12 both give 7, so a write with either
// lands in slot 7 and replaces what is there.
int legacySlotIndex(int index) { return (index >= 0 && index <= 6) ? index : 7; }

// Appends the slot number to the stem, except for slot 0 of a stem marked bareZero. Dropbox login
// gives "DropBoxLoginKey" for index 0 and "DropBoxLoginKey3" for 3, while WebDAV login gives
// "WebDavLogin0" for 0. These strings locate values already stored, so changing one makes the old
// value unreachable.
QString legacySlotKey(LegacyService service, LegacyField field, int index)
{
    struct Stem {
        const char* text;
        bool bareZero; // the oldest families named slot 0 by the bare stem
    };
    // Rows: services in enum order; columns: alias, login, password, address.
    static constexpr Stem stems[4][4] = {
        {{"DropBoxAliasKey", true}, {"DropBoxLoginKey", true}, {"DropBoxPasswordKey", true}, {"DropBoxAddress", false}},
        {{"GoogleAliasKey", true}, {"Gmail", true}, {"Password", true}, {nullptr, false}},
        {{"WebDavAliasKey", false}, {"WebDavLogin", false}, {"WebDavPassword", false}, {"WebDavAddress", false}},
        {{"FtpAliasKey", false}, {"FtpLogin", false}, {"FtpPassword", false}, {"FtpAddress", false}},
    };
    // The enum values are used directly as row and column, so the enumerators in the header and
    // this table must keep the same order.
    const Stem& stem = stems[static_cast<int>(service)][static_cast<int>(field)];
    if (!stem.text)
        return QString();
    const int slot = legacySlotIndex(index);
    const QString base = QString::fromLatin1(stem.text);
    return (slot == 0 && stem.bareZero) ? base : base + QString::number(slot);
}

// A setting that holds something other than a string reads as a null string; it is not converted.
QString legacySlotValue(LegacyService service, LegacyField field, int index)
{
    const QString key = legacySlotKey(service, field, index);
    if (key.isNull())
        return QString();
    // The setter makes the same split by field. Both must agree, or a value would be written to
    // one store and looked for in the other.
    if (field == LegacyField::Password)
        return RegisteredSettings::secretForKey(key);
    const QVariant value = foundation::UserDefaults::standardUserDefaults().objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A write to a field without a key, the Google address, is dropped silently.
void setLegacySlotValue(LegacyService service, LegacyField field, const QString& value, int index)
{
    const QString key = legacySlotKey(service, field, index);
    if (key.isNull())
        return;
    if (field == LegacyField::Password) {
        // A failed save is reported on stderr with the key and the error message, not the value;
        // nothing is returned to the caller.
        if (auto stored = RegisteredSettings::setSecret(value, key); !stored)
            std::fprintf(stderr, "tessadrive: the password of %s was not saved: %s\n", qPrintable(key),
                         qPrintable(stored.error().message));
        // Leaving here keeps the password out of the ordinary settings written below.
        return;
    }
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString(value, key);
    defaults.synchronize();
}

// Google is the final arm, so it also answers for any value the three tests do not match.
const QString& legacyCurrentSlotKey(LegacyService service)
{
    return service == LegacyService::DropBox ? SettingsKeys::CurrentDropBoxAccountKey
         : service == LegacyService::WebDav  ? SettingsKeys::CurrentWebDavAccountKey
         : service == LegacyService::Ftp     ? SettingsKeys::CurrentFtpAccountKey
                                             : SettingsKeys::CurrentGoogleAccountKey;
}

namespace {

// The stored number is returned as it is; legacySlotKey later brings it into range, so a stored 9
// addresses slot 7.
int currentSlot(LegacyService service)
{
    return foundation::UserDefaults::standardUserDefaults().integerForKey(legacyCurrentSlotKey(service));
}

} // namespace

// The header undefines its own macros of these names, which lets them be defined again here with
// the service and field added.
#define TD_LEGACY_SLOT_FIELD(getter, setter, service, field)                                       \
    QString getter(int index) { return legacySlotValue(LegacyService::service, LegacyField::field, index); } \
    void setter(const QString& value, int index) { setLegacySlotValue(LegacyService::service, LegacyField::field, value, index); }
// The current slot is looked up on each call, so a change of that setting applies from the next
// write.
#define TD_LEGACY_SLOT_CURRENT(currentSetter, service, field)                                      \
    void currentSetter(const QString& value)                                                       \
    {                                                                                              \
        setLegacySlotValue(LegacyService::service, LegacyField::field, value, currentSlot(LegacyService::service)); \
    }

// Each line must match a declaration in the header by name; a declared function without its line
// here fails only at link time, once something calls it.
TD_LEGACY_SLOT_FIELD(getDropBoxAliasForIndex, setDropBoxAlias, DropBox, Alias)
TD_LEGACY_SLOT_FIELD(getDropBoxLoginForIndex, setDropBoxLogin, DropBox, Login)
TD_LEGACY_SLOT_FIELD(getDropBoxPasswordForIndex, setDropBoxPassword, DropBox, Password)
TD_LEGACY_SLOT_FIELD(getDropBoxAddressForIndex, setDropBoxAddress, DropBox, Address)
TD_LEGACY_SLOT_FIELD(getGoogleAliasForIndex, setGoogleAlias, Google, Alias)
TD_LEGACY_SLOT_FIELD(getGoogleLoginForIndex, setGoogleLogin, Google, Login)
TD_LEGACY_SLOT_FIELD(getGooglePasswordForIndex, setGooglePassword, Google, Password)
TD_LEGACY_SLOT_FIELD(getWebDavAliasForIndex, setWebDavAlias, WebDav, Alias)
TD_LEGACY_SLOT_FIELD(getWebDavLoginForIndex, setWebDavLogin, WebDav, Login)
TD_LEGACY_SLOT_FIELD(getWebDavPasswordForIndex, setWebDavPassword, WebDav, Password)
TD_LEGACY_SLOT_FIELD(getWebDavAddressForIndex, setWebDavAddress, WebDav, Address)
TD_LEGACY_SLOT_FIELD(getFtpAliasForIndex, setFtpAlias, Ftp, Alias)
TD_LEGACY_SLOT_FIELD(getFtpLoginForIndex, setFtpLogin, Ftp, Login)
TD_LEGACY_SLOT_FIELD(getFtpPasswordForIndex, setFtpPassword, Ftp, Password)
TD_LEGACY_SLOT_FIELD(getFtpAddressForIndex, setFtpAddress, Ftp, Address)

TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxAlias, DropBox, Alias)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxLogin, DropBox, Login)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxPassword, DropBox, Password)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxAddress, DropBox, Address)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavAlias, WebDav, Alias)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavLogin, WebDav, Login)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavPassword, WebDav, Password)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavAddress, WebDav, Address)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpAlias, Ftp, Alias)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpLogin, Ftp, Login)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpPassword, Ftp, Password)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpAddress, Ftp, Address)

bool isDropBoxLoginValidForIndex(int index)
{
    // Only presence is tested. The password is not fetched when the login is empty.
    return !getDropBoxLoginForIndex(index).isEmpty() && !getDropBoxPasswordForIndex(index).isEmpty();
}

bool isGoogleLoginValidForIndex(int index)
{
    return !getGoogleLoginForIndex(index).isEmpty() && !getGooglePasswordForIndex(index).isEmpty();
}

// Nine characters fail and ten pass; a missing address has size 0 and fails.
bool isWebDavLoginValidForIndex(int index) { return getWebDavAddressForIndex(index).size() > 9; }
bool isFtpLoginValidForIndex(int index) { return getFtpAddressForIndex(index).size() > 9; }

} // namespace MyStringsExp
