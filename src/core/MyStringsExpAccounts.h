#pragma once
// The per-service account slots of earlier versions: eight slots a service, one settings key
// a field. Only the first-launch conversion and the legacy slot screens use them.
#include <QString>

namespace MyStringsExp {

enum class LegacyService { DropBox, Google, WebDav, Ftp };
enum class LegacyField { Alias, Login, Password, Address };

// Indexes 0 to 6 are their own slot; every other index answers as slot 7.
int legacySlotIndex(int index);
// The settings key of a field; null for a Google address, which does not exist.
QString legacySlotKey(LegacyService service, LegacyField field, int index);
// A field of a slot; passwords are kept in the credential store, the rest in the settings. Every
// write is synchronised at once.
QString legacySlotValue(LegacyService service, LegacyField field, int index);
void setLegacySlotValue(LegacyService service, LegacyField field, const QString& value, int index);
// The setting that holds the service's current slot.
const QString& legacyCurrentSlotKey(LegacyService service);

#define TD_LEGACY_SLOT_FIELD(getter, setter)                                                       \
    QString getter(int index);                                                                     \
    void setter(const QString& value, int index);
#define TD_LEGACY_SLOT_CURRENT(currentSetter) void currentSetter(const QString& value);

TD_LEGACY_SLOT_FIELD(getDropBoxAliasForIndex, setDropBoxAlias)
TD_LEGACY_SLOT_FIELD(getDropBoxLoginForIndex, setDropBoxLogin)
TD_LEGACY_SLOT_FIELD(getDropBoxPasswordForIndex, setDropBoxPassword)
TD_LEGACY_SLOT_FIELD(getDropBoxAddressForIndex, setDropBoxAddress)
TD_LEGACY_SLOT_FIELD(getGoogleAliasForIndex, setGoogleAlias)
TD_LEGACY_SLOT_FIELD(getGoogleLoginForIndex, setGoogleLogin)
TD_LEGACY_SLOT_FIELD(getGooglePasswordForIndex, setGooglePassword)
TD_LEGACY_SLOT_FIELD(getWebDavAliasForIndex, setWebDavAlias)
TD_LEGACY_SLOT_FIELD(getWebDavLoginForIndex, setWebDavLogin)
TD_LEGACY_SLOT_FIELD(getWebDavPasswordForIndex, setWebDavPassword)
TD_LEGACY_SLOT_FIELD(getWebDavAddressForIndex, setWebDavAddress)
TD_LEGACY_SLOT_FIELD(getFtpAliasForIndex, setFtpAlias)
TD_LEGACY_SLOT_FIELD(getFtpLoginForIndex, setFtpLogin)
TD_LEGACY_SLOT_FIELD(getFtpPasswordForIndex, setFtpPassword)
TD_LEGACY_SLOT_FIELD(getFtpAddressForIndex, setFtpAddress)

// Write into the slot named by the service's current-slot setting. Google has none.
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxAlias)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxLogin)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxPassword)
TD_LEGACY_SLOT_CURRENT(setCurrentDropBoxAddress)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavAlias)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavLogin)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavPassword)
TD_LEGACY_SLOT_CURRENT(setCurrentWebDavAddress)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpAlias)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpLogin)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpPassword)
TD_LEGACY_SLOT_CURRENT(setCurrentFtpAddress)

#undef TD_LEGACY_SLOT_FIELD
#undef TD_LEGACY_SLOT_CURRENT

// Dropbox and Google: login and password both non-empty. WebDAV and FTP: an address of more
// than nine characters, whatever the login.
bool isDropBoxLoginValidForIndex(int index);
bool isGoogleLoginValidForIndex(int index);
bool isWebDavLoginValidForIndex(int index);
bool isFtpLoginValidForIndex(int index);

} // namespace MyStringsExp
