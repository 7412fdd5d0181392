#include "sharing/UploadReceiver.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// C0, DEL and C1: a NUL would end the name where the file system reads it (the record would
// keep "t\0xt" and the file be ".t"), and the others are no part of a name anyone typed.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What a failed write or creation tells the visitor: a full disk in words of its own.
UploadError fileError(const char* what, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return {507, QStringLiteral("There is no room left on the disk for the uploaded file.")};
    return {500, QStringLiteral("The uploaded file could not be %1: %2.").arg(QLatin1String(what), systemError(error))};
}

// The whole buffer, or the error that stopped it (a short write that cannot go on included).
int writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= n;
    }
    return 0;
}

} // namespace

UploadReceiver::UploadReceiver(QString workDirectory, QString documentsDirectory)
    : workDirectory_(std::move(workDirectory)), documentsDirectory_(std::move(documentsDirectory))
{
}

UploadReceiver::~UploadReceiver() { discard(); }

void UploadReceiver::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!workPath_.isEmpty())
        QFile::remove(workPath_);
    workPath_.clear();
}

void UploadReceiver::refuse(UploadError error)
{
    discard();
    head_.clear();
    kind_ = Kind::Refused;
    error_ = std::move(error);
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
    text.removeIf(isControl);
    // A browser that sends a whole Windows path leaves only the file's own name; a slash
    // never leads out of the library either.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')));
    return text.mid(cut + 1);
}

void UploadReceiver::processChunk(const QByteArray& chunk)
{
    switch (kind_) {
    case Kind::Waiting:
        if (head_.isEmpty() && lines_.isEmpty()) {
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
        if (lines_.size() < 2 || !lines_.front().startsWith("--"))
            return refuse({400, QStringLiteral("The request carried no file.")});
        const QByteArray rest = head_.mid(start);
        head_.clear();
        return startFile(rest);
    }
    head_.remove(0, start);
    if (head_.size() > maxHeadSize || lines_.size() > 64)
        refuse({400, QStringLiteral("The request carried no file.")});
}

void UploadReceiver::startFile(const QByteArray& firstData)
{
    created_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    delimiter_ = crlf + lines_.front();
    QDir().mkpath(workDirectory_);
    // A name of its own, so that two uploads never share a file.
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const QString path = QDir(workDirectory_).filePath(
            QStringLiteral("upload-%1-%2.part").arg(created_.toSecsSinceEpoch()).arg(quintptr(this) + attempt, 0, 16));
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            workPath_ = path;
        else if ((error = errno) != EEXIST)
            break;
    }
    if (fd_ < 0)
        return refuse(fileError("created", error));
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
    if (end_ && stored_ >= *end_)
        return;
    const qint64 wanted = end_ ? qint64(std::min<quint64>(quint64(data.size()), *end_ - stored_)) : data.size();
    if (const int error = writeAll(fd_, data.constData(), wanted))
        return refuse(fileError("written", error));
    stored_ += quint64(wanted);
}

std::expected<UploadReceiver::Upload, UploadError> UploadReceiver::finish()
{
    if (kind_ == Kind::Refused)
        return std::unexpected(*error_);
    if (kind_ != Kind::Upload) {
        refuse({400, QStringLiteral("The request carried no file.")});
        return std::unexpected(*error_);
    }
    const QString fileName = fileNameOfHeaderLine(lines_.value(1));
    if (fileName.isEmpty()) {
        refuse({400, QStringLiteral("No file was chosen.")});
        return std::unexpected(*error_);
    }
    // The delimiter may lie in bytes already written: the file ends where it begins.
    if (end_ && ::ftruncate(fd_, off_t(*end_)) != 0) {
        refuse(fileError("written", errno));
        return std::unexpected(*error_);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) {
        refuse(fileError("written", errno));
        return std::unexpected(*error_);
    }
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
        if (QFile::rename(workPath_, path)) {
            upload.path = path;
            upload.created = created;
            workPath_.clear();
            return upload;
        }
        // Taken meanwhile by another writer: the next second. Anything else will not pass.
        if (!QFileInfo::exists(path))
            break;
    }
    refuse({500, QStringLiteral("The uploaded file could not be put into the library.")});
    return std::unexpected(*error_);
}
