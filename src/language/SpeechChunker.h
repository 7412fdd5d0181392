#pragma once
// The cut of a text into the pieces the speech service is asked to speak: whole words, at most
// kMaxChunkText UTF-16 units of chunk text each, the words joined by "+" (the service's space).
// Only "," and "." stay in the chunk text; every other separator only splits words.
#include <QString>
#include <QStringView>
#include <optional>

namespace speech {

inline constexpr qsizetype kMaxChunkText = 97;

// A range of the text in UTF-16 units.
struct TextSpan {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct NextText {
    // The part of the text the chunk speaks, separators after its words included; length 0 when
    // nothing is left to speak.
    TextSpan range;
    // The chunk text as sent.
    QString outputString;
    // Where the reading position stands after the cut.
    qsizetype position = 0;
    // How far the run has come before this chunk, (position - start) / length of the speech
    // range; none for an empty speech range.
    std::optional<double> progress;
};

bool isSeparator(QChar c);

// The chunk that starts at `position` within `speechRange` of `text`. A word longer than a whole
// chunk is spoken in pieces of at most kMaxChunkText units, never splitting a surrogate pair.
NextText getNextText(QStringView text, qsizetype position, TextSpan speechRange);

} // namespace speech
