/*
 * Turns a Plucker book into one HTML string and writes its pictures as JPEG files into a folder.
 * The walk starts at the home record and asks a RecordQueue for the next number until it answers
 * 0; links and pictures met in a page are added to that queue, which is how further records are
 * reached. A text record becomes a complete HTML page appended to the shared output, while a table
 * is written in place, in the middle of the paragraph or cell that names it. The page's charset is
 * set before its text is decoded, and the code for paragraphs, tables and mail links relies on it.
 * The database file has to stay open during the whole walk, because records are read on first use.
 */
#include "formats/PluckerHTML.h"

#include "formats/HTMLFixer.h"
#include "formats/PalmBitmap.h"
#include "formats/PluckerDB.h"
#include "formats/PluckerQueue.h"
#include "platform/foundation/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <array>
#include <set>

namespace formats::palm {

namespace {

// Offsets stored inside mail records, and the paragraph table of a text record, count from the end
// of this header.
constexpr int kRecordHeaderSize = 8;
constexpr int kTableHeaderEnd = 24;
// Tables may hold tables; a book whose tables name each other must not recurse without end.
constexpr int kMaxTableDepth = 8;
// A page of 0 bytes writes a comment for every two of them: a hostile book could make text
// without end. The walk stops once the text is far longer than any real book makes.
constexpr qsizetype kMaxOutputLength = 64 << 20;

// For attribute values, the title and HTML comments. Quotes must be escaped in attributes, and the
// escaped '>' keeps a URL from ending the comment it is written into.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// For text between tags only, where a quote needs no escape; the result must not go into an
// attribute.
QString escapedText(const QString& text)
{
    QString out = text.toHtmlEscaped();
    // Turning the entity back cannot touch an entity spelled out in the book: its ampersand was
    // escaped in the step before, so the pattern no longer matches there.
    return out.replace(QLatin1String("&quot;"), QLatin1String("\""));
}

// Text of the book in its charset. Bytes that are not valid there must not end the page: such a
// segment is read piece by piece, the pieces that decode kept and a replacement mark for each
// byte that does not.
QString decoded(const QByteArray& bytes, quint32 encoding)
{
    if (auto text = foundation::decodeText(bytes, encoding))
        return *text;
    QString out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        bool found = false;
        // The shortest piece that decodes wins, so a bad byte costs only itself. In UTF-8, C3 A9
        // fails at length 1 and decodes at length 2; 41 FF 42 gives A, a replacement mark, B.
        for (qsizetype length = 1; length <= 4 && at + length <= bytes.size() && !found; ++length) {
            if (auto piece = foundation::decodeText(bytes.mid(at, length), encoding)) {
                out += *piece;
                at += length;
                found = true;
            }
        }
        if (!found) {
            out += QChar::ReplacementCharacter;
            ++at;
        }
    }
    return out;
}

// A heading is closed with blank lines when another font follows, but with the bare tag when the
// paragraph ends.
struct FontTags {
    const char* opening;
    const char* closingAtChange;
    const char* closingAtEnd;
};

FontTags fontTags(int font)
{
    static const std::array<FontTags, 12> tags = {{
        {"", "", ""},
        {"\n\n<h1>", "</h1>\n\n", "</h1>"},
        {"\n\n<h2>", "</h2>\n\n", "</h2>"},
        {"\n\n<h3>", "</h3>\n\n", "</h3>"},
        {"\n\n<h4>", "</h4>\n\n", "</h4>"},
        {"\n\n<h5>", "</h5>\n\n", "</h5>"},
        {"\n\n<h6>", "</h6>\n\n", "</h6>"},
        {"<b>", "</b>", "</b>"},
        {"<tt>", "</tt>", "</tt>"},
        {"", "", ""},
        {"", "", ""},
        {"<sup>", "</sup>", "</sup>"},
    }};
    // The number comes straight from a data byte, 0 to 255; one outside the table is treated as
    // plain text, with empty tags for opening and closing alike.
    return font >= 0 && font < int(tags.size()) ? tags[std::size_t(font)] : tags[0];
}

// The font tags for table cells. Numbers outside 1 to 8 write nothing, both when opening and when
// closing, so the two calls stay paired as long as they get the same style.
void DoStyle(QString& out, int style, bool opening)
{
    static const std::array<const char*, 9> names = {"", "h1", "h2", "h3", "h4", "h5", "h6", "b", "tt"};
    if (style < 1 || style > 8)
        return;
    out += QStringLiteral("<%1%2>").arg(opening ? QString() : QStringLiteral("/"), QLatin1String(names[std::size_t(style)]));
}

bool isImageType(int type) { return type == 2 || type == 3; }
bool isTextType(int type) { return type == 0 || type == 1; }

// Answers the bytes up to the next NUL, or to the end of the data when there is none; a start at
// or past the end gives an empty result.
QByteArray nulTerminatedAt(const QByteArray& data, qsizetype start)
{
    if (start >= data.size())
        return {};
    const qsizetype end = data.indexOf('\0', start);
    return data.mid(start, (end < 0 ? data.size() : end) - start);
}

// The size is the paragraph's length in bytes within the text after the table; the low 3 bits of
// the attributes give the space above it.
struct Paragraph {
    std::uint16_t size;
    std::uint16_t attributes;
};

// The table of a text record; entries cut off by the record's end are left out.
std::vector<Paragraph> ParseParagraphInfo(const QByteArray& record)
{
    ByteReader in(record);
    const std::uint16_t count = in.be16At(2).value_or(0);
    std::vector<Paragraph> paragraphs;
    for (int i = 0; i < count; ++i) {
        // The count sits at byte 2 and entries of 4 bytes start at byte 8, so entry 2 has its size
        // at byte 16 and its attributes at byte 18.
        const auto size = in.be16At(std::size_t(kRecordHeaderSize + i * 4));
        const auto attributes = in.be16At(std::size_t(kRecordHeaderSize + i * 4 + 2));
        if (!size || !attributes)
            break;
        paragraphs.push_back({*size, *attributes});
    }
    return paragraphs;
}

// A function in text: a 0 byte, the code in the top 5 bits of the next byte and the count of
// data bytes (0-7) in its low 3 bits, then the data.
struct Function {
    int code = 0;
    int count = 0;
    Bytes data;
    // Data bytes the function does not have read as 0, so callers may ask for more than the count.
    // Where a made-up 0 would matter, as in a record number, they check the count first.
    int d(int k) const { return k < count ? data[std::size_t(k)] : 0; }
    int d16(int k) const { return d(k) << 8 | d(k + 1); }
};

// `at` is the position of the 0 byte. A next byte of 0x0A, binary 00001 010, is code 1 with 2 data
// bytes. Answers nothing when the code byte or its data would run past the end, so a caller can
// step over the whole function without leaving the buffer.
std::optional<Function> functionAt(const ByteReader& in, std::size_t at)
{
    const auto byte = in.u8At(at + 1);
    if (!byte)
        return std::nullopt;
    Function f{*byte >> 3, *byte & 7, {}};
    const auto data = in.sliceAt(at + 2, std::size_t(f.count));
    if (!data)
        return std::nullopt;
    f.data = *data;
    return f;
}

// Made anew for each paragraph. It records which tags are open, so that a closing function without
// an opening one writes nothing and closeParagraph can end what is left.
struct ParagraphState {
    bool linkOpen = false;
    int font = 0;
    bool divisionOpen = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
};

// Shared by the cells of one table: a style set in one cell carries on into the next. rowOpen
// keeps the first row from writing a row end, and depth counts the tables around this one.
struct TableState {
    bool rowOpen = false;
    int style = 0;
    int openColours = 0;
    int depth = 0;
};

const QByteArray kNextPart = "Click here for the next part";
const QByteArray kPreviousPart = "Click here for the previous part";

// Holds what one walk over a book needs; the methods append to m_out in reading order, so the
// order of calls is the order of the HTML. The document is held by reference and must outlive it.
class Transcriber {
public:
    Transcriber(PluckerDocument& doc, const QString& folder) : m_doc(doc), m_folder(folder) {}

