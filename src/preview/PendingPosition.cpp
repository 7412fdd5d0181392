/*
 * Sorts a stored number into offset, fraction or none, and turns that into a scroll offset.
 */
#include "preview/PendingPosition.h"

namespace preview {

PendingPosition PendingPosition::fromStored(double stored)
{
    if (stored == 0)
        return {};
    // Exactly 1 is still a fraction: the full scroll height.
    if (stored > 1)
        return ScrollOffset{stored};
    return ScrollFraction{stored};
}

double PendingPosition::targetOffset(double scrollHeight) const
{
    if (scrollHeight <= 0)
        return 0;
    if (const auto* offset = std::get_if<ScrollOffset>(&m_position))
        return offset->points;
    // A fraction of 0.25 on a height of 2000 gives 500.
    if (const auto* fraction = std::get_if<ScrollFraction>(&m_position))
        return fraction->value * scrollHeight;
    return 0;
}

} // namespace preview
