/*
 * Works on whole code points: it filters out invisible ones, trims what remains, and puts an
 * ellipsis in place of the middle when the result is still too long.
 */
#include "platform/peers/ShownText.h"

#include <QList>

namespace peers {

namespace {

bool isShown(uint c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // direction overrides, zero-width characters
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

QString fromCodePoints(const QList<uint>& points, qsizetype from, qsizetype count)
{
    // A count of zero or less gives an empty string without reading from the list.
    return count > 0 ? QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + from), count) : QString();
}

} // namespace

QString shownText(const QString& chosen, qsizetype maximum)
{
    QList<uint> points;
    for (const uint c : chosen.toUcs4())
        if (isShown(c))
            points.append(c);
    const QString kept = fromCodePoints(points, 0, points.size()).trimmed();
    // Counted in characters, not UTF-16 units, so the cut never splits a pair.
    points = kept.toUcs4();
    if (points.size() <= maximum)
        return kept;
    // One place goes to the ellipsis, and an odd remainder favours the start: 64 gives tail 31 and
    // head 32, and 32 + 1 + 31 = 64.
    const qsizetype tail = (maximum - 1) / 2;
    const qsizetype head = maximum - 1 - tail;
    return fromCodePoints(points, 0, head) + QChar(0x2026) + fromCodePoints(points, points.size() - tail, tail);
}

} // namespace peers