    QString run()
    {
        m_records.AddRecord(plkr_GetHomeRecordID(m_doc));
        for (std::uint16_t n = m_records.GetNextRecordNumber(); n > 0;) {
            TranscribeRecord(n);
            const std::uint16_t next = m_records.GetNextRecordNumber();
            // A record that cannot be read is not marked done, so the queue may offer it again;
            // meeting the same number twice in a row ends the walk instead of looping. The length
            // is looked at between records only, so the last one may overshoot the limit.
            if (next == n || m_out.size() > kMaxOutputLength)
                break;
            n = next;
        }
        return m_out;
    }

private:
    void TranscribeRecord(std::uint16_t id)
    {
        const auto bytes = plkr_GetRecordBytes(m_doc, id);
        if (!bytes)
            return;
        const int type = plkr_GetRecordType(m_doc, id);
        if (isTextType(type))
            TranscribeTextRecord(id, *bytes);
        else if (isImageType(type) || type == 15)
            writeImage(id, type, *bytes);
        // Records of other types are marked done too, although they write nothing, so the walk can
        // move past them.
        m_records.MarkRecordDone(id);
    }

    void TranscribeTextRecord(std::uint16_t id, const QByteArray& first)
    {
        // Must come first: the title, the URL and the page text below are decoded with it.
        // Continuation records joined to this page keep this charset.
        m_encoding = GetNSStringEncodingForIanaMib(plkr_GetRecordCharset(m_doc, id));
        m_out += QStringLiteral("<html>\n<head>\n\t<title>") + escaped(decoded(plkr_GetName(m_doc), m_encoding));
        const bool home = id == plkr_GetHomeRecordID(m_doc);
        if (!home)
            m_out += QStringLiteral(":  %1\n").arg(id);
        m_out += QStringLiteral("</title>\n");
        if (const auto url = plkr_GetRecordURL(m_doc, id); home && url)
            m_out += QStringLiteral("\t<!-- original URL %1 -->\n").arg(escaped(decoded(*url, m_encoding)));
        m_out += QStringLiteral("</head>\n<body>\n");
        transcribePage(id, first);
        m_out += QStringLiteral("</body></html>\n");
    }

