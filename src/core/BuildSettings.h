#pragma once
// Values chosen when the program is built (resources/build-settings.json): the addresses of
// the preset services and the public test account. Nothing here is a literal in code.
#include <QString>

namespace BuildSettings {

// Base URL of preset WebDAV slot 0 to 3; the prefixes by which account service names are known.
QString webDavPresetAddress(int slot);
QString publicTestAccountLogin();
QString publicTestAccountPassword();
QString dictionaryAddress();   // the web dictionary page
QString translationAddress();  // the web translation service
// The address of the translation service's programming interface, to which phrases are sent.
QString translationServiceAddress();
// The web speech service, which the text is sent to chunk by chunk and answers with MP3 audio.
QString speechServiceAddress();
// The web-mail site's host (with a port when it has one); its mail pages lie under "/mail/".
QString webMailHost();
// The web search engine's site; the search page's path and query are added to it.
QString searchPageAddress();
// The encyclopedia's mobile site; the first label of its host gives way to a language's code.
QString encyclopediaAddress();
// The iCloud WebDAV base URL, a prefix by which account service names are known.
QString iCloudWebDavAddress();
// The maker's web site, linked from the shared pages' heading and mail footers.
QString makerSiteAddress();
// The about page the Actions screen turns over to, on the maker's site.
QString aboutPageAddress();
// The product's page, linked from the mail footers.
QString productPageAddress();
// The map service the photo pages link a picture's place to.
QString mapServiceAddress();
// This program's identifier among applications, by which "Open In" knows it is handing a
// document to itself.
QString bundleIdentifier();
// The news portal's start page in English, which a language's string table may replace; and
// the web mail provider's task list.
QString newsStartPage();
QString tasksPageAddress();
// The page on which a new Google account is made, opened in the desktop's browser.
QString googleSignUpAddress();

} // namespace BuildSettings
