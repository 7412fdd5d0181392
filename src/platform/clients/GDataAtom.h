#pragma once
// The Atom of the Google Data clients, for their sources only: reading a feed's pages and entries
// where libxml2 left them (feeds of tens of thousands of entries are read at every listing, so
// texts are copied once, from where they lie), and writing an entry.
#include "platform/clients/GDataClient.h"
#include "platform/clients/GDataSession.h"
#include "platform/clients/HttpExchange.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

typedef unsigned char xmlChar;
typedef struct _xmlNs xmlNs;

namespace clients::gdata {

inline constexpr char kAtomNs[] = "http://www.w3.org/2005/Atom";
inline constexpr char kGdNs[] = "http://schemas.google.com/g/2005";
inline constexpr char kKindScheme[] = "http://schemas.google.com/g/2005#kind";
inline constexpr char kPostRel[] = "http://schemas.google.com/g/2005#post";

inline const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
bool equal(const xmlChar* text, const char* what);
QString utf8(const xmlChar* text);

// An element of the namespace (Atom's unless told) and local name.
bool isElement(xmlNode* node, const char* name, const char* ns = kAtomNs);
// An element of the namespace, whatever its name.
bool inNamespace(xmlNode* node, const char* ns);
// An element's local name, as libxml2 keeps it.
const char* nameOf(xmlNode* node);

// An element's text.
QString textOf(xmlNode* node);
// A whole number of at least 0 in an element's text; none when it holds another.
std::optional<qint64> countOf(xmlNode* node);
// An attribute's value where it lies, when it is one plain text (as nearly every one is).
const xmlChar* rawAttribute(xmlNode* node, const char* name);
std::optional<QString> attribute(xmlNode* node, const char* name, const char* ns = nullptr);
// A date of the standard's form, in UTC.
std::optional<QDateTime> dateOf(xmlNode* node);
// An address a reply names, read against the address the reply came from.
QUrl addressOf(const QString& text, const QUrl& base);
// The "href" of a link element.
QUrl linkOf(xmlNode* node, const QUrl& base);
// A content element's "type" and "src".
void readContent(xmlNode* node, const QUrl& base, QString& type, QUrl& src);

// One of the Atom elements every entry of the family holds, read into the entry's field of that
// name (id, title, updated, published, and content's contentType and contentSrc); false for
// another element.
template <typename Entry>
bool readAtomField(Entry& entry, xmlNode* child, const QUrl& base)
{
    const QLatin1StringView name(nameOf(child));
    if (name == "id")
        entry.id = textOf(child).trimmed();
    else if (name == "title")
        entry.title = textOf(child);
    else if (name == "updated")
        entry.updated = dateOf(child);
    else if (name == "published")
        entry.published = dateOf(child);
    else if (name == "content")
        readContent(child, base, entry.contentType, entry.contentSrc);
    else
        return false;
    return true;
}

// The reply parsed, with its root Atom's element of that name ("feed", "entry").
std::expected<http::XmlDocument, GDataError> parseAtom(const QByteArray& bytes, const char* rootName);

// The feed's entries and its own links in order: onEntry for each entry (its failure ends the
// reading), onLink for each link of the feed with its rel. The first "next" link comes back.
std::expected<QUrl, GDataError> readFeed(xmlNode* feed, const QUrl& base,
                                         const std::function<std::optional<GDataError>(xmlNode*)>& onEntry,
                                         const std::function<void(const xmlChar* rel, xmlNode* link)>& onLink);

// How many elements the node holds.
qsizetype childElements(xmlNode* node);

// A page of a feed, each entry read by entryOf(node, base) (an expected entry) and each of the
// feed's own links but "next" handed to onLink(feed, rel, link).
template <typename Feed, typename EntryOf, typename OnLink>
std::expected<FeedPage<Feed>, GDataError> readFeedPage(const QByteArray& atom, const QUrl& base, EntryOf entryOf,
                                                       OnLink onLink)
{
    auto document = parseAtom(atom, "feed");
    if (!document)
        return std::unexpected(document.error());
    FeedPage<Feed> page;
    page.feed.pages = 1;
    page.feed.entries.reserve(childElements(document->root()));
    auto next = readFeed(
        document->root(), base,
        [&](xmlNode* node) -> std::optional<GDataError> {
            auto entry = entryOf(node, base);
            if (!entry)
                return std::move(entry.error());
            page.feed.entries.append(std::move(*entry));
            return std::nullopt;
        },
        [&](const xmlChar* rel, xmlNode* link) { onLink(page.feed, rel, link); });
    if (!next)
        return std::unexpected(std::move(next.error()));
    page.next = *next;
    return page;
}

// The feed of a page read, without its "next".
template <typename Feed>
GDataResult<Feed> feedOf(std::expected<FeedPage<Feed>, GDataError> page)
{
    if (!page)
        return std::unexpected(std::move(page.error()));
    return std::move(page->feed);
}

// A reply that is one entry, read by entryOf(node, base).
template <typename EntryOf>
auto readEntryDocument(const QByteArray& atom, const QUrl& base, EntryOf entryOf) -> decltype(entryOf(nullptr, base))
{
    auto document = parseAtom(atom, "entry");
    if (!document)
        return std::unexpected(document.error());
    return entryOf(document->root(), base);
}

// The reader of a reply that is one entry, against the address it came from.
template <typename EntryOf>
auto entryReader(QUrl base, EntryOf entryOf)
{
    return [base = std::move(base), entryOf](const http::Reply& reply) {
        return readEntryDocument(reply.body, base, entryOf);
    };
}

// The first "next" link of a feed's head, before its first entry, read without building the
// document: the service can make the next page while this one is read whole.
QUrl nextInHead(const QByteArray& body, const QUrl& base);

// The failure of an entry a reply sent without an id.
GDataError entryWithoutId(const QString& title);

// What XML 1.0 can carry: a control character in a title would make the whole entry unreadable.
QByteArray xmlText(const QString& text);

// An Atom entry being written: Atom's namespace as the default, the Google Data one as "gd"; its
// gd:etag and id when they are not empty, and its title.
class EntryWriter {
public:
    EntryWriter(const QString& etag, const QString& id, const QString& title);
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    xmlNs* atom() const { return m_atom; }
    xmlNs* addNamespace(const char* href, const char* prefix);
    xmlNode* addText(xmlNs* ns, const char* name, const QString& text);
    void addCategory(const char* scheme, const QString& term, const QString& label = QString());
    QByteArray bytes() const;

private:
    xmlDoc* m_doc;
    xmlNode* m_root;
    xmlNs* m_atom;
    xmlNs* m_gd;
};

} // namespace clients::gdata
