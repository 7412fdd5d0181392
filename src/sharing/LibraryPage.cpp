#include "sharing/LibraryPage.h"

#include "core/BuildSettings.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Localization.h"

#include <QFile>
#include <QUrl>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>


namespace LibraryPage {

namespace {

QString tr(const char* english) { return foundation::localizedString(QString::fromLatin1(english)); }

// For a text between tags or inside a double-quoted attribute.
QString html(const QString& text) { return text.toHtmlEscaped(); }

// A file name as a relative link: percent-encoded (so "#", "?" and ":" stay part of the
// name), then escaped for the attribute.
QString link(const QString& key, const QString& ext)
{
    return html(QString::fromLatin1(QUrl::toPercentEncoding(key + QLatin1Char('.') + ext)));
}

void appendRow(QString& out, const Row& row, const QString& deleteText, const QString& action)
{
    const QString href = link(row.key, row.ext);
    out += QStringLiteral("<tr><td><a HREF=\"%1\"><img src=\"%2\"></a></td><td><a HREF=\"%1\">%3.%4</a></td>\n")
               .arg(href, html(iconAddress(row)), html(row.name), html(row.ext));
    out += QStringLiteral("<td>%1</td>\n<td>%2</td>\n").arg(html(lastChange(row.file)), html(prettySize(row.file)));
    out += QStringLiteral("<td><form method=\"POST\" action=\"%3\" enctype=\"text/plain\" name=\"form1\" id=\"form1\">\n"
                          "<input type=\"hidden\" id=\"delp\" name=\"delp\" value=\"%1\" />\n"
                          "<input type=\"submit\" value=\"%2\" />\n</form></td>\n</tr>\n")
               .arg(html(row.key + QLatin1Char('.') + row.ext), deleteText, action);
}

} // namespace

FileState fileState(int folderFd, const QString& name)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(name);
    if (::fstatat(folderFd < 0 ? AT_FDCWD : folderFd, encoded.constData(), &info, 0) != 0)
        return {};
    return {true, S_ISDIR(info.st_mode), qint64(info.st_size), qint64(info.st_mtime)};
}

QString lastChange(const FileState& file)
{
    struct tm parts {};
    const time_t seconds = time_t(file.modified.value_or(0));
    if (!file.exists || !file.modified || !::gmtime_r(&seconds, &parts))
        return QStringLiteral("-");
    // By hand: the page formats one date per row, and a date formatter per row costs more than
    // the rest of the row.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return QString::fromLatin1(text);
}

QString prettySize(const FileState& file)
{
    if (!file.exists || file.isDir)
        return QStringLiteral("-");
    return Bytes::prettyBytes(file.size);
}

const QStringList& iconNames()
{
    static const QStringList names{QStringLiteral("generic.gif"), QStringLiteral("image.gif"),
                                   QStringLiteral("Video.gif"),   QStringLiteral("Audio.gif"),
                                   QStringLiteral("pdf_large.gif"), QStringLiteral("text.gif")};
    return names;
}

QString iconAddress(const Row& row)
{
    static const QStringList images{"jpg", "gif", "tif", "tiff", "jpeg", "bmp", "png"};
    static const QStringList videos{"mov", "mp4", "mpv", "3gp", "avi"};
    static const QStringList audio{"mp3", "aif", "caf", "m4a", "wav"};
    if (images.contains(row.ext))
        return row.file.exists && !row.thumbnailFailed ? QString::fromLatin1(QUrl::toPercentEncoding(row.key + QLatin1Char('.') + row.ext))
                                     + QStringLiteral("/thumbnail.jpg")
                                 : QStringLiteral("/image.gif");
    if (row.ext == QLatin1String("pdf"))
        return QStringLiteral("/pdf_large.gif");
    if (videos.contains(row.ext))
        return QStringLiteral("/Video.gif");
    if (audio.contains(row.ext))
        return QStringLiteral("/Audio.gif");
    if (row.ext == QLatin1String("txt"))
        return QStringLiteral("/text.gif");
    return QStringLiteral("/generic.gif");
}

QByteArray page(const QList<Row>& rows, bool selectedOnly, const QString& formAction, const QString& notice)
{
    const QString action = html(formAction);
    QString out;
    out.reserve(512 * (rows.size() + 4));
    out += QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n<head>\n<title>My Attachments</title>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=480\"/>\n<style>body{background-color:#ffffff;}</style>\n</head>\n"
        "<body lang=EN-US link=#0000ff vlink=#0000ff style='font-size:14pt;font-family:Tahoma;color:#000000'>\n");
    out += QStringLiteral("<h2 style=\"text-align: center\">Tessadrive%1<a href=\"%2\">Morwenlab</a>. %3:</h2>\n")
               .arg(html(tr(" by ")), html(BuildSettings::makerSiteAddress()),
                    html(selectedOnly ? tr("Shared selected files") : tr("Shared files")));
    out += QStringLiteral("<div style=\"text-align: left\">\n<br>\n<hr/>\n");
    if (!notice.isEmpty())
        out += QStringLiteral("<p id=\"notice\" style=\"color:#cc0000\"><b>%1</b></p>\n").arg(html(notice));
    out += QStringLiteral("<p>\n<table>\n");
    out += QStringLiteral("<tr><td style=\"width:5%\"></td><td style=\"width:30%\">%1:</td><td style=\"width:35%\">%2:"
                          "</td><td style=\"width:15%\">%3:</td><td style=\"width:15%\"></td></tr>\n")
               .arg(html(tr("Name")), html(tr("Created")), html(tr("Size")));
    const QString deleteText = html(tr("Delete"));
    for (const Row& row : rows)
        appendRow(out, row, deleteText, action);
    out += QStringLiteral("</table>\n</p>\n<br>\n<hr/>\n");
    out += QStringLiteral("<form action=\"%1\" method=\"post\" enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\">"
                          "<label>Upload file:<br><input type=\"file\" name=\"file\" id=\"file\" /></label><label>"
                          "<input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" /></label></form>\n")
               .arg(action);
    out += QStringLiteral("</div>\n</body>\n</html>\n");
    return out.toUtf8();
}

} // namespace LibraryPage
