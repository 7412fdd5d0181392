/*
 * Plays the Flickr web service on a loopback port: signed REST calls, multipart uploads, the
 * sign-in page and the static pictures. start() opens a plain or TLS server on a thread of its own
 * and maps the service's host names to it. From there a connection runs through accept(), read(),
 * readHead(), complete(), answer() and send(), then back to reading for the next request. The
 * public calls come from the test's thread and share accounts, photos, sets, queued failures and
 * the request log with the server's thread under one mutex. The addresses carry a usable port only
 * once start() has returned true.
 */
#include "support/FakeFlickrService.h"

#include "platform/foundation/URLConnection.h"
#include "support/LoopbackTls.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <deque>
#include <mutex>
#include <ostream>

namespace testsupport {

namespace {

using Photo = FakeFlickrService::Photo;
using Photoset = FakeFlickrService::Photoset;
using Kind = FakeFlickrService::Kind;
using Failure = FakeFlickrService::Failure;

// Bounds a request's head, and the header block of a form's part, while the blank line that ends
// it has not come; without it the buffer would grow for as long as data arrives.
constexpr qsizetype kMaxHead = 64 * 1024;
// Holds for one text field of a form and for the body of a request that is not a form. A photo's
// bytes go to disk and are not measured against it.
constexpr qsizetype kMaxTextBody = 4 * 1024 * 1024;

// The names the host map sends here, each in the certificate.
QStringList mappedNames()
{
    // start() gives this one list to both the certificate and the host overrides, and the
    // destructor takes the same names back, so a host added here is covered in all three places.
    // The wildcard stands for the farm hosts that pictureReply() tells apart.
    return {FakeFlickrService::kStaticHost, QStringLiteral("*.") + FakeFlickrService::kStaticHost,
            FakeFlickrService::kUploadHost, FakeFlickrService::kApiHost};
}

// Escapes <, >, & and the double quote, but not the single quote, so the result belongs only in
// attributes written with double quotes, as they are throughout here.
QString attr(const QString& value) { return value.toHtmlEscaped(); }
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Wraps the payload as it is given: whoever builds it has to escape the values in it first.
QByteArray ok(const QString& inner)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n") + inner +
            QStringLiteral("\n</rsp>\n"))
        .toUtf8();
}

// A refusal in the service's own form. It travels with HTTP status 200 like a success, since
// xmlReply() sets that status, so a client has to look at "stat" to tell them apart.
QByteArray fail(int code, const QString& message)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"fail\">\n"
                          "\t<err code=\"%1\" msg=\"%2\" />\n</rsp>\n")
        .arg(code)
        .arg(attr(message))
        .toUtf8();
}

QString authElement(const QString& token, const FakeFlickrService::User& user)
{
    return QStringLiteral("\t<auth>\n\t\t<token>%1</token>\n\t\t<perms>write</perms>\n"
                          "\t\t<user nsid=\"%2\" username=\"%3\" fullname=\"%4\" />\n\t</auth>")
        .arg(token.toHtmlEscaped(), attr(user.nsid), attr(user.username), attr(user.fullname));
}

// The service's sizes by letter: a square side, or the longest side; 0 for the photo's own.
std::optional<QSize> sizeFor(const Photo& photo, const QString& letter)
{
    // The squares ignore the photo's proportions and do not need its size; the sizes by longest
    // side are worked out from it.
    static const QHash<QString, int> squares{{QStringLiteral("s"), 75}, {QStringLiteral("q"), 150}};
    static const QHash<QString, int> longest{{QStringLiteral("t"), 100}, {QStringLiteral("m"), 240},
                                             {QStringLiteral("n"), 320}, {QStringLiteral("z"), 640},
                                             {QStringLiteral("c"), 800}, {QStringLiteral("b"), 1024}};
    // No letter and "o" both mean the photo's own size, returned without scaling.
    if (letter.isEmpty() || letter == u"o")
        return photo.size;
    if (const auto side = squares.constFind(letter); side != squares.cend())
        return QSize(*side, *side);
    const auto side = longest.constFind(letter);
    // An unknown letter gives no size, which ends as a 404 in pictureReply(). The test for an
    // empty size also keeps the division below from a zero side.
    if (side == longest.cend() || photo.size.isEmpty())
        return std::nullopt;
    // The longest side becomes the size's number and the other follows: 4000x3000 at "m" has the
    // scale 0.06 and gives 240x180. The scale is not capped, so 100x50 at "b" grows to 1024x512.
    const double scale = double(*side) / std::max(photo.size.width(), photo.size.height());
    // Adding 0.5 rounds to the nearest pixel. The lower bound keeps a very thin photo drawable:
    // 1000x1 at "t" would come out 100x0 and is made 100x1.
    return QSize(std::max(1, int(photo.size.width() * scale + 0.5)), std::max(1, int(photo.size.height() * scale + 0.5)));
}

