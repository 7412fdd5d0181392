#include "platform/system/HandOver.h"

#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sys {

namespace {

// A free name in the Inbox: "Report.docx", then "Report-1.docx", "Report-2.docx" ...
QString freeInboxPath(const QString& fileName)
{
    const QString inbox = foundation::inboxDirectory();
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = inbox + QLatin1Char('/') + fileName;
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = inbox + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(i) + suffix;
    return candidate;
}

bool looksLikeUrl(const QString& argument)
{
    // "C:" style or plain paths have no scheme of two or more letters before "://" or ":".
    const int colon = int(argument.indexOf(QLatin1Char(':')));
    if (colon < 2)
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = argument.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

} // namespace

std::expected<QUrl, HandOverError> handOver(const QString& argument, const QString& workingDirectory)
{
    if (argument.trimmed().isEmpty())
        return std::unexpected(HandOverError{QStringLiteral("nothing to open")});
    QString path;
    if (looksLikeUrl(argument)) {
        const QUrl url(argument);
        if (!url.isValid())
            return std::unexpected(HandOverError{QStringLiteral("not a valid address: %1").arg(argument)});
        if (!url.isLocalFile())
            return url; // td://, http(s):// and the rest go to the delegate as they are
        path = url.toLocalFile();
    } else {
        path = QDir(workingDirectory).absoluteFilePath(argument);
    }

    const QFileInfo source(path);
    if (!source.exists())
        return std::unexpected(HandOverError{QStringLiteral("no such file: %1").arg(path)});
    if (!source.isFile())
        return std::unexpected(HandOverError{QStringLiteral("not a file: %1").arg(path)});
    if (!QDir().mkpath(foundation::inboxDirectory()))
        return std::unexpected(HandOverError{QStringLiteral("cannot make the Inbox folder")});
    const QString target = freeInboxPath(source.fileName());
    // A copy: the file stays where the user keeps it.
    if (!QFile::copy(source.absoluteFilePath(), target))
        return std::unexpected(HandOverError{QStringLiteral("cannot copy %1 into the Inbox").arg(path)});
    // The copy takes the source's mode; in the home it is the owner's alone.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QUrl::fromLocalFile(target);
}

bool isInboxFileURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    if (file.isSymLink() || !file.isFile())
        return false;
    const QString inbox = QFileInfo(foundation::inboxDirectory()).canonicalFilePath();
    return !inbox.isEmpty() && QFileInfo(file.canonicalPath()).canonicalFilePath() == inbox;
}

} // namespace sys
