/*
 * Plays a small web mail site over HTTPS for tests: a sign-in form that sets a session cookie, an
 * inbox of links, and the attachments behind them. Impl::answer() picks the reply by path and
 * sends mail requests without the cookie to the sign-in. An attachment's place in the list is its
 * id and decides its rows on the page, so mailPage(), linkAt() and attachmentPath() must agree.
 * start() must succeed before host() or requests() is used, as both ask the server.
 */
#include "support/FakeWebMail.h"

#include "support/LoopbackTls.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <mutex>

namespace testsupport {

namespace {

// Must equal the 14px height in the style of page(), or linkAt() points at the wrong row.
constexpr int kRowHeight = 14;
constexpr QByteArrayView kSession = "SID=b7f3c1d2e9";

// The style strips margins and makes each link and button a block of 300 by 14 pixels, so a row's
// position can be computed without asking the browser.
HttpTestServer::Reply page(const QByteArray& body)
{
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, "<html><head><style>body{margin:0;font-size:10px} a,button{display:block;"
                                                                 "box-sizing:border-box;height:14px;width:300px;"
                                                                 "margin:0;padding:0;border:0;font-size:10px}"
                                                                 "form{margin:0}</style></head><body>"
                                                                     + body + "</body></html>"};
}

// Status 303 makes the browser fetch the new address with GET, even after the POST of the sign-in
// form.
HttpTestServer::Reply redirect(const QByteArray& to, HttpTestServer::Headers extra = {})
{
    extra.append({"Location", to});
    return {303, extra, {}};
}

} // namespace

const QString FakeWebMail::kUser = QStringLiteral("anna");
const QString FakeWebMail::kPassword = QStringLiteral("s3cret");

struct FakeWebMail::Impl {
    QTemporaryDir dir;
    QSslCertificate certificate;
    std::unique_ptr<HttpTestServer> server;
    mutable std::mutex mutex;
    QList<Attachment> attachments;

    HttpTestServer::Reply answer(const HttpTestServer::Request& r)
    {
        const QByteArray path = r.target.split('?').value(0);
        if (path == "/signin")
            return r.method == "POST" ? signIn(r) : page("<form id='signin' method='post' action='/signin'>"
                                                         "<input name='user'><input name='password' type='password'>"
                                                         "<button id='go' type='submit'>Sign in</button></form>");
        if (path == "/other/")
            return page("<p id='outside'>outside the mail pages</p>");
        if (!path.startsWith("/mail/"))
            return {404, {}, "no such page"};
        // Looks for the session anywhere in the header, as other cookies may come with it. The
        // sign-in and outside pages are answered above and need no session.
        if (!r.header("Cookie").contains(kSession.toByteArray()))
            return redirect("/signin");
        // Skips the path and the "?": in "/mail/?view=att&id=1" the path has 6 characters and the
        // query starts at 7. Without a query this is empty and the inbox is shown.
        const QUrlQuery query(QString::fromLatin1(r.target.mid(path.size() + 1)));
        if (query.queryItemValue(QStringLiteral("view")) == QLatin1String("att"))
            return attachment(query.queryItemValue(QStringLiteral("id")).toInt());
        return mailPage();
    }

    HttpTestServer::Reply signIn(const HttpTestServer::Request& r) const
    {
        const QUrlQuery form(QString::fromUtf8(r.body));
        if (form.queryItemValue(QStringLiteral("user")) != kUser || form.queryItemValue(QStringLiteral("password")) != kPassword)
            return page("<p id='refused'>wrong user or password</p>");
        return redirect("/mail/", {{"Set-Cookie", kSession.toByteArray() + "; Path=/; Secure; HttpOnly"}});
    }

    HttpTestServer::Reply mailPage() const
    {
        std::lock_guard lock(mutex);
        QByteArray rows;
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            const QByteArray id = QByteArray::number(i);
            // Three rows for each attachment, in the order linkAt() counts them. The hidden fields
            // make the form ask for the same address as the first link.
            rows += "<a href='/mail/?view=att&id=" + id + "'>attachment " + id + "</a>"
                    "<a href='/other/?view=att&id=" + id + "'>outside " + id + "</a>"
                    "<form method='get' action='/mail/'><input type='hidden' name='view' value='att'>"
                    "<input type='hidden' name='id' value='" + id + "'><button type='submit'>form " + id + "</button></form>";
        }
        return page("<div id='inbox'>" + rows + "</div>");
    }

    HttpTestServer::Reply attachment(int id) const
    {
        std::lock_guard lock(mutex);
        if (id < 0 || id >= attachments.size())
            return {404, {}, "no such attachment"};
        const Attachment& a = attachments[id];
        HttpTestServer::Reply reply{a.status, {{"Content-Type", "text/plain"}}, a.bytes};
        reply.chunked = a.body == Body::Chunked;
        // Stalls halfway through the body, rounded down: 5 bytes stall after 2.
        if (a.body == Body::Stalled)
            reply.stallAfter = a.bytes.size() / 2;
        return reply;
    }
};

FakeWebMail::FakeWebMail() : d(std::make_unique<Impl>()) {}
FakeWebMail::~FakeWebMail() = default;

bool FakeWebMail::start()
{
    return startLoopbackHttps(
        d->dir.path(), [impl = d.get()](const HttpTestServer::Request& r) { return impl->answer(r); }, d->server,
        d->certificate);
}

QString FakeWebMail::host() const { return QStringLiteral("127.0.0.1:%1").arg(d->server->port()); }
QSslCertificate FakeWebMail::certificate() const { return d->certificate; }

void FakeWebMail::addAttachment(const Attachment& attachment)
{
    std::lock_guard lock(d->mutex);
    d->attachments.append(attachment);
}

// The middle of the row: attachment 1 with link value 2 gives (1 * 3 + 2) * 14 + 7 = 77 down, and
// 150 across is half the row's width.
QPoint FakeWebMail::linkAt(int attachment, Link link)
{
    return {150, (attachment * 3 + int(link)) * kRowHeight + kRowHeight / 2};
}

QString FakeWebMail::attachmentPath(int attachment) const
{
    return QStringLiteral("/mail/?view=att&id=%1").arg(attachment);
}

QList<HttpTestServer::Request> FakeWebMail::requests() const { return d->server->requests(); }

} // namespace testsupport
