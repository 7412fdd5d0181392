#pragma once
// One node of a help file's contents or keyword index: a title and the page it opens, with the
// nodes below it. A node without a page (a chapter heading, a letter of the index) has no path.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class LinkItem {
public:
    LinkItem() = default;
    LinkItem(QString name, QString path);
    LinkItem(const LinkItem&) = delete;
    LinkItem& operator=(const LinkItem&) = delete;

    // A null string is "none": an item without a name or without a page.
    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    void setName(const QString& name) { m_name = name; }
    void setPath(const QString& path) { m_path = path; }
    quint32 pageID() const { return m_pageID; }
    void setPageID(quint32 pageID) { m_pageID = pageID; }

    int numberOfChildren() const { return int(m_children.size()); }
    LinkItem* childAtIndex(int index) const { return m_children.at(std::size_t(index)).get(); }
    const std::vector<std::unique_ptr<LinkItem>>& children() const { return m_children; }
    LinkItem* appendChild(std::unique_ptr<LinkItem> child);
    void removeAllChildren() { m_children.clear(); }
    // Hands the children over to a new owner, leaving this item without any.
    std::vector<std::unique_ptr<LinkItem>> takeChildren();

    QString uppercaseName() const { return m_name.toUpper(); }
    // The item's own children by their upper-cased names, code unit by code unit.
    void sort();

    // Depth first, parents before children: the first item whose path, less one leading "/" or
    // else "./", equals `path` exactly. With a stack, the found item's ancestors are appended,
    // nearest first, up to this item.
    LinkItem* find_by_path(const QString& path, std::vector<LinkItem*>* stack = nullptr);
    // This item and every item below it in document order, skipping (but descending into)
    // items whose path is "/".
    void enumerateItems(const std::function<void(LinkItem&)>& visit);
    // Drops, at every depth, children with no name, no path and no children.
    void purge();

private:
    QString m_name;
    QString m_path;
    std::vector<std::unique_ptr<LinkItem>> m_children;
    quint32 m_pageID = 0;
};
