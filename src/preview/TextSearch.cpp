/*
 * Finds the phrase next to the selection and reports Skipped, NotFound or Found. Each search
 * settles its limits first, then leaves the raw index to outcome().
 */
#include "preview/TextSearch.h"

#include <QStringView>

namespace preview {

namespace {

TextSearchResult outcome(qsizetype found, const QString& phrase)
{
    if (found < 0)
        return {TextSearchResult::Kind::NotFound};
    return {TextSearchResult::Kind::Found, int(found), int(phrase.size())};
}

} // namespace

TextSearchResult searchForward(const QString& text, const QString& phrase, int location, int length)
{
    // Widened before the addition, so a large location and length cannot overflow an int.
    const qsizetype start = qsizetype(location) + length;
    if (phrase.isEmpty() || start < 0 || start >= text.size())
        return {};
    // A view, not a copy: documents run to megabytes.
    return outcome(QStringView(text).indexOf(phrase, start, Qt::CaseInsensitive), phrase);
}

TextSearchResult searchBackward(const QString& text, const QString& phrase, int location)
{
    if (phrase.isEmpty() || location <= 0)
        return {};
    // A match may not cross `location`: in "abab" with location 3 only "aba" is searched, and "ab"
    // is found at 0.
    const qsizetype end = std::min<qsizetype>(location, text.size());
    return outcome(QStringView(text).left(end).lastIndexOf(QStringView(phrase), Qt::CaseSensitive), phrase);
}

} // namespace preview
