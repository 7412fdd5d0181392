#pragma once
// A download into the library's reach: a GET whose body streams into a work file of the
// temporary folder, never whole in memory, moving the tracked busy alert's progress bar when
// the length is known. Its owner hears once how it ended: finished (every byte written) or
// failed with a reason. A body that stops short of its stated length is a failure, not a
// shorter file; so is one that does not fit on the disk (its stated length at the response,
// what arrives as it arrives), and one that arrives slower than 1 KB a second, averaged over
// the request's time-out, for longer than that time-out.
#include "platform/foundation/URLConnection.h"

#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace foundation {
class Clock;
}

class FileDownload : public foundation::URLConnectionDelegate {
public:
    struct Events {
        std::function<void()> finished;
        std::function<void(const QString& reason)> failed;
        // Whether a redirect to this address is followed; unset follows every one.
        std::function<bool(const QUrl&)> mayFollow;
        // Whether the answer may go into the URL cache.
        bool cacheResponse = true;
        // How the work file's name begins, so that what a download leaves can be told apart.
        QString workFileStem = QStringLiteral("Download");
        // A response came, with its stated length (-1 or 0 when unknown).
        std::function<void(qint64 expectedLength)> responded;
        // Where the speed is measured in time; the wall clock when null. Not owned.
        foundation::Clock* clock = nullptr;
        // The bytes free in a folder's file system; the system's answer when unset (tests).
        std::function<std::optional<qint64>(const QString& folder)> freeSpace;
    };

    // Starts at once, unless the work file cannot be made (the reason).
    [[nodiscard]] static std::expected<std::unique_ptr<FileDownload>, QString> start(const foundation::URLRequest& request,
                                                                                     Events events);
    // Cancels; the work file goes with it unless a document took it.
    ~FileDownload() override;
    FileDownload(const FileDownload&) = delete;
    FileDownload& operator=(const FileDownload&) = delete;

    // The last response's status (0 for a file address), its stated length (-1 or 0 when
    // unknown) and the bytes received since it.
    int statusCode() const;
    qint64 m_fileSize() const;
    qint64 m_downloaded() const;

    // Once finished: the work file, written through and closed, or why it is not whole.
    [[nodiscard]] std::expected<QString, QString> closedFile();
    // The work file now belongs to a document and stays.
    void keepFile();

    void connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse& response) override;
    void connectionDidReceiveData(foundation::URLConnection&, const QByteArray& data) override;
    void connectionDidFinishLoading(foundation::URLConnection&) override;
    void connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError& error) override;
    std::optional<foundation::URLRequest> connectionWillSendRequest(foundation::URLConnection&,
                                                                    const foundation::URLRequest& request,
                                                                    const foundation::URLResponse&) override;
    bool connectionWillCacheResponse(foundation::URLConnection&, const foundation::URLResponse&) override;

private:
    explicit FileDownload(Events events);
    // Ends the download with a reason; the owner may destroy this download inside the call.
    void fail(const QString& reason);
    [[nodiscard]] std::optional<QString> roomProblem() const;
    void checkSpeed();
    struct Private;
    std::unique_ptr<Private> d;
};

// The localised `format` with each "%@" in turn taking the next argument, as the download
// alerts word their titles and errors.
QString withArguments(const char* format, const QStringList& arguments);

// A screen's download behind the busy alert ends: whatever was received goes with the work file
// (the download may be the caller: its connection allows ending it from a callback) and the
// alert hides.
void endBusyDownload(std::unique_ptr<FileDownload>& download);
// The product's alert for a download that failed: "Error! %@ %@" with the description and the
// reason.
void alertDownloadError(const QString& description, const QString& reason);
