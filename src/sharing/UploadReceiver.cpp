#include "sharing/UploadReceiver.h"

#include <QDir>
#include <QStringDecoder>

namespace {

// A part header longer than this is no browser's: the body is refused, not buffered on.
constexpr qsizetype maxHeadSize = 64 * 1024;

const QByteArray crlf = "\r\n";

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isCommand(const QString& text)
{
    for (const char* prefix : {"delp=", "chgg=", "shwa="})
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

} // namespace

UploadReceiver::UploadReceiver(QString workDirectory, QString documentsDirectory)
    : workDirectory_(std::move(workDirectory)), documentsDirectory_(std::move(documentsDirectory))
{
}

UploadReceiver::~UploadReceiver() { discard(); }

void UploadReceiver::discard()
{
    if (file_.fileName().isEmpty())
        return;
    file_.close();
    file_.remove();
    file_.setFileName(QString());
}

QString UploadReceiver::fileNameOfHeaderLine(const QByteArray& line)
{
    QString text = QString::fromUtf8(line);
    const qsizetype at = text.lastIndexOf(QLatin1String("; filename="));
    if (at >= 0)
        text = text.mid(at + 11);
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
    text = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
    // A browser that sends a whole Windows path leaves only the file's own name; a slash
    // never leads out of the library either.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')));
    return text.mid(cut + 1);
}

void UploadReceiver::processChunk(const QByteArray& chunk)
{
    switch (kind_) {
    case Kind::Waiting:
        if (head_.isEmpty()) {
            const auto text = strictUtf8(chunk);
            if (text && isCommand(*text)) {
                command_ = *text;
                kind_ = Kind::Command;
                return;
            }
        }
        return readHead(chunk);
    case Kind::Upload:
        return writeData(chunk);
    case Kind::Command:
    case Kind::Refused:
        // A command's later chunks carry nothing a command reads.
        return;
    }
}

void UploadReceiver::readHead(const QByteArray& chunk)
{
    head_ += chunk;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = head_.indexOf(crlf, start);
        if (end < 0)
            break;
        const QByteArray line = head_.mid(start, end - start);
        start = end + 2;
        if (!line.isEmpty()) {
            lines_.append(line);
            continue;
        }
        if (lines_.size() < 2 || !lines_.front().startsWith("--")) {
            kind_ = Kind::Refused;
            head_.clear();
            return;
        }
        const QByteArray rest = head_.mid(start);
        head_.clear();
        return startFile(rest);
    }
    head_.remove(0, start);
    if (head_.size() > maxHeadSize || lines_.size() > 64) {
        kind_ = Kind::Refused;
        head_.clear();
    }
}

void UploadReceiver::startFile(const QByteArray& firstData)
{
    created_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    delimiter_ = crlf + lines_.front();
    QDir().mkpath(workDirectory_);
    // A name of its own, so that two uploads never share a file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        file_.setFileName(QDir(workDirectory_).filePath(
            QStringLiteral("upload-%1-%2.part").arg(created_.toSecsSinceEpoch()).arg(quintptr(this) + attempt, 0, 16)));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
    }
    if (!file_.isOpen()) {
        file_.setFileName(QString());
        kind_ = Kind::Refused;
        return;
    }
    kind_ = Kind::Upload;
    writeData(firstData);
}

void UploadReceiver::writeData(const QByteArray& data)
{
    if (data.isEmpty() || kind_ != Kind::Upload)
        return;
    if (!end_) {
        // Only the bytes that can hold a delimiter are searched: this chunk and the tail of the
        // one before, for a delimiter split between the two.
        const QByteArray window = carry_ + data;
        const qsizetype at = window.indexOf(delimiter_);
        if (at >= 0)
            end_ = written_ - quint64(carry_.size()) + quint64(at);
        else
            carry_ = window.right(delimiter_.size() - 1);
    }
    written_ += quint64(data.size());
    // Past the delimiter nothing belongs to the file.
    if (end_ && quint64(file_.size()) >= *end_)
        return;
    const qint64 wanted = end_ ? qint64(std::min<quint64>(quint64(data.size()), *end_ - quint64(file_.size())))
                               : data.size();
    if (file_.write(data.constData(), wanted) != wanted) {
        discard();
        kind_ = Kind::Refused;
    }
}

std::expected<UploadReceiver::Upload, UploadError> UploadReceiver::finish()
{
    if (kind_ != Kind::Upload)
        return std::unexpected(UploadError{QStringLiteral("The request carried no file.")});
    const QString fileName = fileNameOfHeaderLine(lines_.value(1));
    if (fileName.isEmpty()) {
        discard();
        return std::unexpected(UploadError{QStringLiteral("No file was chosen.")});
    }
    if (!file_.flush() || (end_ && !file_.resize(qint64(*end_)))) {
        discard();
        return std::unexpected(UploadError{QStringLiteral("The uploaded file could not be written.")});
    }
    file_.close();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    Upload upload;
    upload.name = dot < 0 ? fileName : fileName.left(dot);
    upload.ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    QDir().mkpath(documentsDirectory_);
    // Uploads finished within one second would share a library name: the later one takes the
    // next free second, and no existing file is ever replaced.
    QDateTime created = created_;
    for (int attempt = 0; attempt < 1000; ++attempt, created = created.addSecs(1)) {
        const QString path = QDir(documentsDirectory_).filePath(
            QString::number(created.toSecsSinceEpoch()) + QLatin1Char('.') + upload.ext);
        if (QFileInfo::exists(path))
            continue;
        if (file_.rename(path) || (file_.copy(path) && file_.remove())) {
            upload.path = path;
            upload.created = created;
            file_.setFileName(QString());
            return upload;
        }
    }
    discard();
    return std::unexpected(UploadError{QStringLiteral("The uploaded file could not be put into the library.")});
}