    // Writes a page that may be split over several records. When the last paragraph is a link to
    // the next part, that link is dropped and the loop goes on in the record it names, so the
    // parts read as one page.
    void transcribePage(std::uint16_t pageId, QByteArray record)
    {
        std::set<std::uint16_t> pageRecords{pageId};
        std::uint16_t anchor = pageId;
        bool continued = false;
        std::vector<Paragraph> paragraphs = ParseParagraphInfo(record);
        std::size_t text = kRecordHeaderSize + paragraphs.size() * 4;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            // A size that reaches past the record is cut short by mid, and a start past its end
            // gives an empty paragraph.
            const QByteArray body = record.mid(qsizetype(text), paragraphs[i].size);
            text += paragraphs[i].size;
            // 34 bytes are the 4 of the link function, the 28 of the label and 2 after it, the
            // first of which must be the NUL that ends the label.
            if (i + 1 == paragraphs.size() && isPartLink(body, kNextPart, 34)) {
                const std::uint16_t next = std::uint16_t(std::uint8_t(body[2]) << 8 | std::uint8_t(body[3]));
                const auto nextBytes = plkr_GetRecordBytes(m_doc, next);
                // A continuation that leads back into the page would never end.
                if (!nextBytes || !isTextType(plkr_GetRecordType(m_doc, next)) || pageRecords.count(next))
                    return;
                pageRecords.insert(next);
                record = *nextBytes;
                paragraphs = ParseParagraphInfo(record);
                text = kRecordHeaderSize + paragraphs.size() * 4;
                // Paragraph anchors carry the number of the record they stand in, not of the page,
                // so a link to a paragraph of a continuation still finds its target.
                anchor = next;
                continued = true;
                // The part is now inside this page: marking it done keeps it from becoming a page
                // of its own, and the page number lets linkStart name the file that holds it. If
                // record 7 continues page 5, a link to its paragraph 2 becomes r5.html#r7para2.
                m_records.MarkRecordDone(next);
                m_records.SetPageID(next, pageId);
                // The loop's increment wraps this to 0, so the next pass starts with the first
                // paragraph of the new record.
                i = std::size_t(-1);
                continue;
            }
            // The link back to the part before is pointless once the parts are joined. It is
            // dropped only as the first paragraph of a continuation; its length is not checked.
            if (continued && i == 0 && isPartLink(body, kPreviousPart, -1))
                continue;
            transcribeParagraph(body, paragraphs[i].attributes, anchor, int(i));
        }
    }

