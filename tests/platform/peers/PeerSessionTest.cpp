#include "platform/peers/PeerSession.h"

#include <gtest/gtest.h>

using namespace peers;

TEST(PeerSession, UnconnectedSessionRefusesToSend)
{
    PeerSession session(nullptr, QStringLiteral("x"));
    EXPECT_FALSE(session.sendDataToAllPeers(QByteArray("a")).has_value());
}
