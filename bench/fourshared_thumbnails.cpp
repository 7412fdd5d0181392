// The 4shared browser's thumbnails, for bench/fourshared_thumbnails_vs_curl.sh. The account
// comes from $FORSHARED_LOGIN and $FORSHARED_PASSWORD, so that the password is on no command
// line; the program's home (settings, store) from $TESSADRIVE_HOME.
//   fourshared_thumbnails cache <API base> <namespace>
//       lists the account's top folder, then asks ThumbnailCaches::forSharedCachedImageForFile
//       for each of its files as the rows would and waits until every picture is cached; prints
//       the milliseconds from the first ask to the last picture stored
//   fourshared_thumbnails envelopes <API base> <namespace> <folder> <id>...
//       writes the "getPreviewLink" request body of each id to <folder>/<id>.xml, for curl
#include "CachedThumbnails.h"
#include "core/Entities.h"
#include "core/ThumbnailCaches.h"
#include "fourshared/ForSharedClient.h"
#include "platform/clients/ForSharedSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace fourshared;

namespace {

ForSharedClient benchClient(const QStringList& args)
{
    return ForSharedClient({QUrl(args[2]), args[3]}, qEnvironmentVariable("FORSHARED_LOGIN"),
                           qEnvironmentVariable("FORSHARED_PASSWORD"));
}

int writeEnvelopes(const QStringList& args)
{
    const ForSharedClient client = benchClient(args);
    const QDir folder(args[4]);
    for (const QString& id : args.mid(5)) {
        const foundation::URLRequest request = NSURLRequestSoap::soapRequestWithFunction(
            client.soapEndpoint(), QStringLiteral("getPreviewLink"), qEnvironmentVariable("FORSHARED_LOGIN"),
            qEnvironmentVariable("FORSHARED_PASSWORD"), id);
        QFile body(folder.filePath(id + QStringLiteral(".xml")));
        if (!body.open(QIODevice::WriteOnly) || body.write(request.httpBody) != request.httpBody.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(body.fileName()));
            return 1;
        }
    }
    return 0;
}

// The files of the account's top folder, in the service's order.
std::optional<QList<File>> listTop(QCoreApplication& app, const ForSharedClient& client)
{
    std::optional<QList<File>> files;
    std::unique_ptr<ForSharedCall> call = client.startGetRoot([&](ForSharedResult<File> root) {
        if (!root) {
            std::fprintf(stderr, "getRoot: %s\n", qPrintable(root.error().reason));
            return app.quit();
        }
        call = client.startGetItems(root->Id(), [&](ForSharedResult<QList<File>> items) {
            if (!items)
                std::fprintf(stderr, "getItems: %s\n", qPrintable(items.error().reason));
            else
                files = *items;
            app.quit();
        });
    });
    app.exec();
    if (files)
        files->removeIf([](const File& entry) { return entry.isDir(); });
    return files;
}

int cacheAll(QCoreApplication& app, const QStringList& args)
{
    clients::ForSharedSettings::setApiAddress(QUrl(args[2]));
    clients::ForSharedSettings::setServiceNamespace(args[3]);
    const auto files = listTop(app, benchClient(args));
    if (!files || files->isEmpty()) {
        std::fputs("no files listed\n", stderr);
        return 1;
    }
    const QString storePath = foundation::applicationSupportDirectory() + QLatin1String("/Tessadrive.sqlite");
    auto opened = store::PersistentStore::open(tessadriveManagedObjectModel(), storePath);
    if (!opened) {
        std::fprintf(stderr, "no store at %s\n", qPrintable(storePath));
        return 1;
    }
    store::ManagedObjectContext context(*opened);
    auto* account = context.insertNewObject<Accounts>();
    account->setServiceName(QStringLiteral("4Shared"));
    account->setLogin(qEnvironmentVariable("FORSHARED_LOGIN"));
    account->setPassword(qEnvironmentVariable("FORSHARED_PASSWORD"));

    return bench::timeCachedThumbnails(app, *files, [&](ThumbnailCaches& caches, const File& entry) {
        return caches.forSharedCachedImageForFile(entry, *account);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == u"cache" && args.size() == 4)
        return cacheAll(app, args);
    if (command == u"envelopes" && args.size() >= 5)
        return writeEnvelopes(args);
    std::fputs("usage: fourshared_thumbnails cache <API base> <namespace>\n"
               "       fourshared_thumbnails envelopes <API base> <namespace> <folder> <id>...\n",
               stderr);
    return 2;
}