    // Tests for a link function with a 2-byte record number followed by the label. A size of -1
    // accepts any length. The minimum of 4 bytes also lets the caller read the record number at
    // bytes 2 and 3.
    static bool isPartLink(const QByteArray& body, const QByteArray& label, int size)
    {
        if ((size >= 0 && body.size() != size) || body.size() < 4 || body[0] != 0 || body[1] != 0x0A)
            return false;
        return nulTerminatedAt(body, 4) == label;
    }

    // Splits the body at its 0 bytes: `segment` marks the start of text not yet written, `at` the
    // scan position. Attributes with low bits 3 give a top margin of 6px; the largest is 14px.
    void transcribeParagraph(const QByteArray& body, int attributes, std::uint16_t anchor, int index)
    {
        m_out += QStringLiteral("\n<p style=\"margin-top: %1px\"><a name=\"r%2para%3\" />")
                     .arg(2 * (attributes & 7))
                     .arg(anchor)
                     .arg(index);
        ParagraphState state;
        ByteReader in(body);
        std::size_t at = 0, segment = 0;
        while (at < in.size()) {
            if (body[qsizetype(at)] != 0) {
                ++at;
                continue;
            }
            appendText(body, segment, at);
            // Moved up to the 0 byte before the function is read: if the function is cut off, the
            // loop ends with nothing pending and the broken tail is not written as text.
            segment = at;
            const auto f = functionAt(in, at);
            if (!f)
                break;
            at += 2 + std::size_t(f->count);
            // Code 16 writes a character by number, and its first data byte tells how many bytes
            // of substitute text follow. They are skipped, or the character would appear twice.
            // Data 02 20 14 writes character 8212 and skips 2 bytes.
            if (f->code == 16 && (f->count == 3 || f->count == 5))
                at = std::min(in.size(), at + std::size_t(f->d(0)));
            segment = at;
            textFunction(*f, state);
        }
        appendText(body, segment, std::min(at, in.size()));
        closeParagraph(state);
    }

    void appendText(const QByteArray& body, std::size_t from, std::size_t to)
    {
        if (to > from)
            m_out += escapedText(decoded(body.mid(qsizetype(from), qsizetype(to - from)), m_encoding));
    }

    void closeParagraph(const ParagraphState& state)
    {
        if (state.linkOpen)
            m_out += QStringLiteral("</a>");
        m_out += QLatin1String(fontTags(state.font).closingAtEnd);
        if (state.italic)
            m_out += QStringLiteral("</i>");
        if (state.underline)
            m_out += QStringLiteral("</u>");
        if (state.strike)
            m_out += QStringLiteral("</strike>");
        if (state.divisionOpen)
            m_out += QStringLiteral("</div>");
        m_out += QStringLiteral("</p>\n");
    }

