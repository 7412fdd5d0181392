#pragma once
// Every registered settings key, under the name the rest of the program uses for it.
#include <QString>

namespace SettingsKeys {

// Text views, encodings, slide show, themes and languages.
inline const QString kFontNameKey = QStringLiteral("kFontNameKey");
inline const QString kFontSizeKey = QStringLiteral("kFontSizeKey");
inline const QString kTextColorKey = QStringLiteral("kTextColorKey");
inline const QString kBackColorKey = QStringLiteral("kBackColorKey");
inline const QString RecentEncoding1 = QStringLiteral("RecentEncoding1");
inline const QString RecentEncoding2 = QStringLiteral("RecentEncoding2");
inline const QString RecentEncoding3 = QStringLiteral("RecentEncoding3");
inline const QString CurrentTransition = QStringLiteral("CurrentTransition");
inline const QString IsCurrentMusicEnabled = QStringLiteral("IsCurrentMusicEnabled");
inline const QString CurrentMusicItem = QStringLiteral("CurrentMusicItem");
inline const QString CurrentThemeKey = QStringLiteral("CurrentThemeKey");
inline const QString CurrentGoogleThemeKey = QStringLiteral("CurrentGoogleThemeKey");
inline const QString CustomText1Color = QStringLiteral("CustomText1Color");
inline const QString CustomText2Color = QStringLiteral("CustomText2Color");
inline const QString CustomBackgroundColor = QStringLiteral("CustomBackgroundColor");
inline const QString CustomGoogleText1Color = QStringLiteral("CustomGoogleText1Color");
inline const QString CustomGoogleText2Color = QStringLiteral("CustomGoogleText2Color");
inline const QString CustomGoogleBackgroundColor = QStringLiteral("CustomGoogleBackgroundColor");
inline const QString SourceLang = QStringLiteral("SourceLang");
inline const QString TargetLang = QStringLiteral("TargetLang");
inline const QString RecentLang = QStringLiteral("RecentLang");
inline const QString SpeechLang = QStringLiteral("SpeechLang");
inline const QString SpeechLang1 = QStringLiteral("SpeechLang1");
inline const QString SpeechLang2 = QStringLiteral("SpeechLang2");

// Browsing, downloads, lock, archives, viewers, images and first launch.
inline const QString HttpAddressKey = QStringLiteral("HttpAddressKey");
inline const QString GoogleDict = QStringLiteral("GoogleDict");
inline const QString GoogleTranslate = QStringLiteral("GoogleTranslate");
// The web translation service that translates selected phrases: its address (scheme and host)
// and the API key the deployment provides (the program holds none of its own).
inline const QString TranslationServiceAddress = QStringLiteral("TranslationServiceAddress");
inline const QString TranslationApiKey = QStringLiteral("TranslationApiKey"); // secret
// The web speech service that speaks chunks of text: its address (scheme, host and port).
inline const QString SpeechServiceAddress = QStringLiteral("SpeechServiceAddress");
// The web-mail site's host (and port), for a deployment or a test to point elsewhere.
inline const QString WebMailHost = QStringLiteral("WebMailHost");
// The about page of the Actions screen; its own page from the resources when it cannot be reached.
inline const QString AboutPageAddress = QStringLiteral("AboutPageAddress");
inline const QString DownloadAsKey = QStringLiteral("DownloadAsKey");
inline const QString IsPreviewKey = QStringLiteral("IsPreviewKey");
inline const QString IsLockEnabled = QStringLiteral("IsLockEnabled");
inline const QString LockPassword = QStringLiteral("LockPassword"); // secret
inline const QString LockHints = QStringLiteral("LockHints");
inline const QString LockAttempts = QStringLiteral("LockAttempts");
inline const QString LockTimeout = QStringLiteral("LockTimeout");
inline const QString LockTillDate = QStringLiteral("LockTillDate");
// Wrong lock passwords since the last lock-out; kept beside LockTillDate so that quitting and
// starting again does not hand out fresh attempts.
inline const QString LockFailedAttempts = QStringLiteral("LockFailedAttempts");
inline const QString IsRememberLastPassword = QStringLiteral("IsRememberLastPassword");
inline const QString ZipPassword = QStringLiteral("ZipPassword"); // secret
inline const QString IsScreenLocked = QStringLiteral("IsScreenLocked");
inline const QString CompressionSlider = QStringLiteral("CompressionSlider");
inline const QString FirstLaunchKey = QStringLiteral("FirstLaunchKey");
inline const QString FlickrAuthToken = QStringLiteral("FlickrAuthToken"); // secret, never registered
// The web-sharing server's password; empty: no password asked.
inline const QString WebSharingPasswordKey = QStringLiteral("WebSharingPasswordKey"); // secret
// The network interface whose address web sharing shows; empty: the first one up.
inline const QString WebSharingInterfaceKey = QStringLiteral("WebSharingInterfaceKey");

// Mail goes by SMTP to this server; no server: the composer only keeps drafts. Port 465 is
// TLS from the start, any other port takes TLS where the server offers it.
inline const QString SmtpServerKey = QStringLiteral("SmtpServerKey");
inline const QString SmtpPortKey = QStringLiteral("SmtpPortKey");
inline const QString SmtpLoginKey = QStringLiteral("SmtpLoginKey");         // empty: no login
inline const QString SmtpPasswordKey = QStringLiteral("SmtpPasswordKey");   // secret
inline const QString SmtpSenderKey = QStringLiteral("SmtpSenderKey");       // the From address

// The current legacy slot of each service.
inline const QString CurrentGoogleAccountKey = QStringLiteral("CurrentGoogleAccountKey");
inline const QString CurrentDropBoxAccountKey = QStringLiteral("CurrentDropBoxAccountKey");
inline const QString CurrentFtpAccountKey = QStringLiteral("CurrentFtpAccountKey");
inline const QString CurrentWebDavAccountKey = QStringLiteral("CurrentWebDavAccountKey");

// The desktop's choice of screen: the tablet's 768 x 1024 layout instead of the phone's.
inline const QString TabletLayout = QStringLiteral("TabletLayout");

} // namespace SettingsKeys
