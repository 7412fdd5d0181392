#pragma once
// The settings keys of one subsystem; their texts are stored in users' settings files.
// Remote services: their accounts, sign-ins and outgoing mail.
#include <QString>

namespace SettingsKeys {

inline const QString FlickrAuthToken = QStringLiteral("FlickrAuthToken"); // secret, never registered
// Mail goes by SMTP to this server; no server: the composer only keeps drafts. Port 465 is
// TLS from the start, any other port takes TLS where the server offers it.
inline const QString SmtpServerKey = QStringLiteral("SmtpServerKey");
inline const QString SmtpPortKey = QStringLiteral("SmtpPortKey");
inline const QString SmtpLoginKey = QStringLiteral("SmtpLoginKey");         // empty: no login
inline const QString SmtpPasswordKey = QStringLiteral("SmtpPasswordKey");   // secret
inline const QString SmtpSenderKey = QStringLiteral("SmtpSenderKey");       // the From address

// The page the Google account forms' sign-up button opens in the desktop's browser.
inline const QString GoogleSignUpAddress = QStringLiteral("GoogleSignUpAddress");

// The current legacy slot of each service.
inline const QString CurrentGoogleAccountKey = QStringLiteral("CurrentGoogleAccountKey");
inline const QString CurrentDropBoxAccountKey = QStringLiteral("CurrentDropBoxAccountKey");
inline const QString CurrentFtpAccountKey = QStringLiteral("CurrentFtpAccountKey");
inline const QString CurrentWebDavAccountKey = QStringLiteral("CurrentWebDavAccountKey");

} // namespace SettingsKeys

// Where the Flickr sign-in keeps its token, among the credential store's secrets.
inline const QString& kStoredAuthTokenKeyName = SettingsKeys::FlickrAuthToken;
