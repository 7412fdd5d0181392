#pragma once
// The bytes two programs exchange: every message is a frame with a 32-bit big-endian length,
// and a connection starts with a greeting that names each side and its protocol version.
#include "platform/peers/PeerSession.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <memory>
#include <optional>

class QTcpSocket;

namespace peers::wire {

// Both greetings carry it; a program that speaks another version is told so and let go. The
// first version's greeting did not say what a sender sends, so a receiver could not ask its
// user about it: that version is refused like any other.
constexpr quint8 protocolVersion = 2;
// A greeting is small; a longer one is not from one of us.
constexpr qint64 maximumGreetingSize = 4096;

QByteArray frame(const QByteArray& payload);

// Collects bytes as they come and cuts them into whole frames.
class FrameReader {
public:
    explicit FrameReader(qint64 maximumSize)
        : m_maximumSize(maximumSize)
    {
    }
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole frame, none while it is incomplete, or an error once a frame announces
    // more than the maximum (the connection cannot be trusted after that).
    [[nodiscard]] std::expected<std::optional<QByteArray>, PeerError> next();
    // What was read past the last frame taken.
    QByteArray rest() const { return m_buffer.mid(m_consumed); }

private:
    QByteArray m_buffer;
    qsizetype m_consumed = 0;
    qint64 m_maximumSize;
};

// After the name, a sender states its batch; a receiver says only that it receives.
struct Greeting {
    quint8 version = protocolVersion;
    QString displayName;
    std::optional<PeerBatch> sends;
};
QByteArray encodeGreeting(const QString& displayName, const std::optional<PeerBatch>& sends);
[[nodiscard]] std::expected<Greeting, PeerError> decodeGreeting(const QByteArray& payload);

// Each side's answer after the greetings, one byte in a frame of its own; the link is up once
// both have accepted. The side that was picked asks its user, and so does the side that
// receives; the other accepts at once. Busy: another request waits for this user's answer.
enum class Answer : char { Accepted = 'Y', Declined = 'N', WrongVersion = 'V', Busy = 'B' };
QByteArray encodeAnswer(Answer answer);
[[nodiscard]] std::expected<Answer, PeerError> decodeAnswer(const QByteArray& payload);

// Closes a socket once what is queued on it has gone out (or after a while), wherever its
// owner has gone meanwhile.
void closeGently(std::unique_ptr<QTcpSocket> socket);

} // namespace peers::wire
