#pragma once
// Where the photo-album client reads its feeds: a user-defaults setting, so that a build or a
// test can point it elsewhere. It is the base of the photo data API; the client adds
// "feed/api/user/<login>", "feed/api/all" and so on below it. The sign-in goes to the Google
// account's sign-in host, GoogleDocsSettings' login address, which both services share.
#include <QString>
#include <QUrl>

namespace clients::PicasaSettings {

extern const QString kApiAddressKey;

// Adds the default to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl apiAddress();

void setApiAddress(const QUrl& address);

} // namespace clients::PicasaSettings
