#pragma once
// Where the 4shared client goes: user-defaults settings, so that a test can point the client at
// a server of its own. The addresses are bases (scheme, host and port); the client adds the
// paths of the service ("/jax2/DesktopApp", "/signup.jsp").
#include <QString>
#include <QUrl>

namespace clients::ForSharedSettings {

extern const QString kApiAddressKey;
extern const QString kWebAddressKey;
extern const QString kServiceNamespaceKey;

// Adds the defaults to the standard user defaults' registration domain.
void registerDefaults();

// The persisted value, else the registered default; the default also when nothing was registered.
QUrl apiAddress();
QUrl webAddress();
QString serviceNamespace();

void setApiAddress(const QUrl& address);
void setWebAddress(const QUrl& address);
void setServiceNamespace(const QString& uri);

} // namespace clients::ForSharedSettings
