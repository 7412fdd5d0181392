#include "fourshared/ForSharedFile.h"


#include <utility>

namespace fourshared {

namespace {

// Digits at [from, from + count) as a number, or -1 when any of them is not a digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

File::File(qint64 Id, qint64 parentId, QStringView dateText, QString name, qint64 size, QString link, bool shared,
           bool dir)
    : m_Id(Id)
    , m_parentId(parentId)
    , m_name(std::move(name))
    , m_size(size < 0 ? 0 : size)
    , m_link(std::move(link))
    , m_dir(dir)
    , m_shared(shared)
    , m_date(dateFromText(dateText))
{
}

// Read by hand rather than through a formatter: the pattern is fixed, a listing holds thousands
// of dates, and the machine's locale and zone must play no part.
std::optional<QDateTime> File::dateFromText(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace fourshared
