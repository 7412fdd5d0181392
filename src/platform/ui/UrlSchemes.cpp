#include "platform/ui/UrlSchemes.h"

#include <QBuffer>
#include <QHash>
#include <QMimeDatabase>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace ui {

namespace {

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(std::function<Reply(const QUrl&)> handler, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const Reply reply = m_handler(url);
        if (reply.errorCode != 0) {
            const bool known = reply.errorCode >= QWebEngineUrlRequestJob::UrlNotFound
                && reply.errorCode <= QWebEngineUrlRequestJob::RequestFailed;
            job->fail(known ? QWebEngineUrlRequestJob::Error(reply.errorCode) : QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        // The engine refuses to show an answer without a type (it offers it as a download).
        QByteArray contentType = reply.mimeType;
        if (contentType.isEmpty())
            contentType = QMimeDatabase().mimeTypeForFileNameAndData(url.path(), reply.data).name().toLatin1();
        if (!reply.textEncodingName.isEmpty())
            contentType += "; charset=" + reply.textEncodingName;

        auto* body = new QBuffer;
        body->setData(reply.data);
        body->open(QIODevice::ReadOnly);
        // The engine reads the body after this returns, for as long as the job lives.
        QObject::connect(job, &QObject::destroyed, body, &QObject::deleteLater);
        job->reply(contentType, body);
    }

private:
    std::function<Reply(const QUrl&)> m_handler;
};

QHash<QByteArray, QPointer<SchemeHandler>>& installed()
{
    static QHash<QByteArray, QPointer<SchemeHandler>> handlers;
    return handlers;
}

} // namespace

void registerURLScheme(const QByteArray& scheme)
{
    if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme)
        return;
    QWebEngineUrlScheme definition(scheme);
    definition.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local keeps web pages from reaching into it; pages of the scheme still load each other's
    // style sheets and images, and their scripts may read them.
    definition.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme
                        | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(definition);
}

void installURLSchemeHandler(const QByteArray& scheme, std::function<Reply(const QUrl&)> handler)
{
    removeURLSchemeHandler(scheme);
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // The profile ends before the application does; its handlers go with it.
    auto* schemeHandler = new SchemeHandler(std::move(handler), profile);
    profile->installUrlSchemeHandler(scheme, schemeHandler);
    installed().insert(scheme, schemeHandler);
}

void removeURLSchemeHandler(const QByteArray& scheme)
{
    const QPointer<SchemeHandler> handler = installed().take(scheme);
    if (!handler)
        return;
    QWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(handler);
    delete handler.data();
}

} // namespace ui
