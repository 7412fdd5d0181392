/*
 * Gives the remote browser a view of Box.net by path, while the service itself knows entries by
 * number. Listing a folder fills a shared map from path to number, and later operations look up
 * the entry or its folder there, so these must have been listed first. Listings run on a worker
 * with copies of the account and map; changes, uploads and downloads go through withToken, which
 * signs in when needed and retries once after a refused token. The caller must hold on to the
 * returned request, since destroying it cancels the calls or drops the answer.
 */
#include "boxnet/BoxNetBackend.h"

#include "boxnet/BoxNetRules.h"
#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Localization.h"

#include <QHash>
#include <QTemporaryFile>

#include <vector>

using clients::BoxNetError;
using clients::BoxNetResult;
using remote::Done;
using remote::Entry;
using remote::Failure;
using remote::Progress;

namespace {

QString reasonOf(const BoxNetError& error)
{
    // The reason comes first, then the status; an error that carries neither reads "No answer".
    if (!error.reason.isEmpty())
        return error.reason;
    return error.status.isEmpty() ? foundation::localizedString(QStringLiteral("No answer")) : error.status;
}

Failure loginFailed(const BoxNetError& error)
{
    return Failure{foundation::filledFormat(foundation::localizedString(QStringLiteral("Login failed %@")),
                                            {reasonOf(error)})};
}

// The trailing slash alone tells the two kinds apart: "/docs/" is a folder, "/docs" a file.
// Deleting, renaming and moving pick the service's target kind by it.
bool isFolderAddress(const QString& address) { return address.endsWith(QLatin1Char('/')); }

clients::BoxNetTarget targetOf(const QString& address)
{
    return isFolderAddress(address) ? clients::BoxNetTarget::Folder : clients::BoxNetTarget::File;
}

} // namespace

// Shared by the backend and the callbacks of its requests, so a callback still finds the account
// and the maps if the backend has gone.
struct BoxNetBackend::Connection {
    BoxNetAccount account;
    clients::BoxNetClient client;
    // Told of each change of token, including the change to an empty one when the service refuses
    // the old.
    std::function<void(const QString&)> keeper;
    // Set when a sign-in fails, whatever the reason; a new listing or a new withToken request
    // clears it.
    bool signInRefused = false;
    // Path -> the service's number, for every entry listed and the top.
    QHash<QString, qint64> ids{{QStringLiteral("/"), 0}};
    // Path -> the picture address its listing gave, for files that have one.
    QHash<QString, QUrl> thumbnails;

    void keepToken(const QString& token)
    {
        // A sign-in that yields the token already held changes nothing, so the keeper is not
        // called for it.
        if (token == account.token)
            return;
        account.token = token;
        if (keeper)
            keeper(token);
    }
};