// A real picture, so that a row can show it: a colour of the photo's own with a band across.
QByteArray drawPicture(const QString& id, QSize size)
{
    // With 32 bits to a pixel a scan line can be written as an array of QRgb, which the loop below
    // relies on.
    QImage image(size, QImage::Format_RGB32);
    // The hue comes from the id alone, so one photo has the same colour in all its sizes, and two
    // photos can mostly be told apart by eye.
    const uint hash = qHash(id);
    image.fill(QColor::fromHsv(int(hash % 360), 160, 220));
    const QRgb band = qRgb(40, 40, 60);
    // The band follows the diagonal whatever the proportions. In a 100x100 picture row 50 has its
    // centre at x = 50 and a half width of 10, so the pixels 41 to 59 are dark; the minimum of 2
    // keeps the band visible in tiny pictures.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(x - y * image.width() / std::max(1, image.height())) < std::max(2, image.width() / 10))
                line[x] = band;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image)) {
        // Without Qt's JPEG plugin a PNG: readers go by the bytes, not the name.
        bytes.clear();
        // The failed attempt may have moved the write position; the PNG has to begin at the first
        // byte.
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// An answer before it is put on the wire. It is built by position in many places below, so the
// order of the fields is part of its use: a field added in the middle would shift the values of
// all those initializers.
struct Reply {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/xml; charset=utf-8";
    QByteArray body;
    QByteArray location;
    // Keep leaves the choice to the client's Connection header and Close ends the connection after
    // a whole answer. Drop announces the whole body, sends half of it and closes. Stall sends
    // nothing and leaves the connection open.
    enum class Ending { Keep, Close, Drop, Stall } ending = Ending::Keep;
};

Reply xmlReply(QByteArray body) { return Reply{200, "OK", "text/xml; charset=utf-8", std::move(body), {}, Reply::Ending::Keep}; }

// One form's parts as they arrive, text in memory and the photo's bytes to a file: a large
// upload is never held whole.
class MultipartReader {
public:
    // The boundary comes without its leading dashes, as the Content-Type header states it. The
    // file at photoPath is created only when a photo part begins, so a form without one leaves
    // nothing on disk.
    MultipartReader(const QByteArray& boundary, QString photoPath)
        : m_delimiter("\r\n--" + boundary)
        , m_photoPath(std::move(photoPath))
        // The first delimiter has no line break before it; with this one every delimiter is alike.
        , m_buffer("\r\n")
    {
    }

    // Takes the body in pieces of whatever length, cut anywhere, even inside a delimiter: what
    // cannot be decided yet stays in the buffer for the next call. After a failure or the closing
    // delimiter further data is ignored.
    void feed(const QByteArray& data)
    {
        if (m_failed || m_state == State::Done)
            return;
        m_buffer += data;
        while (step()) {
        }
    }

    // True only once the closing delimiter has been read. A body that ends early, or one that
    // failed on the way, never counts as complete, even if its fields look filled.
    bool complete() const { return !m_failed && m_state == State::Done; }
    const QMap<QString, QString>& fields() const { return m_fields; }
    const QList<FakeFlickrService::FilePart>& files() const { return m_files; }
    // Whether a part named "photo" came with a file.
    bool hasPhoto() const { return m_photoSize >= 0; }
    qint64 photoSize() const { return m_photoSize; }

private:
    // Preamble runs up to the first delimiter. From then on AfterDelimiter, Headers and Data
    // repeat for each part, until a delimiter followed by two dashes leads to Done.
    enum class State { Preamble, AfterDelimiter, Headers, Data, Done };

    // Makes one transition. True means that the buffer may hold more to parse and feed() should
    // call again; false means that more data is needed, the form is done or it has failed.
    bool step()
    {
        switch (m_state) {
        case State::Preamble: {
            const qsizetype at = m_buffer.indexOf(m_delimiter);
            if (at < 0) {
                // Text before the first delimiter is thrown away, except for an end that may be
                // the start of one.
                keepTail();
                return false;
            }
            m_buffer.remove(0, at + m_delimiter.size());
            m_state = State::AfterDelimiter;
            return true;
        }
        case State::AfterDelimiter:
            // The two bytes after a delimiter decide between the end of the form and another part;
            // with only one of them here nothing can be told yet.
            if (m_buffer.size() < 2)
                return false;
            // What follows the closing dashes is not looked at, as feed() returns at once in the
            // Done state.
            if (m_buffer.startsWith("--")) {
                m_state = State::Done;
                return false;
            }
            if (!m_buffer.startsWith("\r\n"))
                return failed();
            m_buffer.remove(0, 2);
            m_state = State::Headers;
            return true;
        case State::Headers: {
            qsizetype end = -1;
            qsizetype skip = 0;
            // A part without headers has its blank line right after the delimiter's line break. It
            // needs its own test, because the search for a double line break would run on into the
            // data.
            if (m_buffer.startsWith("\r\n")) {
                end = 0;
                skip = 2;
            } else if ((end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
                skip = end + 4;
            }
            // Still incomplete: wait for more, unless the block is already beyond what a header
            // may take.
            if (end < 0)
                return m_buffer.size() > kMaxHead ? failed() : false;
            startPart(m_buffer.left(end));
            m_buffer.remove(0, skip);
            m_state = State::Data;
            // startPart() may have failed to open the photo's file; going on would only lose the
            // bytes.
            return !m_failed;
        }
        case State::Data: {
            const qsizetype at = m_buffer.indexOf(m_delimiter);
            if (at < 0) {
                // The last bytes may be the beginning of a delimiter, so one byte less than its
                // length is held back. With boundary "abc" the delimiter has 7 bytes: of 20
                // buffered bytes without a match 14 are written and 6 are kept.
                const qsizetype safe = m_buffer.size() - (m_delimiter.size() - 1);
                if (safe > 0) {
                    write(m_buffer.constData(), safe);
                    m_buffer.remove(0, safe);
                }
                return false;
            }
            // The delimiter begins with the line break before the dashes, so that break is not
            // taken into the part's value.
            write(m_buffer.constData(), at);
            m_buffer.remove(0, at + m_delimiter.size());
            endPart();
            m_state = State::AfterDelimiter;
            return !m_failed;
        }
        case State::Done:
            return false;
        }
        return false;
    }

    // Keeps as many bytes as a delimiter has, which is enough for one that has only partly
    // arrived.
    void keepTail()
    {
        if (m_buffer.size() > m_delimiter.size())
            m_buffer.remove(0, m_buffer.size() - m_delimiter.size());
    }

    // Marks the form as failed for good and returns false, so that step() can leave with it in one
    // statement.
    bool failed()
    {
        m_failed = true;
        return false;
    }

    // The name has to stand at the start or after a semicolon; otherwise a search for "name" would
    // also match inside "filename". A parameter that is missing or written without quotes gives a
    // null string.
    static QString parameter(const QByteArray& header, const QByteArray& name)
    {
        const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(name)),
                                         QRegularExpression::CaseInsensitiveOption);
        const auto match = pattern.match(QString::fromUtf8(header));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // Resets what belongs to the previous part, then reads the header block line by line.
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off.
    void startPart(const QByteArray& block)
    {
        m_part = {};
        m_text.clear();
        m_isFile = false;
        for (const QByteArray& line : block.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                m_part.name = parameter(value, "name");
                // The mere presence of the parameter makes the part a file, so filename="" counts
                // as one too and its data does not go into the text fields.
                m_isFile = value.contains("filename=");
                m_part.fileName = parameter(value, "filename");
            } else if (name == "content-type") {
                m_part.type = QString::fromUtf8(value);
            }
        }
        // Only the first file named "photo" is stored. m_photoSize stays negative until that part
        // has ended, so a second one finds it set and does not overwrite the file.
        if (m_isFile && m_part.name == u"photo" && m_photoSize < 0) {
            m_file = std::make_unique<QFile>(m_photoPath);
            if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                m_failed = true;
        }
    }

    // Sends data to the open photo file or to the text in memory. For a file part other than the
    // stored photo it only adds to the size, so such parts are listed with their length but their
    // content is not kept.
    void write(const char* data, qsizetype size)
    {
        m_part.size += size;
        if (m_file) {
            if (m_file->write(data, size) != size)
                m_failed = true;
        } else if (!m_isFile) {
            if (m_text.size() + size > kMaxTextBody)
                m_failed = true;
            else
                m_text.append(data, size);
        }
    }

    void endPart()
    {
        if (m_file) {
            // Flushing here brings out a write that failed late, such as on a full disk, before
            // the size is published and the form can count as complete.
            m_failed |= !m_file->flush();
            // write() chooses its target by whether a file is open, so it has to be closed before
            // the next part begins, or that part's bytes would be added to the photo.
            m_file.reset();
            m_photoSize = m_part.size;
        }
        // Text fields become the request's arguments and are therefore part of what the signature
        // covers; file parts are listed apart and are not signed. A field sent twice keeps its
        // last value.
        if (m_isFile)
            m_files.append(m_part);
        else
            m_fields.insert(m_part.name, QString::fromUtf8(m_text));
    }

    QByteArray m_delimiter;
    QString m_photoPath;
    QByteArray m_buffer;
    State m_state = State::Preamble;
    bool m_failed = false;
    FakeFlickrService::FilePart m_part;
    bool m_isFile = false;
    QByteArray m_text;
    std::unique_ptr<QFile> m_file;
    // Negative until a photo part has ended. Zero is a photo that came with no bytes, which still
    // counts as present for hasPhoto().
    qint64 m_photoSize = -1;
    QMap<QString, QString> m_fields;
    QList<FakeFlickrService::FilePart> m_files;
};

// One connection's request as it is read: head, then body, then the answer; requests that
// follow on the same connection wait for it.
struct Exchange {
    // Only Head and Body take bytes from the buffer. In Answering they pile up until send() goes
    // back to Head, and Closed is final: a delayed answer finds it and writes nothing.
    enum class State { Head, Body, Answering, Closed } state = State::Head;
    QByteArray buffer;
    QByteArray method;
    QByteArray target;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Bytes of the body still to come, from Content-Length. What lies in the buffer beyond them
    // belongs to the next request on the connection.
    qint64 remaining = 0;
    QByteArray body;
    std::unique_ptr<MultipartReader> form;
    // Where the form's photo is written while it arrives. upload() renames the file when it makes
    // a photo of it; complete() and the disconnect handler remove what is left under this name.
    QString uploadPath;

    // The first header of that name wins, in any case of letters. A missing header and an empty
    // one both give an empty value.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

} // namespace

struct FakeFlickrService::Impl {
    // The key, the secret and the transport are set in the constructor, before the thread exists,
    // and not changed later, so they can be read without the mutex.
    QString apiKey;
    QString sharedSecret;
    Transport transport = Transport::Http;
    QTemporaryDir folder;

    // Not recursive: a function passed to locked() must not call a public method that locks again,
    // and answer() with all it calls runs with the mutex already held.
    mutable std::mutex mutex;
    // From a frob to the token and user it can be exchanged for. The token is unknown to the other
    // calls until flickr.auth.getToken has moved it into the known tokens.
    QHash<QString, std::pair<QString, User>> frobs;
    QString lastFrob;
    QString signInFrob;
    SignInPage signInPage = SignInPage::Redirect;
    QHash<QString, User> tokens;
    QHash<QString, User> users; // by nsid: everyone the fake was told of
    QList<Photo> photoList;
    QList<Photoset> setList;
    QHash<QString, QString> uploads; // photo id -> the file of its bytes
    // A cache, so that a picture is drawn once for each size and asking again gives the same
    // bytes. It is mutable because pictureOf() is const; addPhoto() throws out the entries of a
    // photo it replaces.
    mutable QHash<QString, QByteArray> pictures; // "id/letter" -> the bytes served
    // Failures waiting to be used, in the order they were queued; one without a kind fits any
    // request.
    std::deque<std::pair<Failure, std::optional<Kind>>> failures;
    std::chrono::milliseconds latency{0};
    QList<Request> log;
    // One counter for photo ids, set ids and the names of files being uploaded, so these do not
    // collide. It changes only through number(), which needs the mutex.
    quint64 nextNumber = 5000000000ULL;

