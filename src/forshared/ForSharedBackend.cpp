#include "forshared/ForSharedBackend.h"

#include "core/Entities.h"
#include "core/MyStringsExpFileTypes.h"
#include "forshared/ForSharedRules.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "remote/RemotePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>

using fourshared::File;
using fourshared::ForSharedCall;
using fourshared::ForSharedError;
using fourshared::ForSharedResult;
using remote::Entry;
using remote::Failure;

namespace forshared {

std::optional<Entry> entryFor(const File& file)
{
    const QString& name = file.name();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return std::nullopt;
    Entry row;
    row.href = file.isDir() ? name + QLatin1Char('/') : name;
    if (file.isDir())
        row.sizeText = QString::number(file.size());
    else
        row.contentLength = QString::number(file.size());
    if (file.date())
        row.lastModified = file.date()->toUTC().toString(Qt::ISODate);
    if (file.isDir() && file.isShared())
        row.icon = QStringLiteral("folder_user");
    row.link = file.link();
    // The service draws a preview of pictures and videos, which their rows show.
    static const QSet<QString> drawn{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg", "ico",
                                     "cur", "xbm", "mov", "mp4", "mpv", "3gp", "avi"};
    row.hasThumbnail = !file.isDir() && drawn.contains(row.extension().toLower());
    return row;
}

} // namespace forshared

struct ForSharedBackend::Folders {
    // Path -> the record listed under it.
    QHash<QString, File> records;
    bool isLoggedIn = false;

    const File* find(const QString& path) const
    {
        const auto it = records.constFind(path);
        return it == records.cend() ? nullptr : &*it;
    }
};

struct ForSharedBackend::Walk {
    fourshared::ForSharedClient client;
    // The folder this backend's screen shows: what it last listed.
    QString shown;
};

