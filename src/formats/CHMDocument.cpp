/*
 * Opens a compiled help file through chmlib, reads its metadata, and serves its objects as bytes.
 * The opening call returns as soon as the metadata is known; the contents tree and then the index
 * tree are built in the background, each stored whole and announced by a notification. One
 * document at a time is the process's current one, shared under a global mutex, and a replaced
 * document lives on until its last user lets go. Reads from any thread pass through content() and
 * exist(), which take the document's own lock. The page encoding is global to the process and
 * outranks the one a file states.
 */
#include "formats/CHMDocument.h"

#include "formats/ChmMetadata.h"
#include "platform/foundation/Background.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <mutex>

#include <chm_lib.h>

namespace {

// Guards only the pointer below, not the document behind it, which has locks of its own.
std::mutex g_currentMutex;
std::shared_ptr<CHMDocument> g_currentDocument;
// Atomic because the background build reads it through currentEncodingName() while the main thread
// may set it.
std::atomic<quint32> g_nsStringEncoding{foundation::ISOLatin1StringEncoding};

// A damaged file can state any length for an object; a page, picture or sitemap is never near this.
constexpr quint64 kLargestObject = quint64(1) << 30;

void resetClassState()
{
    // Declared outside the locked block so that the old document, if this was its last owner, is
    // destroyed after the mutex is free. Its destructor waits for the document's lock and closes
    // the file.
    std::shared_ptr<CHMDocument> released;
    {
        std::lock_guard lock(g_currentMutex);
        released = std::exchange(g_currentDocument, nullptr);
    }
    g_nsStringEncoding = foundation::ISOLatin1StringEncoding;
}

// Each test case gets a fresh home, and with it no current document and the first encoding.
void registerReset()
{
    // Called from both functions that change the class state, so the reset is registered once
    // before there is anything to reset.
    static std::once_flag once;
    std::call_once(once, [] { foundation::registerSharedStateReset(&resetClassState); });
}

// In lower case and without the dot. A dot in a folder does not count: "/a.b/page" gives an empty
// text, "/A.HTM" gives "htm". With neither dot nor slash both positions are -1, which is empty
// too.
QString extensionOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > slash ? path.mid(dot + 1).toLower() : QString();
}

// Gives object paths their single leading slash: "a.htm" and "///a.htm" both become "/a.htm".
QString normalised(const QString& path)
{
    if (path.startsWith(QLatin1String("///")))
        return path.mid(2);
    if (path.startsWith(u'/'))
        return path;
    return u'/' + path;
}

} // namespace

// The metadata fields have no lock: readFromFile() fills them before it starts the background
// build, and nothing here writes them later.
struct CHMDocument::Private {
    chmFile* chmFileHandle = nullptr;
    QString fileName;
    std::optional<QString> docTitle;
    std::optional<QString> homePath;
    std::optional<QString> tocPath;
    std::optional<QString> indexPath;
    // Starts as the process's encoding and is replaced by what the metadata reader returns.
    QString encodingName;
    // Atomic because content() reads it on the build's thread as well as for pages.
    std::atomic<float> zoomFactor{1.0f};
    // chmlib keeps one file position per handle: every read goes through this lock.
    mutable std::recursive_mutex lock;
    // The trees are stored whole by the build and read from the main thread.
    mutable std::mutex treesMutex;
    // The trees are const and shared, so a screen can go on using one it fetched without holding
    // the mutex.
    std::shared_ptr<const CHMTableOfContent> tocSource;
    std::shared_ptr<const CHMIndex> indexSource;
    foundation::ReceiverGuard guard;
};

// Public because std::make_shared needs it. It opens nothing: until readFromFile() succeeds,
// isOpen() is false and reads give nothing.
CHMDocument::CHMDocument(Token, const QString& fileName)
    : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->encodingName = foundation::charsetNameOfEncoding(g_nsStringEncoding);
}

CHMDocument::~CHMDocument()
{
    std::lock_guard lock(d->lock);
    if (d->chmFileHandle)
        chm_close(d->chmFileHandle);
}

// The mutex is held for the lookup and for the swap, but not while the file is opened and its
// metadata read, so CurrentDocument() is not held up by a slow file.
std::shared_ptr<CHMDocument> CHMDocument::OpenDocument(const QString& fileName)
{
    registerReset();
    {
        std::lock_guard lock(g_currentMutex);
        // The same name gives back the same object, with its trees and zoom kept.
        if (g_currentDocument && g_currentDocument->fileName() == fileName)
            return g_currentDocument;
    }
    auto document = initWithFileName(fileName);
    // As in resetClassState(), the replaced document is let go only after the mutex is free.
    std::shared_ptr<CHMDocument> released;
    {
        std::lock_guard lock(g_currentMutex);
        released = std::exchange(g_currentDocument, document);
    }
    return document;
}

std::shared_ptr<CHMDocument> CHMDocument::CurrentDocument()
{
    std::lock_guard lock(g_currentMutex);
    return g_currentDocument;
}

