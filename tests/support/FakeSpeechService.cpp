/*
 * Plays a web speech service for tests. The HTTP server calls Impl::answer(), which checks the
 * request's form, numbers and records a good one, picks the answer and has replyFor() build it.
 * The test steers and reads the same Impl through the public methods, so one mutex guards what
 * both sides share. A held reply is built at once but carries a ready check that stays false until
 * the test lets it go.
 */
#include "support/FakeSpeechService.h"

#include "support/HttpTestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <deque>
#include <mutex>

namespace testsupport {

namespace {

// What the program's HTTP client adds by itself; anything else is the program's own.
const QSet<QByteArray> kClientHeaders = {"host", "connection", "accept-encoding", "accept-language", "user-agent"};

// Blocks for up to 60 seconds, needing no event loop. A program that cannot start, times out,
// crashes or exits with a code other than 0 gives false.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

struct FakeSpeechService::Impl {
    QDir cache;
    std::unique_ptr<HttpTestServer> server;

    // Guards the fields below it. It is not recursive, so Impl::mp3For() leaves the locking to its
    // callers.
    mutable std::mutex mutex;
    bool toneOnly = false;
    bool holding = false;
    QSet<int> letGo;
    std::deque<Answer> answers;
    QByteArray droppedTarget;
    QList<Heard> heard;
    QStringList refusals;

    QString whatIsWrong(const HttpTestServer::Request& r) const
    {
        if (r.method != "GET")
            return QStringLiteral("method ") + QString::fromLatin1(r.method);
        const QList<QByteArray> target = r.target.split('?');
        if (target.value(0) != "/translate_tts" || target.size() != 2)
            return QStringLiteral("target ") + QString::fromLatin1(r.target);
        const QList<QByteArray> query = target[1].split('&');
        if (query.size() != 2 || !query[0].startsWith("tl=") || !query[1].startsWith("q="))
            return QStringLiteral("query ") + QString::fromLatin1(target[1]);
        // Only the bytes of a percent-encoded text pass, plus "+" for a space; a raw space or raw
        // UTF-8 byte is refused.
        for (char c : query[1].mid(2)) {
            const bool plain = QByteArrayView("-._~%+").contains(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
                || (c >= 'A' && c <= 'Z');
            if (!plain)
                return QStringLiteral("unescaped byte in q: ") + QLatin1Char(c);
        }
        for (const auto& [name, value] : r.headers)
            if (!kClientHeaders.contains(name.toLower()))
                return QStringLiteral("header ") + QString::fromLatin1(name);
        if (r.bodySize != 0)
            return QStringLiteral("a body");
        return {};
    }

    // The caller must hold the mutex, which also keeps two requests from making the same file at
    // once. The SHA-1 of the phrase names the file, so a repeated phrase finds its MP3. Empty when
    // a tool fails.
    QByteArray mp3For(const QByteArray& q)
    {
        // "+" becomes a space before the percent escapes are decoded, so an escaped plus survives:
        // "a+b%2Bc" gives "a b+c".
        const QString phrase = toneOnly ? QStringLiteral("a")
                                        : QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray(q).replace('+', ' ')));
        const QString key = QString::fromLatin1(QCryptographicHash::hash(phrase.toUtf8(), QCryptographicHash::Sha1).toHex());
        const QString mp3 = cache.filePath(key + QStringLiteral(".mp3"));
        if (!QFile::exists(mp3)) {
            const QString wav = cache.filePath(key + QStringLiteral(".wav"));
            if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, phrase})
                || !run(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, mp3}))
                return {};
        }
        return readAll(mp3);
    }

    HttpTestServer::Reply answer(const HttpTestServer::Request& r)
    {
        std::lock_guard lock(mutex);
        if (const QString wrong = whatIsWrong(r); !wrong.isEmpty()) {
            refusals << wrong;
            return {400, {{"Content-Type", "text/html"}}, "<html><body>Bad Request</body></html>"};
        }
        const QList<QByteArray> query = r.target.split('?')[1].split('&');
        // Taken before the append, so the first good request is 0; refused ones get no number.
        const int number = int(heard.size());
        heard.append({QString::fromUtf8(QByteArray::fromPercentEncoding(query[0].mid(3))), query[1].mid(2),
                      r.header("User-Agent")});
        Answer kind = Answer::Audio;
        // A repeat of the dropped target takes nothing from the queue, which is left for other
        // requests.
        if (r.target == droppedTarget) {
            // The client sends a request again once when its kept-alive connection was lost.
            kind = Answer::Drop;
            droppedTarget.clear();
        } else if (!answers.empty()) {
            kind = answers.front();
            answers.pop_front();
        }
        if (kind == Answer::Drop)
            droppedTarget = r.target;
        HttpTestServer::Reply reply = replyFor(kind, query[1].mid(2));
        // Set only for requests that arrive while holding. The check locks the mutex itself, so it
        // must not run before answer() has returned.
        if (holding)
            reply.ready = [this, number] {
                std::lock_guard lock(mutex);
                return !holding || letGo.contains(number);
            };
        return reply;
    }

    HttpTestServer::Reply replyFor(Answer kind, const QByteArray& q)
    {
        const HttpTestServer::Headers html = {{"Content-Type", "text/html"}};
        switch (kind) {
        case Answer::Audio: return {200, {{"Content-Type", "audio/mpeg"}}, mp3For(q)};
        case Answer::Empty: return {200, {{"Content-Type", "audio/mpeg"}}, {}};
        case Answer::NotMp3: return {200, {{"Content-Type", "audio/mpeg"}}, "this is not audio at all"};
        case Answer::NotFound: return {404, html, "<html><body>Not Found</body></html>"};
        case Answer::ServerError: return {500, html, "<html><body>Internal Server Error</body></html>"};
        case Answer::Drop: {
            HttpTestServer::Reply dropped;
            dropped.drop = true;
            return dropped;
        }
        }
        return {};
    }
};

