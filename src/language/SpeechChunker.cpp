#include "language/SpeechChunker.h"

namespace speech {

bool isSeparator(QChar c)
{
    static constexpr QStringView kMarks = u";:,.!?-+*\"{}()";
    return c.isSpace() || kMarks.contains(c);
}

namespace {

qsizetype findSeparator(QStringView text, qsizetype from, qsizetype end)
{
    for (qsizetype i = from; i < end; ++i)
        if (isSeparator(text[i]))
            return i;
    return -1;
}

// Where a word too long for any chunk is cut: a whole chunk's worth, one unit less where the
// cut would leave half of a surrogate pair on each side.
qsizetype pieceLength(QStringView word)
{
    qsizetype length = std::min(word.size(), kMaxChunkText);
    if (length < word.size() && word[length - 1].isHighSurrogate() && word[length].isLowSurrogate())
        --length;
    return length;
}

struct Cut {
    QStringView text;
    qsizetype start = 0;    // C
    qsizetype position = 0; // P
    QString words;          // W
    QString output;
    bool first = true;

    // Adds the word at [from, to), with the separator at `to` when it is one that stays.
    // False when the word does not fit: the chunk then ends before it.
    bool add(qsizetype from, qsizetype to, qsizetype end)
    {
        QString next = words;
        if (!first)
            next += QLatin1Char('+');
        next += text.sliced(from, to - from);
        if (to < end && (text[to] == u',' || text[to] == u'.'))
            next += text[to];
        if (next.size() > kMaxChunkText)
            return false;
        words = next;
        output = words;
        first = false;
        return true;
    }

    NextText result() const
    {
        if (output.isEmpty())
            return {{start, 0}, {}, position, {}};
        return {{start, position - start}, output, position, {}};
    }

    // The chunk before the word at `from` that did not fit; a word that fits no chunk at all
    // is spoken in pieces instead of ending the run.
    NextText endBefore(qsizetype from, qsizetype to)
    {
        if (output.isEmpty()) {
            const qsizetype length = pieceLength(text.sliced(from, to - from));
            output = text.sliced(from, length).toString();
            position = from + length;
        }
        return result();
    }
};

} // namespace

NextText getNextText(QStringView text, qsizetype position, TextSpan speechRange)
{
    const qsizetype end = std::min(speechRange.end(), text.size());
    std::optional<double> progress;
    if (speechRange.length > 0)
        progress = double(position - speechRange.location) / double(speechRange.length);
    Cut cut{text, position, position, {}, {}, true};
    NextText next;
    if (position >= end) {
        next = cut.result();
    } else {
        next = [&] {
            qsizetype from = position;
            for (qsizetype found = findSeparator(text, from, end); found >= 0; found = findSeparator(text, from, end)) {
                if (found > from && !cut.add(from, found, end))
                    return cut.endBefore(from, found);
                cut.position = from = found + 1;
            }
            if (from < end) {
                if (!cut.add(from, end, end))
                    return cut.endBefore(from, end);
                cut.position = end;
            }
            return cut.result();
        }();
    }
    next.progress = progress;
    return next;
}

} // namespace speech
