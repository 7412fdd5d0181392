/*
 * Adapts the callback-style WebDAV client to the request objects that the remote browsers hold.
 * Each operation builds a request with its own client, stores the caller's callbacks in it, starts
 * the client and returns the request. Progress is passed on directly as the client reports it,
 * while the outcome is queued for the main thread and dropped if the request has been destroyed by
 * then. Address and sorting questions are answered without a client, partly by the shared WebDAV
 * rules.
 */
#include "WebDAV/WebDavBackend.h"

#include "WebDAV/WebDAV.h"
#include "WebDAV/WebDavRules.h"
#include "platform/foundation/MainThread.h"

using remote::Done;
using remote::Entry;
using remote::Failure;
using remote::Progress;

namespace {

// One request: its own client, whose callbacks become the request's result, handed over on
// a later turn of the main loop (a client refuses bad arguments inside the call), once.
class WebDavRequest : public remote::Request, public WebDAVDelegate {
public:
    // The client keeps a plain pointer to this object, so the request must stay at one address;
    // owning the client ensures that it does not outlive its delegate.
    WebDavRequest(const QString& login, const QString& password, const QString& address)
        : m_client(std::make_unique<WebDAV>(login, password, address))
    {
        m_client->setDelegate(this);
    }

    WebDAV& client() { return *m_client; }

    // One of the two expect methods must run before the client is started, because a refused
    // request calls back inside the starting call. The callback is later invoked without a check,
    // so it must not be empty.
    void expectList(Done<QList<Entry>> done) { m_listDone = std::move(done); }
    void expectChange(Done<void> done, Progress progress = nullptr)
    {
        m_done = std::move(done);
        m_progress = std::move(progress);
    }

    void listDirSuccess(const QList<Entry>& entries) override
    {
        finish([done = m_listDone, entries] { done(entries); });
    }
    void listDirFailed(const QString& error) override { failed(error); }
    void makeDirSuccess() override { succeeded(); }
    void makeDirFailed(const QString& error) override { failed(error); }
    void deleteFileSuccess() override { succeeded(); }
    void deleteFileFailed(const QString& error) override { failed(error); }
    void moveFileSuccess() override { succeeded(); }
    void moveFileFailed(const QString& error) override { failed(error); }
    void uploadFileSuccess() override { succeeded(); }
    void uploadFileFailed(const QString& error) override { failed(error); }
    void uploadDataSuccess() override { succeeded(); }
    void uploadDataFailed(const QString& error) override { failed(error); }
    void downloadFileSuccess(const QString&) override { succeeded(); }
    void downloadFileFailed(const QString& error) override { failed(error); }

    void downloadFileProgress(qint64 bytesInThisChunk) override
    {
        // The client reports single chunks but the caller expects a running total: chunks of 1000
        // and 500 bytes are passed on as 1000, then 1500. The expected length is -1 when the
        // server announced none.
        m_downloaded += bytesInThisChunk;
        if (m_progress && !m_finished)
            m_progress(m_downloaded, m_client->expectedContentLength());
    }
    void uploadFileProgress(qint64 written, qint64 expected) override
    {
        if (m_progress && !m_finished)
            m_progress(written, expected);
    }

private:
    void succeeded()
    {
        finish([done = m_done] { done({}); });
    }

    // One handler serves both kinds of request: a stored list callback marks a listing, and
    // without one the failure goes to the change callback.
    void failed(const QString& error)
    {
        if (m_listDone)
            finish([done = m_listDone, error] { done(std::unexpected(Failure{error})); });
        else
            finish([done = m_done, error] { done(std::unexpected(Failure{error})); });
    }

    // Only the first outcome counts, and setting the flag at once also silences progress while the
    // delivery waits. The queued closure holds a weak token instead of relying on this object, so
    // destroying the request before its turn cancels the delivery. It also carries its own copy of
    // the callback, which may therefore destroy the request while running.
    void finish(std::function<void()> deliver)
    {
        if (m_finished)
            return;
        m_finished = true;
        foundation::performOnMainThread(
            [token = std::weak_ptr<int>(m_alive), deliver = std::move(deliver)] {
                if (!token.expired())
                    deliver();
            },
            false);
    }

    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::unique_ptr<WebDAV> m_client;
    Done<QList<Entry>> m_listDone;
    Done<void> m_done;
    Progress m_progress;
    qint64 m_downloaded = 0;
    bool m_finished = false;
};

} // namespace

WebDavBackend::WebDavBackend(QString login, QString password, QString address)
    : m_login(std::move(login))
    , m_password(std::move(password))
    , m_address(std::move(address))
{
}

QString WebDavBackend::entryAddress(const QString& folderAddress, const QString& href) const
{
    QString folder = folderAddress;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    qsizetype start = 0;
    while (start < href.size() && href.at(start) == QLatin1Char('/'))
        ++start;
    return folder + QLatin1Char('/') + href.mid(start);
}

std::optional<QString> WebDavBackend::parentAddress(const QString& folderAddress) const
{
    return WebDavRules::parentAddress(folderAddress, m_login);
}

// Adds the final "/" that the client's listing requires; an address that already ends in one is
// returned unchanged.
QString WebDavBackend::folderAddress(const QString& address) const
{
    return address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
}

remote::EntryComparison WebDavBackend::folderComparison(remote::SortKey key) const
{
    return WebDavRules::folderComparison(key);
}

remote::EntryComparison WebDavBackend::fileComparison(remote::SortKey key) const
{
    return WebDavRules::fileComparison(key);
}

// The caller must keep the returned request until `done` runs: destroying it cancels the client's
// work and drops a queued result. Even a listing refused at once reports after this method has
// returned, so the caller has had the chance to store the request first.
std::unique_ptr<remote::Request> WebDavBackend::list(const QString& folderAddress, Done<QList<Entry>> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectList(std::move(done));
    request->client().listDir(folderAddress);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::makeFolder(const QString& address, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done));
    request->client().makeDir(address);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::remove(const QString& address, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done));
    request->client().deleteFile(address);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::move(const QString& from, const QString& to, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done));
    request->client().moveFile(from, to);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::uploadFile(const QString& localPath, const QString& destination,
                                                           Progress progress, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done), std::move(progress));
    request->client().uploadFile(localPath, destination);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::uploadData(const QByteArray& data, const QString& destination,
                                                           Progress progress, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done), std::move(progress));
    request->client().uploadData(data, destination);
    return request;
}

std::unique_ptr<remote::Request> WebDavBackend::download(const QString& source, const QString& localPath,
                                                         Progress progress, Done<void> done)
{
    auto request = std::make_unique<WebDavRequest>(m_login, m_password, m_address);
    request->expectChange(std::move(done), std::move(progress));
    // The client takes the local path first, the reverse of this method's own order; both are
    // strings, so a swap would still compile.
    request->client().downloadFile(localPath, source);
    return request;
}
