#pragma once
// Entries by their titles, to compare a whole list at once.
#include "gdocs/DocListService.h"

#include <QStringList>

namespace gdocstest {

inline QStringList titles(const QList<gdocs::GoogleDocsEntry>& entries)
{
    QStringList out;
    for (const gdocs::GoogleDocsEntry& e : entries)
        out << e.title;
    return out;
}

} // namespace gdocstest
