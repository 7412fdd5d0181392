#pragma once
// Where the Box.net client goes and with which application key: user-defaults settings, so that
// a build or a test can point the client elsewhere. The addresses are the servers' bases
// (scheme, host and port); the client adds the paths of the service's interface.
#include <QString>
#include <QUrl>

namespace clients::BoxNetSettings {

extern const QString kRestAddressKey;
extern const QString kUploadAddressKey;
extern const QString kApiKeyKey;

// Adds the three defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl restAddress();
QUrl uploadAddress();
QString apiKey();

void setRestAddress(const QUrl& address);
void setUploadAddress(const QUrl& address);
void setApiKey(const QString& key);

} // namespace clients::BoxNetSettings
