#pragma once
// The records a conversion has met, newest first, each with the page id links name it by and
// whether it is done. The walk always takes the newest record not yet done, so a page's links are
// followed depth first, the last one met first.
#include <QHash>

#include <cstdint>
#include <vector>

namespace formats::palm {

class RecordQueue {
public:
    void AddRecord(std::uint16_t id)
    {
        // 0 is the walk's "nothing left"; a record of that id would end it.
        if (id != 0 && !m_entries.contains(id))
            add(id);
    }
    void MarkRecordDone(std::uint16_t id) { entry(id).done = true; }
    void SetPageID(std::uint16_t id, std::uint16_t pageId) { entry(id).pageId = pageId; }
    std::uint16_t GetPageID(std::uint16_t id) const
    {
        const auto it = m_entries.constFind(id);
        return it == m_entries.cend() ? 0 : it->pageId;
    }
    // Entries are only ever added at the front and only ever become done, so the done ones on top
    // of the stack can go for good: each id is pushed and popped once.
    std::uint16_t GetNextRecordNumber()
    {
        while (!m_newestFirst.empty() && m_entries.value(m_newestFirst.back()).done)
            m_newestFirst.pop_back();
        return m_newestFirst.empty() ? 0 : m_newestFirst.back();
    }

private:
    struct Entry {
        std::uint16_t pageId = 0;
        bool done = false;
    };
    Entry& add(std::uint16_t id)
    {
        m_newestFirst.push_back(id);
        return m_entries.insert(id, Entry{id, false}).value();
    }
    Entry& entry(std::uint16_t id)
    {
        const auto it = m_entries.find(id);
        return it != m_entries.end() ? it.value() : add(id);
    }

    QHash<std::uint16_t, Entry> m_entries;
    std::vector<std::uint16_t> m_newestFirst;
};

} // namespace formats::palm
