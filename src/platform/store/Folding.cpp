// Case and diacritic folding for like[cd] and the case-insensitive sorts, inside SQLite so
// that a search never loads the records it rejects. ASCII, nearly every name in a library,
// is folded by table; ICU is asked only about text with other characters.
#include "platform/store/StoreInternal.h"

#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <QLocale>
#include <memory>
#include <string>
#include <vector>

namespace store {

namespace {

// Wildcards as elements of a folded pattern. Both values lie above U+10FFFF, the last code point,
// so no character of a text can equal them.
constexpr char32_t kAnyRun = 0xFFFFFFFF;
constexpr char32_t kAnyOne = 0xFFFFFFFE;

// The option flags as plain int bits, the form in which td_like receives them from SQL.
constexpr int kCase = int(Predicate::LikeOption::CaseInsensitive);
constexpr int kDiacritics = int(Predicate::LikeOption::DiacriticInsensitive);

// Filled at compile time. It has entries for bytes below 128 only, so callers check isAscii()
// before they index it.
struct AsciiLower {
    unsigned char table[128];
    constexpr AsciiLower() : table()
    {
        for (int i = 0; i < 128; ++i)
            table[i] = (i >= 'A' && i <= 'Z') ? static_cast<unsigned char>(i + 32) : static_cast<unsigned char>(i);
    }
};
constexpr AsciiLower kLower;

bool isAscii(const unsigned char* text, int length)
{
    // The top bit survives the OR if even one byte has it, so a single test at the end covers the
    // whole text without a branch per byte. Empty text counts as ASCII.
    unsigned char any = 0;
    for (int i = 0; i < length; ++i)
        any |= text[i];
    return any < 0x80;
}

// Working buffers of the main thread's folding, grown once and reused, so a search over many
// rows allocates nothing per row.
struct Buffers {
    // UTF-16 converted from UTF-8. It is separate from a and b because foldUtf16() reads it while
    // writing to them.
    std::vector<UChar> source;
    std::vector<UChar> a;
    std::vector<UChar> b;
    std::vector<char32_t> points;
};

Buffers& buffers()
{
    // One set per thread, so threads do not overwrite each other's text; within a thread, the next
    // fold reuses the same buffers.
    thread_local Buffers b;
    return b;
}

// Runs an ICU call that fills a UChar buffer, growing the buffer once when it was too small.
template <class Call>
int32_t fill(std::vector<UChar>& out, Call&& call)
{
    // Gives short texts enough room to succeed at the first call.
    if (out.size() < 64)
        out.resize(64);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = call(out.data(), int32_t(out.size()), &status);
    // On overflow ICU returns the full length it needs, so the second call fits, with one unit
    // more for a terminator. The status has to be reset, since ICU functions do nothing when it
    // already holds an error.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = call(out.data(), int32_t(out.size()), &status);
    }
    return U_FAILURE(status) ? -1 : length;
}

// Folds UTF-16 text into code points in buffers().points: case folded with [c], marks
// dropped after canonical decomposition with [d], composed again otherwise so that "?" still
// takes "é" as one character.
void foldUtf16(const UChar* text, int32_t length, int options, std::vector<char32_t>& points)
{
    Buffers& work = buffers();
    // Points at the latest successful result, so a step that fails is passed over and the next one
    // works on what is there.
    const UChar* current = text;
    int32_t currentLength = length;
    if (options & kCase) {
        currentLength = fill(work.a, [&](UChar* dest, int32_t cap, UErrorCode* status) {
            return u_strFoldCase(dest, cap, current, currentLength, U_FOLD_CASE_DEFAULT, status);
        });
        // The length was overwritten with -1, so it is restored and the text goes on unfolded.
        if (currentLength < 0)
            currentLength = length;
        else
            current = work.a.data();
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // Normalization must not write over the text it reads: after case folding that text is in
    // work.a, so the output goes to work.b.
    std::vector<UChar>& target = current == work.a.data() ? work.b : work.a;
    int32_t normalizedLength = -1;
    if (U_SUCCESS(status)) {
        normalizedLength = fill(target, [&](UChar* dest, int32_t cap, UErrorCode* s) {
            return unorm2_normalize(options & kDiacritics ? nfd : nfc, current, currentLength, dest, cap, s);
        });
    }
    if (normalizedLength >= 0) {
        current = target.data();
        currentLength = normalizedLength;
    }
    points.clear();
    for (int32_t i = 0; i < currentLength;) {
        UChar32 c;
        U16_NEXT(current, i, currentLength, c);
        // With [cd], É is first folded to é, then split into e and U+0301, and the mark is skipped
        // here, which leaves e. Marks of other categories stay.
        if ((options & kDiacritics) && u_charType(c) == U_NON_SPACING_MARK)
            continue;
        points.push_back(char32_t(c));
    }
}

void foldUtf8(const unsigned char* text, int length, int options, std::vector<char32_t>& points)
{
    Buffers& work = buffers();
    const int32_t utf16Length = fill(work.source, [&](UChar* dest, int32_t cap, UErrorCode* status) {
        // Receives the needed length even when the buffer is too small, which is what fill() grows
        // by. Malformed bytes become U+FFFD, so a damaged value can still be compared.
        int32_t written = 0;
        u_strFromUTF8WithSub(dest, cap, &written, reinterpret_cast<const char*>(text), length, 0xFFFD, nullptr, status);
        return written;
    });
    // A failed conversion leaves no points, so the value is then matched as empty text.
    if (utf16Length >= 0)
        foldUtf16(work.source.data(), utf16Length, options, points);
    else
        points.clear();
}

// Matches without recursion, remembering only the latest run wildcard. That wildcard first takes
// nothing; on a mismatch it takes one more character and the pattern resumes behind it. Earlier
// ones need no second try, because the latest can absorb whatever text they could have taken. For
// a*bc against abbc, the first b matches, the second b fails against c, the star takes the first
// b, and bc then matches the rest.
template <class Text, class Fold>
bool matchWildcards(const std::vector<char32_t>& pattern, const Text* text, size_t length, Fold fold)
{
    const size_t m = pattern.size();
    size_t p = 0;
    size_t t = 0;
    size_t starP = size_t(-1);
    size_t starT = 0;
    while (t < length) {
        if (p < m && pattern[p] != kAnyRun && (pattern[p] == kAnyOne || pattern[p] == fold(text[t]))) {
            ++p;
            ++t;
        } else if (p < m && pattern[p] == kAnyRun) {
            starP = p++;
            starT = t;
        } else if (starP != size_t(-1)) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so only run wildcards may remain: a* matches a, while a? does not. An
    // empty pattern matches only empty text.
    while (p < m && pattern[p] == kAnyRun)
        ++p;
    return p == m;
}

// A pattern folded once per statement: SQLite keeps it with the statement's constant argument.
struct CompiledPattern {
    // The points are valid only for these options, so tdLike() compares them before it reuses a
    // cached pattern.
    int options = 0;
    std::vector<char32_t> points;
};

std::unique_ptr<CompiledPattern> compilePattern(const unsigned char* text, int length, int options)
{
    auto compiled = std::make_unique<CompiledPattern>();
    compiled->options = options;
    // ASCII has no marks to drop and nothing to compose, so case is all there is to fold.
    if (isAscii(text, length)) {
        compiled->points.reserve(size_t(length));
        for (int i = 0; i < length; ++i)
            compiled->points.push_back((options & kCase) ? kLower.table[text[i]] : text[i]);
    } else {
        foldUtf8(text, length, options, compiled->points);
    }
    // The wildcards are ASCII and survive folding unchanged.
    for (char32_t& c : compiled->points) {
        // There is no escape here: a * or ? in a pattern is a wildcard and cannot stand for
        // itself.
        if (c == U'*')
            c = kAnyRun;
        else if (c == U'?')
            c = kAnyOne;
    }
    return compiled;
}

bool matchText(const CompiledPattern& pattern, const unsigned char* text, int length)
{
    // Pattern and text are compared as code points, so an ASCII text can meet a pattern with other
    // characters. Here each byte is folded as it is compared, with no copy made.
    if (isAscii(text, length)) {
        if (pattern.options & kCase)
            return matchWildcards(pattern.points, text, size_t(length),
                                  [](unsigned char c) { return char32_t(kLower.table[c]); });
        return matchWildcards(pattern.points, text, size_t(length), [](unsigned char c) { return char32_t(c); });
    }
    std::vector<char32_t>& points = buffers().points;
    foldUtf8(text, length, pattern.options, points);
    return matchWildcards(pattern.points, points.data(), points.size(), [](char32_t c) { return c; });
}

void tdLike(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = sqlite3_value_text(argv[1]);
    // A NULL text gives 0 and not NULL, so a negated td_like is true for such a row.
    if (!text) {
        sqlite3_result_int(context, 0);
        return;
    }
    // Asked for after the text, because sqlite3_value_text() may convert the value and the length
    // must be that of the converted form.
    const int textLength = sqlite3_value_bytes(argv[1]);
    const int options = sqlite3_value_int(argv[2]);
    // SQLite keeps this between rows while the pattern argument is constant. Otherwise it is null
    // and the pattern is compiled again for the row.
    auto* cached = static_cast<CompiledPattern*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<CompiledPattern> made;
    if (!cached || cached->options != options) {
        const auto* pattern = sqlite3_value_text(argv[0]);
        if (!pattern) {
            sqlite3_result_int(context, 0);
            return;
        }
        made = compilePattern(pattern, sqlite3_value_bytes(argv[0]), options);
        cached = made.get();
    }
    sqlite3_result_int(context, matchText(*cached, text, textLength) ? 1 : 0);
    // Last: SQLite may free the pattern at once when the argument is not a constant.
    if (made)
        sqlite3_set_auxdata(context, 0, made.release(), [](void* p) { delete static_cast<CompiledPattern*>(p); });
}

QByteArray pointsToUtf8(const std::vector<char32_t>& points)
{
    return QString::fromUcs4(points.data(), qsizetype(points.size())).toUtf8();
}

void tdFold(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = sqlite3_value_text(argv[0]);
    // NULL stays NULL, which keeps it distinct from an empty string.
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const int length = sqlite3_value_bytes(argv[0]);
    if (isAscii(text, length)) {
        // Comes from SQLite's allocator, so the result can be handed over with sqlite3_free and is
        // not copied. The extra byte holds the terminator.
        auto* out = static_cast<char*>(sqlite3_malloc(length + 1));
        if (!out) {
            sqlite3_result_error_nomem(context);
            return;
        }
        for (int i = 0; i < length; ++i)
            out[i] = char(kLower.table[text[i]]);
        out[length] = 0;
        sqlite3_result_text(context, out, length, sqlite3_free);
        return;
    }
    std::vector<char32_t>& points = buffers().points;
    // Folds both case and marks whatever the query asks, so É and e give the same result.
    foldUtf8(text, length, kCase | kDiacritics, points);
    const QByteArray utf8 = pointsToUtf8(points);
    // utf8 is gone on return, so SQLite is told to make its own copy.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Ordinal comparison after case folding, in UTF-16 units as the platform's strings compare.
int compareCaseInsensitive(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    // The table serves only when both sides are ASCII. The first differing byte decides, as with
    // Abc and abd, 99 - 100 = -1; if one is a prefix of the other, the shorter sorts first.
    if (isAscii(x, lengthA) && isAscii(y, lengthB)) {
        const int n = std::min(lengthA, lengthB);
        for (int i = 0; i < n; ++i) {
            const int d = int(kLower.table[x[i]]) - int(kLower.table[y[i]]);
            if (d)
                return d;
        }
        return lengthA - lengthB;
    }
    // One side with other characters sends both through ICU, whose full case folding can change
    // lengths: ß compares equal to ss.
    const QString first = QString::fromUtf8(reinterpret_cast<const char*>(x), lengthA);
    const QString second = QString::fromUtf8(reinterpret_cast<const char*>(y), lengthB);
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(reinterpret_cast<const UChar*>(first.utf16()), int32_t(first.size()),
                            reinterpret_cast<const UChar*>(second.utf16()), int32_t(second.size()),
                            U_FOLD_CASE_DEFAULT, &status);
}

// SQLite passes back the collator given at registration as the first argument. The strings come
// with byte lengths and need not be terminated, so both lengths go on to ICU.
int compareLocalized(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a), lengthA,
                                                static_cast<const char*>(b), lengthB, &status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Call it right after the failing call: SQLite's message and code describe the most recent call on
// the connection.
Error sqliteError(sqlite3* db, const char* what)
{
    return Error{QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))),
                 sqlite3_errcode(db)};
}

} // namespace