void CHMDocument::setCurrentDocumentEncoding(quint32 encoding)
{
    registerReset();
    // Trees already built keep the encoding they were built with; only later reads and builds see
    // the new one.
    g_nsStringEncoding = encoding;
}

quint32 CHMDocument::currentDocumentEncoding() { return g_nsStringEncoding; }

std::optional<QString> CHMDocument::TitleForFile(const QString& fileName)
{
    // The temporary document lives to the end of this statement, long enough for the title to be
    // copied out of the reference it returns.
    return initWithoutTOCWithFileName(fileName)->docTitle();
}

namespace {
QString libraryPath(const QString& fileName) { return foundation::documentsDirectory() + u'/' + fileName; }
} // namespace

std::shared_ptr<CHMDocument> CHMDocument::initWithFileName(const QString& fileName)
{
    // Shared ownership must exist before readFromFile(), which calls shared_from_this(). A failed
    // open is not reported here: the caller still gets a document and can ask isOpen().
    auto document = std::make_shared<CHMDocument>(Token{}, fileName);
    (void)document->readFromFile(libraryPath(fileName));
    return document;
}

std::shared_ptr<CHMDocument> CHMDocument::initWithoutTOCWithFileName(const QString& fileName)
{
    auto document = std::make_shared<CHMDocument>(Token{}, fileName);
    (void)document->readFromFile(libraryPath(fileName), false);
    return document;
}

// Call it once per document: the destructor closes just the one handle kept here. True means that
// the file is open and its metadata read, not that the trees are there.
bool CHMDocument::readFromFile(const QString& path, bool buildContents)
{
    {
        std::lock_guard lock(d->lock);
        d->chmFileHandle = chm_open(QFile::encodeName(path).constData());
        if (!d->chmFileHandle)
            return false;
    }
    // The metadata reader sees the file only through these two functions. The encoding passed in
    // is the one the constructor chose.
    const ChmMetadata meta = chm::readMetadata([this](const QString& p) { return content(p); },
                                               [this](const QString& p) { return exist(p); }, d->encodingName);
    d->docTitle = meta.title;
    d->homePath = meta.homePath;
    d->tocPath = meta.tocPath;
    d->indexPath = meta.indexPath;
    d->encodingName = meta.encodingName;
    // A guess for files whose metadata could be read but names no home page. It is always a path,
    // even if no such object exists.
    if (meta.systemRead && !d->homePath)
        d->homePath = findHomeForPath(QStringLiteral("/"));
    if (!buildContents)
        return true;
    // The build holds the document: a reader that replaces it meanwhile does not end it early,
    // and the notifications still come.
    const foundation::Receiver receiver(d->guard);
    auto self = shared_from_this();
    // Contents come first and are announced at once, so that screen need not wait for the index.
    // The index has its notification in the completion function, after both builds.
    foundation::runInBackground(
        receiver,
        [self, receiver] {
            self->setupTOCSource();
            receiver.post([self] { foundation::NotificationCenter::defaultCenter().post(CHMDocumentTOCReady); });
            self->setupIndexSource();
        },
        [self] { foundation::NotificationCenter::defaultCenter().post(CHMDocumentIDXReady); });
    return true;
}

namespace {
// A sitemap that cannot be read still gives a tree, an empty one; no path gives none.
template <class Tree>
std::shared_ptr<const Tree> buildTree(const CHMDocument& document, const std::optional<QString>& path)
{
    // The tree then stays null for good, which tocIsReady() tells from "not built yet" by looking
    // at the path.
    if (!path || path->isEmpty())
        return nullptr;
    // The encoding is settled here, at build time.
    return std::make_shared<const Tree>(document.content(*path).value_or(QByteArray()), document.currentEncodingName());
}
} // namespace

void CHMDocument::setupTOCSource()
{
    // Reading and parsing happen before the mutex is taken, so the main thread waits only for a
    // pointer to be stored.
    if (auto toc = buildTree<CHMTableOfContent>(*this, d->tocPath)) {
        std::lock_guard lock(d->treesMutex);
        d->tocSource = std::move(toc);
    }
}

void CHMDocument::setupIndexSource()
{
    if (auto index = buildTree<CHMIndex>(*this, d->indexPath)) {
        std::lock_guard lock(d->treesMutex);
        d->indexSource = std::move(index);
    }
}

bool CHMDocument::isOpen() const { return d->chmFileHandle != nullptr; }
const QString& CHMDocument::fileName() const { return d->fileName; }
const std::optional<QString>& CHMDocument::docTitle() const { return d->docTitle; }
const std::optional<QString>& CHMDocument::homePath() const { return d->homePath; }
const std::optional<QString>& CHMDocument::tocPath() const { return d->tocPath; }
const std::optional<QString>& CHMDocument::indexPath() const { return d->indexPath; }
QString CHMDocument::encodingName() const { return d->encodingName; }