    QSslCertificate certificate;
    // Runs the event loop that the server, its sockets and the delayed answers live on.
    QThread thread;
    QObject* anchor = nullptr; // lives on the thread; the server and its sockets are its children
    QTcpServer* server = nullptr;
    quint16 port = 0;
    bool mapped = false;

    // Runs f under the mutex and returns its result by value. Callers return copies from f, which
    // are thus made before the lock is let go.
    template <typename F>
    auto locked(F&& f)
    {
        std::lock_guard lock(mutex);
        return f();
    }
    template <typename F>
    int countRequests(F&& matches)
    {
        return locked([&] { return int(std::count_if(log.cbegin(), log.cend(), matches)); });
    }

    // Everything below runs on the fake's thread; those that read or change the state hold the
    // mutex.
    void accept(QTcpSocket* socket);
    void read(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange);
    bool readHead(QTcpSocket* socket, Exchange& exchange);
    void complete(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange);
    void send(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange, const Reply& reply, bool keepAlive);

    Reply answer(Request& request, const Exchange& exchange);
    QByteArray rest(const Request& request);
    QByteArray upload(const Request& request, const Exchange& exchange);
    Reply signIn(const Request& request);
    Reply pictureReply(const Request& request);

    bool signatureValid(const QMap<QString, QString>& arguments) const;
    std::optional<QByteArray> refusedKeyOrSignature(const Request& request) const;
    std::optional<Failure> takeFailure(Kind kind);
    QString number() { return QString::number(nextNumber++); }
    Photo* findPhoto(const QString& id);
    Photoset* findSet(const QString& id);
    QString photoElement(const Photo& photo, const QString& extra = {}) const;
    QString pagedPhotos(const QString& element, const QString& attributes, const QList<const Photo*>& found,
                        const QMap<QString, QString>& args) const;
    QByteArray pictureOf(const Photo& photo, const QString& letter) const;
    void removePhotoFromSets(const QString& id);
};

// Rebuilds the signature as the MD5 of the secret followed by each name and value in order of
// name, without api_sig. QMap gives that order: for secret "s" with b=2 and a=1 the text is
// "sa1b2". The hex digits are compared in lower case, so a signature in capitals does not match.
bool FakeFlickrService::Impl::signatureValid(const QMap<QString, QString>& arguments) const
{
    QByteArray signedText = sharedSecret.toUtf8();
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        if (it.key() != QLatin1String("api_sig"))
            signedText += it.key().toUtf8() + it.value().toUtf8();
    }
    const QByteArray expected = QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex();
    return arguments.value(QStringLiteral("api_sig")).toLatin1() == expected;
}

// Takes the oldest failure that fits the kind and leaves the others queued. With Html for uploads
// queued before Stall for any kind, a REST call gets Stall and the Html stays for the next upload.
// A failure is used once.
std::optional<Failure> FakeFlickrService::Impl::takeFailure(Kind kind)
{
    const auto found = std::find_if(failures.begin(), failures.end(),
                                    [&](const auto& queued) { return !queued.second || *queued.second == kind; });
    if (found == failures.end())
        return std::nullopt;
    const Failure failure = found->first;
    failures.erase(found);
    return failure;
}

// Gives a pointer into the list. It is good only while the mutex is held and nothing is added to
// or removed from the list; public methods copy the photo before they unlock.
Photo* FakeFlickrService::Impl::findPhoto(const QString& id)
{
    const auto found = std::find_if(photoList.begin(), photoList.end(), [&](const Photo& p) { return p.id == id; });
    return found == photoList.end() ? nullptr : &*found;
}

Photoset* FakeFlickrService::Impl::findSet(const QString& id)
{
    const auto found = std::find_if(setList.begin(), setList.end(), [&](const Photoset& s) { return s.id == id; });
    return found == setList.end() ? nullptr : &*found;
}

// Takes the photo out of each set that holds it. A set that loses its primary keeps an empty one,
// which the listings replace with the first photo left.
void FakeFlickrService::Impl::removePhotoFromSets(const QString& id)
{
    for (Photoset& set : setList) {
        set.photos.removeAll(id);
        if (set.primary == id)
            set.primary.clear();
    }
    // The service lets no set stand empty.
    setList.removeIf([](const Photoset& set) { return set.photos.isEmpty(); });
}

// The nine fixed values go in with one call, and the second fills %10, which QString reads as
// marker ten. The extra text is put in as it is and brings its own leading space.
QString FakeFlickrService::Impl::photoElement(const Photo& photo, const QString& extra) const
{
    return QStringLiteral("\t\t<photo id=\"%1\" owner=\"%2\" secret=\"%3\" server=\"%4\" farm=\"%5\" title=\"%6\" "
                          "ispublic=\"%7\" isfriend=\"%8\" isfamily=\"%9\"%10 />\n")
        .arg(attr(photo.id), attr(photo.owner), attr(photo.secret), attr(photo.server), attr(photo.farm),
             attr(photo.title), flag(photo.isPublic), flag(photo.isFriend), flag(photo.isFamily))
        .arg(extra);
}

// A page of photos as the listings answer them: newest first, "page" and "per_page" (at most 500).
QString FakeFlickrService::Impl::pagedPhotos(const QString& element, const QString& attributes,
                                             const QList<const Photo*>& found, const QMap<QString, QString>& args) const
{
    // A number that cannot be read becomes 0 and is raised to 1, and more than 500 is cut to 500;
    // a missing value means 100.
    const int perPage = std::clamp(args.value(QStringLiteral("per_page"), QStringLiteral("100")).toInt(), 1, 500);
    const int page = std::max(1, args.value(QStringLiteral("page"), QStringLiteral("1")).toInt());
    const int total = int(found.size());
    // Rounds up, and an empty result still has one page: 7 photos at 3 a page make 3 pages.
    const int pages = std::max(1, (total + perPage - 1) / perPage);
    QString inner;
    // The list runs from oldest to newest and is read from its end. With 7 photos at 3 a page,
    // page 2 covers i from 3 to 5 and gives found[3], found[2] and found[1]. A page past the end
    // gives no photos but the same totals.
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        inner += photoElement(*found[found.size() - 1 - i]);
    return QStringLiteral("\t<%1%2 page=\"%3\" pages=\"%4\" perpage=\"%5\" total=\"%6\">\n%7\t</%1>")
        .arg(element, attributes)
        .arg(page)
        .arg(pages)
        .arg(perPage)
        .arg(total)
        .arg(inner);
}

// The error codes and messages here and below are the service's own.
std::optional<QByteArray> FakeFlickrService::Impl::refusedKeyOrSignature(const Request& request) const
{
    if (request.arguments.value(QStringLiteral("api_key")) != apiKey)
        return fail(100, QStringLiteral("Invalid API Key (Key not found)"));
    if (!request.arguments.contains(QStringLiteral("api_sig")))
        return fail(97, QStringLiteral("Missing signature"));
    if (!request.signatureValid)
        return fail(96, QStringLiteral("Invalid signature"));
    return std::nullopt;
}

