// The cut of a text into speech chunks: the chunk texts sent, the ranges spoken, the reading
// position after each cut and the progress before it.
#include "language/SpeechChunker.h"

#include <QStringList>
#include <gtest/gtest.h>

using speech::getNextText;
using speech::kMaxChunkText;
using speech::TextSpan;

namespace {

// The two lists run in step: ranges[i] is the part of the text that texts[i] was made from.
struct Chunks {
    QStringList texts;
    QList<TextSpan> ranges;
};

// Every chunk of `range` from its start, as a run cuts them.
Chunks allChunks(const QString& text, TextSpan range)
{
    Chunks out;
    qsizetype position = range.location;
    // The bound keeps a cut that never moves forward from hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        const speech::NextText next = getNextText(text, position, range);
        // A range of length zero is the sign that nothing speakable is left.
        if (next.range.length == 0)
            break;
        // Each chunk starts exactly where the last one ended, so separators between chunks are
        // counted in a range and not skipped.
        EXPECT_EQ(next.range.location, position);
        EXPECT_EQ(next.position, next.range.end());
        out.texts << next.outputString;
        out.ranges << next.range;
        position = next.position;
    }
    return out;
}

Chunks allChunks(const QString& text) { return allChunks(text, {0, text.size()}); }

} // namespace

// A run of separators becomes one plus sign, and a comma or full stop stays on its word. "Hello;
// world" has 13 characters and sends the 11 of "Hello+world", yet its range is the full 13. A text
// of separators alone gives no chunk.
TEST(SpeechChunker, SeparatorsSplitWordsAndOnlyCommaAndFullStopStay)
{
    const struct {
        QString text;
        QStringList chunks;
    } cases[] = {
        {"Hello world.", {"Hello+world."}},
        {"Hello world", {"Hello+world"}},
        {"Hello, world", {"Hello,+world"}},
        {"Hello;  world", {"Hello+world"}},
        {"a -- (b) \"c\" {d} e*f+g!h?i:j", {"a+b+c+d+e+f+g+h+i+j"}},
        {"one\ntwo\r\n\tthree", {"one+two+three"}},
        {"Grüße aus Köln.", {"Grüße+aus+Köln."}},
        {"  ;; ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Chunks got = allChunks(c.text);
        EXPECT_EQ(got.texts, c.chunks);
        if (!c.chunks.isEmpty()) {
            EXPECT_EQ(got.ranges, (QList<TextSpan>{{0, c.text.size()}})) << "one chunk covers the whole text";
        }
    }
}

// Progress is measured at the position before the cut: 0 of 12 for the first call, 12 of 12 for
// the second. Over an empty range there is nothing to divide by, so there is no value.
TEST(SpeechChunker, FirstCutShowsZeroProgressAndTheNextCutOfAnEndedTextIsEmpty)
{
    const speech::NextText first = getNextText(u"Hello world.", 0, {0, 12});
    EXPECT_EQ(first.range, (TextSpan{0, 12}));
    EXPECT_EQ(first.progress, 0.0);
    const speech::NextText after = getNextText(u"Hello world.", first.position, {0, 12});
    EXPECT_EQ(after.range.length, 0);
    EXPECT_EQ(after.progress, 1.0);
    EXPECT_FALSE(getNextText(u"Hello", 0, {0, 0}).progress.has_value()) << "no progress over an empty range";
}

TEST(SpeechChunker, ASelectionIsSpokenAloneAndProgressCountsWithinIt)
{
    const QString text = QStringLiteral("alpha beta gamma delta");
    EXPECT_EQ(allChunks(text, {6, 10}).texts, QStringList{"beta+gamma"});
    // Position 11 is the g of gamma. The selection starts at 6 and is 10 long, so the progress is
    // (11 - 6) / 10 = 0.5, not a share of the whole text.
    const speech::NextText fromGamma = getNextText(text, 11, {6, 10});
    EXPECT_EQ(fromGamma.outputString, "gamma");
    EXPECT_DOUBLE_EQ(*fromGamma.progress, 0.5);
}

TEST(SpeechChunker, ALongTextOfShortWordsIsCutAtWordBoundaries)
{
    QString text;
    // The field width goes round from 1 to 3, giving word0, word01, word002 and so on, so that the
    // cuts do not fall at a regular step.
    for (int i = 0; text.size() < 250; ++i)
        text += QStringLiteral("word%1 ").arg(i % 7, i % 3 + 1, 10, QLatin1Char('0'));
    text.truncate(250);
    const Chunks got = allChunks(text);
    // Two full chunks could not hold 250 characters, so at least two real cuts are tested.
    ASSERT_GE(got.texts.size(), 3);
    qsizetype expected = 0;
    for (qsizetype i = 0; i < got.texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(got.texts[i].size(), kMaxChunkText);
        EXPECT_EQ(got.ranges[i].location, expected) << "chunks follow one another";
        expected = got.ranges[i].end();
        // The range also takes in the space at the cut, which is not sent, so it is trimmed before
        // the comparison.
        QString spoken = text.mid(got.ranges[i].location, got.ranges[i].length).trimmed();
        EXPECT_EQ(spoken.replace(QLatin1Char(' '), QLatin1Char('+')), got.texts[i]);
        if (i + 1 < got.texts.size()) {
            // The chunk was full: the next word would not have fitted.
            const QString nextWord = got.texts[i + 1].section(QLatin1Char('+'), 0, 0);
            // The added 1 is the plus sign that would have joined the next word.
            EXPECT_GT(got.texts[i].size() + 1 + nextWord.size(), kMaxChunkText);
            EXPECT_TRUE(text.mid(expected).startsWith(nextWord));
        }
    }
    // The ranges together reach the end, so no part of the text was dropped.
    EXPECT_EQ(expected, text.size());
}

// A chunk holds 97 units, so 120 letters become 97 and 23. After "Hi there" the long word does not
// fit, so that chunk closes early and the word starts a new one; its 23 left over share a chunk
// with "end."
TEST(SpeechChunker, AWordLongerThanAChunkIsSpokenInPieces)
{
    const QString longWord(120, QLatin1Char('x'));
    EXPECT_EQ(allChunks(longWord).texts, (QStringList{QString(97, 'x'), QString(23, 'x')}));

    const Chunks afterWords = allChunks("Hi there " + longWord + " end.");
    EXPECT_EQ(afterWords.texts, (QStringList{"Hi+there", QString(97, 'x'), QString(23, 'x') + "+end."}));

    // A pair of surrogates across the cut stays whole in the second piece.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The face takes two units. After 96 letters only its first half would fit within 97, so the
    // cut falls before it and the first piece is one unit short.
    const QString withPair = QString(96, 'y') + face + QString(10, 'z');
    const Chunks pieces = allChunks(withPair);
    ASSERT_EQ(pieces.texts.size(), 2);
    EXPECT_EQ(pieces.texts[0], QString(96, 'y'));
    EXPECT_EQ(pieces.texts[1], face + QString(10, 'z'));

    // A word of a whole chunk with its full stop kept would be one unit too long.
    EXPECT_EQ(allChunks(QString(97, 'w') + ".").texts, QStringList{QString(97, 'w')});
}
