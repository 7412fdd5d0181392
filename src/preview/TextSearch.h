#pragma once
// Where the editor's search bar goes next from the present selection: forward from the end of
// the selection ignoring letter case, backward from its start with exact letter case.
#include <QString>

namespace preview {

struct TextSearchResult {
    enum class Kind {
        Skipped,  // nothing to do: an empty phrase, or no text on the searched side
        NotFound,
        Found,
    };
    Kind kind = Kind::Skipped;
    int location = 0;
    int length = 0;

    friend bool operator==(const TextSearchResult&, const TextSearchResult&) = default;
};

// After the selection [location, location + length).
TextSearchResult searchForward(const QString& text, const QString& phrase, int location, int length);
// Wholly before `location`; a caret at the very end of the text searches the whole text.
TextSearchResult searchBackward(const QString& text, const QString& phrase, int location);

} // namespace preview
