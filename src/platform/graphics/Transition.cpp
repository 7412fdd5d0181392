/*
 * Renders a transition as one line of text, such as "push fromLeft 0.25s"; the side is left out
 * when unset, and the timing is not shown.
 */
#include "platform/graphics/Transition.h"

#include <QString>

namespace graphics {

QString toString(const Transition& t)
{
    // Indexed by enum value, so both tables must keep the order of the enumerators.
    static const char* const types[] = {"fade", "moveIn", "push", "reveal"};
    static const char* const sides[] = {"fromLeft", "fromRight", "fromTop", "fromBottom"};
    QString s = QString::fromLatin1(types[static_cast<int>(t.type)]);
    if (t.subtype)
        s += QLatin1Char(' ') + QString::fromLatin1(sides[static_cast<int>(*t.subtype)]);
    return s + QStringLiteral(" %1s").arg(t.duration);
}

} // namespace graphics