std::shared_ptr<const CHMTableOfContent> CHMDocument::tocSource() const
{
    // The copy made under the lock keeps the tree alive for the caller.
    std::lock_guard lock(d->treesMutex);
    return d->tocSource;
}

std::shared_ptr<const CHMIndex> CHMDocument::indexSource() const
{
    std::lock_guard lock(d->treesMutex);
    return d->indexSource;
}

// A tree counts as missing only if the file names a path for it. With contents but no index, this
// turns true once the contents are stored; with neither, it is true from the start.
bool CHMDocument::tocIsReady() const
{
    const bool tocMissing = d->tocPath && !d->tocPath->isEmpty() && !tocSource();
    const bool indexMissing = d->indexPath && !d->indexPath->isEmpty() && !indexSource();
    return !tocMissing && !indexMissing;
}

// The caller gets a bare pointer, so it should hold the document or its tocSource() while using
// the items. Null means no tree yet, or none at all.
LinkItem* CHMDocument::tocItems() const
{
    const auto toc = tocSource();
    return toc ? toc->rootItems() : nullptr;
}

LinkItem* CHMDocument::idxItems() const
{
    const auto index = indexSource();
    return index ? index->rootItems() : nullptr;
}

// The path is looked up as given, so "a.htm" is not tried as "/a.htm". A document that is not open
// has no objects.
bool CHMDocument::exist(const QString& path) const
{
    std::lock_guard lock(d->lock);
    chmUnitInfo info;
    return d->chmFileHandle && chm_resolve_object(d->chmFileHandle, path.toUtf8().constData(), &info) == CHM_RESOLVE_SUCCESS;
}

std::optional<QByteArray> CHMDocument::content(const QString& path) const
{
    if (path.isEmpty() || !d->chmFileHandle)
        return std::nullopt;
    const QString objectPath = normalised(path);
    QByteArray prefix;
    const QString extension = extensionOf(objectPath);
    // Read once, so the test and the percentage agree even if the zoom changes meanwhile.
    const float zoom = d->zoomFactor;
    // The tolerance absorbs rounding: zooming in and out again gives about 1.0, and the page goes
    // out without a style. One step in gives about 120%.
    if ((extension == QLatin1String("html") || extension == QLatin1String("htm")) && std::fabs(double(zoom) - 1.0) > 0.01)
        prefix = QString::asprintf("<style>body{-webkit-text-size-adjust: %f%%;}</style>", double(zoom * 100.0f)).toLatin1();

    // One lock spans the lookup and the read, as both use the same handle.
    std::lock_guard lock(d->lock);
    chmUnitInfo info;
    if (chm_resolve_object(d->chmFileHandle, objectPath.toUtf8().constData(), &info) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // The length comes from the file, so it is checked before memory is allocated for it. Exactly
    // 1 GiB still passes.
    if (info.length == 0 || info.length > kLargestObject)
        return std::nullopt;
    // Left unfilled because the style and the object's bytes are about to overwrite it.
    QByteArray data(prefix.size() + qsizetype(info.length), Qt::Uninitialized);
    std::copy(prefix.begin(), prefix.end(), data.begin());
    const LONGINT64 read = chm_retrieve_object(d->chmFileHandle, &info,
                                               reinterpret_cast<unsigned char*>(data.data() + prefix.size()), 0,
                                               LONGINT64(info.length));
    // Without this a failed read would return the style alone, as if it were a page.
    if (read <= 0)
        return std::nullopt;
    // A short read leaves no bytes that were never filled.
    data.truncate(prefix.size() + qsizetype(read));
    return data;
}

// Tries the names in this order and takes the first that exists: "/docs" gives "/docs/index.htm",
// then "/docs/default.html", and so on. When none does, index.html is returned unchecked, so the
// caller always has a path to ask for.
QString CHMDocument::findHomeForPath(const QString& folder) const
{
    const QString separator = folder.endsWith(u'/') ? QString() : QStringLiteral("/");
    for (const char* name : {"index.htm", "default.html", "default.htm"}) {
        const QString candidate = folder + separator + QLatin1String(name);
        if (exist(candidate))
            return candidate;
    }
    return folder + separator + QStringLiteral("index.html");
}

// The document's own charset counts only when the process's encoding has no charset name.
QString CHMDocument::currentEncodingName() const
{
    const QString preferred = foundation::charsetNameOfEncoding(g_nsStringEncoding);
    return preferred.isEmpty() ? d->encodingName : preferred;
}

float CHMDocument::zoomFactor() const { return d->zoomFactor; }
// Steps multiply: 1.0, 1.2, 1.44. Pages already handed out keep their size; the new factor shows
// when content() is asked again.
void CHMDocument::zoomIn() { d->zoomFactor = float(double(d->zoomFactor) * 1.2); }
void CHMDocument::zoomOut() { d->zoomFactor = float(double(d->zoomFactor) / 1.2); }
