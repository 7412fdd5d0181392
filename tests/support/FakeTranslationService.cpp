/*
 * Plays a web translation service for tests. The server passes each request to Impl::answer(),
 * which waits while the test holds it, checks the form, records the phrase and replies with the
 * next queued answer or a made-up translation. The test's calls reach the same Impl, so the hold
 * flag, queue and records are shared under one mutex. start() must succeed before address() is
 * used, since the constructor makes no server.
 */
#include "support/FakeTranslationService.h"

#include "support/LoopbackTls.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace testsupport {

struct FakeTranslationService::Impl {
    QString apiKey;
    QTemporaryDir dir;
    QSslCertificate certificate;
    std::unique_ptr<HttpTestServer> server;

    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::deque<Answer> answers;
    QStringList phrases;
    QStringList refusals;

    // Empty when the request has the form the service takes.
    QString whatIsWrong(const HttpTestServer::Request& r) const
    {
        if (r.method != "POST")
            return QStringLiteral("method ") + QString::fromLatin1(r.method);
        const QList<QByteArray> target = r.target.split('?');
        if (target.value(0) != "/language/translate/v2" || target.size() != 2)
            return QStringLiteral("target ") + QString::fromLatin1(r.target);
        const QList<QByteArray> query = target[1].split('&');
        // "source=" and "target=" are 7 characters each, so a size above 7 means a value is there.
        // The key is compared as sent, without decoding.
        const bool ordered = query.size() == 3 && query[0] == "key=" + apiKey.toLatin1() && query[1].startsWith("source=")
            && query[2].startsWith("target=") && query[1].size() > 7 && query[2].size() > 7;
        if (!ordered)
            return QStringLiteral("query"); // never the key itself
        if (r.header("X-HTTP-Method-Override") != "GET")
            return QStringLiteral("method override ") + QString::fromLatin1(r.header("X-HTTP-Method-Override"));
        if (r.header("Content-Type") != "application/x-www-form-urlencoded")
            return QStringLiteral("content type ") + QString::fromLatin1(r.header("Content-Type"));
        if (!r.body.startsWith("q="))
            return QStringLiteral("body without q=");
        // "+" is refused here, so a space must come as %20, and a raw "&" cannot start a second
        // field.
        for (char c : r.body.mid(2)) {
            const bool unreserved = QByteArrayView("-._~%").contains(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
                || (c >= 'A' && c <= 'Z');
            if (!unreserved)
                return QStringLiteral("unescaped byte in the body: ") + QLatin1Char(c);
        }
        return {};
    }

    HttpTestServer::Reply answer(const HttpTestServer::Request& r)
    {
        std::unique_lock lock(mutex);
        // The wait gives up the mutex, so the test can still read and queue while a request is
        // held. Checking and recording come after it, so phrases() does not show a held request
        // until release().
        released.wait(lock, [this] { return !held; });
        if (const QString wrong = whatIsWrong(r); !wrong.isEmpty()) {
            refusals << wrong;
            return {400, {}, R"({"error":{"code":400,"message":"Bad Request"}})"};
        }
        const QString phrase = QString::fromUtf8(QByteArray::fromPercentEncoding(r.body.mid(2)));
        phrases << phrase;
        if (!answers.empty()) {
            const Answer a = answers.front();
            answers.pop_front();
            return {a.status, {{"Content-Type", "application/json; charset=UTF-8"}}, a.body};
        }
        // For "/language/translate/v2?key=K&source=en&target=de" the third part is "target=de",
        // and dropping 7 characters leaves "de"; the phrase "hello" then comes back as "de:hello".
        const QByteArray target = r.target.split('&').value(2).mid(7);
        return {200, {{"Content-Type", "application/json; charset=UTF-8"}},
                replyBody(QString::fromLatin1(target) + QLatin1Char(':') + phrase)};
    }
};

FakeTranslationService::FakeTranslationService(QString apiKey)
    : d(std::make_unique<Impl>())
{
    d->apiKey = std::move(apiKey);
}

FakeTranslationService::~FakeTranslationService()
{
    release(); // a held request would keep the server's thread from ending
    // Done while the mutex and lists the handler uses still exist; being declared after the
    // server, they would otherwise be destroyed first.
    d->server.reset();
}

bool FakeTranslationService::start()
{
    return startLoopbackHttps(
        d->dir.path(), [impl = d.get()](const HttpTestServer::Request& r) { return impl->answer(r); }, d->server,
        d->certificate);
}

QString FakeTranslationService::address() const
{
    return d->server->url(QString()).toString();
}

QList<QSslCertificate> FakeTranslationService::certificates() const { return {d->certificate}; }

void FakeTranslationService::queueAnswer(Answer answer)
{
    std::lock_guard lock(d->mutex);
    d->answers.push_back(std::move(answer));
}

// The JSON writer escapes quotes and line breaks in the text. "de:hello" gives
// {"data":{"translations":[{"translatedText":"de:hello"}]}}.
QByteArray FakeTranslationService::replyBody(const QString& translatedText)
{
    const QJsonObject translation{{QStringLiteral("translatedText"), translatedText}};
    const QJsonObject data{{QStringLiteral("translations"), QJsonArray{translation}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

void FakeTranslationService::hold()
{
    std::lock_guard lock(d->mutex);
    d->held = true;
}

void FakeTranslationService::release()
{
    {
        std::lock_guard lock(d->mutex);
        d->held = false;
    }
    // Notified after the lock is dropped, so a woken request can take the mutex at once.
    d->released.notify_all();
}

QList<HttpTestServer::Request> FakeTranslationService::requests() const
{
    // Empty before start(), when there is no server to ask.
    return d->server ? d->server->requests() : QList<HttpTestServer::Request>();
}

QStringList FakeTranslationService::phrases() const
{
    std::lock_guard lock(d->mutex);
    return d->phrases;
}

QStringList FakeTranslationService::refusals() const
{
    std::lock_guard lock(d->mutex);
    return d->refusals;
}

} // namespace testsupport
