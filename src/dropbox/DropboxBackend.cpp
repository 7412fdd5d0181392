/*
 * Translates the browsers' requests into Dropbox REST client calls, and the client's answers back
 * into the family's results. The account, session, client and last failure number sit in a shared
 * Connection, so the folder picker's backend works on the session its browser signed in. signIn()
 * comes first, since the session holds the access pair only after it. Each call's handle is
 * wrapped in a request the caller owns, and the service's failures pass through one helper that
 * records their number.
 */
#include "dropbox/DropboxBackend.h"

#include "core/Entities.h"
#include "dropbox/DropboxRules.h"
#include "platform/clients/DropboxRestClient.h"

using remote::Done;
using remote::Entry;
using remote::Failure;
using remote::Progress;

namespace {

// The failure in the service's words; its number is kept for the screens that show it.
Failure failureOf(const clients::DropboxError& error, int& lastCode)
{
    // Written before the failure is handed over, so a callback that asks lastFailureCode() already
    // sees this number. Without details the number itself becomes the text: code 404 alone reads
    // "404".
    lastCode = error.code;
    return Failure{error.details.isEmpty() ? QString::number(error.code) : error.details};
}

} // namespace

struct DropboxBackend::Connection {
    explicit Connection(DropboxAccount account_) : account(std::move(account_)) {}
    // No sign-in outlives the browser that made it.
    ~Connection() { session.unlink(); }

    DropboxAccount account;
    clients::DropboxSession session;
    // Refers to the session, so it has to be declared after it: members are built in this order
    // and destroyed in reverse, and the client never holds a session that is gone.
    clients::DropboxRestClient client{session};
    // Shared with the answers, which may come for a request that outlived its backend.
    std::shared_ptr<int> lastFailureCode = std::make_shared<int>(0);

    // The answer of a call that hands nothing over, or nothing the browsers use.
    template <typename T = void>
    clients::DropboxDone<T> answer(Done<void> done)
    {
        // Captures the shared number and not the Connection, so a pending answer does not keep the
        // session linked after its last backend goes. T only has to match the client's callback;
        // its value is dropped on success.
        return [code = lastFailureCode, done = std::move(done)](clients::DropboxResult<T> result) {
            if (!result) {
                done(std::unexpected(failureOf(result.error(), *code)));
                return;
            }
            done({});
        };
    }
};

