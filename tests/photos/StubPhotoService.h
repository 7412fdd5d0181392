/*
 * Answers the Picasa screens' calls from a State that the test shares with the service and may
 * change between calls. A call prepares its value, writes its log line and settles whether it will
 * fail straight away; a zero-delay timer then applies the change the call makes to the State, if
 * it has one, and delivers the value or the error. The returned handle owns a flag that the timer
 * looks at first, so dropping the handle cancels the change along with the answer. Calls without a
 * result take the same path with a bool in place of the value.
 */
#pragma once
// A photo service of the test's own for the Picasa screens: albums and their photos in memory,
// a log of every call ("FEED <address>", "SEARCH <text>", "INSERT <title> <access>", "UPDATE
// <title>", "DELETE <title>", "UPLOAD <name> <type> <bytes>", "FETCH <address>", "HEADERS
// <address>"), the credentials each call went with, and a failure on demand. Every call answers
// on a later turn, unless the call is destroyed first.
#include "photos/PhotoService.h"

#include <QFile>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>

namespace photostest {

using clients::GDataError;
using clients::PicasaEntry;
using clients::PicasaFeed;

// Id and links are all built from the title, so two albums with the same title are the same album
// to the stub. To give one photos, file them in State::photos under its feedLink as a string.
inline PicasaEntry album(const QString& title, int photos, qint64 bytes, qint64 timestampMs)
{
    PicasaEntry e;
    e.kind = PicasaEntry::Kind::Album;
    e.id = "https://picasa.test/album/" + title;
    e.title = title;
    e.summary = title + " summary";
    e.numPhotos = photos;
    e.bytesUsed = bytes;
    e.timestamp = QDateTime::fromMSecsSinceEpoch(timestampMs, QTimeZone::utc());
    e.feedLink = QUrl("https://picasa.test/feed/" + title);
    e.editLink = QUrl("https://picasa.test/edit/album/" + title);
    e.thumbnails = {{QUrl("https://picasa.test/thumb/" + title + ".jpg"), QString(), 0, 0}};
    return e;
}

// With no contents given, the photo gets one JPEG medium addressed by its title; a test that needs
// a video or several sizes passes its own list.
inline PicasaEntry photo(const QString& title, qint64 size, qint64 timestampMs, QList<clients::PicasaMedia> contents = {})
{
    PicasaEntry e;
    e.kind = PicasaEntry::Kind::Photo;
    e.id = "https://picasa.test/photo/" + title;
    e.title = title;
    e.summary = title + " caption";
    e.size = size;
    e.width = 1600;
    e.height = 1200;
    e.timestamp = QDateTime::fromMSecsSinceEpoch(timestampMs, QTimeZone::utc());
    e.editLink = QUrl("https://picasa.test/edit/photo/" + title);
    e.thumbnails = {{QUrl("https://picasa.test/thumb/" + title), QString(), 0, 0}};
    e.contents = contents.isEmpty() ? QList<clients::PicasaMedia>{{QUrl("https://picasa.test/media/" + title),
                                                                   QStringLiteral("image/jpeg"), 0, 0}}
                                    : contents;
    return e;
}

class StubPhotoService final : public photos::PhotoService {
public:
    // Held by shared pointer, so a test can keep reading the log and changing the answers after it
    // has given the service away.
    struct State {
        QList<PicasaEntry> albums;
        QHash<QString, QList<PicasaEntry>> photos; // by the album feed's address
        QList<PicasaEntry> found;
        QHash<QString, QByteArray> media;          // bytes by address
        QStringList log;
        QList<PicasaEntry> updated;                // every entry sent as an update, as sent
        QStringList credentials;                   // "login:password" of each call
        // The next call whose log line starts with `failOn` fails with this reason.
        QString failOn;
        QString failWith = QStringLiteral("500 Internal Server Error");
        // How many matching calls fail. 0 and 1 both mean one failure, because the count goes down
        // before it is compared: 2 becomes 1 and the rule stays, then 1 becomes 0 and the rule is
        // cleared.
        int failCount = 0;
        QString login, password;
    };

