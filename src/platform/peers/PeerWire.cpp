/*
 * Builds and parses the byte formats of a connection: length-prefixed frames, the greeting and the
 * one-byte answer. frame() adds the prefix, and FrameReader::next() cuts payloads back out of a
 * stream that may arrive in arbitrary pieces; greetings and answers are encoded as bare payloads
 * without that prefix. The decoders check sizes against the bytes present before reading and
 * return an error instead of a partial result. closeGently() stands apart from the formats and
 * lets a socket finish sending after its owner has let go of it.
 */
#include "platform/peers/PeerWire.h"

#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <limits>

namespace peers::wire {

namespace {
// Tells a greeting of ours from whatever else may knock on the port.
const QByteArray kMagic = QByteArrayLiteral("TDXC");
constexpr int kLengthSize = 4;
constexpr char kSends = 'S';
constexpr char kReceives = 'R';
// A 32-bit file count followed by a 64-bit byte count.
constexpr int kBatchSize = 4 + 8;
// A socket closed with data still queued is kept this long to deliver it, then dropped.
constexpr int kLingerMilliseconds = 30'000;
} // namespace

// A payload of 3 bytes becomes 00 00 00 03 and those bytes, 7 in all. The size is narrowed to 32
// bits, so payloads must stay below 4 GiB.
QByteArray frame(const QByteArray& payload)
{
    QByteArray out(kLengthSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    out.append(payload);
    return out;
}

std::expected<std::optional<QByteArray>, PeerError> FrameReader::next()
{
    // Frames already taken stay in the buffer until a trim; m_consumed is where the unread bytes
    // start.
    const qsizetype available = m_buffer.size() - m_consumed;
    if (available < kLengthSize)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_consumed);
    // Tested as soon as the length is in, so an oversized payload is not waited for. Nothing is
    // consumed, so calling again gives the same error.
    if (qint64(length) > m_maximumSize)
        return std::unexpected(PeerError{QStringLiteral("The other program sent a message of %1 bytes, more than the %2 allowed.")
                                             .arg(length)
                                             .arg(m_maximumSize)});
    // A partial frame is left untouched and its length parsed again next time: with length 10 and
    // 12 bytes at hand, 8 belong to the payload and 2 are awaited.
    if (available - kLengthSize < qsizetype(length))
        return std::nullopt;
    // Length 0 gives an empty payload, which counts as a message and differs from having no frame.
    QByteArray payload = m_buffer.mid(m_consumed + kLengthSize, length);
    m_consumed += kLengthSize + length;
    // Drop what was taken once it is most of the buffer, so a long session does not grow it.
    if (m_consumed > 64 * 1024 && m_consumed * 2 > m_buffer.size()) {
        // Removal shifts the unread bytes down, so it is put off until it pays: 70,000 taken out
        // of 100,000 trims, 70,000 out of 200,000 does not.
        m_buffer.remove(0, m_consumed);
        m_consumed = 0;
    }
    return payload;
}

QByteArray encodeGreeting(const QString& displayName, const std::optional<PeerBatch>& sends)
{
    // At most 2048 bytes of name, so the whole greeting takes at most 4 + 1 + 4 + 2048 + 1 + 12 =
    // 2070 bytes, within maximumGreetingSize.
    const QByteArray name = displayName.toUtf8().left(maximumGreetingSize / 2);
    QByteArray out = kMagic;
    out.append(char(protocolVersion));
    QByteArray length(kLengthSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(name.size()), length.data());
    out.append(length).append(name);
    if (!sends)
        return out.append(kReceives);
    QByteArray batch(kBatchSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(sends->files), batch.data());
    qToBigEndian<quint64>(quint64(sends->bytes), batch.data() + 4);
    return out.append(kSends).append(batch);
}

std::expected<Greeting, PeerError> decodeGreeting(const QByteArray& payload)
{
    const PeerError notOurs{QStringLiteral("not a greeting of this exchange")};
    if (!payload.startsWith(kMagic) || payload.size() < kMagic.size() + 1)
        return std::unexpected(notOurs);
    Greeting greeting;
    greeting.version = quint8(payload.at(kMagic.size()));
    // Counts as success with the other fields at their defaults, so callers must compare version
    // before using them.
    if (greeting.version != protocolVersion)
        return greeting; // another version may lay the rest out differently
    // With a 4-byte magic, the version sits at offset 4, the name's length at 5 and the name at 9.
    const qsizetype nameAt = kMagic.size() + 1 + kLengthSize;
    if (payload.size() < nameAt)
        return std::unexpected(notOurs);
    const quint32 length = qFromBigEndian<quint32>(payload.constData() + kMagic.size() + 1);
    const qsizetype roleAt = nameAt + qsizetype(length);
    // Holds one byte back for the role after the name. Subtracting from the size at hand gives -1
    // at worst, so a huge length cannot wrap the test.
    if (qint64(length) > payload.size() - nameAt - 1)
        return std::unexpected(notOurs);
    greeting.displayName = QString::fromUtf8(payload.mid(nameAt, length));
    const char role = payload.at(roleAt);
    if (role == kReceives && payload.size() == roleAt + 1)
        return greeting;
    // Both roles demand an exact total size, so trailing bytes make the greeting invalid.
    if (role != kSends || payload.size() != roleAt + 1 + kBatchSize)
        return std::unexpected(notOurs);
    const quint32 files = qFromBigEndian<quint32>(payload.constData() + roleAt + 1);
    const quint64 bytes = qFromBigEndian<quint64>(payload.constData() + roleAt + 1 + 4);
    // The counts travel unsigned but are stored signed; anything above the signed maximum would
    // turn negative.
    if (files > quint32(std::numeric_limits<qint32>::max()) || bytes > quint64(std::numeric_limits<qint64>::max()))
        return std::unexpected(notOurs);
    greeting.sends = PeerBatch{qint32(files), qint64(bytes)};
    return greeting;
}

QByteArray encodeAnswer(Answer answer) { return QByteArray(1, char(answer)); }

std::expected<Answer, PeerError> decodeAnswer(const QByteArray& payload)
{
    if (payload.size() == 1) {
        // The cast may yield a value that names no enumerator; such a byte falls through to the
        // error below.
        switch (Answer(payload.at(0))) {
        case Answer::Accepted:
        case Answer::Declined:
        case Answer::WrongVersion:
        case Answer::Busy: return Answer(payload.at(0));
        }
    }
    return std::unexpected(PeerError{QStringLiteral("The other program answered in a way this one does not understand.")});
}

void closeGently(std::unique_ptr<QTcpSocket> socket)
{
    if (!socket)
        return;
    QTcpSocket* s = socket.release();
    // Also drops the former owner's connections, since that owner may be gone when a signal fires.
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->setParent(nullptr);
    s->disconnectFromHost();
    // With nothing left to send, the close can finish at once, before the connections below exist,
    // so deletion is arranged here.
    if (s->state() == QAbstractSocket::UnconnectedState) {
        s->deleteLater();
        return;
    }
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, &QObject::deleteLater);
    // The socket is the timer's context, so if it is deleted earlier the timer goes with it and s
    // is not used afterwards.
    QTimer::singleShot(kLingerMilliseconds, s, [s] {
        s->abort();
        s->deleteLater();
    });
}

} // namespace peers::wire
