#include "fourshared/Soap.h"

namespace fourshared {

SoapNode::SoapNode(std::shared_ptr<_xmlDoc> document, _xmlNode* node)
    : m_document(std::move(document))
    , m_node(node)
{
}

QString SoapNode::localName() const { return {}; }
QString SoapNode::stringValue() const { return {}; }
std::optional<SoapNode> SoapNode::child(const char*) const { return std::nullopt; }
QList<SoapNode> SoapNode::children(const char*) const { return {}; }

namespace NSURLRequestSoap {

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString&, const QStringList&)
{
    return foundation::URLRequest(endpoint.url);
}

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString&, const QString&,
                                               const QString&, const std::optional<QString>&)
{
    return foundation::URLRequest(endpoint.url);
}

foundation::URLRequest soapRequestWithFunction(const SoapEndpoint& endpoint, const QString&, const QStringList&,
                                               const QList<qint64>&, const QList<qint64>&)
{
    return foundation::URLRequest(endpoint.url);
}

} // namespace NSURLRequestSoap

namespace Soap {

std::optional<SoapNode> soapResponseFromData(const QByteArray&) { return std::nullopt; }
std::optional<SoapNode> soapReturnFromData(const QByteArray&) { return std::nullopt; }
bool boolValue(const SoapNode&) { return false; }
qint64 unsignedIntegerValue(const SoapNode&) { return 0; }
qint64 integerFromText(QStringView) { return 0; }

} // namespace Soap

namespace SharedSoap {

std::optional<File> fileValue(const SoapNode&) { return std::nullopt; }
std::optional<QList<File>> filesValue(const SoapNode&) { return std::nullopt; }

} // namespace SharedSoap

} // namespace fourshared
