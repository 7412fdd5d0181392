// libFuzzer target over the web server's request handling: each input goes, as the bytes of one
// connection, to a real server on loopback. The first byte chooses the connection:
//   bit 3 clear: the server's own connection over a small folder, which takes uploads;
//       bit 0  a password is set; bit 1  basic rather than digest; bit 2  uploads are refused.
//   bit 3 set: the share's connection over a library of its own (a text, a picture and a page,
//       and a photo album), whose forms post with the token below;
//       bit 0  a password ("pw") is set; bits 4-5  the sharing mode (3 is 0).
// The share's library is put back as it was whenever an input has changed it.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysSharing.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPConnection.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/media/AssetsLibrary.h"
#include "sharing/FSWHTTPConnection.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

// What the seeds of the share carry in their forms' address ("/?form=...").
const QByteArray kFormToken = "0123456789abcdef0123456789abcdef";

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
    QApplication* app = nullptr;
    QTemporaryDir home;
    // Moved on by hours before each input, so that one input's wrong passwords do not lock the
    // next ones out (and slow the run to a crawl of delayed answers).
    foundation::ManualClock clock;
    httpserver::HTTPServer* server = nullptr;
    httpserver::HTTPServer* share = nullptr;
    TessadriveAppDelegate* delegate = nullptr;
    bool sharePassword = false;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The share's library as the seeds know it: three documents, keys 1262196014 to 1262196016.
void restock(store::ManagedObjectContext& context)
{
    struct Seed {
        const char* name;
        const char* ext;
        QByteArray bytes;
    };
    static const Seed seeds[] = {{"notes", "txt", "some text\n"},
                                 {"picture", "png", pngBytes(120, 90)},
                                 {"page", "html", "<html><script>alert(1)</script></html>"}};
    const auto all = context.executeFetchRequestAs<Attachment>({QString::fromLatin1(Attachment::kEntityName)});
    bool intact = all && all->size() == 3;
    for (qsizetype i = 0; intact && i < 3; ++i)
        intact = QFileInfo::exists(foundation::documentsDirectory() + QStringLiteral("/%1.%2").arg(1262196014 + i).arg(seeds[i].ext));
    if (intact)
        return;
    if (all)
        for (Attachment* attachment : *all)
            context.deleteObject(attachment);
    QDir(foundation::documentsDirectory()).removeRecursively();
    QDir().mkpath(foundation::documentsDirectory());
    for (qsizetype i = 0; i < 3; ++i) {
        auto* attachment = context.insertNewObject<Attachment>();
        attachment->setName(QString::fromLatin1(seeds[i].name));
        attachment->setExt(QString::fromLatin1(seeds[i].ext));
        attachment->setCreated(QDateTime::fromSecsSinceEpoch(1262196014 + i, Qt::UTC));
        attachment->setChecked(i != 2);
        writeFile(MyStringsExp::getFilePathForAttachment(*attachment), seeds[i].bytes);
    }
    if (!context.save())
        std::abort();
}

World& world()
{
    static World* w = [] {
        static int argc = 1;
        static char name[] = "http_fuzzer";
        static char* argv[] = {name, nullptr};
        auto* created = new World;
        qputenv("TESSADRIVE_HOME", created->home.path().toUtf8());
        qputenv("TESSADRIVE_KEYCHAIN", "file");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        created->app = new QApplication(argc, argv);
        const QString root = QDir(created->home.path()).filePath("root");
        QDir().mkpath(root + "/folder");
        writeFile(root + "/a.bin", QByteArray(1000, 'a'));
        writeFile(root + "/empty.txt", {});
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.setInteger(0, QStringLiteral("WebServerTestPort"));
        created->server = new httpserver::HTTPServer;
        created->server->setClock(created->clock);
        created->server->setDocumentRoot(QUrl::fromLocalFile(root));
        created->server->setConnectionFactory([](QTcpSocket* socket, httpserver::HTTPServer& server) {
            return std::make_unique<FuzzConnection>(socket, server);
        });
        if (!created->server->start())
            std::abort();

        TessadriveAppDelegate::initialize();
        const QString pictures = QDir(created->home.path()).filePath("Pictures");
        QDir().mkpath(pictures + "/Album");
        writeFile(pictures + "/Album/photo.png", pngBytes(64, 48));
        writeFile(pictures + "/camera.png", pngBytes(32, 32));
        defaults.setString(pictures, media::kPicturesFolderKey);
        created->delegate = new TessadriveAppDelegate;
        if (!created->delegate->managedObjectContext())
            std::abort();
        restock(*created->delegate->managedObjectContext());
        created->delegate->assetGroups(); // starts the albums' enumeration
        created->share = new httpserver::HTTPServer;
        created->share->setClock(created->clock);
        created->share->setDocumentRoot(QUrl::fromLocalFile(foundation::documentsDirectory()));
        created->share->setName("box");
        created->share->setConnectionFactory(FSWHTTPConnection::factory(kFormToken));
        if (!created->share->start())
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

// The share's password and mode for this input; the password is written only when it changes.
void setUpShare(World& w, std::uint8_t settings)
{
    const bool password = settings & 1;
    if (password != w.sharePassword) {
        const auto stored = password ? RegisteredSettings::setSecret(QStringLiteral("pw"), SettingsKeys::WebSharingPasswordKey)
                                     : RegisteredSettings::removeSecret(SettingsKeys::WebSharingPasswordKey);
        if (!stored)
            std::abort();
        w.sharePassword = password;
    }
    const int mode = (settings >> 4) & 3;
    w.delegate->setISharedAllFiles(mode == 3 ? 0 : mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    if (size == 0)
        return 0;
    w.clock.advance(std::chrono::hours(2));
    const bool share = data[0] & 8;
    g_settings = Settings{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    if (share)
        setUpShare(w, data[0]);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, (share ? w.share : w.server)->port());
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
    for (int i = 0; i < 50 && (w.server->connectionCount() > 0 || w.share->connectionCount() > 0); ++i)
        turn();
    if (share)
        restock(*w.delegate->managedObjectContext());
    return 0;
}
