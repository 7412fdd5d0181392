#pragma once
// The SOAP messages of the 4shared connector. Every remote call is one POST of a SOAP 1.1
// envelope to the service's endpoint and one SOAP reply:
//  - `NSURLRequestSoap`: the three request makers, each a ready-to-send POST (the endpoint, the
//    headers "Content-Type" "text/xml; charset=utf-8", an empty "SOAPAction" and the exact
//    "Content-Length", in that order; the document in UTF-8, its declaration first);
//  - `Soap`: finding the `return` element of a reply and reading a flag or a number from it;
//  - `SharedSoap`: reading an entry record, or a list of them, into `File`s.
//
// Arguments are text, escaped as character data by the XML writer: "&", "<" and the like in a
// name arrive as they were typed and the document stays well-formed. Identifiers go as 64-bit
// decimal text. The first two arguments of most calls are the account's login and password, so
// a request's body is never written to a log.
//
// Replies are read with no network access and no entity expansion; elements are found by their
// local name whatever prefix the service gives them. Everything here is safe from any thread.
#include "fourshared/ForSharedFile.h"
#include "platform/foundation/URLConnection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

struct _xmlDoc;
struct _xmlNode;

namespace fourshared {

// Where requests go, and the namespace the method elements are in.
struct SoapEndpoint {
    QUrl url;                 // the whole address, path included ("/jax2/DesktopApp")
    QString serviceNamespace; // the service's API namespace; it ends in "/"
};

// An element of a parsed reply. It keeps its document alive, so it may outlive the bytes and
// the other nodes it was found through; copies are cheap.
class SoapNode {
public:
    // The element's name without its prefix.
    QString localName() const;
    // The text of the element and its descendants, as it stands (not trimmed); empty when it has
    // none.
    QString stringValue() const;
    // The first direct child element of that exact name, in document order.
    std::optional<SoapNode> child(const char* name) const;
    // Every direct child element of that exact name, in document order.
    QList<SoapNode> children(const char* name) const;

    // Made by the readers below: an element and the document that holds it.
    SoapNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node);
    _xmlNode* rawNode() const { return m_node; }

private:
    std::shared_ptr<_xmlDoc> m_document;
    _xmlNode* m_node;
};

// `NSURLRequest(Soap)`.
namespace NSURLRequestSoap {

// `soapRequestWithFunction:andParams:`: the plain envelope ("soapenv:"), the method element in
// the service namespace as default namespace, one "argN" element (in no namespace) per
// parameter, numbered from 0.
[[nodiscard]] foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                                             const QStringList& params);

// `soapRequestWithFunction:login:password:andParam:`: the plain envelope with the arguments
// login, password and, when given, the third one (else exactly two argument elements).
[[nodiscard]] foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                                             const QString& login, const QString& password,
                                                             const std::optional<QString>& param = std::nullopt);

// `soapRequestWithFunction:andParams:andFileIds:andDirIds:`: the encoded envelope ("SOAP-ENV:",
// encoding style on the Body, "NS1:" + function), the plain parameters as "arg0".."arg3", then
// "arg4" and "arg5": `SOAP-ENC:Array`s of "xsd:long[count]" with one "item" per file and folder
// identifier, in order. An empty list still gives its element, with the count 0.
[[nodiscard]] foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString& function,
                                                             const QStringList& params, const QList<qint64>& fileIds,
                                                             const QList<qint64>& dirIds);

} // namespace NSURLRequestSoap

// `Soap`.
namespace Soap {

// The reply's "…Response" element: the first child of the root whose local name is "Body",
// then the first child of that whose local name ends in "Response". None for no data, bytes
// that are not XML, no such elements; a SOAP Fault therefore reads as none. A call whose
// result is nothing (a delete) is answered by this element alone.
[[nodiscard]] std::optional<SoapNode> soapResponseFromData(const QByteArray& data);

// `soapReturnFromData:`: the first child named "return" (by local name) of the "…Response"
// element above; none when there is none.
[[nodiscard]] std::optional<SoapNode> soapReturnFromData(const QByteArray& data);

// True only for the text "true" exactly.
[[nodiscard]] bool boolValue(const SoapNode& node);

// The node's text read as a signed decimal number by `integerFromText`. Signed despite its
// name, as the service's identifiers and its "-1" are.
[[nodiscard]] qint64 unsignedIntegerValue(const SoapNode& node);

// Optional leading white space and sign, then decimal digits up to the first other character;
// no digits give 0; a value beyond the 64-bit range is clamped to its limits.
[[nodiscard]] qint64 integerFromText(QStringView text);

} // namespace Soap

// `SharedSoap`.
namespace SharedSoap {

// An entry record: the children "directory", "id" and "parentId" are required (none without
// one of them); "shared", "name", "size", "date" and "downloadLink" default to false, empty, 0,
// empty, empty. The first child of each name counts; others are ignored.
[[nodiscard]] std::optional<File> fileValue(const SoapNode& element);

// The records of the element's "item" children, in document order, without those that do not
// read. None when there is no "item" child at all (callers show an empty folder).
[[nodiscard]] std::optional<QList<File>> filesValue(const SoapNode& element);

} // namespace SharedSoap

} // namespace fourshared
