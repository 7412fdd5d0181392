// libFuzzer target over the web server's request parsing and dispatch: each input goes, as
// the bytes of one connection, to a real server on loopback, whose connection answers from a
// small folder and takes uploads. The first byte chooses the connection's settings:
//   bit 0  a password is set; bit 1  basic rather than digest; bit 2  uploads are refused.
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

struct Settings {
    bool password = false;
    bool basic = false;
    bool refusePost = false;
};
Settings g_settings;

class FuzzConnection : public httpserver::HTTPConnection {
public:
    using HTTPConnection::HTTPConnection;
    bool isPasswordProtected(const QString&) override { return g_settings.password; }
    bool useDigestAccessAuthentication() override { return !g_settings.basic; }
    QString passwordForUser(const QString& user) override { return user == "u" ? QStringLiteral("pw") : QString(); }
    bool supportsPOST(const QString&, quint64) override { return !g_settings.refusePost; }
    void processPostDataChunk(const QByteArray& chunk) override { received_ += chunk.size(); }
    std::unique_ptr<httpserver::HTTPResponse> httpResponseForURI(const QString& target) override
    {
        if (target.startsWith(QLatin1String("/data")))
            return std::make_unique<httpserver::HTTPDataResponse>(QByteArray(300, 'd'));
        return HTTPConnection::httpResponseForURI(target);
    }

private:
    qint64 received_ = 0;
};

struct World {
    QCoreApplication* app = nullptr;
    QTemporaryDir home;
    httpserver::HTTPServer* server = nullptr;
};

World& world()
{
    static World* w = [] {
        static int argc = 1;
        static char name[] = "http_fuzzer";
        static char* argv[] = {name, nullptr};
        auto* created = new World;
        qputenv("TESSADRIVE_HOME", created->home.path().toUtf8());
        created->app = new QCoreApplication(argc, argv);
        const QString root = QDir(created->home.path()).filePath("root");
        QDir().mkpath(root + "/folder");
        QFile file(root + "/a.bin");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(1000, 'a'));
        QFile(root + "/empty.txt").open(QIODevice::WriteOnly);
        foundation::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("WebServerTestPort"));
        created->server = new httpserver::HTTPServer;
        created->server->setDocumentRoot(QUrl::fromLocalFile(root));
        created->server->setConnectionFactory([](QTcpSocket* socket, httpserver::HTTPServer& server) {
            return std::make_unique<FuzzConnection>(socket, server);
        });
        if (!created->server->start())
            std::abort();
        return created;
    }();
    return *w;
}

void turn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    if (size == 0)
        return 0;
    g_settings = Settings{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, w.server->port());
    for (int i = 0; i < 200 && client.state() != QAbstractSocket::ConnectedState; ++i)
        turn();
    client.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    // Until the server has answered all it will and either closed or gone quiet.
    int quiet = 0;
    while (quiet < 20 && client.state() == QAbstractSocket::ConnectedState) {
        turn();
        quiet = client.bytesAvailable() > 0 || client.bytesToWrite() > 0 ? 0 : quiet + 1;
        client.readAll();
    }
    client.abort();
    for (int i = 0; i < 50 && w.server->connectionCount() > 0; ++i)
        turn();
    return 0;
}
