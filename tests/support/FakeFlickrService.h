#pragma once
// A Flickr service on 127.0.0.1 for tests and benchmarks, on a thread of its own: the REST API
// (GET and POST), the photo upload (a multipart form, streamed to a file), the sign-in page and
// the photos' pictures, on one free port. It checks the signature of every call itself, keeps
// accounts, photos and sets, fails on demand and logs every request.
//
// Over HTTPS (Transport::Https) its certificate is made for this run, for 127.0.0.1 and the
// names below, and verifies only once a test trusts it (TrustedCertificate of LoopbackTls.h).
// While it runs, URL loading sends those names to it (foundation::setHostOverrideForTesting),
// so the pictures' "farm<N>." hosts reach it and are verified under their own names. Plain HTTP
// is kept for the sign-in tests written before.
//
//   FakeFlickrService service{"key", "secret", FakeFlickrService::Transport::Https};
//   ASSERT_TRUE(service.start());
//   testsupport::TrustedCertificate trust(service.certificate());
//   service.addToken("T-1", {"12037949754@N01", "bees", "Cal H"});
//   const QString set = service.addPhotoset({.owner = "12037949754@N01", .title = "Trip",
//                                            .photos = {service.addPhoto({.owner = ...})}});
//   context.setRestAddress(service.restAddress()); ... uploadAddress(), staticAddress()
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSize>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>

namespace testsupport {

class FakeFlickrService {
public:
    struct User {
        QString nsid;
        QString username;
        QString fullname;
    };
    struct Photo {
        QString id = {};    // empty: the fake numbers it
        QString owner = {}; // the nsid of its user
        QString title = {};
        QString description = {};
        QStringList tags = {};
        QString secret = QStringLiteral("5e1f3c9a2b");
        QString server = QStringLiteral("2231");
        // Empty: its pictures are on the static host itself, not on a farm's.
        QString farm = QStringLiteral("3");
        bool isPublic = true;
        bool isFriend = false;
        bool isFamily = false;
        // As the service numbers them: 0 nobody, 1 friends and family, 2 contacts, 3 everybody.
        int permComment = 3;
        int permAddMeta = 2;
        bool interesting = false; // listed by flickr.interestingness.getList
        // Of the standard picture (size letter ""); the other sizes follow the service's own.
        QSize size = QSize(500, 375);
        // Of an uploaded photo: the file part's name, type and length (its bytes: uploadedBytes).
        QString fileName = {};
        QString mimeType = {};
        qint64 fileSize = 0;
    };
    struct Photoset {
        QString id = {}; // empty: the fake numbers it
        QString owner = {};
        QString title = {};
        QString description = {};
        QStringList photos = {}; // ids, in the set's order
        QString primary = {};    // empty: the first photo
    };

    enum class Kind {
        Rest,    // a call of /services/rest/, GET or POST
        Upload,  // a form posted to /services/upload/
        SignIn,  // the sign-in page at /services/auth/
        Picture, // /<server>/<id>_<secret>[_<size>].jpg
        Other,   // anything else (answered 404)
    };
    struct FilePart {
        QString name;
        QString fileName;
        QString type;
        qint64 size = 0;
    };
    struct Request {
        QString method;                   // the "method" argument, empty when absent
        QMap<QString, QString> arguments; // from the query, the form body or the text parts,
                                          // api_sig and auth_token included: never print them
        Kind kind = Kind::Other;
        QByteArray httpMethod;
        QString host;   // the name the Host field gave, without its port
        QString target; // path and query as sent
        QByteArray contentType;
        bool signatureValid = false;
        QList<FilePart> files; // an upload's file parts
    };
    enum class Failure {
        InvalidToken, // stat="fail" with err 98, whatever the call
        ServerError,  // HTTP 500 with no Flickr answer
        Drop,         // the answer breaks off halfway (a picture's too) and the connection closes
        NoStat,       // an <rsp> without stat
        Html,         // an HTML page where the XML should be
        Malformed,    // XML cut short, with its length right
        Stall,        // no answer at all; the connection stays open
    };
    enum class Transport { Http, Https };
    // How the sign-in page hands the frob back: a 302 to the callback, or a page whose meta
    // refresh and script go there.
    enum class SignInPage { Redirect, Refresh };

    static inline const QString kStaticHost = QStringLiteral("static.flickr.test");
    static inline const QString kUploadHost = QStringLiteral("up.flickr.test");
    static inline const QString kApiHost = QStringLiteral("api.flickr.test");
    // What the sign-in page sends the browser to, the frob after it.
    static inline const QString kCallback = QStringLiteral("td://auth?&frob=");

    FakeFlickrService(const QString& apiKey, const QString& sharedSecret, Transport transport = Transport::Http);
    ~FakeFlickrService();
    FakeFlickrService(const FakeFlickrService&) = delete;
    FakeFlickrService& operator=(const FakeFlickrService&) = delete;

    // Listens on a free loopback port and maps the names above to it until it goes (so one such
    // fake at a time); false when the port or the certificate could not be had.
    [[nodiscard]] bool start();
    quint16 port() const;
    // Null over plain HTTP.
    QSslCertificate certificate() const;
    QUrl restAddress() const;   // <scheme>://127.0.0.1:<port>/services/rest/
    QUrl authAddress() const;   // <scheme>://127.0.0.1:<port>/services/auth/
    QUrl uploadAddress() const; // <scheme>://127.0.0.1:<port>/services/upload/
    QUrl staticAddress() const; // <scheme>://static.flickr.test (through the host map)

    // flickr.auth.getToken with this frob answers this token and user; the token becomes known.
    void addFrob(const QString& frob, const QString& token, const User& user);
    // flickr.auth.checkToken with this token answers ok with the user.
    void addToken(const QString& token, const User& user);
    void removeToken(const QString& token);
    // The frob the sign-in page hands back: this one, else the last one added.
    void setSignInFrob(const QString& frob);
    void setSignInPage(SignInPage page);

    // The photo or set as given, numbered when it has no id; its id.
    QString addPhoto(Photo photo);
    QString addPhotoset(Photoset set);
    // As the service keeps them now, in the order they were made.
    std::optional<Photo> photo(const QString& id) const;
    QList<Photo> photos() const;
    std::optional<Photoset> photoset(const QString& id) const;
    QList<Photoset> photosets() const;
    // The bytes an upload stored for the photo, and the file that holds them (for a large one);
    // empty for a photo that was not uploaded.
    QByteArray uploadedBytes(const QString& id) const;
    QString uploadedFilePath(const QString& id) const;
    // The picture the fake serves for the photo at a size letter ("" the standard size); empty
    // for an unknown photo or size.
    QByteArray picture(const QString& id, const QString& sizeLetter) const;

    // Every answer waits this long first, as a distant service's would.
    void setLatency(std::chrono::milliseconds latency);
    // The next request (of the kind, when one is given) meets the failure; failures queued are
    // met in order, one a request.
    void failNext(Failure failure, std::optional<Kind> on = std::nullopt);

    // Every request that reached the service, signed or not, in order.
    QList<Request> requests() const;
    int requestCount(const QString& method) const;
    int requestCount(Kind kind) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What a failed assertion prints of a request: the signature and the token masked.
void PrintTo(const FakeFlickrService::Request& request, std::ostream* out);

} // namespace testsupport
