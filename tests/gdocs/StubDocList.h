/*
 * Every request takes the same path: its method builds a log line and a closure that does the
 * work, then hands both to answer(), which logs the line, picks a failure if one is armed, and
 * queues a zero timer. The closure runs when the timer fires, so the entry list changes at answer
 * time, not at call time, and a test must let the event loop turn before it sees a result.
 * Failures and stale ETags are decided at call time, and a refused request's closure does not run.
 * The call handles and the spreadsheet service keep plain pointers to the stub, so it must outlive
 * them.
 */
#pragma once
// An in-memory document list standing in for the service: entries with their parent folders,
// answers on a later turn (never after their call is destroyed), a log of every request as
// "METHOD what", ETags that change with every change and are compared as the service compares
// them, and failures on demand.
#include "gdocs/DocListService.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace gdocstest {

using gdocs::GoogleDocsEntry;
using gdocs::GoogleDocsError;

inline const QString kFeeds = QStringLiteral("http://docs.test/feeds/default/private/full/");

// A folder's address as parent links and post links carry it.
inline QUrl folderAddress(const QString& resourceId)
{
    // The id is percent-encoded so that its colon stays inside one path segment: "folder:1" ends
    // the address as "folder%3A1". Code that reads an id back takes a segment of the fully decoded
    // path, which gives "folder:1" again.
    return QUrl(kFeeds + QString::fromLatin1(QUrl::toPercentEncoding(resourceId)));
}

class StubDocList : public gdocs::DocListService {
public:
    // A new entry at the top level (no parent) or in the folders named by their resource ids.
    GoogleDocsEntry& add(const QString& kind, const QString& title, const QStringList& parents = {},
                         const QString& updated = QStringLiteral("2020-01-01T00:00:00Z"), bool starred = false)
    {
        // The serial is shared by all kinds, so a folder added first is "folder:1" and a document
        // added next is "document:2". Parents must be added before their children, because the
        // link's title is looked up here and would be empty for an unknown id. The returned
        // reference points into the list and holds only until entries are next added or removed.
        GoogleDocsEntry e;
        const QString rid = kind + QLatin1Char(':') + QString::number(++m_serial);
        e.id = QStringLiteral("http://docs.test/feeds/id/") + rid;
        e.resourceId = rid;
        e.kind = kind;
        e.isFolder = kind == QLatin1String("folder");
        e.title = title;
        e.starred = starred;
        e.updated = QDateTime::fromString(updated, Qt::ISODate);
        e.etag = etag();
        e.editLink = folderAddress(rid);
        for (const QString& p : parents)
            e.parentLinks.append({folderAddress(p), titleOf(p)});
        m_entries.append(e);
        return m_entries.last();
    }
    // Null when no entry has the id. The pointer is into the entry list, so use it before anything
    // adds or removes entries.
    const GoogleDocsEntry* find(const QString& rid) const
    {
        for (const GoogleDocsEntry& e : m_entries)
            if (e.resourceId == rid)
                return &e;
        return nullptr;
    }
    QString titleOf(const QString& rid) const { return find(rid) ? find(rid)->title : QString(); }
    // The folders (resource ids) an entry is in.
    QStringList parentsOf(const QString& rid) const
    {
        // The id is the last segment of each parent link's decoded path. An unknown entry gives an
        // empty list, the same as an entry at the top level.
        QStringList out;
        if (const GoogleDocsEntry* e = find(rid))
            for (const auto& link : e->parentLinks)
                out << link.href.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
        return out;
    }

    // The next request whose log line starts with `prefix` fails so.
    void failNext(const QString& prefix, GoogleDocsError error) { m_failures.insert(prefix, error); }
    // The top level's feed also lists the entries inside folders (the browser must filter them).
    bool rootListsEverything = false;

    // Lines are added when the call is made, so requests that later fail or are cancelled are here
    // too.
    QStringList log;
    QString login, password;
    // Calls destroyed before they answered.
    int cancelled = 0;

    void setUserCredentials(const QString& l, const QString& p) override
    {
        login = l;
        password = p;
    }
    QUrl entryURL(const QString& resourceId) const override { return folderAddress(resourceId); }

