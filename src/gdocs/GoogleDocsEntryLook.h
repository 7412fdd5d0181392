#pragma once
// What the Google Docs screens (browser, entry details, folder picker) show of an entry alike,
// and how each of them signs the service it asks with the account.
#include "gdocs/DocListService.h"
#include "platform/graphics/Image.h"

#include <QString>

class Accounts;
class GoogleDocsTableViewCell;

namespace gdocs {

// One character: a black star for a starred entry, a white one otherwise.
QString starText(bool starred);

// The entry's last update as short date and short time in the current locale; empty without one.
QString entryDateText(const GoogleDocsEntry& entry);

// The icon of the entry's kind: "folder" for a folder, the kind's own for a document,
// presentation, spreadsheet or PDF, else the list icon of the title's extension.
graphics::Image entryKindImage(const GoogleDocsEntry& entry);

// The row cell's lines for the entry: the star, the title in the remote-service theme's first
// text colour, the kind and the date in its second.
void showEntryLines(GoogleDocsTableViewCell& cell, const GoogleDocsEntry& entry);

// The account's login and password on the service; none when the account is gone or either is
// empty (the service then goes without, and is refused).
DocListService& signedInService(DocListService& service, const Accounts* account);

} // namespace gdocs
