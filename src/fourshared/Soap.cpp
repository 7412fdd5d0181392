/*
 * Builds SOAP request documents with libxml2 and reads replies back into nodes, numbers and file
 * records. On the way out, a request maker grows a tree under an owned document and postOf
 * serialises it into a POST before the tree is freed. On the way in, parsed yields a shared
 * document, and soapResponseFromData and soapReturnFromData walk it down to one element, which a
 * SoapNode carries together with its share of that document. SharedSoap then works on raw nodes
 * borrowed from such a SoapNode, so the SoapNode has to live through the call.
 */
#include "fourshared/Soap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <utility>

namespace fourshared {

namespace {

// Namespace names are identifiers compared character by character, so these must stay exactly as
// they are. They serve only the writing side; the reading side goes by local names.
const char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
const char kSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";

// Plain casts between char and libxml2's unsigned UTF-8 bytes: nothing is copied or converted, so
// the result lives only as long as the buffer passed in.
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* c(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

bool isElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }
bool isNamed(const xmlNode* node, const char* name) { return isElement(node) && std::strcmp(c(node->name), name) == 0; }

// --- writing -----------------------------------------------------------------------------------

// A character XML 1.0 cannot carry, even as a reference: such a character in an argument would
// make the whole request unreadable to the service, so it is left out.
bool isXmlChar(char32_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)
           || (u >= 0x10000 && u <= 0x10FFFF);
}

QByteArray xmlText(const QString& text)
{
    // Checked as whole code points, not UTF-16 units: U+1F600 is stored as two surrogates, each
    // outside the permitted ranges, but counts here as one permitted value.
    const QList<uint> units = text.toUcs4();
    bool clean = true;
    for (uint u : units)
        clean = clean && isXmlChar(u);
    // The usual case goes out without being rebuilt. Otherwise the second pass drops just the
    // offending characters: "a", U+0001, "b" becomes "ab".
    if (clean)
        return text.toUtf8();
    QList<uint> kept;
    for (uint u : units)
        if (isXmlChar(u))
            kept << u;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toUtf8();
}

// xmlFreeDoc frees the whole tree, so nodes attached to the document are never freed one by one.
struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using OwnedDocument = std::unique_ptr<xmlDoc, DocumentFree>;

// An element in no namespace: libxml2's own child makers give a child its parent's namespace.
xmlNode* addElement(xmlNode* parent, const char* name, const QByteArray& text = {})
{
    // The parent must already belong to a document, as the new node takes its document from there.
    // The name is copied, so a temporary buffer will do. No content is passed here because libxml2
    // would read entity references in it; the text is added below as raw characters. Empty text
    // adds no text node.
    xmlNode* element = xmlNewDocNode(parent->doc, nullptr, x(name), nullptr);
    if (!text.isEmpty())
        xmlNodeAddContentLen(element, x(text.constData()), int(text.size())); // escaped on output
    return xmlAddChild(parent, element);
}

// "argN", out of the method's namespace whatever form that takes.
xmlNode* addArgument(xmlNode* method, qsizetype index, const QString& text)
{
    const QByteArray name = "arg" + QByteArray::number(index);
    xmlNode* argument = addElement(method, name.constData(), xmlText(text));
    // Under a method whose namespace is the default one, only an empty default declaration
    // keeps the arguments out of it.
    xmlNewNs(argument, x(""), nullptr);
    return argument;
}

xmlNode* addIdArray(xmlNode* method, const char* name, const QList<qint64>& ids, xmlNs* instance, xmlNs* encoding)
{
    // Unlike addArgument, this adds no empty default declaration: the caller gives its method a
    // prefixed namespace, so no default namespace is in scope for the array or its items.
    xmlNode* array = addElement(method, name);
    for (qint64 id : ids)
        addElement(array, "item", QByteArray::number(id));
    // The prefixes inside these attribute values are plain text to libxml2, which does not tie
    // them to a declaration. "SOAP-ENC" and "xsd" must therefore match the prefixes the envelope
    // declares.
    xmlNewNsProp(array, instance, x("type"), x("SOAP-ENC:Array"));
    // Three identifiers give "xsd:long[3]", and none give "xsd:long[0]".
    const QByteArray type = "xsd:long[" + QByteArray::number(ids.size()) + ']';
    xmlNewNsProp(array, encoding, x("arrayType"), x(type.constData()));
    return array;
}

foundation::URLRequest postOf(const SoapEndpoint& endpoint, xmlDoc* doc)
{
    xmlChar* bytes = nullptr;
    int length = 0;
    // libxml2 allocates the buffer; QByteArray makes its own copy of it, so it can be released
    // before the request is returned.
    xmlDocDumpMemoryEnc(doc, &bytes, &length, "UTF-8");
    foundation::URLRequest request(endpoint.url);
    request.httpMethod = "POST";
    request.httpBody = QByteArray(c(bytes), length);
    xmlFree(bytes);
    request.addValue("text/xml; charset=utf-8", "Content-Type");
    // SOAP 1.1 over HTTP requires this header to be present, so it is added even without a value.
    request.addValue(QByteArray(""), "SOAPAction");
    // Counted on the encoded body, in bytes and not characters: "é" counts as 2. It has to come
    // after httpBody is set.
    request.addValue(QByteArray::number(request.httpBody.size()), "Content-Length");
    return request;
}

// The plain form: soapenv: envelope, the method in the service namespace as default namespace.
foundation::URLRequest plainRequest(const SoapEndpoint& endpoint, const QString& function, const QStringList& params)
{
    OwnedDocument doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    // From here the document owns the envelope, and the envelope knows its document. This comes
    // before any child is added, because addElement reads the document from its parent.
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNs* soapenv = xmlNewNs(envelope, x(kEnvelopeNamespace), x("soapenv"));
    xmlSetNs(envelope, soapenv);
    xmlNewNs(envelope, x(kSchemaNamespace), x("xsd"));
    xmlNewNs(envelope, x(kSchemaInstanceNamespace), x("xsi"));
    xmlNode* body = xmlNewChild(envelope, soapenv, x("Body"), nullptr);
    xmlNode* method = addElement(body, function.toUtf8().constData());
    // The declaration sits on the method element itself, so the element is first made without a
    // namespace and then moved into the one it declares. A null prefix makes that the default
    // namespace, which is why addArgument has to opt its elements out.
    xmlSetNs(method, xmlNewNs(method, x(endpoint.serviceNamespace.toUtf8().constData()), nullptr));
    for (qsizetype i = 0; i < params.size(); ++i)
        addArgument(method, i, params[i]);
    return postOf(endpoint, doc.get());
}

// --- reading -----------------------------------------------------------------------------------

xmlNode* firstChild(const xmlNode* parent, bool (*matches)(const xmlNode*))
{
    // The element test comes first, so the matching functions never see text or comment nodes,
    // such as the white space between tags.
    for (xmlNode* node = parent->children; node; node = node->next)
        if (isElement(node) && matches(node))
            return node;
    return nullptr;
}

// libxml2 keeps an element's local name in `name`, its prefix apart.
bool isBody(const xmlNode* node) { return std::strcmp(c(node->name), "Body") == 0; }
bool isResponse(const xmlNode* node)
{
    // Length without the terminating zero, 8. The length test in the return keeps the comparison
    // from starting before the name: "loginResponse" has 13 characters and is compared from offset
    // 5.
    static constexpr size_t suffix = sizeof("Response") - 1;
    const size_t length = std::strlen(c(node->name));
    return length >= suffix && std::memcmp(c(node->name) + length - suffix, "Response", suffix) == 0;
}

// The element's text without a copy where it is one text node (the common case), else its
// whole content, handed to use.
template <typename Use>
auto withText(const xmlNode* node, Use use)
{
    // The pointer given to use is valid only during that call: it belongs either to the tree or to
    // a buffer freed below. What use returns must therefore hold its own data, as a QString, a
    // number or a flag does.
    const xmlNode* only = node->children;
    if (!only)
        return use("");
    if (!only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return use(only->content ? c(only->content) : "");
    // Reached when the content is split, for instance text beside a CDATA section, or when there
    // are nested elements. libxml2 joins the pieces into a new buffer that has to be freed here.
    xmlChar* content = xmlNodeGetContent(node);
    auto result = use(content ? c(content) : "");
    xmlFree(content);
    return result;
}

bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

template <typename Char>
qint64 integerOf(const Char* text, qsizetype length)
{
    qsizetype i = 0;
    // The bound matters for UTF-16 input: U+0120 cut down to a char would be 0x20 and pass for a
    // space.
    while (i < length && text[i] < 128 && isSpace(char(text[i])))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Gathered as a negative number: its range holds the smallest value.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    bool clamped = false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = int(text[i] - '0');
        if (clamped)
            continue;
        // Tests for overflow before it can happen. Division rounds toward zero, which makes the
        // limit exact: at -922337203685477580 a further digit 8 still fits and gives the lowest
        // value, while a 9 moves the limit to -922337203685477579 and clamps.
        if (value < (lowest + digit) / 10) {
            clamped = true;
            value = lowest;
        } else {
            value = value * 10 - digit;
        }
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so negating it would overflow. It arises here
    // from a clamped number or from 9223372036854775808 itself, and both become the highest value.
    return value == lowest ? std::numeric_limits<qint64>::max() : -value;
}

qint64 integerOfUtf8(const char* text) { return integerOf(text, qsizetype(std::strlen(text))); }

QString textOf(const xmlNode* node)
{
    return withText(node, [](const char* text) { return QString::fromUtf8(text); });
}

// A reply with a document type is no SOAP message, and its entities could make a small reply
// expand into a huge text: it is not read.
std::shared_ptr<xmlDoc> parsed(const QByteArray& data)
{
    // xmlReadMemory takes the length as an int, so a larger reply is refused before the cast could
    // cut its size short.
    if (data.isEmpty() || data.size() > std::numeric_limits<int>::max())
        return nullptr;
    // Once, before any thread parses.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // Malformed input gives null, and the error flags keep libxml2 from printing about it. The
    // compact flag may store short texts inside their nodes, so the tree must be treated as
    // read-only afterwards.
    xmlDoc* doc = xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    if (!doc)
        return nullptr;
    // Ownership is taken before the checks, so a document rejected by them is freed on return.
    std::shared_ptr<xmlDoc> owned(doc, xmlFreeDoc);
    if (doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc))
        return nullptr;
    return owned;
}

} // namespace