// Functions and collations belong to one connection, so each connection needs this before it runs
// SQL that names them. It stops at the first failure and leaves what was registered before in
// place.
std::expected<void, Error> registerFolding(sqlite3* db)
{
    // Deterministic promises the same result for the same arguments, which lets SQLite evaluate a
    // call on constants once.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "td_like", 3, flags, nullptr, tdLike, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(sqliteError(db, "td_like"));
    if (sqlite3_create_function_v2(db, "td_fold", 1, flags, nullptr, tdFold, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(sqliteError(db, "td_fold"));
    if (sqlite3_create_collation_v2(db, "TD_NOCASE", SQLITE_UTF8, nullptr, compareCaseInsensitive, nullptr) != SQLITE_OK)
        return std::unexpected(sqliteError(db, "TD_NOCASE"));
    // The collator of the locale the program runs in, ignoring case but not accents.
    UErrorCode status = U_ZERO_ERROR;
    // For a locale it has no rules for, ICU falls back to more general ones and reports a warning,
    // which U_FAILURE does not count as an error.
    UCollator* collator = ucol_open(QLocale().name().toUtf8().constData(), &status);
    if (U_FAILURE(status))
        return std::unexpected(Error{QStringLiteral("No collator for %1").arg(QLocale().name())});
    // ICU ranks case differences at the tertiary level, so stopping at the secondary one makes a
    // equal A while e and é still differ.
    ucol_setStrength(collator, UCOL_SECONDARY);
    // On success SQLite owns the collator and closes it through this callback when the collation
    // is replaced or the connection closes.
    if (sqlite3_create_collation_v2(db, "TD_LOCALIZED", SQLITE_UTF8, collator, compareLocalized,
                                    [](void* c) { ucol_close(static_cast<UCollator*>(c)); }) != SQLITE_OK) {
        // SQLite does not call the destructor callback when this registration fails, so the
        // collator is closed here.
        ucol_close(collator);
        return std::unexpected(sqliteError(db, "TD_LOCALIZED"));
    }
    return {};
}

// Goes through ICU even for ASCII, where the result agrees with the table. Any * and ? stay
// ordinary characters.
QString foldForMatching(const QString& text, Predicate::LikeOptions options)
{
    std::vector<char32_t> points;
    foldUtf16(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), int(options), points);
    return QString::fromUcs4(points.data(), qsizetype(points.size()));
}

// Compiles the pattern on every call; to test many texts against one pattern, keep a LikeMatcher.
bool likeMatches(const QString& pattern, const QString& text, Predicate::LikeOptions options)
{
    return LikeMatcher(pattern, options).matches(text);
}

// The pattern is fixed at construction, but ascii is scratch space that matches() overwrites
// although it is const, so one matcher must not be used by two threads at once.
struct LikeMatcher::Compiled {
    std::unique_ptr<CompiledPattern> pattern;
    std::string ascii;
};

LikeMatcher::LikeMatcher(const QString& pattern, Predicate::LikeOptions options)
    : m_compiled(std::make_unique<Compiled>())
{
    const QByteArray p = pattern.toUtf8();
    m_compiled->pattern = compilePattern(reinterpret_cast<const unsigned char*>(p.constData()), int(p.size()), int(options));
}

LikeMatcher::~LikeMatcher() = default;
// A matcher that was moved from has lost its compiled pattern and may only be assigned to or
// destroyed.
LikeMatcher::LikeMatcher(LikeMatcher&&) noexcept = default;
LikeMatcher& LikeMatcher::operator=(LikeMatcher&&) noexcept = default;

bool LikeMatcher::matches(const QString& text) const
{
    // Names are nearly always ASCII: copied into one reused buffer they need no conversion
    // and no allocation, which counts when a keystroke runs through every name of a library.
    std::string& buffer = m_compiled->ascii;
    // One byte per UTF-16 unit, which is the exact UTF-8 length as long as each unit is ASCII.
    buffer.resize(size_t(text.size()));
    const ushort* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The first unit beyond ASCII abandons the partly filled buffer, and the whole text is
        // converted instead.
        if (units[i] >= 0x80) {
            const QByteArray t = text.toUtf8();
            return matchText(*m_compiled->pattern, reinterpret_cast<const unsigned char*>(t.constData()), int(t.size()));
        }
        buffer[size_t(i)] = char(units[i]);
    }
    return matchText(*m_compiled->pattern, reinterpret_cast<const unsigned char*>(buffer.data()), int(buffer.size()));
}

} // namespace store
