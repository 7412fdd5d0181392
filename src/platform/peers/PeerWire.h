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

// Both greetings carry it; a program that speaks another version is told so and let go.
constexpr quint8 protocolVersion = 1;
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

struct Greeting {
    quint8 version = protocolVersion;
    QString displayName;
};
QByteArray encodeGreeting(const QString& displayName);
[[nodiscard]] std::expected<Greeting, PeerError> decodeGreeting(const QByteArray& payload);

// The answer of the program that was picked, one byte in a frame of its own.
enum class Answer : char { Accepted = 'Y', Declined = 'N', WrongVersion = 'V' };
QByteArray encodeAnswer(Answer answer);
[[nodiscard]] std::expected<Answer, PeerError> decodeAnswer(const QByteArray& payload);

// Closes a socket once what is queued on it has gone out (or after a while), wherever its
// owner has gone meanwhile.
void closeGently(std::unique_ptr<QTcpSocket> socket);

} // namespace peers::wire