namespace {

// A client call as the family's request: destroying it cancels the call.
class CallRequest : public remote::Request {
public:
    explicit CallRequest(std::unique_ptr<clients::DropboxCall> call) : m_call(std::move(call)) {}

private:
    std::unique_ptr<clients::DropboxCall> m_call;
};

std::unique_ptr<remote::Request> wrap(std::unique_ptr<clients::DropboxCall> call)
{
    return std::make_unique<CallRequest>(std::move(call));
}

clients::DropboxProgress progressOf(Progress progress)
{
    // No handler stays no handler: a lambda around an empty one would look callable to the client
    // and fail at the first report.
    if (!progress)
        return nullptr;
    return [progress = std::move(progress)](qint64 done, qint64 total) { progress(done, total); };
}

// The folder and the name of an upload's destination ("/Docs/a.txt" is "/Docs" and "a.txt").
std::pair<QString, QString> splitDestination(const QString& destination)
{
    // Putting the path in service form first removes a closing slash, which would otherwise leave
    // the name empty: "/Docs/a.txt/" still gives "a.txt".
    const QString path = dropbox::servicePath(destination);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // In "/a.txt" the only slash is at 0, so the folder is given as "/" and not as an empty text.
    return {slash <= 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

} // namespace

// Starts a Connection of its own, whose session has yet to sign in.
DropboxBackend::DropboxBackend(DropboxAccount account)
    : d(std::make_shared<Connection>(std::move(account)))
{
}

// Joins a Connection that exists already; the session then lasts until both backends are gone.
DropboxBackend::DropboxBackend(std::shared_ptr<Connection> connection)
    : d(std::move(connection))
{
}

DropboxBackend::~DropboxBackend() = default;

QString DropboxBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    // The folder gets its closing slash first, so "/Work" and "a.txt" give "/Work/a.txt". A
    // folder's href ends in a slash, so the result is a folder address again. The parameter hides
    // the method of the same name, hence "this->".
    return this->folderAddress(folderAddress) + href;
}

std::optional<QString> DropboxBackend::parentAddress(const QString& folderAddress) const
{
    return dropbox::parentPath(folderAddress);
}

QString DropboxBackend::folderAddress(const QString& address) const
{
    return address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
}

remote::EntryComparison DropboxBackend::folderComparison(remote::SortKey key) const
{
    return dropbox::folderComparison(key);
}

remote::EntryComparison DropboxBackend::fileComparison(remote::SortKey key) const
{
    return dropbox::fileComparison(key);
}

QString DropboxBackend::dateText(const Entry& entry) const { return dropbox::dateText(entry); }

std::unique_ptr<remote::Request> DropboxBackend::signIn(Done<void> done)
{
    return wrap(d->client.loginWithEmail(d->account.email, d->account.password, d->answer(std::move(done))));
}

// A success does not reset the number, so it is meaningful only right after a failure.
int DropboxBackend::lastFailureCode() const { return *d->lastFailureCode; }

QUrl DropboxBackend::previewURL(const QString& address) const
{
    // The service form starts with one slash, so the path joins the prefix cleanly whichever way
    // the address was written.
    return d->client.signedURL(clients::DropboxRestClient::Server::Content,
                               QStringLiteral("/files/dropbox") + dropbox::servicePath(address));
}

std::unique_ptr<remote::Backend> DropboxBackend::sharingSession() const
{
    // The constructor that takes a Connection is private, out of reach of make_unique, hence the
    // plain new.
    return std::unique_ptr<remote::Backend>(new DropboxBackend(d));
}

std::unique_ptr<remote::Request> DropboxBackend::list(const QString& folderAddress, Done<QList<Entry>> done)
{
    return wrap(d->client.loadMetadata(
        folderAddress, std::nullopt,
        [code = d->lastFailureCode, done = std::move(done)](clients::DropboxResult<clients::DropboxMetadata> result) {
            if (!result) {
                done(std::unexpected(failureOf(result.error(), *code)));
                return;
            }
            // The path may name a file. That is a failure of our own without a service number, so
            // lastFailureCode() keeps its earlier value.
            if (!result->isDirectory) {
                done(std::unexpected(Failure{QStringLiteral("%1 is not a folder.").arg(result->path)}));
                return;
            }
            QList<Entry> entries;
            entries.reserve(result->contents.size());
            for (const clients::DropboxMetadata& child : std::as_const(result->contents)) {
                // Children that cannot stand as a row are left out, so the list may be shorter
                // than the service's contents.
                if (std::optional<Entry> entry = dropbox::entryFor(child))
                    entries.append(std::move(*entry));
            }
            done(std::move(entries));
        }));
}

std::unique_ptr<remote::Request> DropboxBackend::makeFolder(const QString& address, Done<void> done)
{
    return wrap(d->client.createFolder(dropbox::servicePath(address),
                                       d->answer<clients::DropboxMetadata>(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::remove(const QString& address, Done<void> done)
{
    return wrap(d->client.deletePath(dropbox::servicePath(address), d->answer(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::move(const QString& from, const QString& to, Done<void> done)
{
    // Both ends lose a folder's closing slash: a move of "/A/" to "/B/A/" is sent as "/A" to
    // "/B/A". The metadata the client answers with is discarded.
    return wrap(d->client.movePath(dropbox::servicePath(from), dropbox::servicePath(to),
                                   d->answer<clients::DropboxMetadata>(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::uploadFile(const QString& localPath, const QString& destination,
                                                            Progress progress, Done<void> done)
{
    const auto [folder, name] = splitDestination(destination);
    return wrap(d->client.uploadFile(name, folder, localPath, progressOf(std::move(progress)), d->answer(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::uploadData(const QByteArray& data, const QString& destination,
                                                            Progress progress, Done<void> done)
{
    const auto [folder, name] = splitDestination(destination);
    return wrap(d->client.uploadData(name, folder, data, progressOf(std::move(progress)), d->answer(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::download(const QString& source, const QString& localPath,
                                                          Progress progress, Done<void> done)
{
    return wrap(d->client.loadFile(dropbox::servicePath(source), localPath, progressOf(std::move(progress)),
                                   d->answer(std::move(done))));
}

std::unique_ptr<remote::Request> DropboxBackend::thumbnail(const QString& address, const QString& localPath,
                                                           Done<void> done)
{
    return wrap(d->client.loadThumbnail(dropbox::servicePath(address), QStringLiteral("medium"), localPath,
                                        d->answer(std::move(done))));
}

std::unique_ptr<remote::Backend> makeDropboxBackend(const Accounts& account)
{
    // The backend keeps its own copy of the login and password, so a later edit of the account
    // does not reach a browser that is already open.
    return std::make_unique<DropboxBackend>(DropboxAccount{account.login(), account.password()});
}
