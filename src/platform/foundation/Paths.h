#pragma once
// The application's home and the folders inside it (Documents, Library, tmp).
#include <QString>

namespace foundation {

// $TESSADRIVE_HOME when set, else the desktop's data folder plus "Tessadrive", always as
// canonicalAbsolutePath() gives it: however the home is spelled, one program finds it by one name.
QString homeDirectory();
// `path` made absolute against the working folder, with links, "." and ".." resolved as far as
// it exists; the part not made yet is only cleaned, so the answer stays the same once it is.
QString canonicalAbsolutePath(const QString& path);
QString documentsDirectory();          // <home>/Documents: the library folder
QString inboxDirectory();              // <home>/Documents/Inbox: files handed over by other programs
QString libraryDirectory();            // <home>/Library
QString applicationSupportDirectory(); // <home>/Library/Application Support: the store
QString cachesDirectory();             // <home>/Library/Caches
QString preferencesDirectory();        // <home>/Library/Preferences: the settings file
QString temporaryDirectory();          // <home>/tmp

// Makes every folder above that is missing; false when one cannot be made.
[[nodiscard]] bool createHomeLayout();

// Shared objects that hang on the home (the standard user defaults, the credential store)
// register a reset here, so that a test can give each case a fresh home.
void registerSharedStateReset(void (*reset)());
void resetSharedState();

} // namespace foundation