// Answers one REST call with the mutex held. After the key and signature comes getToken, which
// needs no token, then the check of the token and then the methods one by one. Lists and info
// filter by what the token's user may see; changes go through ownPhoto and ownSet or test the
// owner themselves.
QByteArray FakeFlickrService::Impl::rest(const Request& request)
{
    const auto& args = request.arguments;
    if (const auto refused = refusedKeyOrSignature(request))
        return *refused;
    const QString& method = request.method;
    // A missing argument reads as an empty string; where the difference matters the code asks
    // args.contains() instead.
    const auto arg = [&](const char* name) { return args.value(QString::fromLatin1(name)); };

    // Has to stand before the token check, as the caller has no token yet. The frob is not used
    // up: exchanging it again gives the same token.
    if (method == u"flickr.auth.getToken") {
        const auto found = frobs.constFind(arg("frob"));
        if (found == frobs.cend())
            return fail(108, QStringLiteral("Invalid frob"));
        tokens.insert(found->first, found->second);
        return ok(authElement(found->first, found->second));
    }

    // A token, where one is sent, must be known; the calls that change things need one.
    const QString token = arg("auth_token");
    const auto signedIn = tokens.constFind(token);
    if (!token.isEmpty() && signedIn == tokens.cend())
        return fail(98, QStringLiteral("Invalid auth token"));
    // The iterator is valid here, since a token that was sent but not found has already been
    // refused above.
    const std::optional<User> user = token.isEmpty() ? std::nullopt : std::optional(*signedIn);
    const auto insufficient = [] {
        return fail(99, QStringLiteral("Insufficient permissions. Method requires write privileges; none granted."));
    };
    // Others see public photos only; the friend and family flags are stored and reported but open
    // nothing.
    const auto visible = [&](const Photo& p) { return p.isPublic || (user && p.owner == user->nsid); };
    // Fills the pointer and returns nothing when the user may change the photo. Someone else's
    // private photo is "not found", as if it did not exist, while someone else's public one is
    // refused for lack of permission.
    const auto ownPhoto = [&](Photo*& photo) -> std::optional<QByteArray> {
        if (!user)
            return insufficient();
        photo = findPhoto(arg("photo_id"));
        if (!photo || !visible(*photo))
            return fail(1, QStringLiteral("Photo not found"));
        if (photo->owner != user->nsid)
            return insufficient();
        return std::nullopt;
    };
    // Another user's set is answered like one that does not exist, unlike a public photo of
    // someone else's.
    const auto ownSet = [&](Photoset*& set) -> std::optional<QByteArray> {
        if (!user)
            return insufficient();
        set = findSet(arg("photoset_id"));
        if (!set || set->owner != user->nsid)
            return fail(1, QStringLiteral("Photoset not found"));
        return std::nullopt;
    };
    // Without an id, or with "me", the token's user is meant; with no token that gives an empty
    // string, which the callers turn into an error.
    const auto userOf = [&](const QString& given) -> QString {
        if (given.isEmpty() || given == u"me")
            return user ? user->nsid : QString();
        return given;
    };

    if (method == u"flickr.auth.checkToken") {
        if (!user)
            return fail(98, QStringLiteral("Invalid auth token"));
        return ok(authElement(token, *user));
    }
    if (method == u"flickr.photos.search") {
        // Without user_id a search is of everyone's photos.
        const QString owner = arg("user_id").isEmpty() ? QString() : userOf(arg("user_id"));
        // "me" without a token would otherwise turn into a search of everyone's photos.
        if (arg("user_id") == u"me" && owner.isEmpty())
            return fail(99, QStringLiteral("Insufficient permissions. Method requires read privileges; none granted."));
        // Tags are compared in lower case and without the spaces around them: "Cat, dog" becomes
        // "cat" and "dog".
        QStringList tags;
        for (const QString& tag : arg("tags").split(u',', Qt::SkipEmptyParts))
            tags << tag.trimmed().toLower();
        if (owner.isEmpty() && tags.isEmpty())
            return fail(3, QStringLiteral("Parameterless searches have been disabled. Please use flickr.photos.getRecent instead."));
        // Any other mode, or none, is satisfied by one common tag. A photo tagged only "Dog" is
        // found for "cat,dog" by default and not with "all".
        const bool all = arg("tag_mode") == u"all";
        QList<const Photo*> found;
        for (const Photo& p : photoList) {
            if (!visible(p) || (!owner.isEmpty() && p.owner != owner))
                continue;
            QStringList own;
            for (const QString& tag : p.tags)
                own << tag.toLower();
            const auto has = [&](const QString& tag) { return own.contains(tag); };
            if (!tags.isEmpty() && !(all ? std::all_of(tags.cbegin(), tags.cend(), has)
                                         : std::any_of(tags.cbegin(), tags.cend(), has)))
                continue;
            found << &p;
        }
        return ok(pagedPhotos(QStringLiteral("photos"), {}, found, args));
    }
    // Both lists hold public photos only, even for a caller who owns private ones.
    if (method == u"flickr.photos.getRecent" || method == u"flickr.interestingness.getList") {
        const bool interesting = method == u"flickr.interestingness.getList";
        QList<const Photo*> found;
        for (const Photo& p : photoList)
            if (p.isPublic && (!interesting || p.interesting))
                found << &p;
        return ok(pagedPhotos(QStringLiteral("photos"), {}, found, args));
    }
    if (method == u"flickr.photosets.getList") {
        const QString owner = userOf(arg("user_id"));
        if (owner.isEmpty())
            return fail(1, QStringLiteral("User not found"));
        QString inner;
        int count = 0;
        for (const Photoset& set : setList) {
            if (set.owner != owner)
                continue;
            ++count;
            // A set without a primary shows its first photo in that place;
            // flickr.photosets.getPhotos falls back the same way, so the two answers agree.
            const QString primaryId = set.primary.isEmpty() ? set.photos.value(0) : set.primary;
            const Photo* primary = findPhoto(primaryId);
            // Sets are stored without checking their photo ids, so the primary may not be found;
            // its secret, server and farm are then empty. The count is of all the set's photos,
            // visible or not.
            inner += QStringLiteral("\t\t<photoset id=\"%1\" primary=\"%2\" secret=\"%3\" server=\"%4\" farm=\"%5\" "
                                    "photos=\"%6\" videos=\"0\">\n\t\t\t<title>%7</title>\n"
                                    "\t\t\t<description>%8</description>\n\t\t</photoset>\n")
                         .arg(attr(set.id), attr(primaryId), attr(primary ? primary->secret : QString()),
                              attr(primary ? primary->server : QString()), attr(primary ? primary->farm : QString()))
                         .arg(set.photos.size())
                         .arg(set.title.toHtmlEscaped(), set.description.toHtmlEscaped());
        }
        return ok(QStringLiteral("\t<photosets cancreate=\"1\" page=\"1\" pages=\"1\" perpage=\"%1\" total=\"%1\">\n%2\t</photosets>")
                      .arg(count)
                      .arg(inner));
    }
    // The photos keep the set's own order and come on a single page, whatever page was asked for.
    // The set itself is found for everyone, but photos the caller may not see are left out and not
    // counted in the total.
    if (method == u"flickr.photosets.getPhotos") {
        const Photoset* set = findSet(arg("photoset_id"));
        if (!set)
            return fail(1, QStringLiteral("Photoset not found"));
        const QString primary = set->primary.isEmpty() ? set->photos.value(0) : set->primary;
        QString inner;
        int total = 0;
        for (const QString& id : set->photos) {
            const Photo* p = findPhoto(id);
            if (!p || !visible(*p))
                continue;
            ++total;
            inner += photoElement(*p, QStringLiteral(" isprimary=\"%1\"").arg(flag(id == primary)));
        }
        // An owner that neither addFrob() nor addToken() has named has no entry here; the answer
        // then shows the id as the name.
        const User owner = users.value(set->owner, User{set->owner, set->owner, {}});
        return ok(QStringLiteral("\t<photoset id=\"%1\" primary=\"%2\" owner=\"%3\" ownername=\"%4\" page=\"1\" "
                                 "per_page=\"%5\" perpage=\"%5\" pages=\"1\" total=\"%5\" title=\"%6\">\n%7\t</photoset>")
                      .arg(attr(set->id), attr(primary), attr(owner.nsid), attr(owner.username))
                      .arg(total)
                      .arg(attr(set->title), inner));
    }
    if (method == u"flickr.photos.getInfo") {
        const Photo* p = findPhoto(arg("photo_id"));
        if (!p || !visible(*p))
            return fail(1, QStringLiteral("Photo not found"));
        const User owner = users.value(p->owner, User{p->owner, p->owner, {}});
        // The attribute "raw" keeps the tag as it was given and the text has it in lower case:
        // "Black Cat" is listed as "black cat".
        QString tags;
        for (const QString& tag : p->tags)
            tags += QStringLiteral("\t\t\t<tag author=\"%1\" raw=\"%2\">%3</tag>\n")
                        .arg(attr(p->owner), attr(tag), tag.toLower().toHtmlEscaped());
        return ok(QStringLiteral("\t<photo id=\"%1\" secret=\"%2\" server=\"%3\" farm=\"%4\" dateuploaded=\"1300000000\" "
                                 "isfavorite=\"0\" license=\"0\" rotation=\"0\" media=\"photo\">\n"
                                 "\t\t<owner nsid=\"%5\" username=\"%6\" realname=\"%7\" />\n"
                                 "\t\t<title>%8</title>\n\t\t<description>%9</description>\n")
                      .arg(attr(p->id), attr(p->secret), attr(p->server), attr(p->farm), attr(owner.nsid),
                           attr(owner.username), attr(owner.fullname), p->title.toHtmlEscaped(),
                           p->description.toHtmlEscaped())
                  + QStringLiteral("\t\t<visibility ispublic=\"%1\" isfriend=\"%2\" isfamily=\"%3\" />\n"
                                   "\t\t<permissions permcomment=\"%4\" permaddmeta=\"%5\" />\n"
                                   "\t\t<tags>\n%6\t\t</tags>\n\t</photo>")
                        .arg(flag(p->isPublic), flag(p->isFriend), flag(p->isFamily))
                        .arg(p->permComment)
                        .arg(p->permAddMeta)
                        .arg(tags));
    }
    if (method == u"flickr.tags.getListUser") {
        const QString owner = userOf(arg("user_id"));
        if (owner.isEmpty())
            return fail(1, QStringLiteral("User not found"));
        // Gathers each tag once, in lower case, from those of the user's photos that the caller
        // may see, so tags used only on private photos stay hidden from others.
        QStringList tags;
        for (const Photo& p : photoList)
            if (p.owner == owner && visible(p))
                for (const QString& tag : p.tags)
                    if (!tags.contains(tag.toLower()))
                        tags << tag.toLower();
        tags.sort();
        QString inner;
        for (const QString& tag : tags)
            inner += QStringLiteral("\t\t\t<tag>%1</tag>\n").arg(tag.toHtmlEscaped());
        return ok(QStringLiteral("\t<who id=\"%1\">\n\t\t<tags>\n%2\t\t</tags>\n\t</who>").arg(attr(owner), inner));
    }

    // Filled by ownPhoto and ownSet when they let the call through; not to be used before.
    Photo* photo = nullptr;
    Photoset* set = nullptr;
    if (method == u"flickr.photos.delete") {
        if (const auto refused = ownPhoto(photo))
            return *refused;
        // The id is copied because removing the photo from the list ends the life of what the
        // pointer refers to.
        const QString id = photo->id;
        // Sets are cleaned too, and one that held only this photo goes with it.
        removePhotoFromSets(id);
        photoList.removeIf([&](const Photo& p) { return p.id == id; });
        if (const QString file = uploads.take(id); !file.isEmpty())
            QFile::remove(file);
        return ok(QString());
    }
    // A photo's meta and a set's are alike: a title and a description.
    const auto retitle = [&](auto& target) {
        target.title = arg("title");
        target.description = arg("description");
        return ok(QString());
    };
    if (method == u"flickr.photos.setMeta") {
        if (const auto refused = ownPhoto(photo))
            return *refused;
        return retitle(*photo);
    }
    if (method == u"flickr.photos.setPerms" || method == u"flickr.photos.getPerms") {
        if (const auto refused = ownPhoto(photo))
            return *refused;
        if (method == u"flickr.photos.setPerms") {
            // All three are looked for before one is changed, so a refused call leaves the photo
            // as it was.
            for (const char* name : {"is_public", "is_friend", "is_family"})
                if (!args.contains(QString::fromLatin1(name)))
                    return fail(2, QStringLiteral("Required arguments missing"));
            photo->isPublic = arg("is_public") == u"1";
            photo->isFriend = arg("is_friend") == u"1";
            photo->isFamily = arg("is_family") == u"1";
            // The two levels are optional and keep their value when absent. They are held within 0
            // to 3: "7" is stored as 3 and text that is no number as 0.
            if (args.contains(QStringLiteral("perm_comment")))
                photo->permComment = std::clamp(arg("perm_comment").toInt(), 0, 3);
            if (args.contains(QStringLiteral("perm_addmeta")))
                photo->permAddMeta = std::clamp(arg("perm_addmeta").toInt(), 0, 3);
            return ok(QStringLiteral("\t<photoid secret=\"%1\" originalsecret=\"%1\">%2</photoid>")
                          .arg(attr(photo->secret), photo->id.toHtmlEscaped()));
        }
        return ok(QStringLiteral("\t<perms id=\"%1\" ispublic=\"%2\" isfriend=\"%3\" isfamily=\"%4\" permcomment=\"%5\" "
                                 "permaddmeta=\"%6\" />")
                      .arg(attr(photo->id), flag(photo->isPublic), flag(photo->isFriend), flag(photo->isFamily))
                      .arg(photo->permComment)
                      .arg(photo->permAddMeta));
    }
    if (method == u"flickr.photosets.create") {
        if (!user)
            return insufficient();
        if (arg("title").isEmpty())
            return fail(1, QStringLiteral("No title specified"));
        const Photo* primary = findPhoto(arg("primary_photo_id"));
        if (!primary || primary->owner != user->nsid)
            return fail(2, QStringLiteral("Photo not found"));
        // A new set begins with its primary as its only photo, so it is not empty from the start.
        Photoset made{number(), user->nsid, arg("title"), arg("description"), {primary->id}, primary->id};
        setList.append(made);
        return ok(QStringLiteral("\t<photoset id=\"%1\" url=\"https://www.flickr.test/photos/%2/sets/%1/\" />")
                      .arg(attr(made.id), attr(user->nsid)));
    }
    if (method == u"flickr.photosets.editMeta") {
        if (const auto refused = ownSet(set))
            return *refused;
        if (arg("title").isEmpty())
            return fail(2, QStringLiteral("No title specified"));
        return retitle(*set);
    }
    if (method == u"flickr.photosets.addPhoto" || method == u"flickr.photosets.removePhoto") {
        if (const auto refused = ownSet(set))
            return *refused;
        const Photo* p = findPhoto(arg("photo_id"));
        if (!p || p->owner != user->nsid)
            return fail(2, QStringLiteral("Photo not found"));
        if (method == u"flickr.photosets.addPhoto") {
            // A photo stands in a set at most once.
            if (set->photos.contains(p->id))
                return fail(3, QStringLiteral("Photo already in set"));
            set->photos.append(p->id);
            return ok(QString());
        }
        if (!set->photos.contains(p->id))
            return fail(3, QStringLiteral("Photo not in set"));
        set->photos.removeAll(p->id);
        if (set->primary == p->id)
            set->primary.clear();
        // Copied for the same reason as when deleting a photo: the set pointed to may be the one
        // that is removed, or may move as the list closes up.
        const QString setId = set->id;
        // Taking out the last photo removes the set, as deleting that photo would.
        setList.removeIf([&](const Photoset& s) { return s.id == setId && s.photos.isEmpty(); });
        return ok(QString());
    }
    // Reached by a method name that is unknown or missing.
    return fail(112, QStringLiteral("Method \"%1\" not found").arg(method));
}

