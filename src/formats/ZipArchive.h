#pragma once
// Reads and writes ZIP archives, with classic ZIP encryption when a password is given. One
// object works one archive at a time: opened for reading (listed, extracted, closed) or created
// (files added, finished). It touches files only, so a worker may drive it.
//
// Failures on the way go to the delegate as lines for the user, one per failed entry, naming
// it; the operation's own answer says whether it did what was asked.
#include <QDateTime>
#include <QList>
#include <QString>
#include <expected>
#include <memory>

class ZipArchiveDelegate {
public:
    virtual ~ZipArchiveDelegate() = default;
    virtual void failureText(const QString& /*text*/) {}
    // A file is already at `path`; an unanswered question lets it be replaced.
    virtual bool shouldOverwrite(const QString& /*path*/) { return true; }
};

// One entry as listed: its stored name with "\" read as "/", its date in local time, and sizes.
struct ZipEntry {
    QString name;
    QDateTime created;
    bool isDirectory = false;
    quint64 size = 0;
    quint64 compressed_size = 0;
};

struct ZipError {
    QString message;
};

class ZipArchive {
public:
    explicit ZipArchive(ZipArchiveDelegate* delegate = nullptr);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    void setDelegate(ZipArchiveDelegate* delegate);

    // An empty password reads without one. The password is tried on encrypted entries only.
    [[nodiscard]] std::expected<void, ZipError> openForReading(const QString& path, const QString& password = QString());
    void closeForReading();

    // Every entry below `folder`, keeping the archive's subfolders, each confined to `folder`.
    // An entry that fails (wrong password, damaged data) leaves no file and is reported; the
    // others are still written, and the answer is an error.
    [[nodiscard]] std::expected<void, ZipError> extractAll(const QString& folder, bool overwrite);
    // Appends one record per entry, in archive order, from the central directory alone.
    void getZipFileContents(QList<ZipEntry>& entries);
    // The file entry listed as `name`, written below `toPath`; answers the written file's path.
    [[nodiscard]] std::expected<QString, ZipError> unzipSingleFile(const QString& name, const QString& toPath,
                                                                   bool overWrite);

    // Creates (or truncates) the archive; with a password every entry added is encrypted.
    [[nodiscard]] std::expected<void, ZipError> create(const QString& path, const QString& password = QString());
    // The file's bytes, read in chunks, as one deflated entry.
    [[nodiscard]] std::expected<void, ZipError> addFile(const QString& source, const QString& entryName);
    [[nodiscard]] std::expected<void, ZipError> finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
