#pragma once
// A thin TCP socket over IPv4 for the blocking transfer sessions: connect by name or address,
// listen and accept, and read and write with the stream's time-out. Everything blocks the
// calling thread; one thread uses a stream at a time.
//
// A time-out above 0 bounds each wait: the connect, the wait for data before a read and the
// wait for room before a write, so a server that stops answering ends in an error with its
// cause, never in a thread that waits for ever. A time-out of 0 makes the stream non-blocking:
// a read that finds nothing gives nothing, a write that cannot go at once fails.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The error domain of the socket stream.
inline constexpr const char* FLXSocketStreamDomain = "FLXSocketStream";
inline constexpr qsizetype FLXSocketStreamDefaultBufferSize = 8192;

// A failure of the system's socket calls: the system's error number and "<method>: <text>".
struct FLXSocketError {
    int code = 0;
    QString message;
};

class FLXSocketStream {
public:
    FLXSocketStream(int socket, double timeout, bool isListening);
    ~FLXSocketStream();
    FLXSocketStream(const FLXSocketStream&) = delete;
    FLXSocketStream& operator=(const FLXSocketStream&) = delete;

    // A listening stream on every local address (port 0: one the system picks); none on failure.
    static std::unique_ptr<FLXSocketStream> listenOnAnyPort();
    static std::unique_ptr<FLXSocketStream> listenOnPort(quint16 port);
    // `address` in host byte order. None when the socket cannot be made, the name has no IPv4
    // address or the connection is refused or not made within the time-out.
    static std::unique_ptr<FLXSocketStream> connectToAddress(quint32 address, quint16 port, double timeout);
    static std::unique_ptr<FLXSocketStream> connectToHost(const QString& host, quint16 port, double timeout);

    // Closes the accepted connections too; a second close does nothing.
    void close();
    double timeout() const { return m_timeout; }
    void setBufferSize(qsizetype size);
    qsizetype bufferSize() const { return m_buffer.size(); }
    int nativeSocket() const { return m_socket; }
    bool isListening() const { return m_isListening; }
    // Host byte order; 0 when unknown.
    quint32 localAddress() const;
    quint16 localPort() const;
    quint32 peerAddress() const;
    const std::vector<std::unique_ptr<FLXSocketStream>>& acceptedConnections() const { return m_accepted; }

    // Ready within the time-out (0: at this moment).
    bool isReadable() const;
    bool isWritable() const;
    // One receive of at most the buffer's size, appended to `destination`; the number of bytes.
    // 0 without an error: the peer closed, or a non-blocking stream had nothing. 0 with an
    // error: the receive failed, or no data came within the time-out.
    quint64 readDataAppend(QByteArray& destination, std::optional<FLXSocketError>* error = nullptr);
    // Every byte, or false: not writable within the time-out (no error), or a send failed.
    bool writeData(const QByteArray& data, std::optional<FLXSocketError>* error = nullptr);
    // A listening stream's next connection, kept in the accepted list; none for a connected
    // stream or on failure. `onlyFrom` (host byte order), when given, refuses and closes a
    // connection from any other address and waits for the next. `wait` in seconds bounds the
    // whole wait; below 0 it has no bound.
    FLXSocketStream* acceptConnection(std::optional<quint32> onlyFrom = std::nullopt, double wait = -1);

private:
    bool waitFor(short events, double seconds) const;

    int m_socket = -1;
    QByteArray m_buffer;
    double m_timeout = 0;
    bool m_isBlocking = false;
    bool m_isListening = false;
    std::vector<std::unique_ptr<FLXSocketStream>> m_accepted;
};
