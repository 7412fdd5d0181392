// The Flickr client for bench/flickr_upload_vs_curl.sh and bench/flickr_thumbnails_vs_curl.sh,
// against bench/flickr_fake. The application's key and secret and the account's token come
// from $FLICKR_KEY, $FLICKR_SECRET and $FLICKR_TOKEN, so that none is on a command line;
// $FLICKR_CA names the fake's certificate, trusted beside the system's (peers are verified all
// the same). <port> is the fake's: the static host's farms are sent there by URL loading's host
// map, as in the tests, and verified under their own names.
//   flickr_client upload <upload address> <file> <title>
//       FlickrAPIRequest::uploadImageFile of the file as an image/jpeg; fails unless a photo id
//       comes back
//   flickr_client urls <REST address> <static address> <port>
//       lists the account's photos (flickr.photos.search, user_id "me", 500 a page) and prints
//       the "s" picture address of each, one a line
//   flickr_client thumbnails <REST address> <static address> <port>
//       lists them the same way, then asks ThumbnailCaches::cachedImageForURL for each "s"
//       picture as the rows would and waits until every one is cached; prints the milliseconds
//       from the first ask to the last picture stored
#include "BenchCertificate.h"
#include "CachedThumbnails.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/URLConnection.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <functional>

using namespace clients;

namespace {

int usage()
{
    std::fputs("usage: flickr_client upload <upload address> <file> <title>\n"
               "       flickr_client urls <REST address> <static address> <port>\n"
               "       flickr_client thumbnails <REST address> <static address> <port>\n",
               stderr);
    return 2;
}

// Hears one call's answer and hands it on.
class Answer : public FlickrAPIRequestDelegate {
public:
    explicit Answer(std::function<void(const QVariantMap*)> done)
        : m_done(std::move(done))
    {
    }
    void flickrAPIRequestDidCompleteWithResponse(FlickrAPIRequest&, const QVariantMap& response) override { m_done(&response); }
    void flickrAPIRequestDidFailWithError(FlickrAPIRequest&, const FlickrError& error) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        m_done(nullptr);
    }

private:
    std::function<void(const QVariantMap*)> m_done;
};

int upload(QCoreApplication& app, FlickrAPIContext& context, const QStringList& args)
{
    context.setUploadAddress(QUrl(args[2]));
    int status = 1;
    Answer answer([&](const QVariantMap* response) {
        if (response && !flickrText(*response, QStringLiteral("photoid")).isEmpty())
            status = 0;
        app.quit();
    });
    FlickrAPIRequest request(context);
    request.setDelegate(&answer);
    if (!request.uploadImageFile(args[3], QFileInfo(args[3]).fileName(), QStringLiteral("image/jpeg"),
                                 {{QStringLiteral("title"), args[4]}}))
        return 1;
    app.exec();
    return status;
}

// The "s" pictures of the account's photos, in the listing's order.
QList<QUrl> listPictures(QCoreApplication& app, FlickrAPIContext& context, const QStringList& args)
{
    context.setRestAddress(QUrl(args[2]));
    context.setStaticAddress(QUrl(args[3]));
    const quint16 port = args[4].toUShort();
    const QString host = context.staticAddress().host();
    foundation::setHostOverrideForTesting(host, QStringLiteral("127.0.0.1"), port);
    foundation::setHostOverrideForTesting(QStringLiteral("*.") + host, QStringLiteral("127.0.0.1"), port);

    QList<QUrl> pictures;
    Answer answer([&](const QVariantMap* response) {
        if (response)
            for (const QVariant& photo : flickrListAt(*response, QStringLiteral("photos.photo")))
                pictures << context.photoSourceURL(photo.toMap(), QStringLiteral("s"));
        app.quit();
    });
    FlickrAPIRequest request(context);
    request.setDelegate(&answer);
    if (!request.callAPIMethodWithGET(QStringLiteral("flickr.photos.search"),
                                      {{QStringLiteral("user_id"), QStringLiteral("me")}, {QStringLiteral("per_page"), QStringLiteral("500")}}))
        return {};
    app.exec();
    return pictures;
}

int printUrls(QCoreApplication& app, FlickrAPIContext& context, const QStringList& args)
{
    const QList<QUrl> pictures = listPictures(app, context, args);
    for (const QUrl& url : pictures)
        std::printf("%s\n", url.toEncoded().constData());
    return pictures.isEmpty() ? 1 : 0;
}

int cacheThumbnails(QCoreApplication& app, FlickrAPIContext& context, const QStringList& args)
{
    const QList<QUrl> pictures = listPictures(app, context, args);
    if (pictures.isEmpty()) {
        std::fputs("no photos listed\n", stderr);
        return 1;
    }
    return bench::timeCachedThumbnails(app, pictures,
                                       [](ThumbnailCaches& caches, const QUrl& url) { return caches.cachedImageForURL(url); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.value(1);
    if (!((what == u"upload" && args.size() == 5) || ((what == u"urls" || what == u"thumbnails") && args.size() == 5)))
        return usage();
    if (qEnvironmentVariableIsEmpty("FLICKR_CA") || !bench::trustCertificateFrom("FLICKR_CA")) {
        std::fputs("no certificate in $FLICKR_CA\n", stderr);
        return 2;
    }
    FlickrAPIContext context(qEnvironmentVariable("FLICKR_KEY"), qEnvironmentVariable("FLICKR_SECRET"));
    context.setAuthToken(qEnvironmentVariable("FLICKR_TOKEN"));
    if (what == u"upload")
        return upload(app, context, args);
    if (what == u"urls")
        return printUrls(app, context, args);
    return cacheThumbnails(app, context, args);
}
