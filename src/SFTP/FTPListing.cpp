/*
 * Turns the bytes of an FTP folder listing, arriving in pieces, into entries. FtpListingParser
 * buffers what append brings and hands the lines to createParsedResourceListing, which tries the
 * Unix form first and then the DOS form. Each form answers in three ways: an entry, a problem (the
 * right form, but an undecodable name) or nothing, when the line does not fit. Entries gather
 * until takeEntries empties them, while problems stay. finish has to follow the last append, or a
 * last line without its line end stays in the buffer.
 */
#include "SFTP/FTPListing.h"

#include "platform/foundation/TextEncoding.h"

#include <QTimeZone>
#include <array>
#include <charconv>

namespace ftp {

namespace {

// Half-open offsets into the line rather than copied text, so a parser can go back to the line
// itself and take a name with its inner blanks intact.
struct Token {
    qsizetype begin;
    qsizetype end;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

template <typename T> std::optional<T> number(QByteArrayView text)
{
    // from_chars would take a leading minus for a signed type; the digit check refuses it, and
    // empty text too.
    if (!allDigits(text))
        return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for T ends here as none instead of a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

QList<Token> tokenize(QByteArrayView line)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        // Trailing blanks end the scan here, so they never make an empty token.
        if (i == line.size())
            break;
        const qsizetype begin = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        tokens.append({begin, i});
    }
    return tokens;
}

std::optional<int> monthOf(QByteArrayView text)
{
    static constexpr std::array<const char*, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return std::nullopt;
    for (int m = 0; m < 12; ++m) {
        if (QByteArrayView(months[m]).compare(text, Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return std::nullopt;
}

// "04:50" as hours and minutes.
std::optional<QTime> clockTime(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    // One or two digits before the colon and exactly two after it: "4:50" and "04:50" pass, "04:5"
    // and "04:50:10" do not.
    if (colon < 1 || colon > 2 || text.size() - colon != 3)
        return std::nullopt;
    const auto hours = number<int>(text.first(colon));
    const auto minutes = number<int>(text.sliced(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    return QTime(*hours, *minutes);
}

std::optional<QString> decodeName(QByteArrayView bytes, quint32 encoding)
{
    const QByteArray data = bytes.toByteArray();
    // UTF-8 goes first because it rejects most text that is not UTF-8, whereas a single-byte
    // encoding would read the same bytes as wrong characters without failing.
    if (encoding == FtpDefaultEncoding) {
        if (auto text = foundation::decodeText(data, foundation::UTF8StringEncoding))
            return *text;
    }
    if (auto text = foundation::decodeText(data, encoding))
        return *text;
    return std::nullopt;
}

QString decodeLoosely(QByteArrayView bytes, quint32 encoding)
{
    if (auto text = decodeName(bytes, encoding))
        return *text;
    // Latin-1 has a character for every byte, so this cannot fail. It serves link targets, owners
    // and groups, where an odd character does not cost the entry; names go through decodeName
    // alone.
    return QString::fromLatin1(bytes);
}

std::optional<int> typeOf(char c)
{
    switch (c) {
    case '-': return FtpResourceTypeFile;
    case 'd': return FtpResourceTypeFolder;
    case 'l': return FtpResourceTypeLink;
    case 'c': return FtpResourceTypeCharacterDevice;
    case 'b': return FtpResourceTypeBlockDevice;
    case 'p': return FtpResourceTypeFifo;
    case 's': return FtpResourceTypeSocket;
    default: return std::nullopt;
    }
}

// "rwxr-sr-t" as permission bits, set-id and sticky letters included.
std::optional<quint32> modeOf(QByteArrayView text)
{
    quint32 mode = 0;
    // Reads nine characters by index without a length check, so the caller must pass exactly that
    // many. The shift is 6, 3 and 0 for owner, group and others. "rwxr-sr-t" gives 0700, then 0050
    // with 02000, then 0005 with 01000: 03755 in all.
    for (int who = 0; who < 3; ++who) {
        const int shift = 6 - 3 * who;
        const char r = text[3 * who];
        const char w = text[3 * who + 1];
        const char x = text[3 * who + 2];
        if (r == 'r')
            mode |= 04u << shift;
        else if (r != '-')
            return std::nullopt;
        if (w == 'w')
            mode |= 02u << shift;
        else if (w != '-')
            return std::nullopt;
        const quint32 special = who == 0 ? 04000u : who == 1 ? 02000u : 01000u;
        const char lower = who == 2 ? 't' : 's';
        const char upper = who == 2 ? 'T' : 'S';
        if (x == 'x')
            mode |= 01u << shift;
        else if (x == lower)
            mode |= (01u << shift) | special;
        else if (x == upper)
            mode |= special;
        else if (x != '-')
            return std::nullopt;
    }
    return mode;
}

using LineResult = std::optional<std::expected<FtpResource, FtpError>>;

// Built only for a line that already matched a form, so the caller reports it instead of skipping
// it as a server's note.
FtpError undecodable(quint32 encoding)
{
    return FtpError{QStringLiteral("A name in the listing is not valid %1 text").arg(foundation::nameOfStringEncoding(encoding))};
}

// "drwxr-xr-x 2 owner group 4096 Dec 18 04:50 name", "Jan 01  2020", with or without the links
// count or the group.
LineResult parseUnixLine(QByteArrayView line, quint32 encoding, const QDateTime& now)
{
    const QList<Token> tokens = tokenize(line);
    if (tokens.size() < 5)
        return std::nullopt;
    const QByteArrayView perms = line.sliced(tokens[0].begin, tokens[0].end - tokens[0].begin);
    if (perms.size() < 10 || perms.size() > 11)
        return std::nullopt;
    // An eleventh character is accepted only as a mark after the permissions; it adds nothing to
    // the mode.
    if (perms.size() == 11 && perms[10] != '+' && perms[10] != '@' && perms[10] != '.')
        return std::nullopt;
    const auto type = typeOf(perms[0]);
    const auto mode = modeOf(perms.sliced(1, 9));
    if (!type || !mode)
        return std::nullopt;

    auto text = [&](qsizetype i) { return line.sliced(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    // The number of columns before the date varies, so the date is searched for: a number, a
    // month, a day, then a year or time. In "drwxr-xr-x 2 owner group 4096 Dec 18 04:50 name" the
    // match comes at i = 5, with the size at 4. The leftmost match wins, so a name that itself
    // looks like a date is not reached.
    for (qsizetype i = 2; i + 2 < tokens.size(); ++i) {
        const auto size = number<qint64>(text(i - 1));
        const auto month = monthOf(text(i));
        const auto day = number<int>(text(i + 1));
        if (!size || !month || !day || *day < 1 || *day > 31)
            continue;
        const QByteArrayView yearOrTime = text(i + 2);
        QDateTime date;
        if (const auto time = clockTime(yearOrTime)) {
            // No year: the most recent such date that is not ahead of now (a day's grace for
            // servers in other time zones).
            int year = now.date().year();
            date = QDateTime(QDate(year, *month, *day), *time, QTimeZone::utc());
            // With now at 10 March 2026 12:00, "Dec 18 04:50" first becomes December 2026, more
            // than a day ahead, and so falls back to 2025; "Mar 11 09:00" is within the day and
            // keeps 2026.
            if (date.isValid() && date > now.addDays(1))
                date = QDateTime(QDate(year - 1, *month, *day), *time, QTimeZone::utc());
        } else if (yearOrTime.size() == 4 && allDigits(yearOrTime)) {
            date = QDateTime(QDate(*number<int>(yearOrTime), *month, *day), QTime(0, 0), QTimeZone::utc());
        } else {
            continue;
        }
        // One blank separates the date from the name; the rest of the line, blanks and all, is
        // the name.
        const qsizetype nameBegin = tokens[i + 2].end + 1;
        // Nothing follows the date, so there is no name and the line gives no entry.
        if (nameBegin >= line.size())
            return std::nullopt;
        QByteArrayView nameBytes = line.sliced(nameBegin);
        QByteArrayView linkBytes;
        // Only a link's name is split; a plain file may hold " -> " in its name and keeps it. "cur
        // -> v2" has its arrow at 3, so the name is the first 3 bytes and the target starts at 7.
        if (*type == FtpResourceTypeLink) {
            const qsizetype arrow = nameBytes.indexOf(QByteArrayView(" -> "));
            if (arrow >= 0) {
                linkBytes = nameBytes.sliced(arrow + 4);
                nameBytes = nameBytes.first(arrow);
            }
        }
        const auto name = decodeName(nameBytes, encoding);
        if (!name)
            return std::unexpected(undecodable(encoding));
        FtpResource entry;
        entry.name = *name;
        entry.type = *type;
        entry.mode = *mode;
        entry.size = *size;
        // A day such as Feb 30 passes the 1 to 31 check but is no real date; the entry is then
        // kept without one.
        if (date.isValid())
            entry.modDate = date;
        if (!linkBytes.isEmpty())
            entry.link = decodeLoosely(linkBytes, encoding);
        // Between the permissions and the size: the links count, the owner, the group.
        QList<QByteArrayView> middle;
        for (qsizetype k = 1; k < i - 1; ++k)
            middle.append(text(k));
        // A leading number is taken as the links count only when something follows it; a single
        // item is kept as the owner, even if it is numeric.
        if (middle.size() >= 2 && allDigits(middle.front()))
            middle.removeFirst();
        if (!middle.isEmpty())
            entry.owner = decodeLoosely(middle[0], encoding);
        if (middle.size() >= 2)
            entry.group = decodeLoosely(middle[1], encoding);
        return entry;
    }
    return std::nullopt;
}

// "12-18-26  04:50PM       <DIR>          name" or "... 1234 name"; also four-digit years and a
// 24-hour clock.
LineResult parseDosLine(QByteArrayView line, quint32 encoding)
{
    const QList<Token> tokens = tokenize(line);
    if (tokens.size() < 4)
        return std::nullopt;
    auto text = [&](qsizetype i) { return line.sliced(tokens[i].begin, tokens[i].end - tokens[i].begin); };
    const QByteArrayView day = text(0);
    // The length is tested first, since the indexing here and the slices below rely on it. Eight
    // characters mean a two-digit year, ten a four-digit one.
    if ((day.size() != 8 && day.size() != 10) || day[2] != '-' || day[5] != '-')
        return std::nullopt;
    const auto month = number<int>(day.first(2));
    const auto dayOfMonth = number<int>(day.sliced(3, 2));
    auto year = number<int>(day.sliced(6));
    if (!month || !dayOfMonth || !year)
        return std::nullopt;
    // Two-digit years turn at 70: 69 becomes 2069 and 70 becomes 1970.
    if (day.size() == 8)
        *year += *year < 70 ? 2000 : 1900;

    QByteArrayView clock = text(1);
    int addHours = 0;
    bool twelveHour = false;
    if (clock.size() > 2 && (clock.endsWith("AM") || clock.endsWith("PM") || clock.endsWith("am") || clock.endsWith("pm"))) {
        twelveHour = true;
        addHours = (clock[clock.size() - 2] == 'P' || clock[clock.size() - 2] == 'p') ? 12 : 0;
        // The mark has to go before clockTime, which accepts nothing after the minutes.
        clock.chop(2);
    }
    auto time = clockTime(clock);
    if (!time)
        return std::nullopt;
    if (twelveHour) {
        if (time->hour() < 1 || time->hour() > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 before the half day is added: 12:05AM is 00:05, 12:05PM is
        // 12:05 and 04:50PM is 16:50. The range check above keeps 13:00PM from passing as 13:00.
        time = QTime(time->hour() % 12 + addHours, time->minute());
    }
    const QDateTime date(QDate(*year, *month, *dayOfMonth), *time, QTimeZone::utc());
    // Month and day were only parsed as numbers so far; their ranges are checked here, and unlike
    // in the Unix form a bad date rejects the line.
    if (!date.isValid())
        return std::nullopt;

    FtpResource entry;
    const QByteArrayView sizeOrDir = text(2);
    // A folder's size stays empty rather than 0, since the line gives none.
    if (sizeOrDir.compare("<DIR>", Qt::CaseInsensitive) == 0) {
        entry.type = FtpResourceTypeFolder;
    } else if (const auto size = number<qint64>(sizeOrDir)) {
        entry.type = FtpResourceTypeFile;
        entry.size = *size;
    } else {
        return std::nullopt;
    }
    // The name starts at its first non-blank character, because this form pads its columns with
    // blanks; blanks inside or after the name stay.
    const auto name = decodeName(line.sliced(tokens[3].begin), encoding);
    if (!name)
        return std::unexpected(undecodable(encoding));
    entry.name = *name;
    entry.modDate = date;
    return entry;
}

} // namespace

ParsedListingLine createParsedResourceListing(QByteArrayView bytes, quint32 encoding, const QDateTime& now, bool atEnd)
{
    ParsedListingLine result;
    const qsizetype lf = bytes.indexOf('\n');
    if (lf < 0 && !atEnd)
        return result;
    // Set before the line is looked at, so a blank or unknown line still counts as consumed and
    // the caller moves past it.
    result.consumed = lf < 0 ? bytes.size() : lf + 1;
    QByteArrayView line = bytes.first(result.consumed);
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    if (line.isEmpty())
        return result;
    LineResult parsed = parseUnixLine(line, encoding, now);
    // Tried only when the Unix form did not match; a Unix line with a bad name already holds a
    // problem and must not be read again.
    if (!parsed)
        parsed = parseDosLine(line, encoding);
    if (parsed) {
        // The outer optional says that a form matched, the inner expected whether the line could
        // be read.
        if (*parsed)
            result.entry = std::move(**parsed);
        else
            result.problem = parsed->error();
    }
    return result;
}

FtpListingParser::FtpListingParser(quint32 encoding, QDateTime now)
    : m_encoding(encoding)
    , m_now(std::move(now))
{
}

void FtpListingParser::append(QByteArrayView bytes)
{
    m_listData.append(bytes);
    parseBuffered(false);
}

void FtpListingParser::finish()
{
    parseBuffered(true);
}

void FtpListingParser::parseBuffered(bool atEnd)
{
    // Lines are only counted off during the loop and removed together at the end; rest is a view
    // into m_listData, which therefore must not change until then.
    qsizetype offset = 0;
    while (offset < m_listData.size()) {
        const QByteArrayView rest = QByteArrayView(m_listData).sliced(offset);
        // The start of this line was reported and thrown away in an earlier round, so its
        // remainder is skipped up to the LF without a second report.
        if (m_droppingLine) {
            const qsizetype lf = rest.indexOf('\n');
            if (lf < 0) {
                offset = m_listData.size();
                break;
            }
            offset += lf + 1;
            m_droppingLine = false;
            continue;
        }
        const qsizetype lf = rest.indexOf('\n');
        const qsizetype lineLength = lf < 0 ? rest.size() : lf + 1;
        // The length includes the LF when there is one. An unfinished line of exactly maxLineBytes
        // is still held; one byte more drops it, which bounds what the buffer keeps between calls.
        if (lineLength > maxLineBytes) {
            m_problems.append(FtpError{QStringLiteral("A line of the listing is longer than %1 bytes").arg(maxLineBytes)});
            if (lf < 0) {
                m_droppingLine = true;
                offset = m_listData.size();
                break;
            }
            offset += lf + 1;
            continue;
        }
        ParsedListingLine line = createParsedResourceListing(rest, m_encoding, m_now, atEnd);
        // An unfinished line stays in the buffer and is read again from its start when more bytes
        // come.
        if (line.consumed == 0)
            break;
        offset += line.consumed;
        if (line.entry)
            m_entries.append(std::move(*line.entry));
        if (line.problem)
            m_problems.append(std::move(*line.problem));
    }
    m_listData.remove(0, offset);
    // The end of the data also ends a line being dropped; otherwise bytes appended later would be
    // skipped up to their first LF.
    if (atEnd)
        m_droppingLine = false;
}

QList<FtpResource> FtpListingParser::takeEntries()
{
    // Leaves an empty list behind, so each entry is handed out once.
    return std::exchange(m_entries, {});
}

// The parser does not apply this itself: its entries carry names as listed, "." and ".." included,
// so code that builds a path has to call it first.
std::expected<QString, FtpError> pathComponentForName(const QString& name)
{
    if (name.isEmpty())
        return std::unexpected(FtpError{QStringLiteral("The server listed an entry without a name")});
    if (name == u"." || name == u"..")
        return std::unexpected(FtpError{QStringLiteral("The server listed the name \"%1\", which is not a file of the folder").arg(name)});
    if (name.contains(u'/') || name.contains(QChar(u'\0')))
        return std::unexpected(FtpError{QStringLiteral("The server listed a name with \"/\" or a NUL character, which would name a file elsewhere")});
    return name;
}

} // namespace ftp