    void textFunction(const Function& f, ParagraphState& state)
    {
        switch (f.code) {
        case 1:
            if (f.count == 0) {
                if (state.linkOpen)
                    m_out += QStringLiteral("</a>");
                state.linkOpen = false;
            } else if (f.count >= 2) {
                // linkStart stands first so that it runs even when a link is already open; a link
                // that cannot be made leaves the flag as it was.
                state.linkOpen = linkStart(f) || state.linkOpen;
            }
            break;
        case 2:
            fontChange(f.d(0), state);
            break;
        case 3:
        case 11:
            if (f.count >= 2)
                image(std::uint16_t(f.d16(0)));
            break;
        case 4:
            m_out += QStringLiteral("<!-- margins:  %1, %2 -->").arg(f.d(0)).arg(f.d(1));
            break;
        case 5:
            alignment(f.d(0), state);
            break;
        case 6:
            rule(f);
            break;
        case 7:
            m_out += QStringLiteral("<br />\n");
            break;
        case 8:
            m_out += QStringLiteral("<i>");
            state.italic = true;
            break;
        case 9:
            closeIf(state.italic, "</i>");
            break;
        case 10:
            m_out += QStringLiteral("<!-- color=\"#%1%2%3\" -->").arg(hex2(f.d(0)), hex2(f.d(1)), hex2(f.d(2)));
            break;
        case 12:
            m_out += QStringLiteral("<u>");
            state.underline = true;
            break;
        case 13:
            closeIf(state.underline, "</u>");
            break;
        case 14:
            m_out += QStringLiteral("<strike>");
            state.strike = true;
            break;
        case 15:
            closeIf(state.strike, "</strike>");
            break;
        case 16:
            if (f.count == 3 || f.count == 5)
                m_out += QStringLiteral("&#%1;").arg(f.count == 3 ? f.d16(1) : f.d16(3));
            break;
        case 18:
            // A table in a paragraph starts with a fresh state at depth 0; nested ones are started
            // from cellFunction.
            if (f.count >= 2)
                table(std::uint16_t(f.d16(0)), TableState{});
            break;
        default:
            m_out += QStringLiteral("<!-- function code %1 ignored -->").arg(f.code);
        }
    }

