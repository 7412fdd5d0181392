#pragma once
// The 4shared browsers' rules. The service names entries by number; the browsers walk it by paths
// of names ("/", "/Work/2011/"), and the backend keeps which record each listed path stands for.
// Here: what a row shows, the details sheet's folder line, and how rows compare under the four
// sort keys.
#include "remote/RemoteBackend.h"

#include <QString>

namespace forshared {

// The service's four comparisons, each by its key alone (two entries equal under the key
// compare as 0): names and extensions without regard to case, ascending; sizes ascending;
// dates newest first, an entry without a date after every dated one. The extension is the text
// after the last "." of the name, empty when it has none.
int forSharedCompareName(const remote::Entry& a, const remote::Entry& b);
int forSharedCompareDate(const remote::Entry& a, const remote::Entry& b);
int forSharedCompareSize(const remote::Entry& a, const remote::Entry& b);
int forSharedCompareType(const remote::Entry& a, const remote::Entry& b);

// The orders the browser sorts its sections by: folders by date or else by name, files by the
// key's own comparison; the ".." row first; rows equal under the key then by name and exact
// letters, so the order never depends on the order the rows arrived in.
remote::EntryComparison folderComparison(remote::SortKey key);
remote::EntryComparison fileComparison(remote::SortKey key);

// What a row's name label reads: a folder's name with its size ("Docs (3)"), a file's name.
QString nameText(const remote::Entry& entry);
// The entry's date in the short date and time of the locale, empty without one.
QString dateText(const remote::Entry& entry);
// A folder the account shares with others (its row and details show "folder_user").
bool isSharedFolder(const remote::Entry& entry);
// The details sheet's folder line: the name of the folder holding the entry, "/" at the top.
QString folderNameText(const QString& folderPath);

} // namespace forshared
