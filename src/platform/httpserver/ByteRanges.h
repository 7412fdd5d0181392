#pragma once
// The "Range" header of a request, and the multipart/byteranges body that answers several.
#include <QByteArray>
#include <QList>

namespace httpserver {

struct ByteRange {
    quint64 offset = 0;
    quint64 length = 0;
    bool operator==(const ByteRange&) const = default;
};

// How a request with a "Range" header is answered.
struct RangeSelection {
    enum class Kind {
        Whole,         // 200 with the whole body: the header does not parse, or asks for too many pieces
        Ranges,        // 206 with `ranges`
        Unsatisfiable, // 416: none of the ranges lies in the body
    };
    Kind kind = Kind::Whole;
    // In the order of the body, overlapping and adjacent ones merged.
    QList<ByteRange> ranges;
    bool operator==(const RangeSelection&) const = default;
};

// More pieces than this (after merging) are not worth a multipart answer: each costs a part head
// and a read, and a client that asks for thousands is not reading a document.
inline constexpr qsizetype maxByteRanges = 16;

// What a "bytes=" header asks of a body of `length` bytes.
RangeSelection selectByteRanges(const QByteArray& header, quint64 length);

// The piece of a multipart/byteranges body that comes before the bytes of `range`.
QByteArray multipartRangeHead(const QByteArray& boundary, const ByteRange& range, quint64 length);
// The closing delimiter of that body.
QByteArray multipartRangeTail(const QByteArray& boundary);

} // namespace httpserver