    static QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }

    // Clears the flag as well, so a second closing function in a row writes nothing.
    void closeIf(bool& open, const char* tag)
    {
        if (open)
            m_out += QLatin1String(tag);
        open = false;
    }

    // Fonts do not nest: the old one is closed before the new one opens. Choosing the current font
    // again leaves only the comment.
    void fontChange(int font, ParagraphState& state)
    {
        m_out += QStringLiteral("<!-- font change: from %1 to %2 -->").arg(state.font).arg(font);
        if (font != state.font) {
            m_out += QLatin1String(fontTags(state.font).closingAtChange);
            m_out += QLatin1String(fontTags(font).opening);
        }
        state.font = font;
    }

    void alignment(int value, ParagraphState& state)
    {
        static const std::array<const char*, 4> aligns = {"left", "right", "center", "justify"};
        // Divisions do not nest either, so the last one is closed first. A value of 4 or more only
        // closes it.
        closeIf(state.divisionOpen, "</div>");
        if (value < 4) {
            m_out += QStringLiteral("<div align=\"%1\">").arg(QLatin1String(aligns[std::size_t(value)]));
            state.divisionOpen = true;
        }
    }

    // Byte 0 is the thickness, byte 1 a width in pixels, byte 2 a width in percent. Data 2, 0, 50
    // gives size 2 and width 50%; with both widths set, or neither, the rule spans 100%.
    void rule(const Function& f)
    {
        m_out += QStringLiteral("\n\n<hr size=\"%1\" width=").arg(f.d(0));
        if (f.d(1) == 0 && f.d(2) != 0)
            m_out += QStringLiteral("\"%1%\">\n\n").arg(f.d(2));
        else if (f.d(1) != 0 && f.d(2) == 0)
            m_out += QStringLiteral("\"%1\">\n\n").arg(f.d(1));
        else
            m_out += QStringLiteral("\"100%\">\n\n");
    }

    // The tag is written before the picture exists. Queuing the record makes the walk reach
    // writeImage, which must use the same file name.
    void image(std::uint16_t id)
    {
        m_out += QStringLiteral("<img src=\"r%1.jpg\" />").arg(id);
        m_records.AddRecord(id);
    }

    // Answers whether an anchor was opened.
    bool linkStart(const Function& f)
    {
        const std::uint16_t id = std::uint16_t(f.d16(0));
        const auto bytes = plkr_GetRecordBytes(m_doc, id);
        const int type = plkr_GetRecordType(m_doc, id);
        const auto url = bytes ? std::nullopt : plkr_GetRecordURL(m_doc, id);
        if (bytes && type == 4) {
            m_out += QStringLiteral("<a href=\"%1\">").arg(escaped(MailtoURLFromBytes(*bytes)));
        } else if (!bytes && url) {
            m_out += QStringLiteral("<a href=\"%1\">").arg(escaped(decoded(*url, m_encoding)));
        } else if (bytes && f.count == 2) {
            m_records.AddRecord(id);
            m_out += QStringLiteral("<a href=\"r%1.%2\">")
                         .arg(m_records.GetPageID(id))
                         .arg(isImageType(type) ? QStringLiteral("jpg") : QStringLiteral("html"));
        } else if (bytes && f.count == 4) {
            m_records.AddRecord(id);
            m_out += QStringLiteral(" <a href=\"r%1.html#r%2para%3\">").arg(m_records.GetPageID(id)).arg(id).arg(f.d16(2));
        } else {
            return false;
        }
        return true;
    }

    // Each part is percent-encoded on its own, so an address or subject cannot add parameters.
    QString MailtoURLFromBytes(const QByteArray& record)
    {
        ByteReader in(record);
        std::array<QByteArray, 4> parts;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            // Four offsets, for recipient, copy, subject and body, stand at bytes 8, 10, 12 and 14
            // and count from byte 8: an offset of 8 means the string starts at byte 16. An offset
            // of 0, or one cut off, leaves the part empty.
            const std::uint16_t offset = in.be16At(kRecordHeaderSize + k * 2).value_or(0);
            if (offset != 0)
                parts[k] = nulTerminatedAt(record, kRecordHeaderSize + offset);
        }
        const auto encoded = [this](const QByteArray& part, const QByteArray& keep) {
            return QString::fromLatin1(QUrl::toPercentEncoding(decoded(part, m_encoding), keep));
        };
        QString url = QStringLiteral("mailto:") + encoded(parts[0], "@");
        QStringList query;
        static const std::array<const char*, 3> keys = {"cc=", "subject=", "body="};
        // The '@' stays readable in the two address parts only; empty parts add no parameter.
        for (std::size_t k = 1; k < parts.size(); ++k)
            if (!parts[k].isEmpty())
                query << QLatin1String(keys[k - 1]) + encoded(parts[k], k == 1 ? "@" : "");
        if (!query.isEmpty())
            url += QLatin1Char('?') + query.join(QLatin1Char('&'));
        return url;
    }

    void table(std::uint16_t id, TableState state)
    {
        // Depths 0 to 7 are written, so a table that names itself appears eight levels deep and
        // then stops.
        if (state.depth >= kMaxTableDepth)
            return;
        if (const auto bytes = plkr_GetRecordBytes(m_doc, id))
            TranscribeTableRecord(*bytes, state);
    }

    // Reads a run of functions: code 18 without data starts a row, code 18 with 7 data bytes
    // starts a cell whose text follows it, and others are stepped over. A byte that is not the
    // start of a whole function ends the table early; the table end is written on both ways out.
    bool TranscribeTableRecord(const QByteArray& record, TableState state)
    {
        ByteReader in(record);
        m_out += HTMLFixer::tableStartReplacement();
        const std::size_t contentLength = in.be16At(kRecordHeaderSize).value_or(0);
        // The content ends one byte before start + length; a length past the record is cut.
        const std::size_t end = std::min(in.size(), kTableHeaderEnd + contentLength - (contentLength ? 1 : 0));
        std::size_t at = kTableHeaderEnd;
        while (at < end) {
            const auto f = record[qsizetype(at)] == 0 ? functionAt(in, at) : std::nullopt;
            if (!f) {
                m_out += HTMLFixer::tableEndReplacement();
                return false;
            }
            at += 2 + std::size_t(f->count);
            if (f->code == 18 && f->count == 0) {
                if (state.rowOpen)
                    m_out += HTMLFixer::trEndReplacement();
                m_out += HTMLFixer::trStartReplacement();
                state.rowOpen = true;
            } else if (f->code == 18 && f->count == 7) {
                // Data bytes 5 and 6 hold the length of the cell text. It is cut at the record's
                // end, and `at` jumps past it so that the text is not read as table functions.
                const std::size_t length = std::size_t(f->d16(5));
                const std::size_t textEnd = std::min(at + length, in.size());
                cell(*f, record.mid(qsizetype(at), qsizetype(textEnd - at)), state);
                at = textEnd;
            }
        }
        m_out += HTMLFixer::tableEndReplacement();
        return true;
    }

    void cell(const Function& f, const QByteArray& text, TableState& state)
    {
        m_out += HTMLFixer::tdStartReplacement();
        if (const std::uint16_t imageId = std::uint16_t(f.d16(1)))
            image(imageId);
        // The style left by the cell before is opened again here. ParseText may change it, so the
        // closing call uses the style in force at the end of the cell.
        DoStyle(m_out, state.style, true);
        ParseText(text, state);
        DoStyle(m_out, state.style, false);
        m_out += HTMLFixer::tdEndReplacement();
    }

    // Works like the loop in transcribeParagraph, for the text of a cell: plain runs are written,
    // functions go to cellFunction, and a cut-off function ends the cell.
    void ParseText(const QByteArray& text, TableState& state)
    {
        ByteReader in(text);
        std::size_t at = 0;
        while (at < in.size()) {
            const qsizetype zero = text.indexOf('\0', qsizetype(at));
            const std::size_t segmentEnd = zero < 0 ? in.size() : std::size_t(zero);
            appendText(text, at, segmentEnd);
            at = segmentEnd;
            if (at >= in.size())
                break;
            const auto f = functionAt(in, at);
            if (!f)
                break;
            at += 2 + std::size_t(f->count);
            cellFunction(*f, state);
        }
    }

    void cellFunction(const Function& f, TableState& state)
    {
        // The length of the whole function with its 0 byte and code byte: 2 means no data, 4 a
        // 2-byte record number.
        const int total = f.count + 2;
        switch (f.code) {
        case 1:
            if (total == 2) {
                m_out += QStringLiteral("</a>");
            } else if (total == 4) {
                const std::uint16_t id = std::uint16_t(f.d16(0));
                m_out += QStringLiteral("<a href=\"r%1.%2\">")
                             .arg(id)
                             .arg(isImageType(plkr_GetRecordType(m_doc, id)) ? QStringLiteral("jpg") : QStringLiteral("html"));
                m_records.AddRecord(id);
            }
            break;
        case 2:
            DoStyle(m_out, state.style, false);
            state.style = f.d(0);
            DoStyle(m_out, state.style, true);
            break;
        case 7:
            m_out += QStringLiteral("<br />\n");
            break;
        case 8:
        case 9:
            m_out += f.code == 8 ? QStringLiteral("<i>") : QStringLiteral("</i>");
            break;
        case 10:
            // The colour before is closed first, so at most one is open at a time. Data 255, 128,
            // 0 becomes FF8000; padding to six digits keeps 0, 0, 255 as 0000FF.
            if (state.openColours > 0) {
                m_out += QStringLiteral("</font>");
                --state.openColours;
            }
            m_out += QStringLiteral("<font color=\"#%1\">")
                         .arg(QStringLiteral("%1").arg(f.d(0) << 16 | f.d(1) << 8 | f.d(2), 6, 16, QLatin1Char('0')).toUpper());
            ++state.openColours;
            break;
        case 12:
        case 13:
            m_out += f.code == 12 ? QStringLiteral("<u>") : QStringLiteral("</u>");
            break;
        case 14:
        case 15:
            m_out += f.code == 14 ? QStringLiteral("<s>") : QStringLiteral("</s>");
            break;
        case 18:
            if (total == 4)
                table(std::uint16_t(f.d16(0)), TableState{.depth = state.depth + 1});
            break;
        default:
            break;
        }
    }

    void writeImage(std::uint16_t id, int type, const QByteArray& record)
    {
        // The name must match the one that image() and the link functions write into the page.
        QFile file(QDir(m_folder).filePath(QStringLiteral("r%1.jpg").arg(id)));
        // An image file that cannot be made is skipped; the page keeps its tag.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        const auto jpeg = type == 15 ? TranscribeMultiImageRecord(record) : TranscribeImageRecord(record);
        if (jpeg)
            file.write(*jpeg);
    }

    std::optional<QByteArray> TranscribeImageRecord(const QByteArray& record)
    {
        // The converter expects the bitmap itself, so the record header is cut off first.
        auto jpeg = TranscribePalmImageToJPEG(bytesOf(record).subspan(kRecordHeaderSize));
        return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
    }

    // A record of type 15 has no picture of its own but is put together from others.
    // multiImageBitmap asks for them by number through `tile`, which strips each header and
    // answers nothing for a record that cannot be read. The joined bitmap then takes the same way
    // to JPEG as a single one.
    std::optional<QByteArray> TranscribeMultiImageRecord(const QByteArray& record)
    {
        const auto tile = [this](std::uint16_t id) -> std::optional<QByteArray> {
            const auto bytes = plkr_GetRecordBytes(m_doc, id);
            return bytes ? std::optional(bytes->mid(kRecordHeaderSize)) : std::nullopt;
        };
        const auto bitmap = multiImageBitmap(bytesOf(record).subspan(kRecordHeaderSize), tile);
        if (!bitmap)
            return std::nullopt;
        auto jpeg = TranscribePalmImageToJPEG(bytesOf(*bitmap));
        return jpeg ? std::optional(std::move(*jpeg)) : std::nullopt;
    }

    // Not const, because asking for a record's bytes may fill the document's cache.
    PluckerDocument& m_doc;
    QString m_folder;
    RecordQueue m_records;
    QString m_out;
    // The charset of the page being written; UTF-8 until the first text record sets it.
    quint32 m_encoding = foundation::UTF8StringEncoding;
};

} // namespace

