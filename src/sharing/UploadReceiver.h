#pragma once
// Takes a POST body apart as it arrives: a short form command, or one uploaded file whose bytes
// go straight to a file beside the library and never into memory whole. The closing part
// delimiter is watched for as the bytes pass, so finishing needs no second read of the file.
// A receiver that goes before its upload was taken removes what it wrote; so does one whose
// upload failed.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

// Why an upload was not stored: the HTTP status to answer with (400 for a body that is no
// upload, 507 for a full disk, 500 for any other failure) and a sentence for the page.
struct UploadError {
    int status = 500;
    QString message;
};

class UploadReceiver {
public:
    enum class Kind { Waiting, Command, Upload, Refused };

    // The file is written in `workDirectory` and moved into `documentsDirectory` when taken.
    UploadReceiver(QString workDirectory, QString documentsDirectory);
    ~UploadReceiver();
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    void processChunk(const QByteArray& chunk);
    Kind kind() const { return kind_; }
    // The text of a form command ("delp=...").
    const QString& command() const { return command_; }

    struct Upload {
        QString path;       // the library file, named by `created` and `ext`
        QString name;       // the sent file name without its extension
        QString ext;        // lower case
        QDateTime created;  // whole seconds
    };
    // Once the body is complete: the file cut at the closing delimiter and moved to its library
    // name. Otherwise why not, and no file left: a form without a chosen file, a body that is
    // no upload, a file that could not be written.
    [[nodiscard]] std::expected<Upload, UploadError> finish();

    // The file name the part header gives, from its second line, without control characters
    // (public for the tests).
    static QString fileNameOfHeaderLine(const QByteArray& line);

private:
    void readHead(const QByteArray& chunk);
    void startFile(const QByteArray& firstData);
    void writeData(const QByteArray& data);
    void refuse(UploadError error);
    void discard();

    QString workDirectory_;
    QString documentsDirectory_;
    Kind kind_ = Kind::Waiting;
    std::optional<UploadError> error_; // why the body was refused
    QString command_;
    QByteArray head_;            // bytes of the part header not yet complete
    QList<QByteArray> lines_;    // the header lines, without their CR LF
    QByteArray delimiter_;       // CR LF and the opening delimiter line
    QByteArray carry_;           // the last bytes seen, as long as a delimiter split over two chunks can be
    quint64 written_ = 0;        // bytes of file data seen
    quint64 stored_ = 0;         // bytes of file data written to the file
    std::optional<quint64> end_; // where the first delimiter begins in the file data
    QDateTime created_;
    QString workPath_;           // the file being written; empty when there is none
    int fd_ = -1;
};