    gdocs::CallHandle fetchDocList(const QString& folderId, gdocs::GoogleDocsDone<gdocs::GoogleDocsFeed> done) override
    {
        // The feed is built when the answer is due, so it shows changes made between the call and
        // the answer.
        return answer(QStringLiteral("GET ") + folderId, std::move(done), [this, folderId] {
            gdocs::GoogleDocsFeed feed;
            // The folder id sits just before "contents" in this address, which is where
            // insertEntry() looks for it.
            feed.postLink = QUrl(folderAddress(folderId).toString() + QStringLiteral("/contents"));
            for (const GoogleDocsEntry& e : m_entries) {
                // No entry stands for the top level: an entry is there when it has no parent
                // links. Any other folder is matched by id against the entry's links, so an entry
                // in two folders is listed in both.
                const bool inIt = folderId == QLatin1String("root")
                                      ? (e.parentLinks.isEmpty() || rootListsEverything)
                                      : parentsOf(e.resourceId).contains(folderId);
                if (inIt)
                    feed.entries.append(e);
            }
            feed.pages = 1;
            return feed;
        });
    }
    gdocs::CallHandle insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry,
                                  gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
    {
        // The second segment from the end: ".../full/folder%3A1/contents" gives "folder:1", and
        // ".../full/root/contents" gives "root".
        const QString folderId = feedURL.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -2, -2);
        // An entry without an id asks for a new one to be created; an entry with an id is an
        // existing one being put into a further folder.
        const bool isNew = entry.id.isEmpty();
        const QString line = isNew ? QStringLiteral("POST %1 new %2 %3").arg(folderId, entry.kind, entry.title)
                                   : QStringLiteral("POST %1 %2").arg(folderId, entry.resourceId);
        return answer(line, std::move(done), [this, folderId, entry, isNew]() -> GoogleDocsEntry {
            const QStringList parents = folderId == QLatin1String("root") ? QStringList() : QStringList{folderId};
            // Only the kind, title and folder are taken from the request; the id, links and ETag
            // are made afresh, and the star and date are the defaults of add().
            if (isNew)
                return add(entry.kind, entry.title, parents);
            for (GoogleDocsEntry& e : m_entries)
                if (e.id == entry.id) {
                    // The new link is added beside those already there, so this is not a move: the
                    // entry stays in its other folders until deleteResource() takes it out of
                    // them.
                    e.parentLinks.append({folderAddress(folderId), titleOf(folderId)});
                    e.etag = etag();
                    return e;
                }
            return entry;
        });
    }
    gdocs::CallHandle updateEntry(const GoogleDocsEntry& entry, gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
    {
        const QString line = QStringLiteral("PUT %1 %2 %3 %4")
                                 .arg(entry.resourceId, entry.title, entry.starred ? "starred" : "unstarred", entry.etag);
        // The ETag is compared when the call is made. If the entry still has "e1", a PUT carrying
        // "e1" passes and gives it a new ETag; another PUT still carrying "e1" after that is
        // answered with 412. The failure is armed under the whole log line, which answer() looks
        // up straight away. An unknown id has nothing to compare and raises no conflict.
        if (const GoogleDocsEntry* current = find(entry.resourceId); current && current->etag != entry.etag)
            failNext(line, {GoogleDocsError::HTTPStatus, 412, QStringLiteral("412 Precondition Failed")});
        return answer(line, std::move(done), [this, entry]() -> GoogleDocsEntry {
            for (GoogleDocsEntry& e : m_entries)
                if (e.resourceId == entry.resourceId) {
                    // Only the title and the star are taken over; other differences in the sent
                    // entry, such as its parent links, are ignored. The reply is the stored entry,
                    // whose new ETag the caller needs for its next change.
                    e.title = entry.title;
                    e.starred = entry.starred;
                    e.etag = etag();
                    return e;
                }
            return entry;
        });
    }
    gdocs::CallHandle deleteResource(const QUrl& url, const QString& etag, gdocs::GoogleDocsDone<void> done) override
    {
        // ".../full/<rid>" deletes the entry; ".../full/<folder>/contents/<rid>" takes it out.
        const QString path = url.path(QUrl::FullyDecoded);
        // For ".../full/folder%3A1/contents/document%3A2" the last segment is the entry
        // "document:2", the one before it marks a membership, and the third from the end is the
        // folder "folder:1".
        const QString rid = path.section(QLatin1Char('/'), -1);
        const bool membership = path.section(QLatin1Char('/'), -2, -2) == QLatin1String("contents");
        const QString folderId = membership ? path.section(QLatin1Char('/'), -3, -3) : QString();
        const QString line = membership ? QStringLiteral("DELETE %1 from %2 %3").arg(rid, folderId, etag)
                                        : QStringLiteral("DELETE %1 %2").arg(rid, etag);
        if (const GoogleDocsEntry* current = find(rid); current && current->etag != etag)
            failNext(line, {GoogleDocsError::HTTPStatus, 412, QStringLiteral("412 Precondition Failed")});
        return answer(line, std::move(done), [this, rid, membership, folderId] {
            for (qsizetype i = 0; i < m_entries.size(); ++i) {
                GoogleDocsEntry& e = m_entries[i];
                if (e.resourceId != rid)
                    continue;
                if (!membership) {
                    // Removal shifts the later entries and leaves the reference and index stale,
                    // so the loop ends here.
                    m_entries.removeAt(i);
                    return;
                }
                // When the last link goes, the entry has no parents and so shows up at the top
                // level.
                e.parentLinks.removeIf([&](const gdocs::GoogleDocsLink& l) {
                    return l.href.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1) == folderId;
                });
                // The qualifier is needed because the method's own parameter named etag hides the
                // member function.
                e.etag = this->etag();
                return;
            }
        });
    }
    gdocs::CallHandle fetchFile(const QUrl& url, const QString& targetPath, clients::GoogleDocsProgress progress,
                                gdocs::GoogleDocsDone<void> done) override
    {
        return fetchFileLogged(QString(), url, targetPath, std::move(progress), std::move(done));
    }
    // "UPLOAD <title> <kind> <type> <slug> key=value ...": the new entry lands at the top level,
    // as the service puts it; progress is told once, the whole file sent.
    gdocs::CallHandle uploadFile(const gdocs::GoogleDocsUpload& upload, clients::GoogleDocsProgress progress,
                                 gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
    {
        QStringList line{QStringLiteral("UPLOAD"), upload.title, upload.kind, upload.mimeType, upload.slug};
        for (const auto& [key, value] : upload.query)
            line << key + QLatin1Char('=') + value;
        // Recorded at the call, while the bytes are recorded at the answer. After one refused
        // upload and one that succeeds, this list has two items and uploadedBytes has one, so the
        // two cannot be paired by index.
        uploadedFiles << upload.filePath;
        return answer(line.join(QLatin1Char(' ')), std::move(done),
                      [this, upload, progress = std::move(progress)]() -> GoogleDocsEntry {
                          // What was sent, read as the service reads it: before the sender's
                          // work file goes.
                          QFile file(upload.filePath);
                          // A file that cannot be opened is recorded as empty bytes, which keeps
                          // one item for each upload that was carried out.
                          uploadedBytes << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
                          const qint64 size = uploadedBytes.last().size();
                          if (progress)
                              progress(size, size);
                          return add(upload.kind, upload.title);
                      });
    }
    // "SIGNIN wise"; the service it answers logs here, its fetches as "wise GET <address>".
    gdocs::CallHandle signInSpreadsheets(gdocs::GoogleDocsDone<std::unique_ptr<gdocs::DocListService>> done) override
    {
        return answer(QStringLiteral("SIGNIN wise"), std::move(done), [this]() -> std::unique_ptr<gdocs::DocListService> {
            return std::make_unique<Spreadsheets>(this);
        });
    }
    // The files uploads were given, in order, and the bytes each sent (a refused upload sent
    // none).
    QStringList uploadedFiles;
    QList<QByteArray> uploadedBytes;

private:
    // The second service of a spreadsheet export: its requests are the stub's, logged apart.
    class Spreadsheets final : public gdocs::DocListService {
    public:
        explicit Spreadsheets(StubDocList* stub)
            : m_stub(stub)
        {
        }
        void setUserCredentials(const QString& l, const QString& p) override { m_stub->setUserCredentials(l, p); }
        QUrl entryURL(const QString& resourceId) const override { return m_stub->entryURL(resourceId); }
        gdocs::CallHandle fetchDocList(const QString& folderId,
                                       gdocs::GoogleDocsDone<gdocs::GoogleDocsFeed> done) override
        {
            return m_stub->fetchDocList(folderId, std::move(done));
        }
        gdocs::CallHandle insertEntry(const QUrl& feedURL, const GoogleDocsEntry& entry,
                                      gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
        {
            return m_stub->insertEntry(feedURL, entry, std::move(done));
        }
        gdocs::CallHandle updateEntry(const GoogleDocsEntry& entry, gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
        {
            return m_stub->updateEntry(entry, std::move(done));
        }
        gdocs::CallHandle deleteResource(const QUrl& url, const QString& etag, gdocs::GoogleDocsDone<void> done) override
        {
            return m_stub->deleteResource(url, etag, std::move(done));
        }
        gdocs::CallHandle fetchFile(const QUrl& url, const QString& targetPath, clients::GoogleDocsProgress progress,
                                    gdocs::GoogleDocsDone<void> done) override
        {
            return m_stub->fetchFileLogged(QStringLiteral("wise "), url, targetPath, std::move(progress),
                                           std::move(done));
        }
        gdocs::CallHandle uploadFile(const gdocs::GoogleDocsUpload& upload, clients::GoogleDocsProgress progress,
                                     gdocs::GoogleDocsDone<GoogleDocsEntry> done) override
        {
            return m_stub->uploadFile(upload, std::move(progress), std::move(done));
        }
        gdocs::CallHandle signInSpreadsheets(gdocs::GoogleDocsDone<std::unique_ptr<gdocs::DocListService>> done) override
        {
            return m_stub->signInSpreadsheets(std::move(done));
        }

    private:
        StubDocList* m_stub;
    };

    // The prefix comes before the verb, so a failure armed for "GET " does not catch a line that
    // starts with "wise GET ". The file's content is made from the address, which lets a test tell
    // which address was fetched into which file. A refused fetch writes nothing and reports no
    // progress.
    gdocs::CallHandle fetchFileLogged(const QString& prefix, const QUrl& url, const QString& targetPath,
                                      clients::GoogleDocsProgress progress, gdocs::GoogleDocsDone<void> done)
    {
        return answer(prefix + QStringLiteral("GET ") + url.toString(), std::move(done),
                      [url, targetPath, progress = std::move(progress)] {
                          const QByteArray bytes = "bytes of " + url.toEncoded();
                          QFile file(targetPath);
                          if (file.open(QIODevice::WriteOnly))
                              file.write(bytes);
                          if (progress)
                              progress(bytes.size(), bytes.size());
                      });
    }

    // The handle the caller holds. Destroying it is how a call is cancelled: the queued timer
    // stays, but finds the flag false and does nothing.
    struct Alive : gdocs::GoogleDocsCall {
        explicit Alive(StubDocList* stub)
            : owner(stub)
        {
        }
        ~Alive() override
        {
            if (!answered)
                ++owner->cancelled;
            *flag = false;
        }
        StubDocList* owner;
        bool answered = false;
        // Shared with the timer's closure, so it can still be read after this object is gone.
        std::shared_ptr<bool> flag = std::make_shared<bool>(true);
    };

    // The quotes are part of the value: the first ETag is "e1" with its quotes, and they appear in
    // the log lines too. The counter only goes up, so a later change does not bring back an
    // earlier ETag.
    QString etag() { return QStringLiteral("\"e%1\"").arg(++m_etags); }

    // T is what the caller is given and make is the work that produces it. The line, the failure
    // and the handle are settled now; the work and the caller's callback wait for the timer.
    template <typename T, typename Make>
    gdocs::CallHandle answer(const QString& line, gdocs::GoogleDocsDone<T> done, Make make)
    {
        log << line;
        auto call = std::make_unique<Alive>(this);
        std::optional<GoogleDocsError> failure;
        // A failure is used up by the first line it matches. Keys are tried in sorted order, so
        // with both "GET " and "GET root" armed, a fetch of the top level uses "GET " first and
        // leaves "GET root" for a later one. Arming the same prefix twice keeps only the later
        // error.
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it)
            if (line.startsWith(it.key())) {
                failure = it.value();
                m_failures.erase(it);
                break;
            }
        std::shared_ptr<bool> alive = call->flag;
        Alive* raw = call.get();
        QTimer::singleShot(0, [alive, raw, failure, done = std::move(done), make = std::move(make)]() mutable {
            // This must come before any use of the raw pointer, which is dangling once the handle
            // has been destroyed.
            if (!*alive)
                return;
            // Set before the callback, which may itself destroy the handle. Set afterwards, the
            // call would count as cancelled and the write could land in freed memory.
            raw->answered = true;
            if (failure) {
                done(std::unexpected(*failure));
                return;
            }
            // Work without a result cannot be passed on as an argument, so it runs first and an
            // empty success is reported after it.
            if constexpr (std::is_void_v<T>) {
                make();
                done({});
            } else {
                done(make());
            }
        });
        return call;
    }

    QList<GoogleDocsEntry> m_entries;
    QMap<QString, GoogleDocsError> m_failures;
    int m_serial = 0;
    int m_etags = 0;
};

} // namespace gdocstest
