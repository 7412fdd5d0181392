/*
 * Turns a Range header into sorted, non-overlapping slices of a body of known length, and builds
 * the multipart framing to send around them. Each comma-separated item is parsed and clipped to
 * the body, then touching slices are joined. One malformed item discards the whole header, while a
 * well-formed item that selects nothing is just dropped.
 */
#include "platform/httpserver/ByteRanges.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace httpserver {

namespace {

std::optional<quint64> number(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: a sign, trailing characters or a value beyond 64 bits gives
    // nullopt.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// One "first-last", "first-" or "-suffix": nullopt when it does not parse, an empty range when
// it parses but asks for nothing of this body.
std::optional<ByteRange> parseOne(QByteArrayView item, quint64 length)
{
    const qsizetype dash = item.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArrayView first = item.first(dash).trimmed();
    const QByteArrayView last = item.sliced(dash + 1).trimmed();
    if (first.isEmpty()) {
        const auto suffix = number(last);
        if (!suffix)
            return std::nullopt;
        // A suffix longer than the body takes all of it: "-500" of 200 bytes gives offset 0,
        // length 200.
        const quint64 take = std::min(*suffix, length);
        return ByteRange{length - take, take};
    }
    const auto from = number(first);
    if (!from)
        return std::nullopt;
    quint64 to = length ? length - 1 : 0;
    if (!last.isEmpty()) {
        const auto asked = number(last);
        if (!asked || *asked < *from)
            return std::nullopt;
        to = std::min(*asked, to);
    }
    // Also catches an empty body, so the zero standing in for its last position is never used.
    if (*from >= length)
        return ByteRange{};
    return ByteRange{*from, to - *from + 1};
}

} // namespace

RangeSelection selectByteRanges(const QByteArray& header, quint64 length)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes="))
        return {};
    QList<ByteRange> ranges;
    bool anyItem = false;
    for (const QByteArray& item : text.mid(6).split(',')) {
        if (item.trimmed().isEmpty())
            continue;
        anyItem = true;
        const auto range = parseOne(item, length);
        if (!range)
            return {};
        if (range->length)
            ranges.append(*range);
    }
    if (!anyItem)
        return {};
    if (ranges.isEmpty())
        return {RangeSelection::Kind::Unsatisfiable, {}};
    // Without merging, thousands of "0-" would promise the body thousands of times over.
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    QList<ByteRange> merged{ranges.front()};
    for (const ByteRange& r : std::as_const(ranges).sliced(1)) {
        ByteRange& last = merged.back();
        const quint64 lastEnd = last.offset + last.length;
        // Ends are exclusive, so adjacent slices join too: "0-4,5-9" becomes offset 0, length 10.
        if (r.offset <= lastEnd)
            last.length = std::max(lastEnd, r.offset + r.length) - last.offset;
        else
            merged.append(r);
    }
    // Counted after merging, so many overlapping items can still pass.
    if (merged.size() > maxByteRanges)
        return {};
    return {RangeSelection::Kind::Ranges, merged};
}

QByteArray multipartRangeHead(const QByteArray& boundary, const ByteRange& range, quint64 length)
{
    // Content-Range names the last byte inclusively: offset 0, length 500 is written "0-499". The
    // range must not be empty, or the subtraction goes wrong.
    return "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes "
        + QByteArray::number(range.offset) + '-' + QByteArray::number(range.offset + range.length - 1) + '/'
        + QByteArray::number(length) + "\r\n\r\n";
}

// The leading line break ends the preceding part's data.
QByteArray multipartRangeTail(const QByteArray& boundary) { return "\r\n--" + boundary + "--\r\n"; }

} // namespace httpserver
