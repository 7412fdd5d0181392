#pragma once
// A record's values, one per property, keeping only those that are not nil: most records leave
// most of their attributes unset, and a library of 100,000 documents would otherwise carry a
// slot for each of them in memory.
#include <QVariant>
#include <bit>
#include <vector>

namespace store {

class PropertyValues {
public:
    // Nil when the property holds nothing.
    const QVariant& at(size_t property) const
    {
        static const QVariant nil;
        const quint64 bit = quint64(1) << property;
        return (m_present & bit) ? m_values[indexOf(property)] : nil;
    }

    void set(size_t property, QVariant value)
    {
        const quint64 bit = quint64(1) << property;
        const auto index = std::ptrdiff_t(indexOf(property));
        if (value.isNull()) {
            if (m_present & bit) {
                m_values.erase(m_values.begin() + index);
                m_present &= ~bit;
            }
            return;
        }
        if (m_present & bit) {
            m_values[size_t(index)] = std::move(value);
            return;
        }
        m_values.insert(m_values.begin() + index, std::move(value));
        m_present |= bit;
    }

    // Room for this many values, for a record about to be filled in.
    void reserve(size_t count) { m_values.reserve(count); }

private:
    size_t indexOf(size_t property) const
    {
        return size_t(std::popcount(m_present & ((quint64(1) << property) - 1)));
    }

    quint64 m_present = 0; // properties are at most 64, as the change masks already assume
    std::vector<QVariant> m_values;
};

} // namespace store