    // The default is made anew for each service, so two stubs share a State only when a test
    // passes the same one to both.
    explicit StubPhotoService(std::shared_ptr<State> state = std::make_shared<State>())
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> state() const { return m_state; }

    // Only remembered, not checked: later calls log these credentials, and a wrong password is
    // refused only if the test sets failOn.
    void setUserCredentials(const QString& login, const QString& password) override
    {
        m_state->login = login;
        m_state->password = password;
    }
    QUrl userFeedURL(const QString& login) const override { return QUrl("https://picasa.test/user/" + login); }

    // A user's address gives the albums and the link for new ones, whoever the user is. Any other
    // address is taken for an album's feed and gives its photos and an upload link.
    photos::CallHandle fetchFeed(const QUrl& feedURL, photos::PhotoDone<PicasaFeed> done) override
    {
        const QString line = "FEED " + feedURL.toString();
        PicasaFeed feed;
        if (feedURL == userFeedURL(m_state->login.isEmpty() ? QStringLiteral("anna") : m_state->login) ||
            feedURL.toString().startsWith(QLatin1String("https://picasa.test/user/"))) {
            feed.entries = m_state->albums;
            feed.postLink = QUrl("https://picasa.test/post");
        } else {
            // An address nobody filled gives an empty album, not an error.
            feed.entries = m_state->photos.value(feedURL.toString());
            feed.resumableCreateMediaLink = QUrl("https://picasa.test/upload/" + feedURL.fileName());
        }
        return answer<PicasaFeed>(line, feed, std::move(done));
    }
    // The text goes into the log and does not filter: whatever the test put into found is the
    // answer.
    photos::CallHandle searchPhotos(const QString& text, photos::PhotoDone<PicasaFeed> done) override
    {
        PicasaFeed feed;
        feed.entries = m_state->found;
        return answer<PicasaFeed>("SEARCH " + text, feed, std::move(done));
    }
    // The album joins the State only when the answer is delivered, so a failed or dropped call
    // adds nothing. The address it is posted to is ignored.
    photos::CallHandle insertAlbum(const QUrl&, const PicasaEntry& album, photos::PhotoDone<PicasaEntry> done) override
    {
        return answer<PicasaEntry>("INSERT " + album.title + " " + album.access, album, std::move(done),
                                   [this, album] { m_state->albums << album; });
    }
    photos::CallHandle updateEntry(const PicasaEntry& entry, photos::PhotoDone<PicasaEntry> done) override
    {
        // Noted at once, so an update that fails or is dropped is still in this list.
        m_state->updated << entry;
        return answer<PicasaEntry>("UPDATE " + entry.title, entry, std::move(done), [this, entry] {
            // An entry sent with an albumId counts as moved and is taken out of the lists that
            // hold it; it is not added to another. After a removal at 1 the index steps back to 0
            // and the loop returns it to 1, so the photo that slid into the gap is not missed.
            for (auto it = m_state->photos.begin(); it != m_state->photos.end(); ++it)
                for (qsizetype i = 0; i < it->size(); ++i)
                    if (it->at(i).id == entry.id && !entry.albumId.isEmpty())
                        it->removeAt(i--);
        });
    }
    // Logged and answered only: the entry stays in the State, so a later feed still lists it.
    photos::CallHandle deleteEntry(const PicasaEntry& entry, photos::PhotoDone<void> done) override
    {
        return answerVoid("DELETE " + entry.title, std::move(done));
    }
    photos::CallHandle uploadMedia(const clients::PicasaUpload& upload, clients::GDataProgress progress,
                                   photos::PhotoDone<PicasaEntry> done) override
    {
        QFile file(upload.filePath);
        // Read during the call, so the file may be deleted as soon as it returns. A file that
        // cannot be opened does not fail the upload; it shows in the log as the 12 bytes of the
        // marker text.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        PicasaEntry made = photo(upload.title, bytes.size(), 0);
        const QString line = QStringLiteral("UPLOAD %1 %2 %3").arg(upload.slug, upload.mimeType).arg(bytes.size());
        // Reported before the caller has its handle, and also for an upload that is about to fail.
        if (progress)
            progress(bytes.size(), bytes.size());
        // The bytes are kept under "uploaded:" and the slug for the test to compare; the new photo
        // is not put into an album's list.
        return answer<PicasaEntry>(line, made, std::move(done), [this, bytes, upload] {
            m_state->media.insert("uploaded:" + upload.slug, bytes);
        });
    }
    photos::CallHandle fetchFile(const QUrl& url, const QString& targetPath, clients::GDataProgress progress,
                                 photos::PhotoDone<void> done) override
    {
        const QString line = "FETCH " + url.toString();
        // Looked up at the time of the call. An unknown address gives no bytes, and the fetch then
        // succeeds with an empty file.
        const QByteArray bytes = m_state->media.value(url.toString());
        // Progress and file belong to the effect, so a failed or dropped fetch reports nothing and
        // leaves the target path untouched.
        return answerVoid(line, std::move(done), [targetPath, bytes, progress] {
            if (progress)
                progress(bytes.size(), bytes.size());
            QFile file(targetPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        });
    }

    // The stub's token goes to its own server over TLS alone, as the client's does.
    photos::CallHandle requestHeadersForURL(const QUrl& url,
                                            photos::PhotoDone<foundation::HTTPHeaderFields> done) override
    {
        foundation::HTTPHeaderFields headers;
        if (url.scheme() == QLatin1String("https") && url.host() == QLatin1String("picasa.test"))
            headers = {{"Authorization", "GoogleLogin auth=stub-token"}};
        // An address that does not qualify is not an error: the answer is a success with no
        // headers in it.
        return answer<foundation::HTTPHeaderFields>("HEADERS " + url.toString(), headers, std::move(done));
    }

private:
    // The handle the caller keeps. Its destructor clears the flag, and the timer holds only a weak
    // pointer to it, so it can tell that the call is gone.
    struct Call final : photos::GDataCall {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        ~Call() override { *alive = false; }
    };

    // Uses up one failure when it matches, so it may be asked only once per call. An empty failOn
    // matches nothing, although every line starts with an empty text.
    bool failsNow(const QString& line)
    {
        if (m_state->failOn.isEmpty() || !line.startsWith(m_state->failOn))
            return false;
        if (--m_state->failCount <= 0)
            m_state->failOn.clear();
        return true;
    }

    // The common path of all calls. On success the order is effect, then done, so a callback that
    // fetches again at once already sees the change; on failure the effect does not run.
    template <typename T>
    photos::CallHandle answer(const QString& line, T value, photos::PhotoDone<T> done, std::function<void()> effect = {})
    {
        // Logged before the failure is decided, so failed and dropped calls are in the log too.
        m_state->log << line;
        m_state->credentials << m_state->login + ":" + m_state->password;
        auto call = std::make_unique<Call>();
        // Outcome and reason are fixed here, so changing failOn or failWith before the timer fires
        // does not alter a call already made.
        const bool fail = failsNow(line);
        const QString why = m_state->failWith;
        QTimer::singleShot(0, [alive = std::weak_ptr<bool>(call->alive), fail, why, value, done, effect] {
            if (const auto live = alive.lock(); !live || !*live)
                return;
            if (fail)
                return done(std::unexpected(GDataError{GDataError::HTTPStatus, 500, why}));
            if (effect)
                effect();
            done(value);
        });
        return call;
    }
    // PhotoDone<void> has no value for answer() to carry, so a bool travels in its place and is
    // dropped on arrival, while an error is passed on as it is.
    photos::CallHandle answerVoid(const QString& line, photos::PhotoDone<void> done, std::function<void()> effect = {})
    {
        return answer<bool>(line, true, [done](clients::GDataResult<bool> r) {
            done(r ? clients::GDataResult<void>() : std::unexpected(r.error()));
        }, std::move(effect));
    }

    std::shared_ptr<State> m_state;
};

} // namespace photostest
