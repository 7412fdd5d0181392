#pragma once
// Where the document-list client signs in and reads its feeds: user-defaults settings, so that a
// build or a test can point it elsewhere. The sign-in address is the base of its host (the client
// adds "accounts/ClientLogin"); the feed address is the feed root, below which the client adds
// "default/private/full/...".
#include <QString>
#include <QUrl>

namespace clients::GoogleDocsSettings {

extern const QString kLoginAddressKey;
extern const QString kFeedAddressKey;

// Adds the two defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl loginAddress();
QUrl feedAddress();

void setLoginAddress(const QUrl& address);
void setFeedAddress(const QUrl& address);

} // namespace clients::GoogleDocsSettings
