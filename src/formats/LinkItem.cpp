/*
 * Keeps a tree of titled links in which each node owns its children through unique_ptr. Searching,
 * visiting and purging recurse from the node they are called on, while sorting touches only its
 * direct children. Raw pointers handed out stay valid while the node lives, even when siblings are
 * added or sorted.
 */
#include "formats/LinkItem.h"

#include <algorithm>

LinkItem::LinkItem(QString name, QString path)
    : m_name(std::move(name))
    , m_path(std::move(path))
{
}

LinkItem* LinkItem::appendChild(std::unique_ptr<LinkItem> child)
{
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

std::vector<std::unique_ptr<LinkItem>> LinkItem::takeChildren() { return std::exchange(m_children, {}); }

void LinkItem::sort()
{
    // Upper-cased once per child, not once per comparison: an index holds thousands of keywords.
    std::vector<std::pair<QString, std::unique_ptr<LinkItem>>> keyed;
    keyed.reserve(m_children.size());
    for (auto& child : m_children)
        keyed.emplace_back(child->uppercaseName(), std::move(child));
    // Stable, so names differing only in case keep their order: b, A, a becomes A, a, b. Until the
    // loop below refills them, the slots of m_children are null.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_children[i] = std::move(keyed[i].second);
}

namespace {
QStringView withoutLeadingSlashOrDot(const QString& path)
{
    QStringView view(path);
    if (view.startsWith(u'/'))
        return view.mid(1);
    if (view.startsWith(u"./"))
        return view.mid(2);
    return view;
}
} // namespace

LinkItem* LinkItem::find_by_path(const QString& path, std::vector<LinkItem*>* stack)
{
    // A null path compares equal to an empty string, so without the first test a heading would
    // answer a search for "".
    if (!m_path.isNull() && withoutLeadingSlashOrDot(m_path) == path)
        return this;
    for (auto& child : m_children) {
        if (LinkItem* found = child->find_by_path(path, stack)) {
            if (stack)
                stack->push_back(this);
            return found;
        }
    }
    return nullptr;
}

void LinkItem::enumerateItems(const std::function<void(LinkItem&)>& visit)
{
    if (m_path != QLatin1String("/"))
        visit(*this);
    for (auto& child : m_children)
        child->enumerateItems(visit);
}

void LinkItem::purge()
{
    // Tests for null, not empty: a child named "" stays.
    std::erase_if(m_children, [](const std::unique_ptr<LinkItem>& child) {
        return child->m_name.isNull() && child->m_path.isNull() && child->m_children.empty();
    });
    for (auto& child : m_children)
        child->purge();
}
