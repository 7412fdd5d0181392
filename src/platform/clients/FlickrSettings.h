#pragma once
// Where the Flickr client goes and with which application credentials: user-defaults settings,
// so that a build or a test can point the client elsewhere.
#include <QString>
#include <QUrl>

namespace clients::FlickrSettings {

extern const QString kRestAddressKey;
extern const QString kAuthAddressKey;
extern const QString kUploadAddressKey;
extern const QString kStaticAddressKey;
extern const QString kApiKeyKey;
extern const QString kSharedSecretKey;

// Adds the defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl restAddress();
QUrl authAddress();
QUrl uploadAddress();
// The host of the photos' pictures; a photo of a farm has them on "farm<N>." before its name.
QUrl staticAddress();
QString apiKey();
QString sharedSecret();

void setRestAddress(const QUrl& address);
void setAuthAddress(const QUrl& address);
void setUploadAddress(const QUrl& address);
void setStaticAddress(const QUrl& address);
void setApiKey(const QString& key);
void setSharedSecret(const QString& secret);

} // namespace clients::FlickrSettings