// Turns a form that has arrived into a photo of the token's user. Each refusal leaves the received
// file under its temporary name, and complete() then removes it.
QByteArray FakeFlickrService::Impl::upload(const Request& request, const Exchange& exchange)
{
    const MultipartReader* form = exchange.form.get();
    // Comes before the key check because the arguments are the form's own fields: in a form cut
    // short they may be incomplete, and the signature would be blamed for it.
    if (!form || !form->complete())
        return fail(4, QStringLiteral("Filesize was zero"));
    const auto& args = request.arguments;
    if (const auto refused = refusedKeyOrSignature(request))
        return *refused;
    const auto signedIn = tokens.constFind(args.value(QStringLiteral("auth_token")));
    if (signedIn == tokens.cend())
        return args.contains(QStringLiteral("auth_token"))
                   ? fail(98, QStringLiteral("Invalid auth token"))
                   : fail(99, QStringLiteral("Insufficient permissions. Method requires write privileges; none granted."));
    if (!form->hasPhoto())
        return fail(2, QStringLiteral("No photo specified"));

    Photo made;
    made.id = number();
    made.owner = signedIn->nsid;
    made.title = args.value(QStringLiteral("title"));
    made.description = args.value(QStringLiteral("description"));
    // Uploaded tags are separated by spaces, while flickr.photos.search separates them by commas.
    made.tags = args.value(QStringLiteral("tags")).split(u' ', Qt::SkipEmptyParts);
    // An upload that says nothing is public; the friend and family flags have to be asked for.
    made.isPublic = args.value(QStringLiteral("is_public"), QStringLiteral("1")) == u"1";
    made.isFriend = args.value(QStringLiteral("is_friend")) == u"1";
    made.isFamily = args.value(QStringLiteral("is_family")) == u"1";
    // Derived from the id, so a photo's address can be worked out again and differs between
    // photos. The farm and server set below become parts of that address too.
    made.secret = QString::fromLatin1(QCryptographicHash::hash(made.id.toLatin1(), QCryptographicHash::Md5).toHex().left(10));
    made.server = QStringLiteral("7000");
    made.farm = QStringLiteral("8");
    // Always found: hasPhoto() is true only after a file part named "photo" has been listed, and
    // the first of that name is the one whose bytes were stored.
    const auto part = std::find_if(form->files().cbegin(), form->files().cend(),
                                   [](const FilePart& p) { return p.name == u"photo"; });
    made.fileName = part->fileName;
    made.mimeType = part->type;
    made.fileSize = form->photoSize();
    const QString path = folder.filePath(QStringLiteral("photo-") + made.id);
    // Has to happen before complete() removes the temporary name, or the photo would lose its
    // bytes.
    QFile::rename(exchange.uploadPath, path);
    // Asks only for the dimensions, without decoding the picture. When the bytes are no image that
    // Qt can read, the photo keeps its default size.
    if (const QSize size = QImageReader(path).size(); size.isValid())
        made.size = size;
    uploads.insert(made.id, path);
    photoList.append(made);
    return ok(QStringLiteral("\t<photoid>%1</photoid>").arg(made.id));
}

