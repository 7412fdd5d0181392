#pragma once
// The WebDAV browser's rules over its rows: where a listed folder gets a ".." row, and the four
// comparisons its sort control chooses between. No widgets, no requests.
#include "remote/RemoteBackend.h"

#include <QString>
#include <optional>

namespace WebDavRules {

// Whether a listing of folderAddress (a readable URL) gets a ".." row: not at the server's
// root, and not in the folder named after the account's login right below the root, which
// counts as the account's own root.
bool canGoUpLevel(const QString& folderAddress, const QString& login);

// The ".." row's address: the folder address without its last segment. None where
// canGoUpLevel says no or the address is too short to have a parent.
std::optional<QString> parentAddress(const QString& folderAddress, const QString& login);

// Case-insensitive, by the last path component of the name.
int webDavCompareName(const remote::Entry& a, const remote::Entry& b);
// Case-insensitive, by the name's extension.
int webDavCompareType(const remote::Entry& a, const remote::Entry& b);
// Smallest first, in 64 bits.
int webDavCompareSize(const remote::Entry& a, const remote::Entry& b);
// Newest first. Servers write either a creation date ("2011-03-04 05:06:07", the listing's
// form of the ISO date) or an HTTP date ("Fri, 04 Mar 2011 05:06:07 GMT"); both are read.
// Rows whose date cannot be read (the ".." row has none) come before all others.
int webDavCompareDate(const remote::Entry& a, const remote::Entry& b);

// Folders sort by date under "Date" and by name under every other key.
remote::EntryComparison folderComparison(remote::SortKey key);
remote::EntryComparison fileComparison(remote::SortKey key);

// The date of a listing's date text as a number that orders like the date (UTC), or none.
std::optional<qint64> dateKey(const QString& text);

} // namespace WebDavRules