// --- SoapNode ----------------------------------------------------------------------------------

SoapNode::SoapNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

QString SoapNode::localName() const { return QString::fromUtf8(c(m_node->name)); }

QString SoapNode::stringValue() const { return textOf(m_node); }

std::optional<SoapNode> SoapNode::child(const char* name) const
{
    // Only direct children are looked at, and a match gets its own share of the document, so it
    // stays usable after this node is gone.
    for (xmlNode* node = m_node->children; node; node = node->next)
        if (isNamed(node, name))
            return SoapNode(m_document, node);
    return std::nullopt;
}

QList<SoapNode> SoapNode::children(const char* name) const
{
    QList<SoapNode> found;
    for (xmlNode* node = m_node->children; node; node = node->next)
        if (isNamed(node, name))
            found.append(SoapNode(m_document, node));
    return found;
}

// --- NSURLRequest(Soap) ------------------------------------------------------------------------

namespace NSURLRequestSoap {

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                               const QStringList& params)
{
    return plainRequest(endpoint, function, params);
}

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                               const QString& login, const QString& password,
                                               const std::optional<QString>& param)
{
    QStringList params{login, password};
    // A parameter that is present but empty still counts: it is sent as an empty "arg2". Only
    // nullopt leaves the element out.
    if (param)
        params.append(*param);
    return plainRequest(endpoint, function, params);
}

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                               const QStringList& params, const QList<qint64>& fileIds,
                                               const QList<qint64>& dirIds)
{
    OwnedDocument doc(xmlNewDoc(x("1.0")));
    xmlNode* envelope = xmlNewNode(nullptr, x("Envelope"));
    xmlDocSetRootElement(doc.get(), envelope);
    xmlNs* env = xmlNewNs(envelope, x(kEnvelopeNamespace), x("SOAP-ENV"));
    xmlSetNs(envelope, env);
    xmlNewNs(envelope, x(kSchemaNamespace), x("xsd"));
    // The namespaces whose pointers are kept are those needed later for attributes. "xsd" is
    // declared too, because the array types name it in their text.
    xmlNs* instance = xmlNewNs(envelope, x(kSchemaInstanceNamespace), x("xsi"));
    xmlNs* encoding = xmlNewNs(envelope, x(kEncodingNamespace), x("SOAP-ENC"));
    xmlNode* body = xmlNewChild(envelope, env, x("Body"), nullptr);
    xmlNewNsProp(body, env, x("encodingStyle"), x(kEncodingNamespace));
    xmlNode* method = addElement(body, function.toUtf8().constData());
    // A prefixed declaration, unlike the default one in plainRequest, so unprefixed descendants
    // stay outside the service namespace.
    xmlSetNs(method, xmlNewNs(method, x(endpoint.serviceNamespace.toUtf8().constData()), x("NS1")));
    for (qsizetype i = 0; i < params.size(); ++i)
        addArgument(method, i, params[i]);
    // The array names are fixed, so params is expected to hold four entries; the numbering then
    // runs from "arg0" to "arg5" without gap or repeat.
    addIdArray(method, "arg4", fileIds, instance, encoding);
    addIdArray(method, "arg5", dirIds, instance, encoding);
    return postOf(endpoint, doc.get());
}

} // namespace NSURLRequestSoap

