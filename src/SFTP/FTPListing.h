#pragma once
// The lines of an FTP LIST reply as entries under the platform's FTP resource keys: the Unix
// "ls -l" forms (with or without a group, a year or a time, set-id and sticky letters, an ACL
// mark) and the DOS form "MM-DD-YY HH:MMAM <DIR> name". Lines of neither form (the block total,
// a server's notes) give no entry. Names are read in the account's text encoding; the parser is
// fed the data connection's bytes as they come.
#include "SFTP/FTPReply.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

namespace ftp {

// kCFFTPResourceType: the directory-entry kind.
inline constexpr int FtpResourceTypeUnknown = 0;
inline constexpr int FtpResourceTypeFifo = 1;
inline constexpr int FtpResourceTypeCharacterDevice = 2;
inline constexpr int FtpResourceTypeFolder = 4;
inline constexpr int FtpResourceTypeBlockDevice = 6;
inline constexpr int FtpResourceTypeFile = 8;
inline constexpr int FtpResourceTypeLink = 10;
inline constexpr int FtpResourceTypeSocket = 12;

// One entry, field by field the resource keys kCFFTPResourceName, -Type, -Mode, -Size, -ModDate,
// -Link, -Owner and -Group. A key the line does not give is empty (none, or an empty text).
struct FtpResource {
    QString name;
    int type = FtpResourceTypeUnknown;
    std::optional<quint32> mode; // permission bits only (07777); the type is apart
    std::optional<qint64> size;
    std::optional<QDateTime> modDate; // UTC
    QString link;                     // a symbolic link's target
    QString owner;
    QString group;

    bool operator==(const FtpResource&) const = default;
};

// The text encoding of Mac OS Roman, the account's default: names are then read as UTF-8 where
// their bytes are UTF-8, else as Mac OS Roman. Other encodings are read strictly; only encodings
// that keep ASCII as it is (UTF-8, the single-byte ones) can carry a listing.
inline constexpr quint32 FtpDefaultEncoding = 30;

struct ParsedListingLine {
    qsizetype consumed = 0; // 0: no whole line yet
    std::optional<FtpResource> entry;
    std::optional<FtpError> problem; // a line that had an entry's form but cannot be read
};

// One line from the start of bytes, as CFFTPCreateParsedResourceListing: nothing is consumed
// until its LF has come, unless atEnd (the data connection closed after a last line without one).
// now: the date a listing's "Dec 18 04:50" is nearest to, in the past.
[[nodiscard]] ParsedListingLine createParsedResourceListing(QByteArrayView bytes, quint32 encoding, const QDateTime& now,
                                                     bool atEnd = false);

// The listing of one folder, fed chunk by chunk. A line longer than maxLineBytes is reported and
// dropped to its end instead of being held.
class FtpListingParser {
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    FtpListingParser(quint32 encoding, QDateTime now);

    void append(QByteArrayView bytes);
    // The data connection has closed: the last line counts even without its line end.
    void finish();

    // Entries parsed since the last call, in the server's order.
    [[nodiscard]] QList<FtpResource> takeEntries();
    // Lines that could not be read, with the reason; the listing went on past them.
    const QList<FtpError>& problems() const { return m_problems; }

private:
    void parseBuffered(bool atEnd);

    quint32 m_encoding;
    QDateTime m_now;
    QByteArray m_listData;
    QList<FtpResource> m_entries;
    QList<FtpError> m_problems;
    bool m_droppingLine = false;
};

// A name from a server as one component of a local or remote path. "", "." and "..", and names
// holding "/" or NUL, would name another place than the entry (the folder itself, its parent, a
// file elsewhere) and are refused with the reason.
[[nodiscard]] std::expected<QString, FtpError> pathComponentForName(const QString& name);

} // namespace ftp
