/*
 * Makes the HTML page that lists the rows as a stream whose exact byte length is known before any
 * row is kept in memory. pageStream() builds the head and tail at once and runs writeRow() over
 * the rows with a CountSink for the length. The function it returns runs the same writeRow() with
 * a ByteSink, a batch of rows per call. The two sinks must therefore agree byte for byte, and the
 * rows, held in a shared state, must stay as they were counted.
 */
#include "sharing/LibraryPage.h"

#include "core/BuildSettings.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Localization.h"

#include <QFile>
#include <QUrl>
#include <cstdio>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>


namespace LibraryPage {

namespace {

QString tr(const char* english) { return foundation::localizedString(QString::fromLatin1(english)); }

// For a text between tags or inside a double-quoted attribute.
QString html(const QString& text) { return text.toHtmlEscaped(); }

// Where a row's text goes: into bytes, or only counted, so that the page's length is known
// before any of it is made. Texts are escaped for HTML, then written as UTF-8.
struct ByteSink {
    QByteArray out;
    // N includes the literal's closing zero byte, which must not reach the page.
    template <qsizetype N>
    void raw(const char (&literal)[N]) { out.append(literal, N - 1); }
    void bytes(const QByteArray& text) { out += text; }
    void text(QStringView text)
    {
        bool plain = true;
        // Nothing is appended until the whole text has been looked at, so leaving for bytes()
        // halfway cannot write a part twice.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80)
                // Rare: the whole text the long way, as the rest of the page is made.
                return bytes(text.toString().toHtmlEscaped().toUtf8());
            plain = plain && u != '<' && u != '>' && u != '&' && u != '"';
        }
        if (plain) {
            // ASCII without special characters takes one byte per character, so the array grows
            // once and is filled in place.
            const qsizetype at = out.size();
            out.resize(at + text.size());
            char* to = out.data() + at;
            for (const QChar c : text)
                *to++ = char(c.unicode());
            return;
        }
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += char(c.unicode());
            }
        }
    }
};

// Has to follow ByteSink rule for rule: a change in what one of them escapes must be made in the
// other, or the announced length is wrong.
struct CountSink {
    quint64 length = 0;
    template <qsizetype N>
    void raw(const char (&)[N]) { length += N - 1; }
    void bytes(const QByteArray& text) { length += quint64(text.size()); }
    void text(QStringView text)
    {
        // Kept apart from length until the end, because a late non-ASCII character starts the
        // count over. For "a&é", n has reached 6 when é drops it, and bytes() adds 8: one for a,
        // five for &amp; and two for é.
        quint64 n = 0;
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '<': case '>': n += 4; break;
            case '&': n += 5; break;
            case '"': n += 6; break;
            default:
                if (c.unicode() >= 0x80)
                    return bytes(text.toString().toHtmlEscaped().toUtf8());
                ++n;
            }
        }
        length += n;
    }
};

// What every row shares.
struct RowTexts {
    QByteArray deleteText; // escaped, UTF-8
    // Escaped and in UTF-8 as well, since writeRow() passes both through bytes(), which escapes
    // nothing.
    QByteArray action;
};

// Being one template for counting and writing, it keeps the two passes in step. Its output may
// depend only on the row and the texts, not on anything that can change between the passes.
template <class Sink>
void writeRow(Sink& out, const Row& row, const RowTexts& texts)
{
    // Links and the delete form identify the document by key and extension; row.name is only what
    // the visitor reads.
    const QString name = row.key + QLatin1Char('.') + row.ext;
    const QString href = QString::fromLatin1(QUrl::toPercentEncoding(name));
    out.raw("<tr><td><a HREF=\"");
    out.text(href);
    out.raw("\"><img src=\"");
    out.text(iconAddress(row));
    out.raw("\"></a></td><td><a HREF=\"");
    out.text(href);
    out.raw("\">");
    out.text(row.name);
    out.raw(".");
    out.text(row.ext);
    out.raw("</a></td>\n<td>");
    out.text(lastChange(row.file));
    out.raw("</td>\n<td>");
    out.text(prettySize(row.file));
    out.raw("</td>\n<td><form method=\"POST\" action=\"");
    out.bytes(texts.action);
    out.raw("\" enctype=\"text/plain\" name=\"form1\" id=\"form1\">\n<input type=\"hidden\" id=\"delp\" name=\"delp\" value=\"");
    // Escaped for HTML but not percent-encoded: the browser undoes the escaping, and a text/plain
    // form sends the value as it is.
    out.text(name);
    out.raw("\" />\n<input type=\"submit\" value=\"");
    out.bytes(texts.deleteText);
    out.raw("\" />\n</form></td>\n</tr>\n");
}

