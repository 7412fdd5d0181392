/*
 * Streams an XML file's elements into a small state machine that serves both container and package
 * files. Start tags open the package and its lists and fill them; end tags move each finished list
 * into the package and finally hand the package to the delegate. An optional that holds no value
 * means its element is not open.
 */
#include "formats/XMLHandler.h"

#include <QFile>
#include <QXmlStreamReader>

void XMLHandler::parseXMLFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader reader(&file);
    // With this off, names keep their prefixes as written and an undeclared prefix is no parse
    // error.
    reader.setNamespaceProcessing(false);
    // The package's state is the parse's own: a package parsed inside the container's parse
    // must not leave the container's reading mid-way, and neither outlives its file.
    auto content = std::exchange(m_content, std::nullopt);
    auto items = std::exchange(m_items, std::nullopt);
    auto spine = std::exchange(m_spine, std::nullopt);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
    // This also discards a package that the file opened but never closed, so it is never reported.
    m_content = std::move(content);
    m_items = std::move(items);
    m_spine = std::move(spine);
}

void XMLHandler::startElement(const QStringView name, const QXmlStreamAttributes& attributes)
{
    if (name == u"rootfile") {
        const QStringView fullPath = attributes.value(QLatin1String("full-path"));
        if (m_delegate)
            m_delegate->foundRootPath(attributes.hasAttribute(QLatin1String("full-path")) ? fullPath.toString() : QString());
    } else if (name == u"package") {
        m_content = EpubContent();
    } else if (name == u"manifest") {
        // Items count only while this list is open; a repeated id keeps its last href.
        m_items.emplace();
    } else if (name == u"item") {
        // An item lacking either names nothing a spine could reach.
        if (m_items && attributes.hasAttribute(QLatin1String("id")) && attributes.hasAttribute(QLatin1String("href")))
            m_items->insert(attributes.value(QLatin1String("id")).toString(),
                            attributes.value(QLatin1String("href")).toString());
    } else if (name == u"spine") {
        // The spine keeps the file's order and its repeats, and its ids are not checked against
        // the manifest.
        m_spine.emplace();
    } else if (name == u"itemref") {
        if (m_spine && attributes.hasAttribute(QLatin1String("idref")))
            m_spine->append(attributes.value(QLatin1String("idref")).toString());
    }
}

void XMLHandler::endElement(const QStringView name)
{
    if (name == u"manifest" && m_content && m_items) {
        // Emptying the optional closes the list, so an item after the manifest's end is ignored.
        m_content->_manifest = *std::exchange(m_items, std::nullopt);
    } else if (name == u"spine" && m_content && m_spine) {
        m_content->_spine = *std::exchange(m_spine, std::nullopt);
    } else if (name == u"package" && m_content) {
        // The state is emptied before the delegate is called, and a package lacking a manifest or
        // spine is still reported.
        const EpubContent content = *std::exchange(m_content, std::nullopt);
        if (m_delegate)
            m_delegate->finishedParsing(content);
    }
}
