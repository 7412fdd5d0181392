#pragma once
// The Box.net browsers' rules. The service names entries by number (the top folder is 0); the
// browsers walk it by paths of names ("/", "/Work/2011/"), and the backend keeps which number
// each listed path stands for. Here: where a folder's ".." row leads, how a listed entry becomes
// a row, what a row shows, and how rows compare under the four sort keys.
#include "platform/clients/BoxNetClient.h"
#include "remote/RemoteBackend.h"
#include "remote/RemotePaths.h"

#include <QString>

#include <optional>

namespace boxnet {

using remote::lastPathComponent;
// The folder holding a path, ending in "/" ("/Work/2011/" and "/Work/a.txt" are in "/Work/");
// none for the top folder "/".
std::optional<QString> parentPath(const QString& path);

// One entry of a listing as a row: a folder's name ends in "/" and its size text is its count
// of files; a file without a size has the size text "-". The date is the time of the last
// change. None for a name a row cannot stand for (empty, ".", "..", or holding "/").
std::optional<remote::Entry> entryFor(const clients::BoxNetEntry& entry);
// What a row's name label reads: a folder's name with its count of files ("Docs (3)").
QString nameText(const remote::Entry& entry);
// The time of the last change in the short date and time of the locale, empty without one.
QString dateText(const remote::Entry& entry);

// The four orders. Names compare without regard to case (".." by its own name), extensions the
// same, sizes smallest first, dates newest first, the ".." row dated by the listing (so it leads
// unless a folder changed later); each then by the exact letters, so the order is total.
int boxCompareName(const remote::Entry& a, const remote::Entry& b);
int boxCompareDate(const remote::Entry& a, const remote::Entry& b);
int boxCompareType(const remote::Entry& a, const remote::Entry& b);
int boxCompareSize(const remote::Entry& a, const remote::Entry& b);
// Folders by date or else by name; files by the key's own order.
remote::EntryComparison folderComparison(remote::SortKey key);
remote::EntryComparison fileComparison(remote::SortKey key);

// Whether a file of this extension (any case) can be printed: pictures, PDF and plain or rich
// text.
bool isPrintableExtension(const QString& extension);
// The details sheet's folder line: the name of the folder holding the entry, "/" at the top.
QString folderNameText(const QString& folderPath);

} // namespace boxnet