// Rows made per piece of the page: some 64 KiB.
constexpr qsizetype rowsPerPiece = 100;

} // namespace

// A negative folderFd resolves a relative name against the working directory. Symbolic links are
// followed, so the state is that of their target. Any failure of the call, not just a missing
// file, gives the default state.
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
    // The 0 only fills in for a missing time; the next check turns that case into a dash, while a
    // real 0 prints as "1970-01-01 00:00:00 +0000".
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

// The same files that iconAddress() names with a leading slash; the two have to be kept in step,
// capitals included.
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
    // The thumbnail's address is relative and built on the document's own, as in
    // "k1.jpg/thumbnail.jpg" for key k1. A missing file or a failed thumbnail gets the fixed icon
    // instead.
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

Stream pageStream(QList<Row> rows, bool selectedOnly, const QString& formAction, const QString& notice)
{
    const QString action = html(formAction);
    QString head;
    head += QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html>\n<head>\n<title>My Attachments</title>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=480\"/>\n<style>body{background-color:#ffffff;}</style>\n</head>\n"
        "<body lang=EN-US link=#0000ff vlink=#0000ff style='font-size:14pt;font-family:Tahoma;color:#000000'>\n");
    // All the texts go into one arg() call, so a "%1" inside a translated text is not taken for a
    // placeholder.
    head += QStringLiteral("<h2 style=\"text-align: center\">Tessadrive%1<a href=\"%2\">Morwenlab</a>. %3:</h2>\n")
                .arg(html(tr(" by ")), html(BuildSettings::makerSiteAddress()),
                     html(selectedOnly ? tr("Shared selected files") : tr("Shared files")));
    head += QStringLiteral("<div style=\"text-align: left\">\n<br>\n<hr/>\n");
    if (!notice.isEmpty())
        head += QStringLiteral("<p id=\"notice\" style=\"color:#cc0000\"><b>%1</b></p>\n").arg(html(notice));
    head += QStringLiteral("<p>\n<table>\n");
    head += QStringLiteral("<tr><td style=\"width:5%\"></td><td style=\"width:30%\">%1:</td><td style=\"width:35%\">%2:"
                           "</td><td style=\"width:15%\">%3:</td><td style=\"width:15%\"></td></tr>\n")
                .arg(html(tr("Name")), html(tr("Created")), html(tr("Size")));
    QString tail = QStringLiteral("</table>\n</p>\n<br>\n<hr/>\n");
    tail += QStringLiteral("<form action=\"%1\" method=\"post\" enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\">"
                           "<label>Upload file:<br><input type=\"file\" name=\"file\" id=\"file\" /></label><label>"
                           "<input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" /></label></form>\n")
                .arg(action);
    tail += QStringLiteral("</div>\n</body>\n</html>\n");

    // Shared, so that copies of the returned function continue from one position instead of each
    // starting the page anew.
    struct State {
        QList<Row> rows;
        RowTexts texts;
        QByteArray head, tail;
        qsizetype next = -1; // the head first
    };
    // Head and tail are converted here because the length counts UTF-8 bytes, not characters.
    auto state = std::make_shared<State>(State{std::move(rows), {html(tr("Delete")).toUtf8(), action.toUtf8()},
                                               head.toUtf8(), tail.toUtf8()});
    CountSink count;
    for (const Row& row : state->rows)
        writeRow(count, row, state->texts);
    const quint64 length = quint64(state->head.size()) + count.length + quint64(state->tail.size());
    return {length, [state]() -> QByteArray {
                if (state->next < 0) {
                    state->next = 0;
                    return std::exchange(state->head, {});
                }
                // The exchange leaves the tail empty, so every later call returns an empty array.
                // With 250 rows the calls give the head, 100, 100 and 50 rows, the tail, then
                // nothing; with no rows the tail follows the head.
                if (state->next >= state->rows.size())
                    return std::exchange(state->tail, {});
                ByteSink out;
                // An estimate of 700 bytes a row that saves regrowing; longer rows still fit, as
                // the array grows.
                out.out.reserve(rowsPerPiece * 700);
                const qsizetype end = std::min(state->rows.size(), state->next + rowsPerPiece);
                for (; state->next < end; ++state->next)
                    writeRow(out, state->rows[state->next], state->texts);
                return out.out;
            }};
}

} // namespace LibraryPage
