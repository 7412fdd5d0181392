// The editor's search rules, case by case: forward ignores letter case and starts after the
// selection; backward keeps letter case and finds only matches wholly before the selection.
#include "preview/TextSearch.h"

#include <gtest/gtest.h>

namespace {

using preview::TextSearchResult;
using Kind = TextSearchResult::Kind;

// Runs both search directions as tables of cases over one shared text, then checks on a second
// text which units a location counts. The three words of the shared text start at 0, 6 and 12 and
// differ only in case, so the location a search returns tells which word it took.
const QString kText = QStringLiteral("Hello hello HELLO"); // 17 units

struct ForwardCase {
    const char* name;
    const char* phrase;
    int location;
    int length;
    TextSearchResult expected;
};

TEST(TextSearchTest, ForwardFromTheEndOfTheSelectionIgnoringCase)
{
    // The search starts at location + length: 0 + 5 finds the word at 6, while 12 + 5 = 17 leaves
    // nothing to search and gives Skipped, not NotFound. From 13 only "ello" is left, so that
    // search runs and fails.
    const ForwardCase cases[] = {
        {"from the start", "hello", 0, 0, {Kind::Found, 0, 5}},
        {"after the selected match", "hello", 0, 5, {Kind::Found, 6, 5}},
        {"lower case finds capitals", "hello", 12, 0, {Kind::Found, 12, 5}},
        {"capitals find lower case", "HELLO", 1, 0, {Kind::Found, 6, 5}},
        {"a match cut by the start is not one", "hello", 13, 0, {Kind::NotFound}},
        {"absent phrase", "xyz", 0, 0, {Kind::NotFound}},
        {"selection ends at the end", "hello", 12, 5, {Kind::Skipped}},
        {"caret at the end", "hello", 17, 0, {Kind::Skipped}},
        {"empty phrase", "", 0, 0, {Kind::Skipped}},
    };
    for (const ForwardCase& c : cases)
        EXPECT_EQ(preview::searchForward(kText, QString::fromUtf8(c.phrase), c.location, c.length), c.expected) << c.name;
}

struct BackwardCase {
    const char* name;
    const char* phrase;
    int location;
    TextSearchResult expected;
};

TEST(TextSearchTest, BackwardFromTheStartOfTheSelectionKeepingCase)
{
    // The location is where the searched part ends. With 17, "hello" passes over the capitals at
    // 12 and takes 6; with 16, the word at 12 is cut because it ends at 17.
    const BackwardCase cases[] = {
        {"caret at the end searches the whole text", "hello", 17, {Kind::Found, 6, 5}},
        {"the last of several", "HELLO", 17, {Kind::Found, 12, 5}},
        {"a match cut by the end is not one", "HELLO", 16, {Kind::NotFound}},
        {"case is kept", "hello", 6, {Kind::NotFound}},
        {"exact case is found", "Hello", 6, {Kind::Found, 0, 5}},
        {"a match ending at the start counts", "Hello", 5, {Kind::Found, 0, 5}},
        {"caret at the start", "Hello", 0, {Kind::Skipped}},
        {"empty phrase", "", 17, {Kind::Skipped}},
        {"beyond the end reads as the end", "hello", 40, {Kind::Found, 6, 5}},
    };
    for (const BackwardCase& c : cases)
        EXPECT_EQ(preview::searchBackward(kText, QString::fromUtf8(c.phrase), c.location), c.expected) << c.name;
}

TEST(TextSearchTest, RangesCountUtf16Units)
{
    // The emoji takes two UTF-16 units, so the words start at 3 and 7; counting whole characters
    // would give 2 and 6.
    const QString text = QStringLiteral("\U0001F600 \u00C9t\u00E9 \u00E9t\u00E9");
    EXPECT_EQ(preview::searchForward(text, QStringLiteral("\u00E9t\u00E9"), 0, 0), (TextSearchResult{Kind::Found, 3, 3}));
    EXPECT_EQ(preview::searchBackward(text, QStringLiteral("\u00C9t\u00E9"), int(text.size())),
              (TextSearchResult{Kind::Found, 3, 3}));
}

} // namespace
