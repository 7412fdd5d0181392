#include "formats/HtmlText.h"

#include <cstring>

namespace formats::html {
namespace {

// The same walk first counts the bytes and then writes them, so the output is sized exactly.
struct Counter {
    qsizetype size = 0;
    void put(char) { ++size; }
    void put(const char* s, qsizetype n) { size += n; }
};

struct Writer {
    char* at;
    void put(char c) { *at++ = c; }
    void put(const char* s, qsizetype n)
    {
        std::memcpy(at, s, size_t(n));
        at += n;
    }
};

template <typename Sink, size_t N>
void putLiteral(Sink& out, const char (&s)[N])
{
    out.put(s, qsizetype(N - 1));
}

template <typename Sink>
void putUtf8(Sink& out, char32_t c)
{
    if (c < 0x800) {
        out.put(char(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        out.put(char(0xE0 | (c >> 12)));
        out.put(char(0x80 | ((c >> 6) & 0x3F)));
    } else {
        out.put(char(0xF0 | (c >> 18)));
        out.put(char(0x80 | ((c >> 12) & 0x3F)));
        out.put(char(0x80 | ((c >> 6) & 0x3F)));
    }
    out.put(char(0x80 | (c & 0x3F)));
}

// One pass over the text does what would otherwise be a pass per replacement: a carriage return
// and line feed make one break, a lone carriage return another, and a run of spaces keeps its
// width as "&nbsp; " pairs with a plain space for an odd one.
template <typename Sink>
void walk(Sink& out, QStringView text, Escape how)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    const bool page = how == Escape::Page;
    const bool attribute = how == Escape::Attribute;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x80) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                putUtf8(out, QChar::surrogateToUcs4(c, s[i + 1]));
                ++i;
            } else {
                putUtf8(out, QChar::isSurrogate(c) ? char32_t(0xFFFD) : char32_t(c));
            }
            continue;
        }
        switch (c) {
        case u'&': putLiteral(out, "&amp;"); continue;
        case u'<': putLiteral(out, "&lt;"); continue;
        case u'>': putLiteral(out, "&gt;"); continue;
        case u'"':
            if (attribute) { putLiteral(out, "&quot;"); continue; }
            break;
        case u'\'':
            if (attribute) { putLiteral(out, "&#39;"); continue; }
            break;
        case u'\r':
            if (!page)
                break;
            if (i + 1 < n && s[i + 1] == u'\n')
                ++i;
            putLiteral(out, "<br />\n");
            continue;
        case u'\n':
            if (page) { putLiteral(out, "<br />\n"); continue; }
            break;
        case u' ':
            if (page && i + 1 < n && s[i + 1] == u' ') {
                putLiteral(out, "&nbsp; ");
                ++i;
                continue;
            }
            break;
        default:
            break;
        }
        out.put(char(c));
    }
}

qsizetype escapedSize(QStringView text, Escape how)
{
    Counter counter;
    walk(counter, text, how);
    return counter.size;
}

} // namespace

void appendEscaped(QByteArray& out, QStringView text, Escape how)
{
    const qsizetype start = out.size();
    out.resize(start + escapedSize(text, how));
    Writer writer{out.data() + start};
    walk(writer, text, how);
}

QByteArray framed(QByteArrayView head, QStringView text, Escape how, QByteArrayView tail)
{
    QByteArray out(head.size() + escapedSize(text, how) + tail.size(), Qt::Uninitialized);
    Writer writer{out.data()};
    writer.put(head.data(), head.size());
    walk(writer, text, how);
    writer.put(tail.data(), tail.size());
    return out;
}

} // namespace formats::html
