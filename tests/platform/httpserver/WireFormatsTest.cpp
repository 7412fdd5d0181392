// HTTP dates and "Range" headers.
#include "platform/httpserver/ByteRanges.h"
#include "platform/httpserver/HTTPDate.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

namespace {

// Each locale has its own day and month names, and some have their own digits, so a formatter that
// followed the locale would fail here.
TEST(HTTPDateTest, EnglishNamesInEveryLocale)
{
    const QDateTime date = QDateTime(QDate(2010, 1, 22), QTime(18, 0, 14), Qt::UTC);
    // A default-constructed QLocale copies the current default, kept to be put back after the
    // loop.
    const QLocale before;
    for (const char* name : {"de_DE", "ja_JP", "fr_FR", "ar_EG"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str());
        EXPECT_EQ(httpserver::httpDate(date), "Fri, 22 Jan 2010 18:00:14 GMT");
        // The zone of the date given does not matter, only the moment.
        EXPECT_EQ(httpserver::httpDate(date.toOffsetFromUtc(9 * 3600)), "Fri, 22 Jan 2010 18:00:14 GMT");
    }
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, "C");
    // Single digits are padded to two: day 5 becomes 05 and 3:4:5 becomes 03:04:05.
    EXPECT_EQ(httpserver::httpDate(QDateTime(QDate(2026, 7, 5), QTime(3, 4, 5), Qt::UTC)), "Sun, 05 Jul 2026 03:04:05 GMT");
}

// Ranges are written as offset and length, so "0-99" is {0, 100} and "-1" of 1000 bytes is {999,
// 1}. In the long merge case "-960" starts at 40, overlaps 10-55, and all three join into 10 to
// 999, which is 990 bytes.
TEST(ByteRangesTest, ParsesAgainstTheLengthMergesAndSorts)
{
    using httpserver::ByteRange;
    using httpserver::RangeSelection;
    using Kind = RangeSelection::Kind;
    using Ranges = QList<ByteRange>;
    // A malformed header selects the whole body, while a well-formed one with no byte inside the
    // length is unsatisfiable. The largest 64-bit number is still well formed; one more overflows
    // and counts as malformed.
    const RangeSelection whole{};
    const RangeSelection unsatisfiable{Kind::Unsatisfiable, {}};
    const auto ranges = [](Ranges r) { return RangeSelection{Kind::Ranges, std::move(r)}; };
    struct Case {
        const char* header;
        quint64 length;
        RangeSelection selection;
    } cases[] = {
        {"bytes=0-99", 1000, ranges({{0, 100}})},
        {"bytes=0-0,-1", 1000, ranges({{0, 1}, {999, 1}})},
        {"bytes= 10-19 , 30-", 40, ranges({{10, 10}, {30, 10}})},
        {"bytes=-5000", 1000, ranges({{0, 1000}})},
        {"bytes=5-10, 2000-3000", 8, ranges({{5, 3}})},   // the unsatisfiable one is left out
        {"bytes=-1,0-0", 1000, ranges({{0, 1}, {999, 1}})}, // in the order of the body
        {"bytes=0-,0-,0-", 1000, ranges({{0, 1000}})},
        {"bytes=10-19,20-29", 1000, ranges({{10, 20}})},    // adjacent
        {"bytes=10-19,21-29", 1000, ranges({{10, 10}, {21, 9}})},
        {"bytes=50-60,10-55,-960", 1000, ranges({{10, 990}})}, // one inside another,
        {"bytes=2000-3000", 1000, unsatisfiable},
        {"bytes=18446744073709551615-", 1000, unsatisfiable},
        {"bytes=-0", 1000, unsatisfiable},
        {"bytes=0-", 0, unsatisfiable},
        {"bytes=18446744073709551616-", 1000, whole}, // overflows
        {"bytes=5-1", 1000, whole},
        {"bytes=1-2-3", 1000, whole},
        {"bytes=0-1,x", 1000, whole},
        {"bytes=", 1000, whole},
        {"bytes=,", 1000, whole},
        {"bytes=-", 1000, whole},
        {"Bytes=0-1", 1000, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(httpserver::selectByteRanges(c.header, c.length), c.selection);
    }
    // Past the most pieces worth answering apart, the whole body.
    QByteArrayList pieces;
    // The <= makes one piece more than the limit. The pieces 0-0, 3-3, 6-6 and so on leave two
    // bytes between them, so none merge and the count stays as built.
    for (int i = 0; i <= httpserver::maxByteRanges; ++i)
        pieces.append(QByteArray::number(i * 3) + '-' + QByteArray::number(i * 3));
    EXPECT_EQ(httpserver::selectByteRanges("bytes=" + pieces.join(','), 1000), whole);
    pieces.removeLast();
    // One piece fewer is exactly at the limit, and each piece is kept apart.
    EXPECT_EQ(httpserver::selectByteRanges("bytes=" + pieces.join(','), 1000).ranges.size(), httpserver::maxByteRanges);
}

} // namespace
