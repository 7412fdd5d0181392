#pragma once
// The photo-album service of tests/support/fake_picasa.py on 127.0.0.1 over HTTPS: the sign-in,
// the data API and its media on one free port, with a certificate made for this run that no one
// trusts until a test says so (TrustedCertificate of LoopbackTls.h); strict about versions,
// tokens, queries and ETags, faults on demand and a log of the requests. The including target
// defines TD_TEST_SUPPORT_DIR (the folder of the script).
#include "support/FakeGDataService.h"
#include "support/LoopbackTls.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSslCertificate>
#include <QUrl>

#include <optional>

namespace testsupport {

class FakePicasa : public FakeGDataService {
public:
    struct Album {
        QString id;
        QString title;
        QString summary;
        QString access;
        QString etag;
        QStringList photos; // ids, in the album's order
    };
    struct Photo {
        QString id;
        QString album;
        QString title;
        QString summary;
        QString type;
        QString etag;
        qint64 size = 0;
        QString md5; // of an uploaded one's bytes (hex)
    };
    struct NewPhoto {
        QString album;
        QString title;
        QString summary = {};
        QString type = QStringLiteral("image/jpeg");
        qint64 size = 4096;
        int width = 1024;
        int height = 768;
    };

    static inline const QString kLogin = QStringLiteral("ann@example.com");
    static inline const QString kPassword = QStringLiteral("p&ss wörd=1+");

    FakePicasa()
    {
        const auto tls = makeLoopbackTls(m_fake.folder());
        if (!tls)
            return;
        m_certificate = tls->localCertificate();
        const QDir folder(m_fake.folder());
        m_fake.start(QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_picasa.py"),
                     {"--log", m_fake.logPath(), "--login", kLogin, "--password", kPassword, "--tls-cert",
                      folder.filePath("cert.pem"), "--tls-key", folder.filePath("key.pem")},
                     {QString()});
    }

    // The certificate the service shows, which verifies only once it is trusted.
    QSslCertificate certificate() const { return m_certificate; }
    QUrl address() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_fake.port())); }
    // The base of the data API.
    QUrl api() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/data/").arg(m_fake.port())); }

    QString addAlbum(const QString& title, const QString& summary = {}, const QString& access = QStringLiteral("private"))
    {
        return command({{"cmd", "album"}, {"title", title}, {"summary", summary}, {"access", access}})
            .value("id")
            .toString();
    }
    QString addPhoto(const NewPhoto& photo)
    {
        return command({{"cmd", "photo"},
                        {"album", photo.album},
                        {"title", photo.title},
                        {"summary", photo.summary},
                        {"type", photo.type},
                        {"size", double(photo.size)},
                        {"width", photo.width},
                        {"height", photo.height}})
            .value("id")
            .toString();
    }
    // count photos titled prefix00000, prefix00001 ... in the album, made last title first.
    void addMany(const QString& album, int count, const QString& prefix = QStringLiteral("photo"))
    {
        command({{"cmd", "many"}, {"album", album}, {"count", count}, {"prefix", prefix}});
    }

    QList<Album> albums()
    {
        QList<Album> list;
        for (const QJsonValue& o : command({{"cmd", "albums"}}).value("albums").toArray())
            list << albumOf(o.toObject());
        return list;
    }
    QList<Photo> photos(const QString& album)
    {
        QList<Photo> list;
        for (const QJsonValue& o : command({{"cmd", "photos"}, {"album", album}}).value("photos").toArray())
            list << photoOf(o.toObject());
        return list;
    }
    std::optional<Album> album(const QString& id)
    {
        const QJsonObject o = command({{"cmd", "entry"}, {"id", id}});
        return o.contains("photos") ? std::optional(albumOf(o)) : std::nullopt;
    }
    std::optional<Photo> photo(const QString& id)
    {
        const QJsonObject o = command({{"cmd", "entry"}, {"id", id}});
        return o.contains("album") ? std::optional(photoOf(o)) : std::nullopt;
    }

private:
    static Album albumOf(const QJsonObject& o)
    {
        Album a{o.value("id").toString(), o.value("title").toString(), o.value("summary").toString(),
                o.value("access").toString(), o.value("etag").toString(), {}};
        for (const QJsonValue& p : o.value("photos").toArray())
            a.photos << p.toString();
        return a;
    }
    static Photo photoOf(const QJsonObject& o)
    {
        return {o.value("id").toString(),    o.value("album").toString(), o.value("title").toString(),
                o.value("summary").toString(), o.value("type").toString(), o.value("etag").toString(),
                qint64(o.value("size").toDouble()), o.value("md5").toString()};
    }
    QSslCertificate m_certificate;
};

} // namespace testsupport
