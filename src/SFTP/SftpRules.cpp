/*
 * Turns typed addresses into SFTP URLs and server paths, formats dates and modes for the rows, and
 * orders entries under four sort keys. An address goes through smartURLForString first, and
 * serverPathOf and hostOf build on its result, so they all accept the same texts. The comparisons
 * by type, size and date fall back to the name order on a tie. The functions keep no state apart
 * from one locale used for dates.
 */
#include "SFTP/SftpRules.h"

#include "remote/EntryComparisons.h"

#include <QDateTime>
#include <QLocale>

#include <QStringView>

#include <limits>

namespace sftp {

namespace {

// The part after the last "/", so "docs/a.txt" gives "a.txt". Without a slash lastIndexOf gives
// -1, and the whole name is taken from 0.
QStringView lastComponent(const remote::Entry& e)
{
    const QStringView name = e.displayNameView();
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// A dot in first place starts a hidden name, not an extension: ".profile" has none, while
// "a.tar.gz" gives "gz".
QStringView extensionOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QStringView();
}

using remote::order;
using remote::orderOf;

// Seconds since 1970 as listed; a row without a date sorts as the oldest.
qint64 secondsOf(const remote::Entry& e)
{
    // The ".." row is dated when its listing arrives, so no listed row is newer.
    if (e.isUpRow())
        return std::numeric_limits<qint64>::max();
    // Text that is no number, the empty one included, fails the conversion and gets the lowest
    // value.
    bool ok = false;
    const qint64 seconds = e.lastModified.toLongLong(&ok);
    return ok ? seconds : std::numeric_limits<qint64>::min();
}

int byNameThenExactly(const remote::Entry& a, const remote::Entry& b)
{
    return remote::byNamesThenHref(lastComponent(a), lastComponent(b), a, b);
}

} // namespace

std::optional<QUrl> smartURLForString(const QString& text)
{
    const QString trimmed = trimmedOfBlanks(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype separator = trimmed.indexOf(QLatin1String("://"));
    if (separator >= 0 && QStringView(trimmed).left(separator).compare(QLatin1String("sftp"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString address = separator >= 0 ? trimmed : QStringLiteral("sftp://") + trimmed;
    // Everything but the address's own structure is escaped, "%" first among them, so the text
    // names exactly the folder typed: "%41", "#" and "?" are letters of a name here.
    const QUrl url = QUrl::fromEncoded(QUrl::toPercentEncoding(address, QByteArrayLiteral("/:@[]")), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("sftp"))
        return std::nullopt;
    return url;
}

QString trimmedOfBlanks(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text.at(first)))
        ++first;
    while (last > first && blank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

std::optional<QString> parentAddress(const QString& folderAddress)
{
    const qsizetype scheme = folderAddress.indexOf(QLatin1String("://"));
    const qsizetype pathStart = folderAddress.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
    if (pathStart < 0)
        return std::nullopt;
    QString folder = folderAddress;
    while (folder.size() > pathStart + 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.size() <= pathStart + 1)
        return std::nullopt;
    return folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// "/a/b/" becomes "/a/b". The loop empties a bare "/", and the last line puts it back.
QString serverPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

std::optional<QString> serverPathOf(const QString& address)
{
    const std::optional<QUrl> url = smartURLForString(address);
    if (!url || url->host().isEmpty())
        return std::nullopt;
    return serverPath(*url);
}

QString hostOf(const QString& address)
{
    const std::optional<QUrl> url = smartURLForString(address);
    return url ? url->host() : QString();
}

QString dateText(const remote::Entry& entry)
{
    bool ok = false;
    const qint64 seconds = entry.lastModified.toLongLong(&ok);
    if (!ok || entry.isUpRow())
        return QString();
    // One locale for the process, as the library's rows have it.
    static const QLocale locale;
    return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime(), QLocale::ShortFormat);
}

// Mode 0100644 reads "-rw-r--r-- " and 041777 reads "drwxrwxrwt ". The text has 11 characters in
// every case, so columns line up.
QString permissionText(std::optional<quint32> mode)
{
    if (!mode)
        return QStringLiteral("???????????");
    const quint32 m = *mode;
    QString text(11, QLatin1Char('-'));
    switch (m & 0170000) {
    case 0040000: text[0] = QLatin1Char('d'); break;
    case 0020000: text[0] = QLatin1Char('c'); break;
    case 0060000: text[0] = QLatin1Char('b'); break;
    case 0100000: text[0] = QLatin1Char('-'); break;
    case 0120000: text[0] = QLatin1Char('l'); break;
    case 0140000: text[0] = QLatin1Char('s'); break;
    case 0010000: text[0] = QLatin1Char('p'); break;
    default: text[0] = QLatin1Char('?'); break;
    }
    // Owner, group, others: read, write, then execute, which also shows the set-id or sticky bit
    // of its triplet (lower case with execute, upper case without).
    const struct {
        quint32 read, write, execute, special;
        char withExecute, withoutExecute;
    } triplets[] = {
        {0400, 0200, 0100, 04000, 's', 'S'},
        {0040, 0020, 0010, 02000, 's', 'S'},
        {0004, 0002, 0001, 01000, 't', 'T'},
    };
    // Position 0 holds the type, so the triplets start at 1, 4 and 7.
    qsizetype at = 1;
    for (const auto& t : triplets) {
        if (m & t.read)
            text[at] = QLatin1Char('r');
        if (m & t.write)
            text[at + 1] = QLatin1Char('w');
        // The special bit is tested first because it shares the execute position: 04755 gives
        // "rws" for the owner, 04644 gives "rwS".
        if (m & t.special)
            text[at + 2] = QLatin1Char((m & t.execute) ? t.withExecute : t.withoutExecute);
        else if (m & t.execute)
            text[at + 2] = QLatin1Char('x');
        at += 3;
    }
    text[10] = QLatin1Char(' ');
    return text;
}

bool isDirectory(quint32 attributeFlags, quint32 mode) { return attributeFlags != 0 && (mode & 0x4000) != 0; }

int sftpCompareName(const remote::Entry& a, const remote::Entry& b) { return byNameThenExactly(a, b); }

// Entries without an extension compare as an empty text. Letter case is ignored here, so "JPG" and
// "jpg" tie and the name decides.
int sftpCompareType(const remote::Entry& a, const remote::Entry& b)
{
    if (const int type = extensionOf(lastComponent(a)).compare(extensionOf(lastComponent(b)), Qt::CaseInsensitive))
        return orderOf(type);
    return byNameThenExactly(a, b);
}

int sftpCompareSize(const remote::Entry& a, const remote::Entry& b)
{
    if (const int size = order(a.size(), b.size()))
        return size;
    return byNameThenExactly(a, b);
}

int sftpCompareDate(const remote::Entry& a, const remote::Entry& b)
{
    // The arguments are swapped to put the newest first. An entry without a usable date has the
    // lowest value and so goes last.
    if (const int date = order(secondsOf(b), secondsOf(a)))
        return date;
    return byNameThenExactly(a, b);
}

} // namespace sftp