// Goes from the IANA number to a charset name and from there to the platform's encoding: 2252
// leads to windows-1252. Numbers not listed, and names the platform does not know, fall back to
// UTF-8, which also reads plain ASCII correctly.
quint32 GetNSStringEncodingForIanaMib(int mib)
{
    static const QHash<int, const char*> names = {
        {4, "ISO-8859-1"},   {5, "ISO-8859-2"},    {17, "Shift_JIS"},    {18, "EUC-JP"},       {39, "ISO-2022-JP"},
        {1013, "UTF-16BE"},  {1014, "UTF-16LE"},   {1015, "UTF-16"},     {1017, "UTF-32"},     {1018, "UTF-32BE"},
        {1019, "UTF-32LE"},  {2027, "macintosh"},  {2250, "windows-1250"}, {2251, "windows-1251"},
        {2252, "windows-1252"}, {2253, "windows-1253"}, {2254, "windows-1254"},
    };
    const char* name = names.value(mib, nullptr);
    if (!name)
        return foundation::UTF8StringEncoding;
    return foundation::encodingForCharsetName(QLatin1String(name)).value_or(foundation::UTF8StringEncoding);
}

// The image folder should exist beforehand: opening a file does not create its folder, and
// pictures that cannot be opened are skipped without an error.
QString HTMLFromPluckerDocument(PluckerDocument& document, const QString& imageFolder)
{
    return Transcriber(document, imageFolder).run();
}

std::expected<QString, PalmError> HTMLFromPluckerFile(const QString& databasePath, const QString& imageFolder)
{
    // Declared before the document, so it is destroyed after it; the document reads through this
    // file for as long as it lives.
    QFile file(databasePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PalmError{QStringLiteral("Cannot open %1: %2").arg(databasePath, file.errorString())});
    auto document = plkr_OpenDBFileHandle(file);
    if (!document)
        return std::unexpected(document.error());
    return HTMLFromPluckerDocument(**document, imageFolder);
}

} // namespace formats::palm
