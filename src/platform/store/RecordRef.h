#pragma once
// A record held by its id rather than its address, for screens and workers that may outlive
// it: one deleted meanwhile reads as none.
#include "platform/store/ManagedObjectContext.h"

#include <optional>

namespace store {

template <class Record>
class RecordRef {
public:
    RecordRef() = default;
    explicit RecordRef(Record* record) { set(record); }

    void set(Record* record)
    {
        m_context = record ? record->managedObjectContext() : nullptr;
        m_id = record ? std::optional(record->objectID()) : std::nullopt;
    }
    Record* get() const
    {
        if (!m_context || !m_id)
            return nullptr;
        auto object = m_context->existingObjectWithID(*m_id);
        return object ? static_cast<Record*>(*object) : nullptr;
    }
    // Whether a record was given, deleted since or not.
    bool isSet() const { return m_id.has_value(); }
    ManagedObjectContext* context() const { return m_context; }

private:
    ManagedObjectContext* m_context = nullptr;
    std::optional<ObjectID> m_id;
};

} // namespace store
