/*
 * Packs a list of arguments into one length-prefixed frame and takes such frames apart again from
 * a stream cut at arbitrary points. The sending side calls encodeHandOver once per message. The
 * receiving side keeps one HandOverReader per connection, whose feed() collects the length, then
 * the body, and passes each finished body to decode. Both directions apply the same limits on
 * bytes and arguments.
 */
#include "platform/system/HandOverWire.h"

#include <QtEndian>
#include <algorithm>

namespace sys {

namespace {

constexpr qsizetype kHeaderBytes = 4;

std::expected<QStringList, HandOverError> decode(QByteArrayView body)
{
    // The loop below relies on this: with a NUL at the very end, every search for the next one
    // succeeds. Without it indexOf could answer -1 and the slice would get a negative length.
    if (!body.isEmpty() && body.back() != '\0')
        return std::unexpected(HandOverError{QStringLiteral("a hand-over whose last argument is cut short")});
    // Each argument ends in one NUL, so this is the exact number of arguments, known before any
    // string is made. Two NULs in a row give an empty argument, which is kept.
    const qsizetype count = body.count('\0');
    if (count > kHandOverMaxArguments)
        return std::unexpected(HandOverError{
            QStringLiteral("a hand-over of %1 arguments; at most %2 are taken").arg(count).arg(kHandOverMaxArguments)});
    QStringList arguments;
    arguments.reserve(count);
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = body.indexOf('\0', start);
        arguments.append(QString::fromUtf8(body.sliced(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

// Moves as many of `bytes` into `into` as it lacks of `size`; answers whether it is full.
bool fill(QByteArray& into, qsizetype size, QByteArrayView& bytes)
{
    // `bytes` is advanced past what was taken, so the caller goes on with the rest. With 4 wanted,
    // 3 held and 10 arriving, 1 is taken and 9 remain.
    const qsizetype take = std::min(size - into.size(), bytes.size());
    into.append(bytes.first(take));
    bytes = bytes.sliced(take);
    return into.size() == size;
}

} // namespace

// The length is unknown until all arguments are appended, so four zero bytes hold its place and
// are overwritten at the end. "a" and "bc" make the body a, NUL, b, c, NUL: 5 bytes behind the
// header 00 00 00 05.
std::expected<QByteArray, HandOverError> encodeHandOver(const QStringList& arguments)
{
    if (arguments.size() > kHandOverMaxArguments)
        return std::unexpected(HandOverError{
            QStringLiteral("%1 arguments are too many to hand over (at most %2)").arg(arguments.size()).arg(kHandOverMaxArguments)});
    QByteArray frame(kHeaderBytes, '\0');
    for (const QString& argument : arguments) {
        // NUL is the separator on the wire; one inside an argument would split it in two at the
        // receiver.
        if (argument.contains(QChar(0)))
            return std::unexpected(HandOverError{QStringLiteral("an argument with a NUL character cannot be handed over")});
        frame += argument.toUtf8();
        frame += '\0';
    }
    const qsizetype bodySize = frame.size() - kHeaderBytes;
    if (bodySize > kHandOverMaxBytes)
        return std::unexpected(HandOverError{
            QStringLiteral("%1 bytes of arguments are too many to hand over (at most %2)").arg(bodySize).arg(kHandOverMaxBytes)});
    qToBigEndian(quint32(bodySize), frame.data());
    return frame;
}

// One call may finish several messages or none; a partial header or body stays in the members for
// the next call. An error returns no messages, not even those completed earlier in the same call.
std::expected<QList<QStringList>, HandOverError> HandOverReader::feed(QByteArrayView bytes)
{
    QList<QStringList> messages;
    while (!bytes.isEmpty()) {
        if (m_bodySize < 0) {
            if (!fill(m_header, kHeaderBytes, bytes))
                break;
            const quint32 size = qFromBigEndian<quint32>(m_header.constData());
            m_header.clear();
            // Refused before a byte of it is kept: the length is the peer's word, not a size to allocate.
            if (size > quint32(kHandOverMaxBytes))
                return std::unexpected(HandOverError{
                    QStringLiteral("a hand-over of %1 bytes; at most %2 are taken").arg(size).arg(kHandOverMaxBytes)});
            m_bodySize = qsizetype(size);
        }
        if (!fill(m_body, m_bodySize, bytes))
            break;
        auto message = decode(m_body);
        // Both members go back to the start state before the result is looked at, so the next byte
        // begins a new header.
        m_body.clear();
        m_bodySize = -1;
        if (!message)
            return std::unexpected(message.error());
        messages.append(std::move(*message));
    }
    return messages;
}

} // namespace sys
