#pragma once
// Takes a POST body apart as it arrives: a short form command, or one uploaded file whose bytes
// go straight to a file beside the library and never into memory whole. The closing part
// delimiter is watched for as the bytes pass, so finishing needs no second read of the file.
// A receiver that goes before its upload was taken removes what it wrote.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <expected>
#include <optional>

struct UploadError {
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
    // name. Nothing, and no file left, for a form without a chosen file or a body that is no
    // upload.
    [[nodiscard]] std::expected<Upload, UploadError> finish();

    // The file name the part header gives, from its second line (public for the tests).
    static QString fileNameOfHeaderLine(const QByteArray& line);

private:
    void readHead(const QByteArray& chunk);
    void startFile(const QByteArray& firstData);
    void writeData(const QByteArray& data);
    void discard();

    QString workDirectory_;
    QString documentsDirectory_;
    Kind kind_ = Kind::Waiting;
    QString command_;
    QByteArray head_;            // bytes of the part header not yet complete
    QList<QByteArray> lines_;    // the header lines, without their CR LF
    QByteArray delimiter_;       // CR LF and the opening delimiter line
    QByteArray carry_;           // the last bytes seen, as long as a delimiter split over two chunks can be
    quint64 written_ = 0;        // bytes of file data seen
    std::optional<quint64> end_; // where the first delimiter begins in the file data
    QDateTime created_;
    QFile file_;
};
