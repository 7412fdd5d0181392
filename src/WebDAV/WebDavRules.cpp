/*
 * Works out from address text whether a folder has a parent row and where it leads, and puts
 * listed entries in order by name, type, size or date. The functions keep no state between calls.
 * parentAddress asks canGoUpLevel first, so the row and its address follow one rule.
 * folderComparison and fileComparison turn a sort key into a function pointer, and the date order
 * rests on dateKey, which brings two text forms to one comparable number.
 */
#include "WebDAV/WebDavRules.h"

#include <QStringList>
#include <QStringView>

namespace WebDavRules {

namespace {

// The path of a readable address ("http://host:port/a b/c/"), without scheme and authority;
// none when the text is no address.
std::optional<QString> pathOf(const QString& address)
{
    // A "://" at the very start is refused too, since an address needs a scheme before it.
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    if (scheme <= 0)
        return std::nullopt;
    const qsizetype slash = address.indexOf(QLatin1Char('/'), scheme + 3);
    if (slash < 0)
        return QString();
    QString path = address.mid(slash);
    return path;
}

// Views into the entry's href: a sort compares each row many times, and a copy per look costs
// more than the comparison itself.
QStringView lastComponent(const remote::Entry& e)
{
    const QStringView name = e.displayNameView();
    // Without a slash lastIndexOf gives -1, so the view starts at 0 and is the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringView extensionOf(const remote::Entry& e)
{
    const QStringView name = lastComponent(e);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension: ".profile" has none, "a.tar.gz"
    // has "gz".
    return dot > 0 ? name.mid(dot + 1) : QStringView();
}

int sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

// Reads `count` digits at `at`, or -1.
int digits(QStringView s, qsizetype at, int count)
{
    if (at + count > s.size())
        return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s.at(at + i);
        // Compared with the ASCII digits themselves, because the arithmetic below holds for no
        // other digit characters.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

qint64 keyOf(int year, int month, int day, int hour, int minute, int second)
{
    // Each field after the year takes two decimal places, so numbers order as the dates do:
    // 2011-03-04 05:06:07 becomes 20110304050607. The year is widened first, as the result is far
    // beyond an int.
    return ((((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

bool plausible(int month, int day, int hour, int minute, int second)
{
    // The lower bounds also catch the -1 that digits() gives for unreadable text. The year is not
    // passed in, so callers test it themselves. Second 60 is a leap second, and a day is not
    // checked against its month.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 && minute >= 0
           && minute <= 59 && second >= 0 && second <= 60;
}

} // namespace

bool canGoUpLevel(const QString& folderAddress, const QString& login)
{
    const std::optional<QString> path = pathOf(folderAddress);
    if (!path || path->isEmpty() || !path->startsWith(QLatin1Char('/')))
        return false;
    // As the platform splits a path: "/" first, then the names, a final "/" dropping out.
    const QStringList names = path->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The root counts as one component: "/" has 1, "/dav/" has 2, "/dav/docs/" has 3.
    const qsizetype components = 1 + names.size();
    if (components == 1)
        return false;
    if (names.first() != login)
        return true;
    // Below the login's own folder the way up is open again: for login "bob", "/bob/" has 2
    // components and gets no row, "/bob/docs/" has 3 and gets one.
    return components > 2;
}

std::optional<QString> parentAddress(const QString& folderAddress, const QString& login)
{
    if (!canGoUpLevel(folderAddress, login) || folderAddress.size() <= 5)
        return std::nullopt;
    const QString trimmed = folderAddress.left(folderAddress.size() - 1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    return trimmed.left(slash + 1);
}

int webDavCompareName(const remote::Entry& a, const remote::Entry& b)
{
    return sign(lastComponent(a).compare(lastComponent(b), Qt::CaseInsensitive));
}

int webDavCompareType(const remote::Entry& a, const remote::Entry& b)
{
    // An entry without an extension compares as an empty text and so comes before those that have
    // one.
    return sign(extensionOf(a).compare(extensionOf(b), Qt::CaseInsensitive));
}

int webDavCompareSize(const remote::Entry& a, const remote::Entry& b)
{
    const qint64 x = a.size();
    const qint64 y = b.size();
    // Compared rather than subtracted: a 64-bit difference cut down to an int could change its
    // sign.
    return x < y ? -1 : (x > y ? 1 : 0);
}

int webDavCompareDate(const remote::Entry& a, const remote::Entry& b)
{
    const std::optional<qint64> x = dateKey(a.lastModified);
    const std::optional<qint64> y = dateKey(b.lastModified);
    // Two unreadable dates are equal and an unreadable one goes before a readable one, which keeps
    // the order consistent for a sort.
    if (!x || !y)
        return x ? 1 : (y ? -1 : 0);
    return *y < *x ? -1 : (*y > *x ? 1 : 0);
}

remote::EntryComparison folderComparison(remote::SortKey key)
{
    return key == remote::SortKey::Date ? &webDavCompareDate : &webDavCompareName;
}

remote::EntryComparison fileComparison(remote::SortKey key)
{
    switch (key) {
    case remote::SortKey::Date: return &webDavCompareDate;
    case remote::SortKey::Name: return &webDavCompareName;
    case remote::SortKey::Type: return &webDavCompareType;
    case remote::SortKey::Size: return &webDavCompareSize;
    }
    // Reached for a key value that matches no case.
    return &webDavCompareName;
}

std::optional<qint64> dateKey(const QString& text)
{
    const QStringView s = QStringView(text).trimmed();
    // "2011-03-04 05:06:07", what the listing makes of an ISO date; a fraction or zone may follow.
    if (s.size() >= 19 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-') && s.at(13) == QLatin1Char(':')
        && s.at(16) == QLatin1Char(':')) {
        // The character at position 10 is not tested, so a blank and a "T" both pass.
        const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
        const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
        if (year >= 0 && plausible(month, day, hour, minute, second))
            return keyOf(year, month, day, hour, minute, second);
        return std::nullopt;
    }
    // "Fri, 04 Mar 2011 05:06:07 GMT", the HTTP date of getlastmodified.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // The weekday before the comma is not read. The positions tested next count from the day:
    // month at 3, year at 7, hour at 12, minute at 15, second at 18, so 20 characters are needed.
    const QStringView rest = s.mid(comma + 1).trimmed();
    if (rest.size() < 20 || rest.at(2) != QLatin1Char(' ') || rest.at(6) != QLatin1Char(' ')
        || rest.at(11) != QLatin1Char(' ') || rest.at(14) != QLatin1Char(':') || rest.at(17) != QLatin1Char(':'))
        return std::nullopt;
    // Stays 0 when no month name matches, and plausible() then refuses the date.
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (rest.mid(3, 3) == QLatin1String(kMonths[m]))
            month = m + 1;
    const int day = digits(rest, 0, 2), year = digits(rest, 7, 4);
    const int hour = digits(rest, 12, 2), minute = digits(rest, 15, 2), second = digits(rest, 18, 2);
    if (year < 0 || !plausible(month, day, hour, minute, second))
        return std::nullopt;
    return keyOf(year, month, day, hour, minute, second);
}

} // namespace WebDavRules
