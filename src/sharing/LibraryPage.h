#pragma once
// The library page a browser is shown in sharing modes 0 and 1, and the texts of its rows.
// Every text that comes from a document is escaped for the place it goes, so a document's
// name can never become markup or leave its link.
#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QString>

namespace LibraryPage {

struct Row {
    QString key;  // the document's created seconds, "%.0f"
    QString name;
    QString ext;
    QFileInfo file; // the document's library file
};

// The file's modification time as "2010-01-22 18:00:14 +0000" (UTC), or "-" when missing.
QString lastChange(const QFileInfo& file);
// "-" for a folder or a missing file, else the size text of the library's lists.
QString prettySize(const QFileInfo& file);
// The image a row shows: its thumbnail's address, or one of the icons by type.
QString iconAddress(const Row& row);
// The six icon names the server answers under any folder.
const QStringList& iconNames();

// The whole page, UTF-8. `selectedOnly`: the title of mode 1.
QByteArray page(const QList<Row>& rows, bool selectedOnly);

} // namespace LibraryPage
