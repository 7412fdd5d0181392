#pragma once
// Where the Flickr client goes and with which application credentials: user-defaults settings,
// so that a build or a test can point the client elsewhere.
#include <QString>
#include <QUrl>

namespace clients::FlickrSettings {

extern const QString kRestAddressKey;
extern const QString kAuthAddressKey;
extern const QString kApiKeyKey;
extern const QString kSharedSecretKey;

// Adds the four defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl restAddress();
QUrl authAddress();
QString apiKey();
QString sharedSecret();

void setRestAddress(const QUrl& address);
void setAuthAddress(const QUrl& address);
void setApiKey(const QString& key);
void setSharedSecret(const QString& secret);

} // namespace clients::FlickrSettings
