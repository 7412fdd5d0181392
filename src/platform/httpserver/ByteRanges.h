#pragma once
// The "Range" header of a request, and the multipart/byteranges body that answers several.
#include <QByteArray>
#include <QList>
#include <optional>

namespace httpserver {

struct ByteRange {
    quint64 offset = 0;
    quint64 length = 0;
    bool operator==(const ByteRange&) const = default;
};

// The satisfiable ranges a "bytes=" header asks of a body of `length` bytes, in the order
// asked; nullopt when the header does not parse or none of its ranges can be satisfied.
std::optional<QList<ByteRange>> parseByteRanges(const QByteArray& header, quint64 length);

// The piece of a multipart/byteranges body that comes before the bytes of `range`.
QByteArray multipartRangeHead(const QByteArray& boundary, const ByteRange& range, quint64 length);
// The closing delimiter of that body.
QByteArray multipartRangeTail(const QByteArray& boundary);

} // namespace httpserver
