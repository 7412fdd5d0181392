#include "formats/CHMTableOfContent.h"

#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace {

// libxml2 hands over NUL-terminated UTF-8; a value may be empty yet present.
QString fromXml(const xmlChar* text)
{
    QString value = QString::fromUtf8(reinterpret_cast<const char*>(text));
    return value.isNull() ? QStringLiteral("") : value;
}

bool named(const xmlChar* name, const char* wanted)
{
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(wanted)) == 0;
}

void applyParam(CHMTableOfContent& toc, const xmlChar** attributes)
{
    const xmlChar* name = nullptr;
    const xmlChar* value = nullptr;
    for (const xmlChar** attribute = attributes; attribute[0]; attribute += 2) {
        if (named(attribute[0], "name"))
            name = attribute[1];
        else if (named(attribute[0], "value"))
            value = attribute[1];
    }
    LinkItem* item = toc.curItem();
    if (!name || !value || !item)
        return;
    if ((named(name, "Name") || named(name, "Keyword")) && item->name().isNull())
        item->setName(fromXml(value));
    else if (named(name, "Local"))
        item->setPath(fromXml(value));
}

void elementDidStart(void* userData, const xmlChar* name, const xmlChar** attributes)
{
    if (!userData)
        return;
    auto& toc = *static_cast<CHMTableOfContent*>(userData);
    if (named(name, "ul"))
        toc.push_item();
    else if (named(name, "li"))
        toc.new_item();
    else if (named(name, "param") && attributes)
        applyParam(toc, attributes);
}

void elementDidEnd(void* userData, const xmlChar* name)
{
    if (userData && named(name, "ul"))
        static_cast<CHMTableOfContent*>(userData)->pop_item();
}

// Sitemaps written by hand are full of markup errors; the parser mends them, and saying so on
// the terminal for every help file helps nobody.
void quiet(void*, const char*, ...) {}

void parse(const QByteArray& data, const QString& encodingName, CHMTableOfContent& toc)
{
    if (data.isEmpty())
        return;
    htmlSAXHandler saxHandler = {};
    saxHandler.startElement = elementDidStart;
    saxHandler.endElement = elementDidEnd;
    saxHandler.warning = quiet;
    saxHandler.error = quiet;
    const QByteArray charset = encodingName.isEmpty() ? QByteArray("iso_8859_1") : encodingName.toLatin1();
    // The parser reads up to the first NUL, which QByteArray always puts after its bytes.
    htmlDocPtr document = htmlSAXParseDoc(reinterpret_cast<const xmlChar*>(data.constData()), charset.constData(),
                                          &saxHandler, &toc);
    if (document)
        xmlFreeDoc(document);
}

} // namespace

CHMTableOfContent::CHMTableOfContent(const QByteArray& data, const QString& encodingName)
    : m_rootItems(std::make_unique<LinkItem>(QStringLiteral("root"), QStringLiteral("/")))
    , m_curItem(m_rootItems.get())
{
    parse(data, encodingName, *this);
    m_itemStack.clear();
    m_orphans.clear();
    m_curItem = m_rootItems.get();
    m_rootItems->purge();
    m_rootItems->enumerateItems([this](LinkItem& item) { addToPageList(item); });
}

CHMTableOfContent::~CHMTableOfContent() = default;

void CHMTableOfContent::replaceRoot(std::unique_ptr<LinkItem> root)
{
    m_formerRoot = std::exchange(m_rootItems, std::move(root));
    m_curItem = m_rootItems.get();
}

void CHMTableOfContent::push_item() { m_itemStack.push_back(m_curItem); }

void CHMTableOfContent::new_item()
{
    auto item = std::make_unique<LinkItem>();
    if (m_itemStack.empty() || !m_itemStack.back()) {
        m_curItem = item.get();
        m_orphans.push_back(std::move(item));
        return;
    }
    m_curItem = m_itemStack.back()->appendChild(std::move(item));
}

void CHMTableOfContent::pop_item()
{
    // A stray end of list would leave no item for the parameters that follow: keep the current one.
    if (m_itemStack.empty())
        return;
    m_curItem = m_itemStack.back();
    m_itemStack.pop_back();
}

namespace {
QStringView pagePart(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == u'#' || path[i] == u'?')
            return QStringView(path).left(i);
    }
    return QStringView(path);
}
} // namespace

void CHMTableOfContent::addToPageList(LinkItem& item)
{
    if (item.path().isNull())
        return;
    // The page part is compared whole: "a.html" after "a.htm" is another page, while
    // "a.htm#part" stays on "a.htm".
    const QStringView page = pagePart(item.path());
    if (m_lastPath.isNull() || page != m_lastPath) {
        m_pageList.push_back(&item);
        m_lastPath = page.toString();
    }
    item.setPageID(quint32(m_pageList.size() - 1));
}

LinkItem* CHMTableOfContent::itemForPath(const QString& path, std::vector<LinkItem*>* stack) const
{
    const QString wanted = path.startsWith(u'/') ? path.mid(1) : path;
    if (LinkItem* item = m_rootItems->find_by_path(wanted, stack))
        return item;
    // Escaped as a URL escapes a path: separators, anchors and queries stay as they are.
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(wanted, "!#$&'()*+,-./:;=?@_~"));
    return escaped == wanted ? nullptr : m_rootItems->find_by_path(escaped, stack);
}

LinkItem* CHMTableOfContent::getNextPage(const LinkItem* item) const
{
    const std::size_t next = std::size_t(item ? item->pageID() : 0) + 1;
    return next < m_pageList.size() ? m_pageList[next] : nullptr;
}

LinkItem* CHMTableOfContent::getPrevPage(const LinkItem* item) const
{
    const std::size_t id = item ? item->pageID() : 0;
    return id > 0 && id - 1 < m_pageList.size() ? m_pageList[id - 1] : nullptr;
}
