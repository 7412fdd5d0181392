#include "WebDAV/WebDavMultistatus.h"

#include "WebDAV/WebDavAddress.h"

#include <libxml/parser.h>

#include <cstring>

namespace WebDavMultistatus {

namespace {

// A server sends names and dates, not books; a longer text is cut rather than kept.
constexpr qsizetype kMaxText = 64 * 1024;

QString withoutFinalSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// An HTTP status line ("HTTP/1.1 200 OK") says success.
bool successLine(const QString& line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '));
    return words.size() >= 2 && words[1].size() == 3 && words[1].startsWith(QLatin1Char('2'));
}

} // namespace

std::optional<QString> entryName(const QString& href, const QString& folderPath)
{
    QString path = href.trimmed();
    if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), path.indexOf(QLatin1String("://")) + 3);
        path = slash < 0 ? QStringLiteral("/") : path.mid(slash);
    }
    const bool folder = path.endsWith(QLatin1Char('/'));
    const QString trimmed = withoutFinalSlashes(path);

    // The listed folder itself, however the server spells it.
    const std::optional<QString> decodedPath = WebDavAddress::percentDecoded(path);
    if (!decodedPath)
        return std::nullopt;
    const QString folderTrimmed = withoutFinalSlashes(folderPath);
    if (decodedPath->size() <= folderTrimmed.size() + 1 || withoutFinalSlashes(*decodedPath) == folderTrimmed)
        return std::nullopt;

    const std::optional<QString> name =
        WebDavAddress::percentDecoded(QStringView(trimmed).mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1));
    if (!name || name->isEmpty() || *name == QLatin1String(".") || *name == QLatin1String("..")
        || name->contains(QLatin1Char('/')) || name->contains(QChar(0)))
        return std::nullopt;
    return folder ? *name + QLatin1Char('/') : *name;
}

struct Reader::Private {
    QString folderPath;
    xmlSAXHandler handler;
    xmlParserCtxtPtr context = nullptr;
    QList<remote::Entry> entries;
    bool failed = false;
    bool sawRoot = false;

    // Where the reader stands.
    int depth = 0;
    int responseDepth = -1;
    int propstatDepth = -1;
    // The text of the element being read, and of the one that just ended. Emptied, never let
    // go: a listing has tens of elements a file, and a fresh buffer for each costs more than
    // the parse.
    QByteArray text;
    QByteArray closed;

    // The response being read: its own href, and what its successful propstats gave.
    QString href;
    std::optional<QString> length;
    std::optional<QString> date;
    bool collection = false;
    // The propstat being read: taken only when its status says success.
    std::optional<QString> pendingLength;
    std::optional<QString> pendingDate;
    bool pendingCollection = false;
    QString pendingStatus;

    static Private& of(void* self) { return *static_cast<Private*>(self); }

    static void onStart(void* self, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                        int, int, const xmlChar**)
    {
        of(self).start(reinterpret_cast<const char*>(localName));
    }
    static void onEnd(void* self, const xmlChar* localName, const xmlChar*, const xmlChar*)
    {
        of(self).end(reinterpret_cast<const char*>(localName));
    }
    static void onCharacters(void* self, const xmlChar* chars, int length)
    {
        Private& p = of(self);
        if (p.text.size() < kMaxText)
            p.text.append(reinterpret_cast<const char*>(chars), std::min<qsizetype>(length, kMaxText - p.text.size()));
    }
    static void onStructuredError(void*, xmlErrorPtr) {}
    static void onMessage(void*, const char*, ...) {}

    void start(const char* name)
    {
        ++depth;
        text.resize(0);
        if (!sawRoot) {
            sawRoot = true;
            if (std::strcmp(name, "multistatus") != 0)
                failed = true;
            return;
        }
        if (responseDepth < 0 && std::strcmp(name, "response") == 0) {
            responseDepth = depth;
            href.clear();
            length.reset();
            date.reset();
            collection = false;
        } else if (responseDepth >= 0 && propstatDepth < 0 && std::strcmp(name, "propstat") == 0) {
            propstatDepth = depth;
            pendingLength.reset();
            pendingDate.reset();
            pendingCollection = false;
            pendingStatus.clear();
        } else if (propstatDepth >= 0 && std::strcmp(name, "collection") == 0) {
            pendingCollection = true;
        }
    }