// --- Soap --------------------------------------------------------------------------------------

namespace Soap {

std::optional<SoapNode> soapResponseFromData(const QByteArray& data)
{
    std::shared_ptr<xmlDoc> doc = parsed(data);
    if (!doc)
        return std::nullopt;
    xmlNode* body = firstChild(xmlDocGetRootElement(doc.get()), isBody);
    if (!body)
        return std::nullopt;
    xmlNode* response = firstChild(body, isResponse);
    if (!response)
        return std::nullopt;
    // The element pointer stays valid through the move, since only the handle to the document
    // changes hands.
    return SoapNode(std::move(doc), response);
}

std::optional<SoapNode> soapReturnFromData(const QByteArray& data)
{
    const std::optional<SoapNode> response = soapResponseFromData(data);
    if (!response)
        return std::nullopt;
    // The child takes its own share of the document, so it outlives the local response.
    return response->child("return");
}

bool boolValue(const SoapNode& node)
{
    // The comparison is exact: "True", "1" or "true" with a space around it all give false.
    return withText(node.rawNode(), [](const char* text) { return std::strcmp(text, "true") == 0; });
}

qint64 unsignedIntegerValue(const SoapNode& node) { return withText(node.rawNode(), integerOfUtf8); }

// Uses the same parser as the UTF-8 readers, on UTF-16 units: " -12abc" gives -12, and an empty
// view gives 0.
qint64 integerFromText(QStringView text) { return integerOf(text.utf16(), text.size()); }

} // namespace Soap

