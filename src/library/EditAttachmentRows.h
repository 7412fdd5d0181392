#pragma once
// The rows of a document's actions screen: which local and network actions its extension,
// the desktop's printing and the user's accounts offer, in the order they show. Titles are
// the English keys of the string table, localised when the screen shows them.
#include <QList>
#include <QString>

class Accounts;

struct ActionRow {
    QString name;
    // The row's icon among the program's images.
    QString image;
    // The account an upload row sends to; none for every other row.
    Accounts* account = nullptr;
    friend bool operator==(const ActionRow&, const ActionRow&) = default;
};

// The "Local" section for a document of extension `ext` (lower case, as stored).
QList<ActionRow> localActionRows(const QString& ext, bool printingAvailable);

// The "Network" section: the fixed rows around one group of upload rows per account, in the
// order of `accounts` (sorted by orderedBy).
QList<ActionRow> networkActionRows(const QString& ext, const QList<Accounts*>& accounts);
