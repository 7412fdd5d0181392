/*
 * Reads Atom replies out of libxml2 trees and builds Atom entries to send. parseAtom() checks the
 * root, readFeed() walks its direct children and hands entries and links to callbacks, and the
 * small readers turn a node's text or attributes into Qt values. nextInHead() instead streams
 * through the raw bytes and stops early. EntryWriter goes the other way: it owns one document,
 * adds children to its root and serialises it with bytes().
 */
#include "platform/clients/GDataAtom.h"

#include "platform/clients/GDataSession.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

namespace clients::gdata {

// A null text, such as rawAttribute() gives for a missing attribute, equals nothing.
bool equal(const xmlChar* text, const char* what) { return text && xmlStrEqual(text, x(what)); }

QString utf8(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

bool isElement(xmlNode* node, const char* name, const char* ns)
{
    // inNamespace() comes first: it rejects null and non-element nodes before the name is read.
    return inNamespace(node, ns) && xmlStrcmp(node->name, x(name)) == 0;
}

bool inNamespace(xmlNode* node, const char* ns)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && xmlStrcmp(node->ns->href, x(ns)) == 0;
}

const char* nameOf(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Most elements hold one text node, read where it lies; a feed of thousands of entries would
// otherwise copy every text once more.
QString textOf(xmlNode* node)
{
    // Entity references, CDATA and mixed content fall through to the slower call, which joins the
    // pieces in a new buffer that must be released with xmlFree().
    if (node->children && !node->children->next && node->children->type == XML_TEXT_NODE)
        return utf8(node->children->content);
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = utf8(content);
    xmlFree(content);
    return text;
}

std::optional<qint64> countOf(xmlNode* node)
{
    bool ok = false;
    // " 12 " gives 12; "-1", "1.5" and an empty text give none.
    const qint64 count = textOf(node).trimmed().toLongLong(&ok);
    return ok && count >= 0 ? std::optional(count) : std::nullopt;
}

namespace {

xmlAttrPtr attributeNode(xmlNode* node, const char* name, const char* ns = nullptr)
{
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        // Without a namespace only unprefixed attributes match, so asking for "etag" does not find
        // "gd:etag".
        const bool inNamespace = ns ? attr->ns && xmlStrEqual(attr->ns->href, x(ns)) : !attr->ns;
        if (inNamespace && xmlStrEqual(attr->name, x(name)))
            return attr;
    }
    return nullptr;
}

} // namespace

// The pointer is borrowed from the tree: do not free it or keep it past the document. Null also
// stands for an empty value or one in several pieces, so use attribute() where those must be told
// apart.
const xmlChar* rawAttribute(xmlNode* node, const char* name)
{
    const xmlAttrPtr attr = attributeNode(node, name);
    if (!attr || !attr->children || attr->children->next || attr->children->type != XML_TEXT_NODE)
        return nullptr;
    return attr->children->content;
}

std::optional<QString> attribute(xmlNode* node, const char* name, const char* ns)
{
    const xmlAttrPtr attr = attributeNode(node, name, ns);
    if (!attr)
        return std::nullopt;
    // Present but empty is a value holding an empty string; only a missing attribute is nullopt.
    if (!attr->children)
        return QString();
    if (!attr->children->next && attr->children->type == XML_TEXT_NODE)
        return utf8(attr->children->content);
    xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
    QString text = utf8(value);
    xmlFree(value);
    return text;
}

// The fixed form the services write ("2011-02-03T04:05:06.789Z") read at once: a large feed has
// two in every entry. Any other form of the standard goes through the general reader.
std::optional<QDateTime> dateOf(xmlNode* node)
{
    const QString text = textOf(node).trimmed();
    if (text.size() == 24 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' && text[13] == u':'
        && text[16] == u':' && text[19] == u'.' && text[23] == u'Z') {
        const auto n = [&](qsizetype from, qsizetype length) { return QStringView(text).mid(from, length).toInt(); };
        const QDate date(n(0, 4), n(5, 2), n(8, 2));
        const QTime time(n(11, 2), n(14, 2), n(17, 2), n(20, 3));
        // An impossible date such as month 13 drops to the general reader below, which rejects it
        // too.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // An offset is folded in: "2011-02-03T04:05:06+01:00" becomes 03:05:06 UTC.
    return time.isValid() ? std::optional(time.toUTC()) : std::nullopt;
}

// Tolerant: the services' own addresses are well formed, and the strict reading costs twice as
// much over a large feed.
QUrl addressOf(const QString& text, const QUrl& base)
{
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.isEmpty())
        return {};
    return base.isEmpty() || !url.isRelative() ? url : base.resolved(url);
}

QUrl linkOf(xmlNode* node, const QUrl& base) { return addressOf(attribute(node, "href").value_or(QString()), base); }

void readContent(xmlNode* node, const QUrl& base, QString& type, QUrl& src)
{
    type = attribute(node, "type").value_or(QString());
    // src keeps its earlier value when the attribute is absent, while type is always overwritten.
    if (auto address = attribute(node, "src"))
        src = addressOf(*address, base);
}

std::expected<http::XmlDocument, GDataError> parseAtom(const QByteArray& bytes, const char* rootName)
{
    http::XmlDocument document(bytes);
    // Checked before the root's name, since isElement() is also false for null and would report
    // unreadable XML as a wrong root.
    if (!document.root())
        return std::unexpected(badReply(QStringLiteral("The service's reply is not readable XML.")));
    if (!isElement(document.root(), rootName))
        return std::unexpected(
            badReply(QStringLiteral("The service's reply is not an Atom %1.").arg(QLatin1String(rootName))));
    return document;
}

// Looks at direct children only, so links inside an entry are not mistaken for the feed's own. An
// empty URL means no usable "next" link was found. The rel given to onLink may be null.
std::expected<QUrl, GDataError> readFeed(xmlNode* feed, const QUrl& base,
                                         const std::function<std::optional<GDataError>(xmlNode*)>& onEntry,
                                         const std::function<void(const xmlChar* rel, xmlNode* link)>& onLink)
{
    QUrl next;
    for (xmlNode* child = feed->children; child; child = child->next) {
        if (isElement(child, "entry")) {
            if (auto error = onEntry(child))
                return std::unexpected(std::move(*error));
        } else if (isElement(child, "link")) {
            const xmlChar* rel = rawAttribute(child, "rel");
            if (equal(rel, "next")) {
                if (next.isEmpty())
                    next = linkOf(child, base);
            } else {
                onLink(rel, child);
            }
        }
    }
    return next;
}

qsizetype childElements(xmlNode* node) { return qsizetype(xmlChildElementCount(node)); }

QUrl nextInHead(const QByteArray& body, const QUrl& base)
{
    xmlTextReaderPtr reader = xmlReaderForMemory(body.constData(), int(body.size()), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader)
        return {};
    QUrl next;
    while (xmlTextReaderRead(reader) == 1) {
        // The root is at depth 0, so depth 1 keeps to the feed's own children.
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != 1)
            continue;
        if (xmlStrcmp(xmlTextReaderConstNamespaceUri(reader), x(kAtomNs)) != 0)
            continue;
        const xmlChar* name = xmlTextReaderConstLocalName(reader);
        // A "next" link placed after the first entry is not seen here, so an empty result does not
        // prove this is the last page; readFeed() scans the whole feed.
        if (xmlStrcmp(name, x("entry")) == 0)
            break;
        if (xmlStrcmp(name, x("link")) != 0)
            continue;
        // Attribute strings are copies the caller frees, unlike the Const names above, which
        // belong to the reader.
        xmlChar* rel = xmlTextReaderGetAttribute(reader, x("rel"));
        const bool isNext = rel && xmlStrcmp(rel, x("next")) == 0;
        xmlFree(rel);
        if (isNext) {
            xmlChar* href = xmlTextReaderGetAttribute(reader, x("href"));
            next = addressOf(utf8(href), base);
            xmlFree(href);
            break;
        }
    }
    xmlFreeTextReader(reader);
    return next;
}

