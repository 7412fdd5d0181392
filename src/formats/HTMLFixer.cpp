/*
 * Rewrites a page's HTML in place by pattern matching, without building a tree. fixHTMLString
 * drives the work: tables become rules and breaks, absent html and body tags are added, then image
 * tags are rebuilt from the files they name or dropped. Edits by pattern share one path: compiled
 * supplies a cached pattern, matchesOf lists the matches as offsets, and replaceEach builds the
 * new text from them. Shared state is limited to the two pattern caches, one fixed and read
 * without a lock, the other growing under a mutex.
 */
#include "formats/HTMLFixer.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace formats::palm::HTMLFixer {
namespace {

constexpr int kLargestWidth = 250;
constexpr QStringView kSpacer = u"<p>&nbsp;</p><p>&nbsp;</p>";

const QString kSrcRegex = QStringLiteral(R"(src=["']([^\"]+)["'])");
// These strings are also the lookup keys in knownPatterns. A pattern left out of its list still
// works, but goes through the locked cache instead.
const QString kImgTagRegex = QStringLiteral("<img[^>]+>");
const QString kTableRegex = QStringLiteral("<table[^>]*>");
const QString kTrRegex = QStringLiteral("<tr[^>]*>");
const QString kTdRegex = QStringLiteral("<td[^>]*>");
const QString kThRegex = QStringLiteral("<th[^>]*>");
const QString kTableClRegex = QStringLiteral("</table[^>]*>");
const QString kTrClRegex = QStringLiteral("</tr[^>]*>");
const QString kTdClRegex = QStringLiteral("</td[^>]*>");
const QString kThClRegex = QStringLiteral("</th[^>]*>");

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// Caseless and in UTF mode; a text with a lone surrogate still matches around it instead of
// failing as a whole.
Code compile(const QString& pattern)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                            PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &errorOffset, nullptr));
    // The result is ignored because JIT is only a speed-up: without it pcre2_match interprets the
    // pattern.
    if (code)
        pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    return code;
}

// The patterns of the clean-up, compiled at first use and kept; a compiled pattern is only read
// afterwards, which any number of threads may do at once.
const std::unordered_map<QString, Code>& knownPatterns()
{
    static const std::unordered_map<QString, Code> patterns = [] {
        std::unordered_map<QString, Code> all;
        for (const QString* p : {&kSrcRegex, &kImgTagRegex, &kTableRegex, &kTrRegex, &kTdRegex, &kThRegex,
                                 &kTableClRegex, &kTrClRegex, &kTdClRegex, &kThClRegex})
            all.emplace(*p, compile(*p));
        return all;
    }();
    return patterns;
}

// Other callers' patterns are compiled once as well, and kept.
const pcre2_code* compiled(const QString& pattern)
{
    const auto& known = knownPatterns();
    if (const auto it = known.find(pattern); it != known.end())
        return it->second.get();
    // The lock covers both lookup and compilation. Entries are never erased and the code sits
    // behind a unique_ptr, so the returned pointer stays valid after unlocking, even when the map
    // grows. A pattern that fails to compile is kept as null and not tried again.
    static std::mutex mutex;
    static std::unordered_map<QString, Code> others;
    const std::lock_guard lock(mutex);
    auto it = others.find(pattern);
    if (it == others.end())
        it = others.emplace(pattern, compile(pattern)).first;
    return it->second.get();
}

// Offsets count UTF-16 units, with end exclusive. The group is a view into the searched text, so
// it must not outlive that text or be read after it changes.
struct Match {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView group; // the first group, when the pattern has one and it took part
};