// The folder is made before the server starts, since a request may need it at once.
FakeSpeechService::FakeSpeechService(QString cacheFolder)
    : d(std::make_unique<Impl>())
{
    d->cache = QDir(cacheFolder);
    d->cache.mkpath(QStringLiteral("."));
    d->server = std::make_unique<HttpTestServer>([impl = d.get()](const HttpTestServer::Request& r) { return impl->answer(r); });
}

// The server goes first: the mutex and lists its handler uses are declared after it and would
// otherwise be destroyed before it.
FakeSpeechService::~FakeSpeechService() { d->server.reset(); }

QString FakeSpeechService::address() const { return d->server->url(QString()).toString(); }

QByteArray FakeSpeechService::mp3For(const QByteArray& q)
{
    std::lock_guard lock(d->mutex);
    return d->mp3For(q);
}

void FakeSpeechService::setToneOnly(bool toneOnly)
{
    std::lock_guard lock(d->mutex);
    d->toneOnly = toneOnly;
}

void FakeSpeechService::queueAnswer(Answer answer)
{
    std::lock_guard lock(d->mutex);
    d->answers.push_back(answer);
}

// Replies built while nothing was held have no ready check, so this does not stop them.
void FakeSpeechService::hold()
{
    std::lock_guard lock(d->mutex);
    d->holding = true;
}

// May be called before the request arrives, since the number is kept.
void FakeSpeechService::letGo(int request)
{
    std::lock_guard lock(d->mutex);
    d->letGo.insert(request);
}

void FakeSpeechService::letGoAll()
{
    std::lock_guard lock(d->mutex);
    d->holding = false;
}

// A copy whose index is the number letGo() takes. A request sent again after a drop is listed
// again.
QList<FakeSpeechService::Heard> FakeSpeechService::heard() const
{
    std::lock_guard lock(d->mutex);
    return d->heard;
}

QStringList FakeSpeechService::refusals() const
{
    std::lock_guard lock(d->mutex);
    return d->refusals;
}

} // namespace testsupport