namespace {

// A worker's listing, with the token it ended with when that changed.
struct Listed {
    // Unset means the token is unchanged. Set but empty means the service refused the old token
    // and no new one was won.
    std::optional<QString> token;
    bool signInRefused = false;
    BoxNetResult<clients::BoxNetListing> listing = std::unexpected(BoxNetError{});
    // The numbers of folders passed on the way down, handed back so that later requests need not
    // walk there again.
    QHash<QString, qint64> walked;
};

// On a worker: signs in when there is no token, finds the folder's number (walking down by name
// from the deepest folder known), lists it, and on a token the service no longer takes signs in
// again once.
Listed listOnWorker(const clients::BoxNetClient& client, const BoxNetAccount& account, const QString& folder,
                    const QHash<QString, qint64>& known)
{
    Listed out;
    QString token = account.token;
    // Limits the retry: a token won during this run is not replaced again, so a service that keeps
    // answering NotLoggedIn cannot cause an endless loop.
    bool signedInNow = false;
    auto signIn = [&]() -> bool {
        BoxNetResult<QString> won = client.authorization(account.login, account.password);
        if (!won) {
            out.signInRefused = true;
            out.listing = std::unexpected(won.error());
            return false;
        }
        token = *won;
        out.token = token;
        signedInNow = true;
        return true;
    };
    auto tree = [&](qint64 id) -> BoxNetResult<clients::BoxNetListing> {
        BoxNetResult<clients::BoxNetListing> result = client.getAccountTree(token, id);
        if (!result && result.error().kind == BoxNetError::NotLoggedIn && !signedInNow) {
            // Records the loss of the old token first; a successful sign-in overwrites this with
            // the new one.
            out.token = QString();
            if (!signIn())
                return std::unexpected(result.error());
            result = client.getAccountTree(token, id);
        }
        return result;
    };
    if (token.isEmpty() && !signIn())
        return out;

    QString path = folder;
    QStringList below;
    // Climbs to the nearest folder whose number is known. "/" is in the map from the start, so the
    // climb ends there at the latest. For "/a/b/c/" with "/a/" known, `path` stops at "/a/" and
    // `below` holds "b", "c".
    while (!known.contains(path)) {
        below.prepend(boxnet::lastPathComponent(path));
        path = boxnet::parentPath(path).value_or(QStringLiteral("/"));
    }
    qint64 id = known.value(path);
    // Each level is listed just to learn the number of the next folder. In the example above,
    // "/a/" is listed to find "b", then "/a/b/" to find "c".
    for (const QString& name : std::as_const(below)) {
        BoxNetResult<clients::BoxNetListing> level = tree(id);
        if (!level) {
            out.listing = std::unexpected(level.error());
            return out;
        }
        // The name must match exactly, case included, and a file of the same name is passed over.
        const auto found = std::find_if(level->entries.cbegin(), level->entries.cend(),
                                        [&](const clients::BoxNetEntry& e) { return e.isFolder && e.name == name; });
        if (found == level->entries.cend()) {
            out.listing = std::unexpected(BoxNetError{
                BoxNetError::Refused,
                foundation::filledFormat(foundation::localizedString(QStringLiteral("%@ is not a folder.")), {name}),
                {}});
            return out;
        }
        id = found->id;
        // The slash keeps these keys in the same form as the connection's map, into which they are
        // merged later.
        path += name + QLatin1Char('/');
        out.walked.insert(path, id);
    }
    out.listing = tree(id);
    return out;
}

// A request of several client calls in a row (sign-in, the call, a second sign-in and the call
// again); destroying it cancels whichever is running. Its steps run only from answers of its
// own calls, so they never outlive it.
class Chain : public remote::Request {
public:
    // Finished calls stay here too: the next step starts from inside the previous call's answer,
    // so that call must not be destroyed at that point.
    std::vector<std::unique_ptr<clients::BoxNetCall>> calls;
    std::shared_ptr<void> keep; // what the calls read from (an upload's temporary file)
    std::function<void()> signIn;
    std::function<void(bool signedInNow)> attempt;
};

// A request of a worker's listing: its answer is dropped once it is gone.
class WorkerRequest : public remote::Request {
public:
    foundation::ReceiverGuard guard;
};

using Start = std::function<std::unique_ptr<clients::BoxNetCall>(const QString& token, clients::BoxNetDone<void>)>;

// Runs `start` with the token, signing in first when there is none and once more when the
// service no longer takes the token.
std::unique_ptr<remote::Request> withToken(const std::shared_ptr<BoxNetBackend::Connection>& d, Start start,
                                           Done<void> done, std::shared_ptr<void> keep = {})
{
    auto chain = std::make_unique<Chain>();
    chain->keep = std::move(keep);
    // The steps refer to the chain by plain pointer. Were they to own it, the chain would hold
    // itself alive through its own members, and dropping the request would no longer cancel
    // anything.
    Chain* raw = chain.get();
    raw->signIn = [d, raw, done] {
        raw->calls.push_back(d->client.startAuthorization(
            d->account.login, d->account.password, [d, raw, done](BoxNetResult<QString> won) {
                if (!won) {
                    d->signInRefused = true;
                    done(std::unexpected(loginFailed(won.error())));
                    return;
                }
                d->keepToken(*won);
                raw->attempt(true);
            }));
    };
    // `signedInNow` says whether the token was won within this request. A stored token that is
    // refused leads to a sign-in and a second attempt with true; a refusal of that one is reported
    // as a failure. So `start` runs at most twice, and must be able to run again with another
    // token.
    raw->attempt = [d, raw, done, start = std::move(start)](bool signedInNow) {
        raw->calls.push_back(start(d->account.token, [d, raw, done, signedInNow](BoxNetResult<void> result) {
            if (!result && result.error().kind == BoxNetError::NotLoggedIn && !signedInNow) {
                // The refused token is dropped before signing in, so if the sign-in fails, the
                // next request does not try it again.
                d->keepToken(QString());
                raw->signIn();
                return;
            }
            if (!result) {
                done(std::unexpected(Failure{reasonOf(result.error())}));
                return;
            }
            done({});
        }));
    };
    d->signInRefused = false;
    if (d->account.token.isEmpty())
        raw->signIn();
    else
        raw->attempt(false);
    return chain;
}

Failure notListed(const QString& address)
{
    return Failure{foundation::filledFormat(foundation::localizedString(QStringLiteral("%@ is not listed.")),
                                            {boxnet::lastPathComponent(address)})};
}

// A failure answered on a later turn, as every answer is.
std::unique_ptr<remote::Request> failLater(Failure failure, Done<void> done)
{
    // The caller does not hold the request until this returns, so answering at once would run
    // `done` too early. Destroying the request before its turn drops the answer.
    auto request = std::make_unique<WorkerRequest>();
    foundation::Receiver receiver(request->guard);
    receiver.post([failure = std::move(failure), done = std::move(done)] { done(std::unexpected(failure)); });
    return request;
}

clients::BoxNetProgress progressOf(Progress progress)
{
    // A missing callback must stay missing; wrapped in the lambda below, it would look like one
    // that can be called.
    if (!progress)
        return nullptr;
    return [progress = std::move(progress)](qint64 done, qint64 total) { progress(done, total); };
}

QString contentTypeOf(const QString& name)
{
    // A dot in first place starts no extension: "Photo.JPG" is looked up as "jpg", while ".jpg"
    // and "notes" are looked up with none. Where the lookup gives no type, the general binary type
    // is used.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString type = MyStringsExp::getMIMETypeForExtension(dot > 0 ? name.mid(dot + 1).toLower() : QString());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

} // namespace

BoxNetBackend::BoxNetBackend(BoxNetAccount account, clients::BoxNetClient client)
    : d(std::make_shared<Connection>())
{
    d->account = std::move(account);
    d->client = std::move(client);
}

BoxNetBackend::~BoxNetBackend() = default;

QString BoxNetBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    // Must spell the address just as list() does when it stores an entry's number, or the lookup
    // would miss it.
    return this->folderAddress(folderAddress) + href;
}