// Every match from the start, left to right, without overlaps.
std::vector<Match> matchesOf(const pcre2_code* code, QStringView text, bool firstOnly = false)
{
    std::vector<Match> matches;
    if (!code)
        return matches;
    const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    for (qsizetype from = 0; from <= text.size();) {
        // A negative result is either no further match or an error; both end the search and keep
        // the matches found so far.
        if (pcre2_match(code, subject, PCRE2_SIZE(text.size()), PCRE2_SIZE(from), 0, data.get(), nullptr) < 0)
            break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        Match m{qsizetype(ovector[0]), qsizetype(ovector[1]), {}};
        if (pcre2_get_ovector_count(data.get()) > 1 && ovector[2] != PCRE2_UNSET)
            m.group = text.sliced(qsizetype(ovector[2]), qsizetype(ovector[3] - ovector[2]));
        matches.push_back(m);
        if (firstOnly)
            break;
        // An empty match must still advance, or the loop would never end. For x* on "ab" the
        // matches are empty at 0, 1 and 2; then from is 3, past the size, and the loop stops.
        from = m.end > m.start ? m.end : m.end + 1;
        // After that extra step the position may lie between the halves of a surrogate pair; the
        // next search has to start on a whole character.
        if (from < text.size() && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
            ++from;
    }
    return matches;
}

// Each match replaced where it was found, in one pass over the text.
void replaceEach(QString& text, const std::vector<Match>& matches, const std::function<QString(const Match&)>& by)
{
    if (matches.empty())
        return;
    QString out;
    out.reserve(text.size());
    // Needs matches in ascending order without overlaps, taken from this same text. With one match
    // at 1 to 5 in a text of 6 units, unit 0 is copied, the replacement added, and unit 5 copied
    // last.
    qsizetype done = 0;
    for (const Match& m : matches) {
        out += QStringView(text).sliced(done, m.start - done);
        out += by(m);
        done = m.end;
    }
    out += QStringView(text).sliced(done);
    text = std::move(out);
}

// With the replacements in the header, a one-cell table holding "a" turns into a 3px rule, "a", a
// break, a 1px rule and a 3px rule. No replacement contains a table tag, so a later step never
// matches an earlier one's output.
void flattenTables(QString& html)
{
    const std::pair<const QString*, QString> steps[] = {
        {&kTableRegex, tableStartReplacement()}, {&kTrRegex, trStartReplacement()},
        {&kTdRegex, tdStartReplacement()},       {&kThRegex, thStartReplacement()},
        {&kTableClRegex, tableEndReplacement()}, {&kTrClRegex, trEndReplacement()},
        {&kTdClRegex, tdEndReplacement()},       {&kThClRegex, thEndReplacement()},
    };
    for (const auto& [pattern, replacement] : steps)
        replaceRegex(*pattern, replacement, html);
}

void supplyStartTags(QString& html)
{
    const qsizetype htmlTag = html.indexOf(u"<html", 0, Qt::CaseInsensitive);
    const bool hasBody = html.contains(u"<body", Qt::CaseInsensitive);
    if (htmlTag < 0 && !hasBody) {
        html.prepend(u"<html><body>");
    } else if (htmlTag < 0) {
        html.prepend(u"<html>");
    } else if (!hasBody) {
        // The body tag goes right after the html tag's closing bracket, or at the end of the text
        // when that tag is never closed.
        const qsizetype close = html.indexOf(u'>', htmlTag);
        html.insert(close < 0 ? html.size() : close + 1, u"<body>");
    }
}

// In each case the body ends before html does. Afterwards the page has a body end, which
// fixHTMLString needs for placing the spacer.
void supplyEndTags(QString& html)
{
    const qsizetype htmlEnd = html.indexOf(u"</html", 0, Qt::CaseInsensitive);
    const bool hasBodyEnd = html.contains(u"</body", Qt::CaseInsensitive);
    if (htmlEnd < 0 && !hasBodyEnd)
        html.append(u"</body></html>");
    else if (htmlEnd < 0)
        html.append(u"</html>");
    else if (!hasBodyEnd)
        html.insert(htmlEnd, u"</body>");
}

// The file a source names inside `folder`; nothing when the name leads out of it.
QString fileInFolder(QStringView source, const QString& folder)
{
    // Decoding comes before the path is cleaned, so that an escaped ".." is resolved and checked
    // like a plain one.
    const QString name = QUrl::fromPercentEncoding(source.toUtf8());
    if (name.contains(QChar(0)))
        return {}; // no file has such a name, and the file system would cut it there
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + u'/' + name);
    // With folder /books/a, "../b.png" cleans to /books/b.png and is refused. The slash in the
    // prefix keeps a sibling such as /books/ab from passing. A root folder needs its own test,
    // since its prefix would be a double slash that no cleaned path has.
    if (!path.startsWith(base + u'/') && !(base == u"/" && path.size() > 1))
        return {};
    return path;
}

QString imageTag(const QString& path, int width, int height)
{
    const QString address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped();
    return QStringLiteral(R"(<img src="%1" width="%2" height="%3" />)").arg(address).arg(width).arg(height);
}

} // namespace

void fixHTMLString(QString& html, const QString& filePath, bool imageOnly)
{
    const QString folder = QFileInfo(filePath).path();
    if (!imageOnly) {
        if (!isRenderTables())
            flattenTables(html);
        supplyStartTags(html);
        supplyEndTags(html);
    }
    const auto images = matchesOf(compiled(kImgTagRegex), html);
    // The callback reads html while replaceEach is running; this works because the new text is
    // built apart and assigned only after the last match.
    replaceEach(html, images, [&](const Match& m) {
        int height = 0;
        return fixedImageTagForString(html.sliced(m.start, m.end - m.start), folder, &height);
    });
    // A page with no end of its body is left as it is: there is no place the room can go that
    // would not be text of the page.
    const qsizetype bodyEnd = html.indexOf(u"</body", 0, Qt::CaseInsensitive);
    if (bodyEnd >= 0)
        html.insert(bodyEnd, kSpacer);
}

QString fixedImageTagForString(const QString& tag, const QString& folder, int* imageHeight)
{
    // Cleared first, so every early return reports a height of 0 along with the empty tag.
    if (imageHeight)
        *imageHeight = 0;
    const auto source = matchesOf(compiled(kSrcRegex), tag, true);
    if (source.empty() || source.front().group.isEmpty())
        return {};
    const QString path = fileInFolder(source.front().group, folder);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    if (!size.isValid())
        return {};
    int width = size.width();
    int height = size.height();
    if (width > kLargestWidth) {
        // Keeps the proportions and drops the fraction: 500 x 375 becomes 250 x 187. Images of 250
        // or narrower keep their size.
        height = int(float(height) / float(width) * float(kLargestWidth));
        width = kLargestWidth;
    }
    if (imageHeight)
        *imageHeight = height;
    if (width == 0 && height == 0)
        return {};
    return imageTag(path, width, height);
}

// The replacement is inserted literally, with no group references, and is not searched again. A
// pattern that does not compile leaves the text alone and gives 0.
int replaceRegex(const QString& pattern, const QString& replacement, QString& text)
{
    const auto matches = matchesOf(compiled(pattern), text);
    replaceEach(text, matches, [&](const Match&) { return replacement; });
    return int(matches.size());
}

// Judges by the name alone, without opening the file. The comparison is case-sensitive, so "a.PNG"
// is not accepted.
bool isDocumentImage(const QString& path)
{
    const QString extension = QFileInfo(path).suffix();
    return extension == u"jpg" || extension == u"png" || extension == u"gif";
}

} // namespace formats::palm::HTMLFixer