// --- SharedSoap --------------------------------------------------------------------------------

namespace SharedSoap {

namespace {

// The record's children, each the first of its name.
struct Record {
    // Pointers borrowed from the reply's tree; null means the record has no such child.
    const xmlNode* directory = nullptr;
    const xmlNode* shared = nullptr;
    const xmlNode* id = nullptr;
    const xmlNode* parentId = nullptr;
    const xmlNode* name = nullptr;
    const xmlNode* size = nullptr;
    const xmlNode* date = nullptr;
    const xmlNode* downloadLink = nullptr;
};

void keepFirst(const xmlNode*& slot, const xmlNode* node)
{
    // A later child of the same name finds the slot taken and is passed over.
    if (!slot)
        slot = node;
}

Record recordOf(const xmlNode* element)
{
    Record record;
    // One pass fills all the slots, where a lookup by name for each field would walk the children
    // again and again.
    for (const xmlNode* node = element->children; node; node = node->next) {
        if (!isElement(node))
            continue;
        const char* name = c(node->name);
        if (std::strcmp(name, "directory") == 0)
            keepFirst(record.directory, node);
        else if (std::strcmp(name, "shared") == 0)
            keepFirst(record.shared, node);
        else if (std::strcmp(name, "id") == 0)
            keepFirst(record.id, node);
        else if (std::strcmp(name, "parentId") == 0)
            keepFirst(record.parentId, node);
        else if (std::strcmp(name, "name") == 0)
            keepFirst(record.name, node);
        else if (std::strcmp(name, "size") == 0)
            keepFirst(record.size, node);
        else if (std::strcmp(name, "date") == 0)
            keepFirst(record.date, node);
        else if (std::strcmp(name, "downloadLink") == 0)
            keepFirst(record.downloadLink, node);
    }
    return record;
}

bool flagOf(const xmlNode* node)
{
    return node && withText(node, [](const char* text) { return std::strcmp(text, "true") == 0; });
}

qint64 numberOf(const xmlNode* node) { return node ? withText(node, integerOfUtf8) : 0; }

QString optionalText(const xmlNode* node) { return node ? textOf(node) : QString(); }

std::optional<File> fileOf(const xmlNode* element)
{
    const Record record = recordOf(element);
    // Presence is required, not content: an empty "id" element passes and reads as 0. What
    // "directory" says only sets the flag.
    if (!record.directory || !record.id || !record.parentId)
        return std::nullopt;
    // The arguments are positional and neighbours share types, such as the two identifiers, or the
    // date and the name. Swapping them would still compile.
    return File(numberOf(record.id), numberOf(record.parentId), optionalText(record.date), optionalText(record.name),
                numberOf(record.size), optionalText(record.downloadLink), flagOf(record.shared),
                flagOf(record.directory));
}

} // namespace

std::optional<File> fileValue(const SoapNode& element) { return fileOf(element.rawNode()); }

std::optional<QList<File>> filesValue(const SoapNode& element)
{
    QList<File> files;
    bool anyItem = false;
    for (const xmlNode* node = element.rawNode()->children; node; node = node->next) {
        if (!isNamed(node, "item"))
            continue;
        // Set before the record is read, so items that all fail to read give an empty list and not
        // nullopt. Of three items with one lacking its "id", two files are returned.
        anyItem = true;
        if (std::optional<File> file = fileOf(node))
            files.append(std::move(*file));
    }
    if (!anyItem)
        return std::nullopt;
    return files;
}

} // namespace SharedSoap

} // namespace fourshared