namespace {

QString localized(const char* english) { return foundation::localizedString(QString::fromLatin1(english)); }

QString noRecordText() { return localized("Error of requesting account files"); }

// A failure as the browser shows it. `refusal` words what the service said no with.
Failure failureOf(const ForSharedError& error, const char* refusal = "Login error: %@")
{
    switch (error.kind) {
    case ForSharedError::Network:
    case ForSharedError::TimedOut:
        return {foundation::filledFormat(localized("Listing Failed. %@"), {error.reason})};
    case ForSharedError::BadReply: return {localized("Soap response parsing error")};
    case ForSharedError::NoRecord: return {noRecordText()};
    case ForSharedError::Refused: return {foundation::filledFormat(localized(refusal), {error.refusal})};
    }
    return {error.reason};
}

// The folder holding a path, ending in "/" ("/Work/a.txt" and "/Work/2011/" are in "/Work/").
QString parentOf(const QString& path)
{
    const QString trimmed = remote::withoutTrailingSlashes(path);
    return trimmed.left(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// A request of one call or of several in a row: destroying it cancels the call in flight.
struct Chain : remote::Request {
    std::unique_ptr<ForSharedCall> call;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~Chain() override { *alive = false; }

    // The next call of the row. The one that has answered goes on a later turn: this may run
    // inside its callback.
    void next(std::unique_ptr<ForSharedCall> following)
    {
        if (call)
            QTimer::singleShot(0, [old = std::shared_ptr<ForSharedCall>(std::move(call))] {});
        call = std::move(following);
    }
    // Answers on a later turn, unless the request has gone by then.
    template <typename T>
    void failLater(remote::Done<T> done, QString text)
    {
        QTimer::singleShot(0, [alive = std::weak_ptr<bool>(alive), done, text] {
            if (const auto live = alive.lock(); live && *live)
                done(std::unexpected(Failure{text}));
        });
    }
};

// What a call that succeeds with nothing to say answers.
template <typename T>
std::function<void(ForSharedResult<T>)> answered(remote::Done<void> done, const char* refusal = "Login error: %@")
{
    return [done, refusal](ForSharedResult<T> result) {
        if (!result)
            done(std::unexpected(failureOf(result.error(), refusal)));
        else
            done({});
    };
}

} // namespace

ForSharedBackend::ForSharedBackend(fourshared::ForSharedClient client)
    : m_folders(std::make_shared<Folders>())
    , m_walk(std::make_shared<Walk>(Walk{std::move(client), QString()}))
{
}

ForSharedBackend::~ForSharedBackend() = default;

void ForSharedBackend::shareFoldersWith(const ForSharedBackend& browser)
{
    m_folders = browser.m_folders;
    m_walk->shown = browser.m_walk->shown;
}

QString ForSharedBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    return this->folderAddress(folderAddress) + href;
}

std::optional<QString> ForSharedBackend::parentAddress(const QString& folderAddress) const
{
    const QString folder = this->folderAddress(folderAddress);
    if (folder == QLatin1String("/"))
        return std::nullopt;
    if (const File* record = m_folders->find(folder); record && record->parentId() <= 0)
        return std::nullopt;
    return parentOf(folder);
}

QString ForSharedBackend::folderAddress(const QString& address) const
{
    QString folder = address.startsWith(QLatin1Char('/')) ? address : QLatin1Char('/') + address;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

remote::EntryComparison ForSharedBackend::folderComparison(remote::SortKey key) const
{
    return forshared::folderComparison(key);
}

remote::EntryComparison ForSharedBackend::fileComparison(remote::SortKey key) const
{
    return forshared::fileComparison(key);
}

QString ForSharedBackend::dateText(const Entry& entry) const { return forshared::dateText(entry); }

QString ForSharedBackend::nameText(const Entry& entry) const { return forshared::nameText(entry); }

std::unique_ptr<remote::Request> ForSharedBackend::list(const QString& folderAddress,
                                                        remote::Done<QList<Entry>> done)
{
    auto chain = std::make_unique<Chain>();
    Chain* c = chain.get(); // the callbacks run only while the chain holds their call
    const QString folder = this->folderAddress(folderAddress);
    std::shared_ptr<Folders> folders = m_folders;
    std::shared_ptr<Walk> walk = m_walk;

    // The folder's entries, each known by its path from then on.
    auto readItems = [c, folders, walk, folder, done](const File& record) {
        c->next(walk->client.startGetItems(record.Id(), [folders, walk, folder, done](ForSharedResult<QList<File>> items) {
            if (!items) {
                done(std::unexpected(failureOf(items.error())));
                return;
            }
            QList<Entry> rows;
            for (const File& file : std::as_const(*items)) {
                if (const std::optional<Entry> row = forshared::entryFor(file)) {
                    folders->records.insert(folder + row->href, file);
                    rows << *row;
                }
            }
            walk->shown = folder;
            done(rows);
        }));
    };
    // The folder's own record, asked for afresh, then its entries.
    auto described = [folders, folder, done, readItems](ForSharedResult<File> record) {
        if (!record) {
            done(std::unexpected(failureOf(record.error())));
            return;
        }
        folders->records.insert(folder, *record);
        readItems(*record);
    };
    auto signedIn = [c, folders, walk, folder, done, readItems, described] {
        const File* known = folders->find(folder);
        const bool isAbove = walk->shown.size() > folder.size() && walk->shown.startsWith(folder);
        if (!known && folder == QLatin1String("/"))
            c->next(walk->client.startGetRoot(described));
        else if (!known)
            c->failLater(done, noRecordText());
        else if (isAbove)
            c->next(walk->client.startGetDirInfo(known->Id(), described));
        else
            readItems(*known);
    };
    if (folders->isLoggedIn) {
        signedIn();
        return chain;
    }
    c->next(walk->client.startLogin([folders, done, signedIn](ForSharedResult<void> result) {
        if (!result) {
            done(std::unexpected(failureOf(result.error())));
            return;
        }
        folders->isLoggedIn = true;
        signedIn();
    }));
    return chain;
}

std::unique_ptr<remote::Request> ForSharedBackend::makeFolder(const QString& address, remote::Done<void> done)
{
    auto chain = std::make_unique<Chain>();
    const QString path = folderAddress(address);
    const File* parent = m_folders->find(parentOf(path));
    if (!parent) {
        chain->failLater(done, noRecordText());
        return chain;
    }
    chain->next(m_walk->client.startCreateNewFolder(parent->Id(), remote::lastPathComponent(path),
                                                    answered<qint64>(done, "Login error: %d")));
    return chain;
}

std::unique_ptr<remote::Request> ForSharedBackend::remove(const QString& address, remote::Done<void> done)
{
    auto chain = std::make_unique<Chain>();
    if (const File* record = m_folders->find(address))
        chain->next(m_walk->client.startDelete(*record, answered<void>(done)));
    else
        chain->failLater(done, noRecordText());
    return chain;
}

std::unique_ptr<remote::Request> ForSharedBackend::move(const QString& from, const QString& to, remote::Done<void> done)
{
    auto chain = std::make_unique<Chain>();
    const File* record = m_folders->find(from);
    const QString into = parentOf(to);
    const File* target = m_folders->find(into);
    if (!record || !target) {
        chain->failLater(done, noRecordText());
        return chain;
    }
    if (into == parentOf(from)) {
        chain->next(m_walk->client.startRename(*record, remote::lastPathComponent(to),
                                               answered<void>(done, "Login error: %d")));
        return chain;
    }
    QList<qint64> files, folders;
    (record->isDir() ? folders : files) << record->Id();
    chain->next(m_walk->client.startPasteFilesDirs(target->Id(), files, folders, answered<void>(done)));
    return chain;
}

std::unique_ptr<remote::Request> ForSharedBackend::moveTogether(const QStringList& from, const QString& folderAddress,
                                                                remote::Done<void> done)
{
    auto chain = std::make_unique<Chain>();
    const File* target = m_folders->find(this->folderAddress(folderAddress));
    QList<qint64> files, folders;
    for (const QString& path : from) {
        const File* record = m_folders->find(path);
        if (!record || !target) {
            chain->failLater(done, noRecordText());
            return chain;
        }
        (record->isDir() ? folders : files) << record->Id();
    }
    chain->next(m_walk->client.startPasteFilesDirs(target->Id(), files, folders, answered<void>(done)));
    return chain;
}

namespace {

// What the upload's preparing steps and the move after it answer when the service says no.
constexpr const char* kNoSpace = "Not enough space";
constexpr const char* kTooBig = "Too big File";
constexpr const char* kSomethingWrong = "Something goes wrong";
constexpr const char* kNoUploadHere = "You can't upload to this directory";

// A failure of a step whose refusal has words of its own; an unreadable reply and a transport
// failure read as for every call.
Failure stepFailure(const ForSharedError& error, const char* refusal)
{
    if (error.kind == ForSharedError::Refused)
        return {localized(refusal)};
    return failureOf(error);
}

// A transfer of bytes outside SOAP (the form post, a download): whatever went wrong, no SOAP was
// read, so the reason is the transport's or the status's.
Failure transferFailure(const ForSharedError& error)
{
    return {foundation::filledFormat(localized("Listing Failed. %@"), {error.reason})};
}

// An upload's chain of calls. Once the service has started a file for it, the file goes again
// unless the post brought it whole: a failure removes it before it is told, and a chain dropped
// meanwhile (the user's Cancel) removes it on its way out, so the account keeps no empty file.
struct UploadChain : Chain {
    explicit UploadChain(fourshared::ForSharedClient client)
        : client(std::move(client))
    {
    }
    ~UploadChain() override
    {
        call.reset(); // stops a post under way before its file is removed
        if (!started)
            return;
        auto holder = std::make_shared<std::unique_ptr<ForSharedCall>>();
        *holder = client.startDelete(startedFile(), [holder](ForSharedResult<void>) {
            QTimer::singleShot(0, [holder] { holder->reset(); });
        });
    }
    File startedFile() const { return File(*started, 0, {}, QString(), 0, QString(), false, false); }

    // Tells the failure once the started file, if any, has been removed.
    void fail(const remote::Done<void>& done, Failure failure)
    {
        if (!started) {
            done(std::unexpected(std::move(failure)));
            return;
        }
        const File file = startedFile();
        started.reset();
        next(client.startDelete(file, [done, failure](ForSharedResult<void>) { done(std::unexpected(failure)); }));
    }

    fourshared::ForSharedClient client;
    std::optional<qint64> started;
    // Kept while the chain runs: the file a photo's or a song's bytes were written to.
    std::unique_ptr<QTemporaryFile> workFile;
};

} // namespace

std::unique_ptr<remote::Request> ForSharedBackend::uploadFile(const QString& localPath, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done)
{
    auto chain = std::make_unique<UploadChain>(m_walk->client);
    UploadChain* c = chain.get(); // the callbacks run only while the chain holds their call
    const File* folder = m_folders->find(parentOf(destination));
    const QFileInfo source(localPath);
    if (!folder) {
        chain->failLater(done, noRecordText());
        return chain;
    }
    if (!source.isFile() || !source.isReadable()) {
        chain->failLater(done, foundation::filledFormat(localized("cannot read file %@"), {source.fileName()}));
        return chain;
    }
    const File target = *folder;
    const QString name = remote::lastPathComponent(destination);
    const qint64 size = source.size();
    const fourshared::ForSharedClient& client = c->client;

    // After the post, outside the top folder, the file the service made in the top is moved in.
    auto posted = [c, target, done](qint64 fileId) {
        if (target.parentId() <= 0) {
            done({});
            return;
        }
        c->next(c->client.startPasteFilesDirs(target.Id(), {fileId}, {}, answered<void>(done)));
    };
    auto formAddress = [c, localPath, name, progress, done, posted](ForSharedResult<QUrl> url, qint64 fileId) {
        if (!url)
            return c->fail(done, stepFailure(url.error(), kNoUploadHere));
        const QString type = MyStringsExp::getMIMETypeForExtension(QFileInfo(name).suffix().toLower());
        c->next(c->client.startFormUpload(*url, fileId, localPath, name, type, progress,
                                          [c, done, posted](ForSharedResult<qint64> id) {
                                              // A failed post removed its file itself.
                                              c->started.reset();
                                              if (!id)
                                                  return done(std::unexpected(transferFailure(id.error())));
                                              posted(*id);
                                          }));
    };
    auto dataCenter = [c, done, formAddress](ForSharedResult<qint64> centre, const QString& key, qint64 fileId) {
        if (!centre)
            return c->fail(done, stepFailure(centre.error(), kSomethingWrong));
        c->next(c->client.startGetUploadFormUrl(*centre, key, [formAddress, fileId](ForSharedResult<QUrl> url) {
            formAddress(std::move(url), fileId);
        }));
    };
    auto sessionKey = [c, done, dataCenter](ForSharedResult<QString> key, qint64 fileId) {
        if (!key)
            return c->fail(done, stepFailure(key.error(), kNoUploadHere));
        c->next(c->client.startGetNewFileDataCenter(
            [dataCenter, key = *key, fileId](ForSharedResult<qint64> centre) { dataCenter(std::move(centre), key, fileId); }));
    };
    auto fileStarted = [c, done, sessionKey](ForSharedResult<qint64> fileId) {
        if (!fileId)
            return done(std::unexpected(stepFailure(fileId.error(), kSomethingWrong)));
        c->started = *fileId;
        c->next(c->client.startCreateUploadSessionKey(
            [sessionKey, id = *fileId](ForSharedResult<QString> key) { sessionKey(std::move(key), id); }));
    };
    // The account's free space and its largest file, each judged against the file's real size.
    auto room = [c, size, done](const char* refusal, auto then) {
        return [c, size, done, refusal, then](ForSharedResult<qint64> answer) {
            if (!answer)
                return done(std::unexpected(failureOf(answer.error())));
            if (!fourshared::ForSharedClient::hasRoomFor(*answer, size))
                return done(std::unexpected(Failure{localized(refusal)}));
            then();
        };
    };
    auto limit = room(kTooBig, [c, name, size, fileStarted] {
        c->next(c->client.startUploadStartFile(name, size, fileStarted));
    });
    chain->next(client.startGetFreeSpace(room(kNoSpace, [c, limit] { c->next(c->client.startGetMaxFileSize(limit)); })));
    return chain;
}

std::unique_ptr<remote::Request> ForSharedBackend::uploadData(const QByteArray& data, const QString& destination,
                                                              remote::Progress progress, remote::Done<void> done)
{
    // The form post streams from a file: bytes in memory go through a work file of their own.
    const QString folder = foundation::temporaryDirectory();
    QDir().mkpath(folder);
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/upload-XXXXXX"));
    if (!file->open() || file->write(data) != data.size() || !file->flush()) {
        auto chain = std::make_unique<Chain>();
        chain->failLater(done, foundation::filledFormat(localized("cannot read file %@"),
                                                        {remote::lastPathComponent(destination)}));
        return chain;
    }
    file->close();
    std::unique_ptr<remote::Request> request = uploadFile(file->fileName(), destination, std::move(progress), std::move(done));
    if (auto* chain = dynamic_cast<UploadChain*>(request.get()))
        chain->workFile = std::move(file);
    return request;
}

namespace {

// "getDirectLink" of the file listed at `address`, as the chain's call.
void askDirectLink(Chain& chain, const fourshared::ForSharedClient& client, const File* record,
                   remote::Done<QUrl> done)
{
    if (!record) {
        chain.failLater(done, noRecordText());
        return;
    }
    chain.next(client.startGetDirectLink(record->link(), [done](ForSharedResult<QUrl> url) {
        if (!url)
            return done(std::unexpected(stepFailure(url.error(), "getFileDownloadLinkResult error")));
        done(*url);
    }));
}

} // namespace

const File* ForSharedBackend::recordAt(const QString& address) const { return m_folders->find(address); }

std::unique_ptr<remote::Request> ForSharedBackend::download(const QString& source, const QString& localPath,
                                                            remote::Progress progress, remote::Done<void> done)
{
    auto chain = std::make_unique<Chain>();
    Chain* c = chain.get(); // the callbacks run only while the chain holds their call
    const File* record = m_folders->find(source);
    const qint64 listedSize = record ? record->size() : 0;
    std::shared_ptr<Walk> walk = m_walk;
    askDirectLink(*chain, walk->client, record, [c, walk, localPath, listedSize, progress, done](remote::Result<QUrl> url) {
        if (!url)
            return done(std::unexpected(url.error()));
        // Without a length from the server, the size the listing gave measures the progress.
        auto measured = [progress, listedSize](qint64 received, qint64 total) {
            if (progress)
                progress(received, total < 0 && listedSize > 0 ? listedSize : total);
        };
        c->next(walk->client.startDownload(*url, localPath, measured, [done](ForSharedResult<void> result) {
            if (!result)
                return done(std::unexpected(transferFailure(result.error())));
            done({});
        }));
    });
    return chain;
}

std::unique_ptr<remote::Backend> makeForSharedBackend(const Accounts& account)
{
    return std::make_unique<ForSharedBackend>(fourshared::ForSharedClient(account.login(), account.password()));
}
