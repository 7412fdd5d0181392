#pragma once
// Removal in the application home that never goes through a link. Someone else may have put
// a link where a file or folder of ours should be; removing the link is ours to do, but what
// it points at is not ours to touch. Errors are ignored: what cannot go stays.
#include <QString>
#include <QStringList>

namespace NoFollow {

// True when the path itself is a link (it is not resolved).
bool isLink(const QString& path);

// Removes a file, a link (alone) or a folder with everything in it.
void remove(const QString& path);

// Removes everything inside the folder and keeps the folder; nothing happens when the folder
// is a link.
void removeContents(const QString& folder);

// Of `links`, those the user has not yet been told were left alone; they count as told from
// now on, across restarts (the settings keep them). A link is known by its path and by the
// link itself (its inode and when it was made), so one removed and made again is told again.
// Links that are gone are forgotten.
QStringList linksNotToldYet(const QStringList& links);

} // namespace NoFollow
