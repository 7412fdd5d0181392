#pragma once
// The bytes a second start sends the running program. A message is a 4-byte big-endian length
// and that many bytes of arguments, each in UTF-8 and ended by a NUL byte; the receiver answers
// "ok" for every message it takes. Messages are bounded, so a peer never makes the receiver
// hold more than one message's worth of its bytes.
#include "platform/system/HandOver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <expected>

namespace sys {

inline constexpr qsizetype kHandOverMaxBytes = qsizetype(1) << 20;
inline constexpr qsizetype kHandOverMaxArguments = qsizetype(1) << 16;
inline constexpr QByteArrayView kHandOverAnswer = "ok";

[[nodiscard]] std::expected<QByteArray, HandOverError> encodeHandOver(const QStringList& arguments);

// Takes one connection's bytes as they arrive, looking at each byte once however thinly they come.
class HandOverReader {
public:
    // The messages `bytes` completed. An error means the peer does not speak hand-over (or
    // asks for too much); nothing more is to be read from it.
    [[nodiscard]] std::expected<QList<QStringList>, HandOverError> feed(QByteArrayView bytes);

private:
    QByteArray m_header;
    QByteArray m_body;
    qsizetype m_bodySize = -1; // -1 while the length is still arriving
};

} // namespace sys
