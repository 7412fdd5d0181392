#pragma once
// A server started on a free port over a folder of the test's home, whose connections record
// what reaches their hooks.
#include "HttpClients.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace httptest {

// A body of any length made up on the fly, byte i being i % 251, that counts what is read of it.
class CountingResponse : public httpserver::HTTPResponse {
public:
    CountingResponse(quint64 length, quint64& bytesRead, qint64& largestRead)
        : length_(length), bytesRead_(bytesRead), largestRead_(largestRead) {}
    quint64 contentLength() const override { return length_; }
    QByteArray readData(quint64 offset, qint64 maxLength) override
    {
        const qint64 n = qint64(std::min<quint64>(quint64(maxLength), length_ - offset));
        QByteArray data(n, Qt::Uninitialized);
        for (qint64 i = 0; i < n; ++i)
            data[i] = char((offset + quint64(i)) % 251);
        bytesRead_ += quint64(n);
        largestRead_ = std::max(largestRead_, n);
        return data;
    }

private:
    quint64 length_;
    quint64& bytesRead_;
    qint64& largestRead_;
};

// What the test's connections do and saw.
struct Probe {
    bool acceptPost = true;
    QString password; // empty: no request is challenged
    bool digest = true;
    bool stopServer = false; // the answer to a GET stops the server
    QList<QByteArray> chunks;
    quint64 generatedLength = 256ull << 20; // of "/generated"
    quint64 generatedRead = 0;
    qint64 largestRead = 0;
};

class ProbeConnection : public httpserver::HTTPConnection {
public:
    ProbeConnection(QTcpSocket* socket, httpserver::HTTPServer& server, Probe& probe)
        : HTTPConnection(socket, server), probe_(probe) {}
    bool supportsPOST(const QString&, quint64) override { return probe_.acceptPost; }
    void processPostDataChunk(const QByteArray& chunk) override { probe_.chunks.append(chunk); }
    bool isPasswordProtected(const QString&) override { return !probe_.password.isEmpty(); }
    bool useDigestAccessAuthentication() override { return probe_.digest; }
    QString passwordForUser(const QString&) override { return probe_.password; }
    std::unique_ptr<httpserver::HTTPResponse> httpResponseForURI(const QString& target) override
    {
        if (probe_.stopServer)
            server().stop();
        if (target == QLatin1String("/generated"))
            return std::make_unique<CountingResponse>(probe_.generatedLength, probe_.generatedRead, probe_.largestRead);
        return HTTPConnection::httpResponseForURI(target);
    }

private:
    Probe& probe_;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QDir(testsupport::currentHome()).filePath(QStringLiteral("root"));
        QDir().mkpath(root);
        foundation::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("WebServerTestPort"));
        server.setDocumentRoot(QUrl::fromLocalFile(root));
        server.setConnectionFactory([this](QTcpSocket* socket, httpserver::HTTPServer& s) {
            return std::make_unique<ProbeConnection>(socket, s, probe);
        });
        ASSERT_TRUE(server.start().has_value());
    }

    QByteArray putFile(const QString& name, qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + 3) % 256);
        QFile file(QDir(root).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return bytes;
    }

    // Starts the server again on a clock the test moves.
    void restartWith(foundation::Clock& clock)
    {
        server.stop();
        server.setClock(clock);
        ASSERT_TRUE(server.start().has_value());
    }

    // A connection from one of the loopback addresses (127.0.0.1 to 127.255.255.254), each a
    // client of its own to the server.
    std::unique_ptr<QTcpSocket> connectFrom(const char* address) const
    {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(QString::fromLatin1(address))));
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        return socket;
    }

    QString url(const QString& path) const { return httptest::url(server.port(), path); }
    RawReply rawRequest(const QByteArray& request, double idleSeconds = 1.0) const
    {
        return raw(server.port(), request, idleSeconds);
    }

    QString root;
    Probe probe;
    httpserver::HTTPServer server;
};

} // namespace httptest