GDataError entryWithoutId(const QString& title)
{
    return badReply(QStringLiteral("The service sent an entry without an id%1.")
                        .arg(title.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(title.left(80))));
}

QByteArray xmlText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    // Works on UTF-16 units and lets surrogates through, so characters beyond the basic plane
    // survive. "a", U+0001, "b" becomes "ab".
    for (QChar c : text)
        if (c.unicode() >= 0x20 ? c.unicode() < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r'))
            kept.append(c);
    return kept.toUtf8();
}

EntryWriter::EntryWriter(const QString& etag, const QString& id, const QString& title)
    : m_doc(xmlNewDoc(x("1.0")))
    , m_root(xmlNewNode(nullptr, x("entry")))
{
    // Once attached, the root and its children belong to the document, and the destructor's single
    // xmlFreeDoc() releases them. Nodes and namespaces handed out die with the writer.
    xmlDocSetRootElement(m_doc, m_root);
    m_atom = xmlNewNs(m_root, x(kAtomNs), nullptr);
    // xmlNewNs() only declares the namespace; this puts the root element in it.
    xmlSetNs(m_root, m_atom);
    m_gd = xmlNewNs(m_root, x(kGdNs), x("gd"));
    if (!etag.isEmpty())
        xmlSetNsProp(m_root, m_gd, x("etag"), x(xmlText(etag).constData()));
    if (!id.isEmpty())
        addText(m_atom, "id", id);
    addText(m_atom, "title", title);
}

EntryWriter::~EntryWriter() { xmlFreeDoc(m_doc); }

xmlNs* EntryWriter::addNamespace(const char* href, const char* prefix) { return xmlNewNs(m_root, x(href), x(prefix)); }

xmlNode* EntryWriter::addText(xmlNs* ns, const char* name, const QString& text)
{
    // xmlNewTextChild() escapes markup, so "A & B" is written as "A &amp; B"; xmlNewChild() would
    // take the ampersand as the start of an entity.
    return xmlNewTextChild(m_root, ns, x(name), x(xmlText(text).constData()));
}

void EntryWriter::addCategory(const char* scheme, const QString& term, const QString& label)
{
    xmlNodePtr node = xmlNewChild(m_root, m_atom, x("category"), nullptr);
    xmlSetProp(node, x("scheme"), x(scheme));
    xmlSetProp(node, x("term"), x(xmlText(term).constData()));
    // A null label leaves the attribute out; an empty but non-null one is written as label="".
    if (!label.isNull())
        xmlSetProp(node, x("label"), x(xmlText(label).constData()));
}

QByteArray EntryWriter::bytes() const
{
    xmlChar* text = nullptr;
    int size = 0;
    // libxml2 allocates the buffer, so it is copied into the QByteArray before being freed.
    xmlDocDumpMemoryEnc(m_doc, &text, &size, "UTF-8");
    QByteArray bytes(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return bytes;
}

} // namespace clients::gdata
