#pragma once
// Text another program chose (its name, the name of a file it sends) as this one shows it in a
// question, a label or a message: drawn as plain text, on one line, of a bounded length.
#include <QString>

namespace peers {

// The longest chosen name shown whole.
inline constexpr qsizetype kShownNameLength = 64;

// `chosen` without control, format and line-separating characters (so it cannot break the
// lines of a question, or show a file's extension reversed), trimmed, and cut to `maximum`
// characters around an ellipsis that keeps its start and its end (where the extension is).
QString shownText(const QString& chosen, qsizetype maximum = kShownNameLength);

} // namespace peers
