// The 4shared client's transfers as the browser drives them, for
// bench/fourshared_transfer_vs_curl.sh. The account comes from $FORSHARED_LOGIN and
// $FORSHARED_PASSWORD, so that the password is on no command line.
//   fourshared_transfer put <API base> <namespace> <local path>
//       the six preparing steps, then the form post of the file streamed from disk
//   fourshared_transfer prepare <API base> <namespace> <name> <size>
//       the six steps only; prints the file's id and the form's address
//   fourshared_transfer get <API base> <namespace> <link> <local path>
//       "getDirectLink" of the link, then the file streamed into the local path
#include "fourshared/ForSharedClient.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace fourshared;

namespace {

struct Run {
    QCoreApplication& app;
    const ForSharedClient& client;
    std::unique_ptr<ForSharedCall> call;
    int status = 1;

    void fail(const char* step, const ForSharedError& error)
    {
        std::fprintf(stderr, "%s: %s\n", step, qPrintable(error.reason));
        app.quit();
    }
    void succeed()
    {
        status = 0;
        app.quit();
    }

    // The steps in the browser's order, each started from the answer of the one before.
    void prepare(const QString& name, qint64 size, std::function<void(qint64 id, QUrl form)> then)
    {
        call = client.startGetFreeSpace([=, this](ForSharedResult<qint64> free) {
            if (!free || !ForSharedClient::hasRoomFor(*free, size))
                return fail("getFreeSpace", free ? ForSharedError{ForSharedError::Refused, "no room", {}} : free.error());
            call = client.startGetMaxFileSize([=, this](ForSharedResult<qint64> limit) {
                if (!limit || !ForSharedClient::hasRoomFor(*limit, size))
                    return fail("getMaxFileSize",
                                limit ? ForSharedError{ForSharedError::Refused, "too big", {}} : limit.error());
                call = client.startUploadStartFile(name, size, [=, this](ForSharedResult<qint64> id) {
                    if (!id)
                        return fail("uploadStartFile", id.error());
                    call = client.startCreateUploadSessionKey([=, this](ForSharedResult<QString> key) {
                        if (!key)
                            return fail("createUploadSessionKey", key.error());
                        call = client.startGetNewFileDataCenter([=, this](ForSharedResult<qint64> center) {
                            if (!center)
                                return fail("getNewFileDataCenter", center.error());
                            call = client.startGetUploadFormUrl(*center, *key, [=, this](ForSharedResult<QUrl> form) {
                                if (!form)
                                    return fail("getUploadFormUrl", form.error());
                                then(*id, *form);
                            });
                        });
                    });
                });
            });
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (!((command == u"put" && args.size() == 5) || (command == u"get" && args.size() == 6)
          || (command == u"prepare" && args.size() == 6))) {
        std::fputs("usage: fourshared_transfer put <API base> <namespace> <local path>\n"
                   "       fourshared_transfer prepare <API base> <namespace> <name> <size>\n"
                   "       fourshared_transfer get <API base> <namespace> <link> <local path>\n",
                   stderr);
        return 2;
    }
    const ForSharedClient client({QUrl(args[2]), args[3]}, qEnvironmentVariable("FORSHARED_LOGIN"),
                                 qEnvironmentVariable("FORSHARED_PASSWORD"));
    Run run{app, client, nullptr};
    if (command == u"put") {
        const QString path = args[4];
        const QString name = QFileInfo(path).fileName();
        run.prepare(name, QFileInfo(path).size(), [&](qint64 id, const QUrl& form) {
            run.call = client.startFormUpload(form, id, path, name, QStringLiteral("application/octet-stream"), {},
                                              [&](ForSharedResult<qint64> posted) {
                                                  if (!posted)
                                                      return run.fail("form", posted.error());
                                                  run.succeed();
                                              });
        });
    } else if (command == u"prepare") {
        run.prepare(args[4], args[5].toLongLong(), [&](qint64 id, const QUrl& form) {
            std::printf("%lld %s\n", qlonglong(id), form.toEncoded().constData());
            run.succeed();
        });
    } else {
        const QString target = args[5];
        run.call = client.startGetDirectLink(args[4], [&](ForSharedResult<QUrl> direct) {
            if (!direct)
                return run.fail("getDirectLink", direct.error());
            run.call = client.startDownload(*direct, target, {}, [&](ForSharedResult<void> done) {
                if (!done)
                    return run.fail("download", done.error());
                run.succeed();
            });
        });
    }
    app.exec();
    return run.status;
}
