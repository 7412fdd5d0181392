#pragma once
// A layer transition as the screens describe it before it runs: the effect, the side it
// comes from, its length and pacing. Drawing it belongs to the views that run it.
#include <optional>

class QString;

namespace graphics {

enum class TransitionType { Fade, MoveIn, Push, Reveal };
enum class TransitionSubtype { FromLeft, FromRight, FromTop, FromBottom };
enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut };

struct Transition {
    TransitionType type = TransitionType::Fade;
    std::optional<TransitionSubtype> subtype;
    double duration = 0.25; // seconds
    TimingFunction timing = TimingFunction::Linear;

    bool operator==(const Transition&) const = default;
};

QString toString(const Transition& transition); // for messages and test output

} // namespace graphics
