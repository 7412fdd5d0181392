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

// From now on the process makes files and folders that only their owner can reach (umask 077):
// the home holds documents, accounts and mail. Called first thing by every process of ours.
void restrictNewFilesToOwner();
// The umask the process was started with: what the desktop's programs that we start get back,
// so that the files they make elsewhere are as the user's other programs make them.
unsigned desktopUmask();
// Makes every folder above that is missing, only for the owner; false when one cannot be made.
// A home that others can reach (made by an earlier version) is narrowed to its owner first:
// folders 0700, files without group and other bits; links are not followed.
[[nodiscard]] bool createHomeLayout();

// Shared objects that hang on the home (the standard user defaults, the credential store)
// register a reset here, so that a test can give each case a fresh home.
void registerSharedStateReset(void (*reset)());
void resetSharedState();

} // namespace foundation
