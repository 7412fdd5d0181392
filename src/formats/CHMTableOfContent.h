#pragma once
// A help file's contents (.hhc) as a tree of LinkItems, plus the reading order of its pages that
// drives next and previous page. Built once, complete, then only read.
#include "formats/LinkItem.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class CHMTableOfContent {
public:
    // An unknown or empty charset name reads the bytes as ISO Latin-1.
    CHMTableOfContent(const QByteArray& data, const QString& encodingName);
    virtual ~CHMTableOfContent();
    CHMTableOfContent(const CHMTableOfContent&) = delete;
    CHMTableOfContent& operator=(const CHMTableOfContent&) = delete;

    LinkItem* rootItems() const { return m_rootItems.get(); }
    const std::vector<LinkItem*>& pageList() const { return m_pageList; }

    // The item of a page path as the reader has it ("/a.htm", "a.htm#x"); when the sitemap keeps
    // the path percent-escaped, the escaped form is tried too.
    LinkItem* itemForPath(const QString& path, std::vector<LinkItem*>* stack = nullptr) const;

    // No item counts as the first page.
    LinkItem* getNextPage(const LinkItem* item) const;
    LinkItem* getPrevPage(const LinkItem* item) const;
    bool canGoNextPage(const LinkItem* item) const { return getNextPage(item) != nullptr; }
    bool canGoPrevPage(const LinkItem* item) const { return getPrevPage(item) != nullptr; }

    void sort() { m_rootItems->sort(); }
    int rootChildrenCount() const { return m_rootItems->numberOfChildren(); }

    // The steps of the build, driven by the sitemap parser.
    LinkItem* curItem() const { return m_curItem; }
    void push_item();
    void new_item();
    void pop_item();
    void addToPageList(LinkItem& item);

protected:
    // The page list may point into the former tree, so its items stay alive with this object.
    void replaceRoot(std::unique_ptr<LinkItem> root);

private:
    std::unique_ptr<LinkItem> m_rootItems;
    std::vector<LinkItem*> m_itemStack;
    std::vector<LinkItem*> m_pageList;
    QString m_lastPath;
    LinkItem* m_curItem = nullptr;
    // Items made while no list was open belong to no parent; they are kept here until the build
    // ends so that the parameters that follow have somewhere to go.
    std::vector<std::unique_ptr<LinkItem>> m_orphans;
    std::unique_ptr<LinkItem> m_formerRoot;
};
