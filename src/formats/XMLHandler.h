#pragma once
// Reads a book's container and package files as a stream of elements. Names are compared as
// written, prefix and all: a package that spells its elements "opf:item" is not one this reader
// knows. A parse error ends the file quietly; what was read before it stands.
#include "formats/EpubContent.h"

#include <QString>
#include <optional>

class QXmlStreamAttributes;

class XMLHandlerDelegate {
public:
    virtual ~XMLHandlerDelegate() = default;
    // A container's rootfile: its full-path (null when it has none). Called at once, inside
    // the container's parse, so a package parsed from here ends before the container goes on.
    virtual void foundRootPath(const QString& /*fullPath*/) {}
    // A package's end: everything it listed.
    virtual void finishedParsing(const EpubContent& /*content*/) {}
};

class XMLHandler {
public:
    XMLHandlerDelegate* delegate() const { return m_delegate; }
    // Not owned; it must outlive the parses it is told about.
    void setDelegate(XMLHandlerDelegate* delegate) { m_delegate = delegate; }

    // Parses the file now, on this thread, reporting to the delegate as it goes. A file that
    // cannot be read reports nothing.
    void parseXMLFileAt(const QString& path);

private:
    void startElement(const QStringView name, const QXmlStreamAttributes& attributes);
    void endElement(const QStringView name);

    XMLHandlerDelegate* m_delegate = nullptr;
    // The package being read, and its lists while they are open.
    std::optional<EpubContent> m_content;
    std::optional<QHash<QString, QString>> m_items;
    std::optional<QStringList> m_spine;
};
