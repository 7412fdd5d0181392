/*
 * Runs socket streams against each other over loopback: one listens on a free port, a second
 * connects to it, and the stream accepted there plays the far end. connectedPair builds these
 * three for the tests that need an open connection. The accepted stream belongs to the listener,
 * so the listener has to outlive each use of the raw server pointer. Failure shows as a null
 * stream, a zero count or false, and reads and writes can also give the cause through an optional
 * error.
 */
#include "SFTP/FLXSocketStream.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr quint32 kLoopback = 0x7f000001;

struct Pair {
    std::unique_ptr<FLXSocketStream> listener;
    std::unique_ptr<FLXSocketStream> client;
    // Borrowed from the listener; closing the listener ends this stream too, so the pointer must
    // be dropped then.
    FLXSocketStream* server = nullptr;
};

Pair connectedPair(double clientTimeout)
{
    Pair pair;
    pair.listener = FLXSocketStream::listenOnAnyPort();
    EXPECT_NE(pair.listener, nullptr);
    EXPECT_NE(pair.listener->localPort(), 0);
    // One thread can do both ends: the kernel completes the handshake for a listening socket
    // before anything accepts it.
    pair.client = FLXSocketStream::connectToHost(QStringLiteral("127.0.0.1"), pair.listener->localPort(), clientTimeout);
    EXPECT_NE(pair.client, nullptr);
    pair.server = pair.listener->acceptConnection(std::nullopt, 5);
    EXPECT_NE(pair.server, nullptr);
    return pair;
}

} // namespace

TEST(SocketStreamTest, BytesGoBothWaysAndAClosedPeerReadsAsNothing)
{
    Pair pair = connectedPair(10);
    ASSERT_TRUE(pair.server);
    EXPECT_EQ(pair.listener->acceptedConnections().size(), 1u);
    EXPECT_EQ(pair.server->peerAddress(), kLoopback);
    EXPECT_EQ(pair.client->localAddress(), kLoopback);

    // More than one buffer's worth: the reader gathers it in pieces of at most the buffer.
    const QByteArray sent(100000, 'x');
    // Writes from a second thread, because the write may block until the reader below has drained
    // the socket's buffers.
    std::thread writer([&] { EXPECT_TRUE(pair.client->writeData(sent)); });
    QByteArray got;
    std::optional<FLXSocketError> error;
    while (got.size() < sent.size()) {
        const quint64 n = pair.server->readDataAppend(got, &error);
        ASSERT_GT(n, 0u) << (error ? error->message.toStdString() : "");
        EXPECT_LE(n, quint64(FLXSocketStreamDefaultBufferSize));
    }
    writer.join();
    EXPECT_EQ(got, sent);

    pair.client->close();
    got.clear();
    error.reset();
    pair.server->setBufferSize(16);
    // Zero bytes and no error together mean that the peer closed.
    EXPECT_EQ(pair.server->readDataAppend(got, &error), 0u);
    EXPECT_FALSE(error.has_value()) << "a close is no failure";
}

TEST(SocketStreamTest, TimeOutsBoundEveryWait)
{
    {
        // Time-out 0: nothing waiting gives nothing, at once and without an error.
        Pair pair = connectedPair(0);
        QByteArray got;
        std::optional<FLXSocketError> error;
        EXPECT_EQ(pair.client->readDataAppend(got, &error), 0u);
        EXPECT_FALSE(error.has_value());
    }
    {
        // A server that says nothing ends the read within the time-out, with its cause.
        Pair pair = connectedPair(0.2);
        QByteArray got;
        std::optional<FLXSocketError> error;
        EXPECT_EQ(pair.client->readDataAppend(got, &error), 0u);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->message.startsWith(QLatin1String("readDataAppend: "))) << error->message.toStdString();
    }
}

TEST(SocketStreamTest, WritingToAPeerThatWentFailsWithoutEndingTheProgram)
{
    Pair pair = connectedPair(2);
    // Closing a listener closes what it accepted (the client's writes below fail on that).
    pair.listener->close();
    // The stream it pointed to went with the listener's close.
    pair.server = nullptr;
    EXPECT_TRUE(pair.listener->acceptedConnections().empty());
    pair.listener->close(); // a second close does nothing

    // The kernel may take the first writes before the peer's reset arrives, so up to 50 chunks of
    // 1 MiB are tried.
    const QByteArray chunk(1 << 20, 'y');
    std::optional<FLXSocketError> error;
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i)
        failed = !pair.client->writeData(chunk, &error);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message.startsWith(QLatin1String("writeData: "))) << error->message.toStdString();
}

TEST(SocketStreamTest, WhatCannotConnectOrAcceptGivesNothing)
{
    auto listener = FLXSocketStream::listenOnAnyPort();
    ASSERT_TRUE(listener);
    const quint16 port = listener->localPort();
    // Frees the port, whose number was kept, so that the connect below is refused.
    listener.reset();
    EXPECT_EQ(FLXSocketStream::connectToAddress(kLoopback, port, 2), nullptr) << "nobody listens there";
    EXPECT_EQ(FLXSocketStream::connectToHost(QStringLiteral("no-such-host.invalid"), 21, 2), nullptr);

    Pair pair = connectedPair(2);
    EXPECT_EQ(pair.client->acceptConnection(std::nullopt, 0), nullptr) << "a connected stream accepts nothing";

    // A data connection is taken only from the address asked for.
    auto data = FLXSocketStream::listenOnAnyPort();
    ASSERT_TRUE(data);
    auto stranger = FLXSocketStream::connectToAddress(kLoopback, data->localPort(), 2);
    ASSERT_TRUE(stranger);
    EXPECT_EQ(data->acceptConnection(quint32(0x7f000002), 0.3), nullptr);
    auto expected = FLXSocketStream::connectToAddress(kLoopback, data->localPort(), 2);
    ASSERT_TRUE(expected);
    EXPECT_NE(data->acceptConnection(kLoopback, 2), nullptr);
}
