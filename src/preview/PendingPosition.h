#pragma once
// Where the next load of a page should bring the reader: an offset in points (the position
// slider's value) or a fraction of the page's scroll height (the stored reading position).
// The two stay apart, so that an offset of a point or less is never read as a fraction.
#include <variant>

namespace preview {

struct ScrollOffset {
    double points = 0;
};

struct ScrollFraction {
    double value = 0;
};

class PendingPosition {
public:
    // None: the page goes back to its top.
    PendingPosition() = default;
    PendingPosition(ScrollOffset offset) : m_position(offset) {}
    PendingPosition(ScrollFraction fraction) : m_position(fraction) {}

    // A stored reading position (a document's or a bookmark's): up to 1 a fraction of the
    // scroll height, above 1 an offset in points, 0 none.
    static PendingPosition fromStored(double stored);

    bool isNone() const { return std::holds_alternative<std::monostate>(m_position); }
    const ScrollOffset* offset() const { return std::get_if<ScrollOffset>(&m_position); }
    const ScrollFraction* fraction() const { return std::get_if<ScrollFraction>(&m_position); }
    // The offset to scroll to on a page whose largest vertical scroll offset is
    // `scrollHeight`; 0 while the page has not been measured.
    double targetOffset(double scrollHeight) const;

private:
    std::variant<std::monostate, ScrollOffset, ScrollFraction> m_position;
};

} // namespace preview
