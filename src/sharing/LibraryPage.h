#pragma once
// The library page a browser is shown in sharing modes 0 and 1, and the texts of its rows.
// Every text that comes from a document is escaped for the place it goes, so a document's
// name can never become markup or leave its link.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace LibraryPage {

// What one look at a file tells.
struct FileState {
    bool exists = false;
    bool isDir = false;
    qint64 size = 0;
    std::optional<qint64> modified; // seconds since 1970
};
// The state of `name` in the folder open as `folderFd` (one call, no path walk), or of a
// whole path when folderFd is -1.
FileState fileState(int folderFd, const QString& name);

struct Row {
    QString key;  // the document's created seconds, "%.0f"
    QString name;
    QString ext;
    FileState file; // of the document's library file
    bool thumbnailFailed = false; // its picture gave no thumbnail: the type icon stands
};

// The file's modification time as "2010-01-22 18:00:14 +0000" (UTC), or "-" when missing.
QString lastChange(const FileState& file);
// "-" for a folder or a missing file, else the size text of the library's lists.
QString prettySize(const FileState& file);
// The image a row shows: its thumbnail's address, or one of the icons by type.
QString iconAddress(const Row& row);
// The six icon names the server answers under any folder.
const QStringList& iconNames();

// The page as it is sent: its length in bytes, and its bytes, UTF-8, a few rows at a time as
// `next` is called (empty once all is given). A page of tens of thousands of rows is never
// held whole. `selectedOnly`: the title of mode 1; `formAction`: where its forms post; `notice`,
// when given, is shown above the list (an upload that failed, and why).
struct Stream {
    quint64 length = 0;
    std::function<QByteArray()> next;
};
Stream pageStream(QList<Row> rows, bool selectedOnly, const QString& formAction, const QString& notice = {});

} // namespace LibraryPage
