#pragma once
// The Dropbox browsers' rules: the account's paths ("/", "/Work/2011"), where a folder's ".."
// row leads, how the service's description of an entry becomes a row, how a row's date reads,
// and how rows compare under the four sort keys.
#include "platform/clients/DropboxRestClient.h"
#include "remote/RemoteBackend.h"
#include "remote/RemotePaths.h"

#include <QString>

#include <optional>

namespace dropbox {

using remote::lastPathComponent;

// The ".." row of a listed folder: none for an empty path; the path without its last
// component otherwise ("/Work/2011" leads to "/Work", "/Work" and "/" to "/").
std::optional<QString> parentPath(const QString& path);

// A path as the service's calls take it: one "/" in front, none at the end but for the root
// ("Docs/a.txt/" is "/Docs/a.txt").
QString servicePath(const QString& path);

// One child of a listed folder as a row: its name (a folder's ending in "/"), size, date and the
// service's icon, size text and thumbnail mark. None for a child the row could not stand for
// (deleted, or a name that is empty, "." or "..").
std::optional<remote::Entry> entryFor(const clients::DropboxMetadata& child);

// The modification date a row shows, in the short date and time of the locale that was
// current when the first row of this run was dated; empty without a date.
QString dateText(const remote::Entry& entry);

// The four orders. The ".." row stands under its parent's name. Names compare without regard
// to case, sizes smallest first, extensions without regard to case, dates newest first (rows
// without a date last); each then by name and the exact letters, so the order is total.
int dbCompareName(const remote::Entry& a, const remote::Entry& b);
int dbCompareDate(const remote::Entry& a, const remote::Entry& b);
int dbCompareSize(const remote::Entry& a, const remote::Entry& b);
int dbCompareType(const remote::Entry& a, const remote::Entry& b);

// The order of each section under a sort key: folders by date or else by name; files by the
// key's own order.
remote::EntryComparison folderComparison(remote::SortKey key);
remote::EntryComparison fileComparison(remote::SortKey key);

} // namespace dropbox
