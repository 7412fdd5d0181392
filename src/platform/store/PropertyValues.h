#pragma once
// A record's values, one per property, keeping only those that are not nil, in one block sized
// to what is set: a number takes its 8 bytes and a text or binary value its 24, where a slot
// for every property, or a QVariant for every value, would make a library of 100,000 documents
// carry several times the memory its values need.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <bit>
#include <cstddef>
#include <new>
#include <span>

namespace store {

class PropertyValues {
public:
    PropertyValues() = default;
    ~PropertyValues() { release(); }
    PropertyValues(const PropertyValues&) = delete;
    PropertyValues& operator=(const PropertyValues&) = delete;

    // Values come and go in the store's form: QString, QByteArray, qint64 or double; a null
    // QVariant is nil.
    QVariant at(size_t property) const
    {
        const quint64 bit = quint64(1) << property;
        if (!(m_present & bit))
            return {};
        if (m_boxed & bit) {
            const std::byte* slot = boxedSlot(property);
            if (m_alternative & bit)
                return *std::launder(reinterpret_cast<const QByteArray*>(slot));
            return *std::launder(reinterpret_cast<const QString*>(slot));
        }
        const std::byte* slot = numberSlot(property);
        if (m_alternative & bit)
            return *reinterpret_cast<const double*>(slot);
        return QVariant(*reinterpret_cast<const qint64*>(slot));
    }

    bool isNil(size_t property) const { return !(m_present & (quint64(1) << property)); }

    // The text of a property that holds one, without a copy; nullptr otherwise.
    const QString* text(size_t property) const
    {
        const quint64 bit = quint64(1) << property;
        if ((m_boxed & bit) && !(m_alternative & bit))
            return std::launder(reinterpret_cast<const QString*>(boxedSlot(property)));
        return nullptr;
    }

    void set(size_t property, const QVariant& value)
    {
        const quint64 bit = quint64(1) << property;
        // A value of the kind already there takes its place; only a change of shape makes a
        // new block.
        if (!(m_present & bit)) {
            if (value.isNull())
                return;
        } else if (!value.isNull()) {
            const int type = value.typeId();
            const bool boxed = type == QMetaType::QString || type == QMetaType::QByteArray;
            const bool alternative = type == QMetaType::QByteArray || type == QMetaType::Double;
            if (boxed == bool(m_boxed & bit) && alternative == bool(m_alternative & bit)) {
                std::byte* slot = const_cast<std::byte*>(boxed ? boxedSlot(property) : numberSlot(property));
                if (type == QMetaType::QString)
                    *std::launder(reinterpret_cast<QString*>(slot)) = *static_cast<const QString*>(value.constData());
                else if (type == QMetaType::QByteArray)
                    *std::launder(reinterpret_cast<QByteArray*>(slot)) = *static_cast<const QByteArray*>(value.constData());
                else if (type == QMetaType::Double)
                    *reinterpret_cast<double*>(slot) = value.toDouble();
                else
                    *reinterpret_cast<qint64*>(slot) = value.toLongLong();
                return;
            }
        }
        QVariant values[64];
        int properties[64];
        size_t count = 0;
        bool placed = false;
        for (quint64 rest = m_present | bit; rest; rest &= rest - 1) {
            const int p = std::countr_zero(rest);
            if (size_t(p) == property) {
                placed = true;
                if (value.isNull())
                    continue;
                values[count] = value;
            } else {
                values[count] = at(size_t(p));
            }
            properties[count++] = p;
        }
        Q_ASSERT(placed);
        assign(std::span(properties, count), std::span(values, count));
    }

    // Replaces every value at once: the properties in rising order, each with its value.
    void assign(std::span<const int> properties, std::span<const QVariant> values)
    {
        quint64 present = 0, boxed = 0, alternative = 0;
        size_t numbers = 0, boxes = 0;
        for (size_t i = 0; i < properties.size(); ++i) {
            const QVariant& value = values[i];
            if (value.isNull())
                continue;
            const quint64 bit = quint64(1) << properties[i];
            present |= bit;
            switch (value.typeId()) {
            case QMetaType::QString:
                boxed |= bit;
                ++boxes;
                break;
            case QMetaType::QByteArray:
                boxed |= bit;
                alternative |= bit;
                ++boxes;
                break;
            case QMetaType::Double:
                alternative |= bit;
                ++numbers;
                break;
            default:
                ++numbers;
                break;
            }
        }
        std::byte* block = present ? static_cast<std::byte*>(::operator new(numbers * kNumber + boxes * kBox)) : nullptr;
        std::byte* number = block;
        std::byte* box = block + numbers * kNumber;
        for (size_t i = 0; i < properties.size(); ++i) {
            const QVariant& value = values[i];
            if (value.isNull())
                continue;
            switch (value.typeId()) {
            case QMetaType::QString:
                new (box) QString(*static_cast<const QString*>(value.constData()));
                box += kBox;
                break;
            case QMetaType::QByteArray:
                new (box) QByteArray(*static_cast<const QByteArray*>(value.constData()));
                box += kBox;
                break;
            case QMetaType::Double:
                *reinterpret_cast<double*>(number) = value.toDouble();
                number += kNumber;
                break;
            default:
                *reinterpret_cast<qint64*>(number) = value.toLongLong();
                number += kNumber;
                break;
            }
        }
        release();
        m_block = block;
        m_present = present;
        m_boxed = boxed;
        m_alternative = alternative;
    }

private:
    static constexpr size_t kNumber = sizeof(qint64);
    static constexpr size_t kBox = sizeof(QString);
    static_assert(sizeof(QByteArray) == kBox && alignof(QString) <= alignof(std::max_align_t));

    static size_t countBelow(quint64 mask, size_t property)
    {
        return size_t(std::popcount(mask & ((quint64(1) << property) - 1)));
    }
    size_t numberCount() const { return size_t(std::popcount(m_present & ~m_boxed)); }
    const std::byte* numberSlot(size_t property) const
    {
        return m_block + countBelow(m_present & ~m_boxed, property) * kNumber;
    }
    const std::byte* boxedSlot(size_t property) const
    {
        return m_block + numberCount() * kNumber + countBelow(m_boxed, property) * kBox;
    }

    void release()
    {
        if (!m_block)
            return;
        std::byte* box = m_block + numberCount() * kNumber;
        for (quint64 rest = m_boxed; rest; rest &= rest - 1, box += kBox) {
            if (m_alternative & (rest & -rest))
                std::launder(reinterpret_cast<QByteArray*>(box))->~QByteArray();
            else
                std::launder(reinterpret_cast<QString*>(box))->~QString();
        }
        ::operator delete(m_block);
        m_block = nullptr;
        m_present = m_boxed = m_alternative = 0;
    }

    // Properties are at most 64, as the change masks already assume.
    quint64 m_present = 0;
    quint64 m_boxed = 0;       // held as text or binary; the others are numbers
    quint64 m_alternative = 0; // binary among the boxed, double among the numbers
    std::byte* m_block = nullptr;
};

} // namespace store
