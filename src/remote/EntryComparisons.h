#pragma once
// The pieces every service's row comparisons are made of, so that each sort key is a total order
// (a sort never depends on the order the rows arrived in) in the same way for every browser.
#include "remote/RemoteBackend.h"

#include <QDateTime>
#include <QStringView>

#include <optional>

namespace remote {

template <typename T>
int order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// -1, 0 or 1 for the sign of a comparison's answer.
inline int orderOf(int comparison) { return order(comparison, 0); }

// What decides between rows equal under a key: the names they sort by ignoring case, then their
// exact letters, then the whole href (a folder "a/" beside a file "a"), so no two rows tie.
inline int byNamesThenHref(QStringView left, QStringView right, const Entry& a, const Entry& b)
{
    if (const int folded = left.compare(right, Qt::CaseInsensitive))
        return orderOf(folded);
    if (const int exact = left.compare(right, Qt::CaseSensitive))
        return orderOf(exact);
    return orderOf(a.href.compare(b.href, Qt::CaseSensitive));
}

// Newest first; a row without a date after every dated one; 0 when the two cannot be told apart.
inline int newestFirst(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    if (a && b)
        return order(b->toMSecsSinceEpoch(), a->toMSecsSinceEpoch());
    if (a || b)
        return a ? -1 : 1;
    return 0;
}

} // namespace remote