    void end(const char* name)
    {
        closed.swap(text);
        text.resize(0);
        // Decoded only for the few elements that are kept.
        const auto value = [this] { return QString::fromUtf8(closed); };
        const int at = depth--;
        if (responseDepth < 0)
            return;
        if (at == responseDepth) {
            responseDepth = -1;
            endResponse();
            return;
        }
        if (propstatDepth < 0) {
            // The response's own href, not one inside a property (a lock's token, say).
            if (at == responseDepth + 1 && href.isEmpty() && std::strcmp(name, "href") == 0)
                href = value();
            return;
        }
        if (at == propstatDepth) {
            propstatDepth = -1;
            if (pendingStatus.isEmpty() || successLine(pendingStatus)) {
                if (pendingLength)
                    length = pendingLength;
                if (pendingDate)
                    date = pendingDate;
                collection = collection || pendingCollection;
            }
        } else if (at == propstatDepth + 1 && std::strcmp(name, "status") == 0) {
            pendingStatus = value();
        } else if (std::strcmp(name, "getcontentlength") == 0) {
            pendingLength = value().trimmed();
        } else if (std::strcmp(name, "creationdate") == 0 || std::strcmp(name, "modificationdate") == 0) {
            pendingDate = value().trimmed().replace(QLatin1Char('T'), QLatin1Char(' ')).replace(QLatin1Char('Z'), QLatin1Char(' '));
        } else if (std::strcmp(name, "getlastmodified") == 0) {
            pendingDate = value().trimmed();
        }
    }

    void endResponse()
    {
        QString spelled = href.trimmed();
        // A server that leaves a folder's final "/" off still marks it a collection.
        if (collection && !spelled.endsWith(QLatin1Char('/')))
            spelled += QLatin1Char('/');
        const std::optional<QString> name = entryName(spelled, folderPath);
        if (!name)
            return;
        remote::Entry entry;
        entry.href = *name;
        entry.contentLength = length.value_or(QString());
        entry.lastModified = date.value_or(QString());
        entries.append(std::move(entry));
    }
};

Reader::Reader(const QString& folderPath)
    : d(std::make_unique<Private>())
{
    d->folderPath = folderPath;
    std::memset(&d->handler, 0, sizeof d->handler);
    d->handler.initialized = XML_SAX2_MAGIC;
    d->handler.startElementNs = &Private::onStart;
    d->handler.endElementNs = &Private::onEnd;
    d->handler.characters = &Private::onCharacters;
    d->handler.cdataBlock = &Private::onCharacters;
    d->handler.serror = &Private::onStructuredError;
    d->handler.warning = &Private::onMessage;
    d->handler.error = &Private::onMessage;
    d->handler.fatalError = &Private::onMessage;
    // No entity handlers: a reply's DTD declares nothing that is expanded, and nothing is
    // fetched from the network.
    d->context = xmlCreatePushParserCtxt(&d->handler, d.get(), nullptr, 0, nullptr);
    if (!d->context) {
        d->failed = true;
        return;
    }
    xmlCtxtUseOptions(d->context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

Reader::~Reader()
{
    if (d->context)
        xmlFreeParserCtxt(d->context);
}

bool Reader::feed(const QByteArray& piece)
{
    if (d->failed || !d->context)
        return false;
    // libxml2 takes sizes as int; a network piece is far smaller, but split it anyway.
    constexpr qsizetype kStep = 1 << 20;
    for (qsizetype at = 0; at < piece.size() && !d->failed; at += kStep) {
        const int size = int(std::min(kStep, piece.size() - at));
        if (xmlParseChunk(d->context, piece.constData() + at, size, 0) != 0 || !d->context->wellFormed)
            d->failed = true;
    }
    return !d->failed;
}

std::optional<QList<remote::Entry>> Reader::finish()
{
    if (!d->failed && d->context
        && (xmlParseChunk(d->context, nullptr, 0, 1) != 0 || !d->context->wellFormed || !d->sawRoot))
        d->failed = true;
    if (d->failed)
        return std::nullopt;
    return std::move(d->entries);
}

} // namespace WebDavMultistatus
