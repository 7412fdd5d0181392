#pragma once
// What a remote-folder browser asks of a service: list a folder, make, delete and move entries,
// send and fetch files. One backend per service (WebDAV, SFTP, FTP ...); the browser model
// drives it one request at a time on the main thread, and the service's own rules (how an
// entry's address is made, where a folder's parent is, how entries compare) live with it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace remote {

// Why a request failed, in the server's or the system's own words, ready to be shown.
struct Failure {
    QString text;
};

template <typename T>
using Result = std::expected<T, Failure>;

// One row of a listing, as the service named it. The texts are kept as the server wrote them:
// the screens show them, and the comparisons read them.
struct Entry {
    // The entry's name; a folder's ends in "/". The ".." row of a browser has "..".
    QString href;
    // A decimal byte count; empty when the server gave none.
    QString contentLength;
    QString lastModified;
    // Only the ".." row: the parent folder's address.
    QString url;
    // The POSIX file type and permission bits, where the service has them (SFTP); none where
    // the server gave no attributes or the service has no such thing.
    std::optional<quint32> mode = std::nullopt;
    // What a service says of the entry beyond the common fields: its own icon name (a
    // folder's kind: "folder_public", "folder_photos" ...), its own words for the size
    // ("2.5 MB"), and whether it draws a small picture of the file (thumbnail()).
    QString icon = {};
    QString sizeText = {};
    bool hasThumbnail = false;
    // The address the service gives for handing the entry to others (a mail carries it);
    // empty where the service gives none.
    QString link = {};

    bool isFolder() const { return href.endsWith(QLatin1Char('/')) || isUpRow(); }
    bool isUpRow() const { return href == QLatin1String(".."); }
    // The byte count, 0 when unknown or unreadable; 64 bits, so files of 2 GiB and more count.
    qint64 size() const;
    // The name with every "/" at either end removed, as a row shows it.
    QString displayName() const { return displayNameView().toString(); }
    // The same inside href, for comparisons that run for every pair a sort looks at.
    QStringView displayNameView() const;
    // The extension of the name's last component, without its dot; empty when it has none
    // (a leading dot starts a hidden name, not an extension).
    QString extension() const;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// A request in flight. Destroying it cancels the request; nothing is reported after that.
class Request {
public:
    virtual ~Request() = default;
};

// Bytes done and the whole (-1 when the whole is not known).
using Progress = std::function<void(qint64 done, qint64 total)>;
template <typename T>
using Done = std::function<void(Result<T>)>;

// A comparison of two rows for one sort key: negative, zero or positive, a consistent order
// (so sorting never depends on the order the rows came in).
using EntryComparison = int (*)(const Entry&, const Entry&);

// The four sort keys of every browser, in the order of the sort control's segments.
enum class SortKey { Date = 0, Name = 1, Type = 2, Size = 3 };

// A service's four orders, and the usual choice of them: folders by date or else by name,
// files by the key's own order.
struct EntryOrders {
    EntryComparison date, name, type, size;
    EntryComparison forFolders(SortKey key) const { return key == SortKey::Date ? date : name; }
    EntryComparison forFiles(SortKey key) const
    {
        switch (key) {
        case SortKey::Date: return date;
        case SortKey::Name: return name;
        case SortKey::Type: return type;
        case SortKey::Size: return size;
        }
        return name;
    }
};

class Backend {
public:
    virtual ~Backend() = default;

    // Addresses are the service's own texts. A folder's address ends in "/" where the service
    // has paths; entry addresses are made by entryAddress from the folder the entry was
    // listed in, never from text the user is still editing.
    virtual QString entryAddress(const QString& folderAddress, const QString& href) const = 0;
    // The address of the ".." row of a listed folder, or none when the folder is the account's
    // top (no ".." row).
    virtual std::optional<QString> parentAddress(const QString& folderAddress) const = 0;
    // The folder address a typed or stored address stands for (a "/" added where one ends a
    // folder's address).
    virtual QString folderAddress(const QString& address) const = 0;
    // How this service orders the folder and the file section under a sort key.
    virtual EntryComparison folderComparison(SortKey key) const = 0;
    virtual EntryComparison fileComparison(SortKey key) const = 0;
    // What a row shows of an entry's date and of its mode, as the service words them: the
    // server's own date text and nothing, unless the service says otherwise.
    virtual QString dateText(const Entry& entry) const { return entry.lastModified; }
    // What a row's name label reads: the entry's name, unless the service adds to it.
    virtual QString nameText(const Entry& entry) const { return entry.displayName(); }
    virtual QString modeText(const Entry&) const { return {}; }
    // Whether a new listing is shown in the chosen order, or in the service's own until the user
    // picks an order.
    virtual bool sortsNewListings() const { return true; }

    // Every callback runs later on the main thread, never inside the call that started it.
    [[nodiscard]] virtual std::unique_ptr<Request> list(const QString& folderAddress, Done<QList<Entry>> done) = 0;
    [[nodiscard]] virtual std::unique_ptr<Request> makeFolder(const QString& address, Done<void> done) = 0;
    [[nodiscard]] virtual std::unique_ptr<Request> remove(const QString& address, Done<void> done) = 0;
    // Never replaces an entry already at the destination: that is a failure saying so.
    [[nodiscard]] virtual std::unique_ptr<Request> move(const QString& from, const QString& to, Done<void> done) = 0;
    // Whether the service moves several entries into one folder in one request (moveTogether);
    // otherwise a move of the checked files is a queue of moves.
    virtual bool movesTogether() const { return false; }
    // Moves every entry at `from` into the folder at `folderAddress` under its own name, in one
    // request. Only asked of a backend that movesTogether; others answer nothing.
    [[nodiscard]] virtual std::unique_ptr<Request> moveTogether(const QStringList& /*from*/,
                                                                const QString& /*folderAddress*/, Done<void> /*done*/)
    {
        return nullptr;
    }
    // Streams the file; bytes in memory (a photo, a song) go by uploadData.
    [[nodiscard]] virtual std::unique_ptr<Request> uploadFile(const QString& localPath, const QString& destination,
                                                              Progress progress, Done<void> done) = 0;
    [[nodiscard]] virtual std::unique_ptr<Request> uploadData(const QByteArray& data, const QString& destination,
                                                              Progress progress, Done<void> done) = 0;
    // Writes the file at localPath only once the whole body has arrived with a success status;
    // on failure nothing is left there.
    [[nodiscard]] virtual std::unique_ptr<Request> download(const QString& source, const QString& localPath,
                                                            Progress progress, Done<void> done) = 0;
    // The small picture of a file whose entry hasThumbnail, written whole at localPath; none
    // (a null request, no answer) where the service draws no pictures.
    [[nodiscard]] virtual std::unique_ptr<Request> thumbnail(const QString& /*address*/, const QString& /*localPath*/,
                                                             Done<void> /*done*/)
    {
        return nullptr;
    }
};

} // namespace remote