std::optional<QString> BoxNetBackend::parentAddress(const QString& folderAddress) const
{
    return boxnet::parentPath(folderAddress);
}

QString BoxNetBackend::folderAddress(const QString& address) const
{
    // Puts a slash at both ends: "docs" becomes "/docs/", and an empty address becomes "/". Folder
    // numbers are stored under this form.
    QString path = address.startsWith(QLatin1Char('/')) ? address : QLatin1Char('/') + address;
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

remote::EntryComparison BoxNetBackend::folderComparison(remote::SortKey key) const
{
    return boxnet::folderComparison(key);
}

remote::EntryComparison BoxNetBackend::fileComparison(remote::SortKey key) const
{
    return boxnet::fileComparison(key);
}

QString BoxNetBackend::dateText(const Entry& entry) const { return boxnet::dateText(entry); }
QString BoxNetBackend::nameText(const Entry& entry) const { return boxnet::nameText(entry); }

void BoxNetBackend::setTokenKeeper(std::function<void(const QString&)> keeper) { d->keeper = std::move(keeper); }
QString BoxNetBackend::token() const { return d->account.token; }
// Used from the next sign-in on; a listing already running keeps the copy it started with.
void BoxNetBackend::setPassword(const QString& password) { d->account.password = password; }
bool BoxNetBackend::signInRefused() const { return d->signInRefused; }

std::optional<qint64> BoxNetBackend::idOf(const QString& address) const
{
    // The match is exact, with no tidying of the address: "/docs" does not find a folder stored as
    // "/docs/".
    const auto found = d->ids.constFind(address);
    return found == d->ids.cend() ? std::nullopt : std::optional<qint64>(*found);
}

std::unique_ptr<remote::Request> BoxNetBackend::list(const QString& folderAddress, Done<QList<Entry>> done)
{
    auto request = std::make_unique<WorkerRequest>();
    const QString folder = this->folderAddress(folderAddress);
    d->signInRefused = false;
    // The worker reads copies only: the account may change or go while it runs.
    foundation::runInBackground(
        foundation::Receiver(request->guard),
        [client = d->client, account = d->account, folder, known = d->ids] {
            return listOnWorker(client, account, folder, known);
        },
        [d = d, folder, done = std::move(done)](Listed listed) {
            // The token is dealt with before the outcome, because a listing can fail after a new
            // token was won, or after the old one was lost.
            if (listed.token)
                d->keepToken(*listed.token);
            if (listed.signInRefused) {
                d->signInRefused = true;
                done(std::unexpected(loginFailed(listed.listing.error())));
                return;
            }
            if (!listed.listing) {
                done(std::unexpected(Failure{reasonOf(listed.listing.error())}));
                return;
            }
            d->ids.insert(listed.walked);
            // The listed folder's own number is stored as well, so uploads and new folders can go
            // into it right away.
            d->ids.insert(folder, listed.listing->folderId);
            QList<Entry> entries;
            for (const clients::BoxNetEntry& child : std::as_const(listed.listing->entries)) {
                std::optional<Entry> entry = boxnet::entryFor(child);
                // A child that gives no entry is neither shown nor numbered, so no later operation
                // can reach it.
                if (!entry)
                    continue;
                d->ids.insert(folder + entry->href, child.id);
                if (entry->hasThumbnail)
                    d->thumbnails.insert(folder + entry->href, QUrl(child.largeThumbnail));
                entries.append(std::move(*entry));
            }
            done(std::move(entries));
        });
    return request;
}

std::unique_ptr<remote::Request> BoxNetBackend::makeFolder(const QString& address, Done<void> done)
{
    // Only the parent needs a number. The answer brings none for the new folder, so uploading into
    // it has to wait until a listing has found it.
    const QString parent = boxnet::parentPath(address).value_or(QStringLiteral("/"));
    const std::optional<qint64> parentId = idOf(parent);
    if (!parentId)
        return failLater(notListed(parent), std::move(done));
    const QString name = boxnet::lastPathComponent(address);
    return withToken(
        d,
        [d = d, id = *parentId, name](const QString& token, clients::BoxNetDone<void> answer) {
            return d->client.startCreateFolder(token, id, name, std::move(answer));
        },
        std::move(done));
}

std::unique_ptr<remote::Request> BoxNetBackend::remove(const QString& address, Done<void> done)
{
    const std::optional<qint64> id = idOf(address);
    if (!id)
        return failLater(notListed(address), std::move(done));
    return withToken(
        d,
        [d = d, id = *id, target = targetOf(address)](const QString& token, clients::BoxNetDone<void> answer) {
            return d->client.startDeleteNode(token, target, id, std::move(answer));
        },
        std::move(done));
}

std::unique_ptr<remote::Request> BoxNetBackend::move(const QString& from, const QString& to, Done<void> done)
{
    const std::optional<qint64> id = idOf(from);
    if (!id)
        return failLater(notListed(from), std::move(done));
    const QString fromFolder = boxnet::parentPath(from).value_or(QStringLiteral("/"));
    const QString toFolder = boxnet::parentPath(to).value_or(QStringLiteral("/"));
    const clients::BoxNetTarget target = targetOf(from);
    // Renaming and moving are separate calls of the service. "/a/x.txt" to "/a/y.txt" has the
    // parent "/a/" on both sides and is a rename, which needs no number for the folder; "/a/x.txt"
    // to "/b/x.txt" is a move to the number stored for "/b/".
    if (fromFolder == toFolder) {
        return withToken(
            d,
            [d = d, id = *id, target, name = boxnet::lastPathComponent(to)](const QString& token,
                                                                             clients::BoxNetDone<void> answer) {
                return d->client.startRename(token, target, id, name, std::move(answer));
            },
            std::move(done));
    }
    const std::optional<qint64> destination = idOf(toFolder);
    if (!destination)
        return failLater(notListed(toFolder), std::move(done));
    return withToken(
        d,
        [d = d, id = *id, target, destination = *destination](const QString& token, clients::BoxNetDone<void> answer) {
            return d->client.startMove(token, target, id, destination, std::move(answer));
        },
        std::move(done));
}

std::unique_ptr<remote::Request> BoxNetBackend::uploadFile(const QString& localPath, const QString& destination,
                                                           Progress progress, Done<void> done)
{
    // Nothing has to be kept alive here, as the file belongs to the caller; it must stay in place
    // until the answer comes.
    return sendFile(localPath, destination, std::move(progress), std::move(done), {});
}

std::unique_ptr<remote::Request> BoxNetBackend::uploadData(const QByteArray& data, const QString& destination,
                                                           Progress progress, Done<void> done)
{
    // The service takes files; the bytes go through one that lasts as long as the request.
    auto file = std::make_shared<QTemporaryFile>();
    // A short write counts as a failure too. The flush is needed because the client is given only
    // the path, so bytes still in this object's buffer would be missing from the upload.
    if (!file->open() || file->write(data) != data.size() || !file->flush())
        return failLater(Failure{file->errorString()}, std::move(done));
    // The path is taken first, since the pointer to the file is moved away in the call below. The
    // request then holds the file, which is deleted from disk once its last owner goes.
    const QString path = file->fileName();
    return sendFile(path, destination, std::move(progress), std::move(done), std::move(file));
}

std::unique_ptr<remote::Request> BoxNetBackend::sendFile(const QString& localPath, const QString& destination,
                                                         Progress progress, Done<void> done, std::shared_ptr<void> keep)
{
    // The destination itself need not be listed, only its folder; the last component becomes the
    // uploaded file's name and decides its content type.
    const QString folder = boxnet::parentPath(destination).value_or(QStringLiteral("/"));
    const std::optional<qint64> folderId = idOf(folder);
    if (!folderId)
        return failLater(notListed(folder), std::move(done));
    const QString name = boxnet::lastPathComponent(destination);
    return withToken(
        d,
        [d = d, id = *folderId, localPath, name, progress = progressOf(std::move(progress))](
            const QString& token, clients::BoxNetDone<void> answer) {
            return d->client.startUpload(token, id, localPath, name, contentTypeOf(name), progress, std::move(answer));
        },
        std::move(done), std::move(keep));
}

std::unique_ptr<remote::Request> BoxNetBackend::download(const QString& source, const QString& localPath,
                                                         Progress progress, Done<void> done)
{
    // The number comes from the listing, so a file that was never listed fails here without any
    // call to the service.
    const std::optional<qint64> id = idOf(source);
    if (!id)
        return failLater(notListed(source), std::move(done));
    return withToken(
        d,
        [d = d, id = *id, localPath, progress = progressOf(std::move(progress))](const QString& token,
                                                                                  clients::BoxNetDone<void> answer) {
            return d->client.startDownload(token, id, localPath, progress, std::move(answer));
        },
        std::move(done));
}

std::unique_ptr<remote::Request> BoxNetBackend::thumbnail(const QString& address, const QString& localPath,
                                                          Done<void> done)
{
    const auto found = d->thumbnails.constFind(address);
    // A file that was listed without a picture ends here as well, with the same "not listed"
    // answer as an unknown one.
    if (found == d->thumbnails.cend())
        return failLater(notListed(address), std::move(done));
    // No token goes with it: the address is the service's own, complete.
    auto chain = std::make_unique<Chain>();
    // The chain serves only to own this one call: its sign-in and attempt steps stay unset, so a
    // refusal is reported and not retried.
    chain->calls.push_back(d->client.startThumbnail(*found, localPath, [done = std::move(done)](BoxNetResult<void> got) {
        if (!got) {
            done(std::unexpected(Failure{reasonOf(got.error())}));
            return;
        }
        done({});
    }));
    return chain;
}

std::unique_ptr<remote::Backend> makeBoxNetBackend(const Accounts& account)
{
    // An account saved without a token is accepted: the first request that needs one signs in with
    // the login and password.
    return std::make_unique<BoxNetBackend>(BoxNetAccount{account.login(), account.password(), account.authToken()},
                                           clients::BoxNetClient());
}