// Acts as a user who agrees at once: a properly signed request is sent on to the callback address
// with the frob at its end.
Reply FakeFlickrService::Impl::signIn(const Request& request)
{
    const auto page = [](int status, const QString& text) {
        return Reply{status, status == 200 ? QByteArray("OK") : QByteArray("Bad Request"), "text/html; charset=utf-8",
                     QStringLiteral("<!DOCTYPE html><html><body><p>%1</p></body></html>").arg(text.toHtmlEscaped()).toUtf8(),
                     {}, Reply::Ending::Keep};
    };
    if (request.arguments.value(QStringLiteral("api_key")) != apiKey || !request.signatureValid)
        return page(400, QStringLiteral("Oops! Flickr doesn't recognise the signature of this application."));
    // A frob set for the sign-in goes before the last one added; with neither there is nothing to
    // hand out.
    const QString frob = signInFrob.isEmpty() ? lastFrob : signInFrob;
    if (frob.isEmpty())
        return page(200, QStringLiteral("No sign-in is waiting."));
    // Encoding keeps a frob with spaces or signs in one piece: "a b" arrives as "a%20b".
    const QByteArray target = kCallback.toUtf8() + QUrl::toPercentEncoding(frob);
    if (signInPage == SignInPage::Redirect)
        return Reply{302, "Found", "text/html; charset=utf-8", QByteArray(), target, Reply::Ending::Keep};
    // Entities are read in the attributes, not in the script: there the address stands as it is
    // (the frob is percent-encoded, so it holds no quote).
    const QString escaped = QString::fromUtf8(target).toHtmlEscaped();
    // Both texts go in with one arg() call, which replaces in a single pass. With two calls the
    // "%20" of an encoded frob, put in by the first, could be taken for a marker by the second.
    return Reply{200, "OK", "text/html; charset=utf-8",
                 QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;url=%1\">"
                                "<script>window.location.href = \"%2\";</script></head>"
                                "<body><p>Signed in. <a href=\"%1\">Back to the program</a></p></body></html>")
                     .arg(escaped, QString::fromUtf8(target))
                     .toUtf8(),
                 {}, Reply::Ending::Keep};
}

// Draws a picture of the right size, or takes it from the cache. An uploaded photo is served as a
// drawing too; its real bytes are to be had from uploadedBytes(). An unknown size gives an empty
// array, which is not cached.
QByteArray FakeFlickrService::Impl::pictureOf(const Photo& photo, const QString& letter) const
{
    const QString key = photo.id + u'/' + letter;
    if (const auto cached = pictures.constFind(key); cached != pictures.cend())
        return *cached;
    const std::optional<QSize> size = sizeFor(photo, letter);
    if (!size)
        return {};
    const QByteArray bytes = drawPicture(photo.id, *size);
    pictures.insert(key, bytes);
    return bytes;
}

Reply FakeFlickrService::Impl::pictureReply(const Request& request)
{
    // The parts are server, id, secret and an optional size letter:
    // "/7000/5000000001_0a1b2c3d4e_m.jpg" asks for size "m". The pattern is held against the whole
    // target, so an address with a query after ".jpg" does not match.
    static const QRegularExpression path(QStringLiteral("^/([A-Za-z0-9]+)/([A-Za-z0-9]+)_([A-Za-z0-9]+)(?:_([a-z]))?\\.jpg$"));
    const auto match = path.match(request.target);
    const Photo* photo = match.hasMatch() ? findPhoto(match.captured(2)) : nullptr;
    // A farm's pictures are on its own host only: a wrong farm in an address finds nothing.
    const QString farmHost = photo && !photo->farm.isEmpty() ? QStringLiteral("farm%1.").arg(photo->farm) : QString();
    const bool hostRight = photo && (farmHost.isEmpty() ? !request.host.startsWith(u"farm")
                                                        : request.host.startsWith(farmHost));
    // Server and secret both have to match. Whether the photo is public is not asked: knowing the
    // full address is enough.
    const QByteArray bytes = photo && hostRight && photo->server == match.captured(1) && photo->secret == match.captured(3)
                                 ? pictureOf(*photo, match.captured(4))
                                 : QByteArray();
    if (bytes.isEmpty())
        return Reply{404, "Not Found", "text/html; charset=utf-8", "<html><body>Not Found</body></html>", {},
                     Reply::Ending::Keep};
    // The type follows from the bytes, since drawPicture() may have had to fall back to PNG under
    // a name that says ".jpg".
    return Reply{200, "OK", bytes.startsWith("\x89PNG") ? "image/png" : "image/jpeg", bytes, {}, Reply::Ending::Keep};
}

Reply FakeFlickrService::Impl::answer(Request& request, const Exchange& exchange)
{
    // Taken before the request is looked at, so a failure also hits a call that would have been
    // refused, and the request changes nothing: a failed upload makes no photo.
    const std::optional<Failure> failure = takeFailure(request.kind);
    if (failure) {
        switch (*failure) {
        case Failure::Stall:
            return Reply{0, {}, {}, {}, {}, Reply::Ending::Stall};
        case Failure::ServerError:
            return Reply{500, "Internal Server Error", "text/xml; charset=utf-8", {}, {}, Reply::Ending::Close};
        case Failure::InvalidToken:
            return xmlReply(fail(98, QStringLiteral("Invalid auth token")));
        // Well-formed XML that lacks only the "stat" attribute.
        case Failure::NoStat:
            return xmlReply("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp>\n\t<photos page=\"1\" total=\"0\" />\n</rsp>\n");
        case Failure::Html:
            return Reply{200, "OK", "text/html; charset=utf-8",
                         "<!DOCTYPE html><html><head><title>Flickr: Site Maintenance</title></head>"
                         "<body><p>Flickr is having a massage.</p></body></html>",
                         {}, Reply::Ending::Keep};
        case Failure::Malformed:
            // A good beginning cut off in the middle of a tag, with a Content-Length that fits it:
            // the transfer succeeds and only the parser can notice.
            return xmlReply("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<rsp stat=\"ok\">\n\t<photos page=\"1\" pa");
        case Failure::Drop: {
            // The whole is announced and half of it sent: the client cannot take it for an
            // answer (a connection closed before the head would be quietly sent again).
            Reply reply = request.kind == Kind::Picture ? pictureReply(request) : xmlReply(QByteArray(1000, ' '));
            // A picture that would be a 404 is answered as such, in full; the queued failure is
            // used up all the same.
            if (reply.status != 200)
                return reply;
            reply.ending = Reply::Ending::Drop;
            // Five characters for five spaces, so the body stays at 1000 bytes, of which send()
            // writes 500.
            if (request.kind != Kind::Picture)
                reply.body.replace(0, 5, "<rsp ");
            return reply;
        }
        }
    }
    switch (request.kind) {
    case Kind::Rest:
        return xmlReply(rest(request));
    case Kind::Upload:
        return xmlReply(upload(request, exchange));
    case Kind::SignIn:
        return signIn(request);
    case Kind::Picture:
        return pictureReply(request);
    case Kind::Other:
        break;
    }
    return Reply{404, "Not Found", "text/html; charset=utf-8", "<html><body>Not Found</body></html>", {},
                 Reply::Ending::Keep};
}

// Gives the connection its Exchange. The handlers share ownership of it, so it lasts as long as
// the socket's connections and the delayed answers that refer to it.
void FakeFlickrService::Impl::accept(QTcpSocket* socket)
{
    auto exchange = std::make_shared<Exchange>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, exchange] { read(socket, exchange); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, exchange] {
        // Tells an answer still waiting on its timer not to write. A form cut off by the
        // disconnect has its partial file removed here, as complete() will not be reached for it.
        exchange->state = Exchange::State::Closed;
        if (!exchange->uploadPath.isEmpty() && exchange->form)
            QFile::remove(exchange->uploadPath);
        // The socket is emitting this signal, so it cannot be deleted on the spot.
        socket->deleteLater();
    });
    // A TLS connection is handed over once its handshake is done, perhaps with a request in.
    if (socket->bytesAvailable() > 0)
        read(socket, exchange);
}

// Takes one head out of the buffer and readies the exchange for its body. False means that the
// head is not complete yet, or that the connection was ended because it grew too long.
bool FakeFlickrService::Impl::readHead(QTcpSocket* socket, Exchange& exchange)
{
    const qsizetype end = exchange.buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (exchange.buffer.size() > kMaxHead)
            socket->abort();
        return false;
    }
    const QList<QByteArray> lines = exchange.buffer.left(end).split('\n');
    exchange.buffer.remove(0, end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    exchange.method = first.value(0);
    exchange.target = first.value(1);
    exchange.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            exchange.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing length reads as 0, so a request without a body is answered at once.
    exchange.remaining = exchange.header("Content-Length").toLongLong();
    // The exchange is used again for each request on the connection; the previous one's body, form
    // and file name must not show in the next.
    exchange.body.clear();
    exchange.form.reset();
    exchange.uploadPath.clear();
    const QByteArray type = exchange.header("Content-Type");
    if (exchange.method == "POST" && QUrl(QString::fromLatin1(exchange.target)).path() == u"/services/upload/"
        && type.toLower().startsWith("multipart/form-data")) {
        static const QRegularExpression boundary(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const auto match = boundary.match(QString::fromLatin1(type));
        if (match.hasMatch()) {
            // The counter and the folder's names are shared with the test's thread. The lock is
            // free here, because read() runs without it.
            std::lock_guard lock(mutex);
            exchange.uploadPath = folder.filePath(QStringLiteral("upload-") + number());
            exchange.form = std::make_unique<MultipartReader>(match.captured(1).toLatin1(), exchange.uploadPath);
        }
    }
    exchange.state = Exchange::State::Body;
    return true;
}

// Called for new data, and again by send() for what had already arrived. It goes on as long as the
// buffer yields whole requests, so several sent at once are answered one after the other.
void FakeFlickrService::Impl::read(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange)
{
    Exchange& e = *exchange;
    e.buffer += socket->readAll();
    while (true) {
        if (e.state == Exchange::State::Head && !readHead(socket, e))
            return;
        if (e.state != Exchange::State::Body)
            return;
        // Never more than this request's body, so that the beginning of the next one stays in the
        // buffer.
        const qint64 take = std::min<qint64>(e.remaining, e.buffer.size());
        if (e.form) {
            e.form->feed(take == e.buffer.size() ? e.buffer : e.buffer.left(take));
        } else if (e.body.size() + take <= kMaxTextBody) {
            e.body += e.buffer.left(take);
        }
        // Bytes are taken off and counted whether or not they were stored: a body over the limit
        // still ends in the right place, and the next head is found.
        e.buffer.remove(0, take);
        e.remaining -= take;
        if (e.remaining > 0)
            return;
        // Set before complete(), which may send at once and put the state back to Head; set
        // afterwards it would block the connection.
        e.state = Exchange::State::Answering;
        complete(socket, exchange);
    }
}

// Turns what was read into a Request, logs it and has it answered. The path and the HTTP method
// choose the kind, and the kind decides where the arguments come from.
void FakeFlickrService::Impl::complete(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange)
{
    const Exchange& e = *exchange;
    Request request;
    request.httpMethod = e.method;
    request.target = QString::fromLatin1(e.target);
    request.contentType = e.header("Content-Type");
    // The port is cut off and the case levelled, so "Farm8.example:8080" becomes "farm8.example"
    // and pictureReply() can compare prefixes.
    request.host = QString::fromLatin1(e.header("Host")).section(u':', 0, 0).toLower();
    const QUrl target(request.target);
    const QString path = target.path();
    // A name that comes twice keeps the later value, so a form's field replaces one of the same
    // name in the address.
    const auto addPairs = [&](const QString& encoded) {
        for (const auto& [name, value] : QUrlQuery(encoded).queryItems(QUrl::FullyDecoded))
            request.arguments.insert(name, value);
    };
    if (path == u"/services/rest/") {
        request.kind = Kind::Rest;
        addPairs(target.query(QUrl::FullyEncoded));
        if (e.method == "POST" && request.contentType.toLower().startsWith("application/x-www-form-urlencoded")) {
            // A form body's '+' is a space; QUrlQuery would keep it.
            addPairs(QString::fromLatin1(QByteArray(e.body).replace('+', "%20")));
        }
    } else if (path == u"/services/upload/" && e.method == "POST") {
        request.kind = Kind::Upload;
        if (e.form) {
            request.arguments = e.form->fields();
            request.files = e.form->files();
        }
    } else if (path == u"/services/auth/" && e.method == "GET") {
        request.kind = Kind::SignIn;
        addPairs(target.query(QUrl::FullyEncoded));
    } else if (e.method == "GET" && request.target.endsWith(u".jpg")) {
        request.kind = Kind::Picture;
    }
    request.method = request.arguments.value(QStringLiteral("method"));
    // Worked out outside the lock, as it needs only the arguments and the secret. A missing
    // signature counts as not valid; refusedKeyOrSignature() tells the two apart again.
    request.signatureValid = request.arguments.contains(QStringLiteral("api_sig")) && signatureValid(request.arguments);

    Reply reply;
    std::chrono::milliseconds wait{0};
    {
        std::lock_guard lock(mutex);
        // Logged before it is answered and under the same lock: a test that sees the request in
        // the log also sees its effect. Requests that stall or fail are logged too.
        log.append(request);
        reply = answer(request, e);
        wait = latency;
    }
    if (!e.uploadPath.isEmpty())
        QFile::remove(e.uploadPath); // kept only where the upload made a photo of it, under another name
    const bool keepAlive = e.header("Connection").compare("close", Qt::CaseInsensitive) != 0;
    // The state stays at Answering, so whatever else arrives on this connection is only buffered.
    // The socket stays open until the client gives up or the fake is destroyed.
    if (reply.ending == Reply::Ending::Stall)
        return;
    if (wait.count() <= 0) {
        send(socket, exchange, reply, keepAlive);
        return;
    }
    // With the socket as context the timer's call is dropped if the socket has been deleted
    // meanwhile. The waiting does not hold up other connections.
    QTimer::singleShot(wait, socket, [this, socket, exchange, reply, keepAlive] { send(socket, exchange, reply, keepAlive); });
}

// Writes the answer and then either closes or makes the connection ready for the next request.
void FakeFlickrService::Impl::send(QTcpSocket* socket, const std::shared_ptr<Exchange>& exchange, const Reply& reply,
                                   bool keepAlive)
{
    if (exchange->state == Exchange::State::Closed)
        return;
    const bool close = !keepAlive || reply.ending != Reply::Ending::Keep;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        out += "Location: " + reply.location + "\r\n";
    // The full length, even for Drop, where less is sent: the client is left waiting for bytes
    // that do not come when the connection ends.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    out += reply.ending == Reply::Ending::Drop ? reply.body.left(reply.body.size() / 2) : reply.body;
    socket->write(out);
    if (close) {
        // Before the disconnect, so that the loop in read() does not go on to a request behind
        // this one. disconnectFromHost() still lets the written bytes go out.
        exchange->state = Exchange::State::Closed;
        socket->disconnectFromHost();
        return;
    }
    exchange->state = Exchange::State::Head;
    // A request that arrived during the answer gives no new readyRead signal, so it has to be
    // picked up here.
    if (!exchange->buffer.isEmpty())
        read(socket, exchange);
}

FakeFlickrService::FakeFlickrService(const QString& apiKey, const QString& sharedSecret, Transport transport)
    : d(std::make_unique<Impl>())
{
    d->apiKey = apiKey;
    d->sharedSecret = sharedSecret;
    d->transport = transport;
}

// Must run on another thread than the fake's own, or the blocking call below would wait for
// itself. The overrides go first, so that new connections to the service's names are no longer led
// here.
FakeFlickrService::~FakeFlickrService()
{
    if (d->mapped)
        for (const QString& name : mappedNames())
            foundation::removeHostOverrideForTesting(name);
    if (!d->thread.isRunning())
        return;
    // The server and its sockets go with the anchor, on the thread they belong to.
    QMetaObject::invokeMethod(d->anchor, [anchor = d->anchor] { delete anchor; }, Qt::BlockingQueuedConnection);
    // Waiting for the end of the thread has to come before Impl is destroyed, as the code on it
    // uses Impl's members.
    d->thread.quit();
    d->thread.wait();
}

// Returns true once the server listens and the host names lead to it. A further call does not
// start a second server and only reports whether the first has a port. If the certificate cannot
// be made, the thread is not started and the call can be repeated.
bool FakeFlickrService::start()
{
    if (d->thread.isRunning())
        return d->port != 0;
    std::optional<QSslConfiguration> tls;
    if (d->transport == Transport::Https) {
        tls = makeLoopbackTls(d->folder.path(), mappedNames());
        if (!tls)
            return false;
        d->certificate = tls->localCertificate();
    }
    d->thread.start();
    d->anchor = new QObject;
    // The server is created below as a child of the anchor, and Qt wants parent and child on the
    // same thread, so the anchor has to be moved first.
    d->anchor->moveToThread(&d->thread);
    QMetaObject::invokeMethod(
        d->anchor,
        [impl = d.get(), tls] {
            if (tls) {
                auto* tlsServer = new QSslServer(impl->anchor);
                tlsServer->setSslConfiguration(*tls);
                impl->server = tlsServer;
            } else {
                impl->server = new QTcpServer(impl->anchor);
            }
            // Port 0 lets the system pick a free one, so that several fakes can run side by side.
            // If listening fails, the port stays 0 and start() returns false.
            if (impl->server->listen(QHostAddress::LocalHost, 0))
                impl->port = impl->server->serverPort();
            // Empties the queue each time, so it does no harm that one connection may be announced
            // by both signals below: the second call finds nothing left.
            const auto acceptAll = [impl] {
                while (QTcpSocket* socket = impl->server->nextPendingConnection())
                    impl->accept(socket);
            };
            // A TLS connection is pending only once its handshake is done.
            QObject::connect(impl->server, &QTcpServer::newConnection, impl->server, acceptAll);
            QObject::connect(impl->server, &QTcpServer::pendingConnectionAvailable, impl->server, acceptAll);
        },
        Qt::BlockingQueuedConnection);
    // The blocking call has returned, so the thread has finished writing the port and it can be
    // read without the lock.
    if (d->port == 0)
        return false;
    for (const QString& name : mappedNames())
        foundation::setHostOverrideForTesting(name, QStringLiteral("127.0.0.1"), d->port);
    d->mapped = true;
    return true;
}

quint16 FakeFlickrService::port() const { return d->port; }

QSslCertificate FakeFlickrService::certificate() const { return d->certificate; }

namespace {

QString scheme(FakeFlickrService::Transport transport)
{
    return transport == FakeFlickrService::Transport::Https ? QStringLiteral("https") : QStringLiteral("http");
}

} // namespace

QUrl FakeFlickrService::restAddress() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/services/rest/").arg(scheme(d->transport)).arg(d->port));
}

QUrl FakeFlickrService::authAddress() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/services/auth/").arg(scheme(d->transport)).arg(d->port));
}

QUrl FakeFlickrService::uploadAddress() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/services/upload/").arg(scheme(d->transport)).arg(d->port));
}

QUrl FakeFlickrService::staticAddress() const
{
    // Uses the host name without a port, unlike the addresses above, because pictures are told
    // apart by host. It leads here only through the overrides that start() sets.
    return QUrl(QStringLiteral("%1://%2").arg(scheme(d->transport), kStaticHost));
}

// Makes the frob the one the sign-in page hands out, unless setSignInFrob() has named another. The
// token works only after the frob has been exchanged.
void FakeFlickrService::addFrob(const QString& frob, const QString& token, const User& user)
{
    d->locked([&] {
        d->frobs.insert(frob, {token, user});
        d->lastFrob = frob;
        d->users.insert(user.nsid, user);
    });
}

// The token is known at once, as if the sign-in had already taken place.
void FakeFlickrService::addToken(const QString& token, const User& user)
{
    d->locked([&] {
        d->tokens.insert(token, user);
        d->users.insert(user.nsid, user);
    });
}

void FakeFlickrService::removeToken(const QString& token) { d->locked([&] { d->tokens.remove(token); }); }
void FakeFlickrService::setSignInFrob(const QString& frob) { d->locked([&] { d->signInFrob = frob; }); }
void FakeFlickrService::setSignInPage(SignInPage page) { d->locked([&] { d->signInPage = page; }); }
void FakeFlickrService::setLatency(std::chrono::milliseconds latency) { d->locked([&] { d->latency = latency; }); }
void FakeFlickrService::clearLog() { d->locked([&] { d->log.clear(); }); }

// Calls add up: each queues one failure for one request. Without a kind it hits the next request
// that no earlier entry fits, whatever it is.
void FakeFlickrService::failNext(Failure failure, std::optional<Kind> on)
{
    d->locked([&] { d->failures.emplace_back(failure, on); });
}

QString FakeFlickrService::addPhoto(Photo photo)
{
    return d->locked([&] {
        if (photo.id.isEmpty())
            photo.id = d->number();
        // A photo with a known id replaces the old one and moves to the end of the list, so it
        // counts as the newest. Sets refer to photos by id and are not touched.
        d->photoList.removeIf([&](const Photo& p) { return p.id == photo.id; });
        // The old photo may have had another size. The slash in the prefix keeps photo "12" from
        // clearing the pictures of "123".
        d->pictures.removeIf(
            [&](const QHash<QString, QByteArray>::iterator& it) { return it.key().startsWith(photo.id + u'/'); });
        d->photoList.append(photo);
        return photo.id;
    });
}

QString FakeFlickrService::addPhotoset(Photoset set)
{
    return d->locked([&] {
        // With the counter at 5000000000 the id becomes "721575000000000". Sets made through
        // flickr.photosets.create get the bare number.
        if (set.id.isEmpty())
            set.id = QStringLiteral("72157") + d->number();
        d->setList.removeIf([&](const Photoset& s) { return s.id == set.id; });
        d->setList.append(set);
        return set.id;
    });
}

namespace {

// Copies what was found while the caller still holds the lock, so that no pointer into the lists
// gets out.
template <typename T>
std::optional<T> copyOf(const T* found)
{
    return found ? std::optional(*found) : std::nullopt;
}

} // namespace

std::optional<Photo> FakeFlickrService::photo(const QString& id) const
{
    return d->locked([&] { return copyOf<Photo>(d->findPhoto(id)); });
}

std::optional<Photoset> FakeFlickrService::photoset(const QString& id) const
{
    return d->locked([&] { return copyOf<Photoset>(d->findSet(id)); });
}

QList<Photo> FakeFlickrService::photos() const { return d->locked([&] { return d->photoList; }); }
QList<Photoset> FakeFlickrService::photosets() const { return d->locked([&] { return d->setList; }); }
QList<FakeFlickrService::Request> FakeFlickrService::requests() const { return d->locked([&] { return d->log; }); }

// Empty for a photo that was not uploaded or has since been deleted by a REST call. The file lies
// in the fake's temporary folder and goes with it.
QString FakeFlickrService::uploadedFilePath(const QString& id) const
{
    return d->locked([&] { return d->uploads.value(id); });
}

QByteArray FakeFlickrService::uploadedBytes(const QString& id) const
{
    // uploadedFilePath() locks and unlocks by itself, so this must not be wrapped in locked(); the
    // file is then read without holding up the server.
    const QString path = uploadedFilePath(id);
    QFile file(path);
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same bytes the server would send, drawn and cached here if they were not asked for before,
// so a test can compare them with what the client received. Empty for an unknown photo or size.
QByteArray FakeFlickrService::picture(const QString& id, const QString& sizeLetter) const
{
    return d->locked([&] {
        const Photo* found = d->findPhoto(id);
        return found ? d->pictureOf(*found, sizeLetter) : QByteArray();
    });
}

// Counts the logged requests by their "method" argument, including those that were refused or made
// to fail.
int FakeFlickrService::requestCount(const QString& method) const
{
    return d->countRequests([&](const Request& r) { return r.method == method; });
}

int FakeFlickrService::requestCount(Kind kind) const
{
    return d->countRequests([&](const Request& r) { return r.kind == kind; });
}

// The name and parameters are those GoogleTest looks for when it prints a value.
void PrintTo(const FakeFlickrService::Request& request, std::ostream* out)
{
    *out << request.httpMethod.constData() << ' ' << qPrintable(QUrl(request.target).path());
    for (auto it = request.arguments.cbegin(); it != request.arguments.cend(); ++it) {
        // The signature and the token are replaced by an ellipsis, so they do not end up in test
        // output.
        const bool secret = it.key() == u"api_sig" || it.key() == u"auth_token";
        *out << ' ' << qPrintable(it.key()) << '=' << (secret ? "…" : qPrintable(it.value()));
    }
}

} // namespace testsupport
