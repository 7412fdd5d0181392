#include "preview/PreviewDocumentConversions.h"

#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "preview/HtmlText.h"
#include "preview/UIColorIndex.h"
#include "readers/palm/HTMLFixer.h"
#include "readers/palm/PalmConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <expected>
#include <mutex>
#include <utility>
#include <vector>

namespace preview {
namespace {

using html::Escape;

constexpr int kSmallestFontSize = 8;
constexpr int kLargestFontSize = 65;

constexpr char kPageStart[] = "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n"
                              "<html>\n"
                              "\n"
                              "<head>\n"
                              "<title></title>\n"
                              "</head>\n"
                              "\n";
constexpr char kStyledTail[] = "\n</p><br /><br />\n</body>\n</html>\n";

// Palette entries without a colour (index 0, the "none" background) stay out of the page, so
// the web view's own white shows instead of the black their digits would give.
std::optional<QString> hexColour(int index)
{
    if (UIColor_Index::getColorForIndex(index).alpha() == 0)
        return std::nullopt;
    return UIColor_Index::getHexColorForIndex(index);
}

std::expected<QByteArray, QString> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(foundation::localizedString(QStringLiteral("The file %1 cannot be read: %2"))
                                   .arg(path, file.errorString()));
    return file.readAll();
}

// The bytes go out of scope here, before the page is made, which keeps a large file's peak
// memory to its text and its page.
std::expected<QString, QString> readText(const QString& path, quint32 encoding)
{
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto text = foundation::decodeText(*bytes, encoding);
    if (!text)
        return std::unexpected(encodingIncorrectMessage());
    return std::move(*text);
}

// An encoding in which every byte is a character of its own, as in the single-byte code pages,
// can be decoded a line at a time with the same result as all at once. Encodings that keep a
// state or use several bytes for a character fail the test on some lone byte.
bool isSingleByte(quint32 encoding)
{
    for (int b = 0; b < 256; ++b) {
        const auto text = foundation::decodeText(QByteArray(1, char(b)), encoding);
        if (!text || text->size() != 1 || (b == '\n' && text->front() != u'\n'))
            return false;
    }
    return true;
}

// In UTF-8 and in the single-byte encodings a line feed byte is never part of another
// character, so the text can be cut after one.
bool decodesLineByLine(quint32 encoding)
{
    if (encoding == foundation::UTF8StringEncoding)
        return true;
    static std::mutex mutex;
    static QHash<quint32, bool> known;
    const std::lock_guard lock(mutex);
    const auto it = known.constFind(encoding);
    return it != known.cend() ? *it : *known.insert(encoding, isSingleByte(encoding));
}

constexpr qsizetype kStretchSize = qsizetype(1) << 20;

// Where the stretch of whole lines from `at` ends. A stretch never starts with the UTF-8 byte
// order mark, which decoding drops at the start of the text only.
qsizetype stretchEnd(const QByteArray& bytes, qsizetype at)
{
    qsizetype lineFeed = bytes.indexOf('\n', at + kStretchSize);
    while (lineFeed >= 0 && QByteArrayView(bytes).sliced(lineFeed + 1).startsWith("\xEF\xBB\xBF"))
        lineFeed = bytes.indexOf('\n', lineFeed + 1);
    return lineFeed < 0 ? bytes.size() : lineFeed + 1;
}

// The text of `bytes` escaped between `head` and `tail`. Where the encoding allows, a stretch of
// lines is decoded at a time and goes straight into the page, so the whole text never sits in
// memory beside the page.
std::expected<QByteArray, QString> textPage(QByteArray bytes, quint32 encoding, QByteArrayView head,
                                            QByteArrayView tail)
{
    if (!decodesLineByLine(encoding)) {
        const auto text = foundation::decodeText(std::exchange(bytes, {}), encoding);
        if (!text)
            return std::unexpected(encodingIncorrectMessage());
        return html::framed(head, *text, Escape::Page, tail);
    }
    QByteArray page = head.toByteArray();
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = stretchEnd(bytes, at);
        const auto text =
            foundation::decodeText(QByteArray::fromRawData(bytes.constData() + at, end - at), encoding);
        if (!text)
            return std::unexpected(encodingIncorrectMessage());
        html::appendEscaped(page, *text, Escape::Page);
        at = end;
    }
    page += tail;
    return page;
}

bool isBase64(QStringView data)
{
    for (QChar c : data)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'+' && c != u'/' && c != u'=')
            return false;
    return !data.isEmpty();
}

// An embedded picture as an image of its own data; only JPEG and PNG, known by how their base64
// begins, are pictures the page can show, and nothing else of a binary is text for the reader.
QByteArray imageOfBinary(const QString& base64)
{
    QString data = base64;
    data.removeIf([](QChar c) { return c.isSpace(); });
    if (!isBase64(data))
        return {};
    const char* type = data.startsWith(u"/9j/") ? "jpeg" : data.startsWith(u"iVBORw0") ? "png" : nullptr;
    if (!type)
        return {};
    return "<img src='data:image/" + QByteArray(type) + ";base64," + data.toLatin1() + "' width=280>";
}

// FB2 is XML, so it is read as XML: the text of the book is escaped again on its way into the
// page, and the book's markup is mapped element by element.
class Fb2Page {
public:
    QByteArray convert(QStringView book)
    {
        QXmlStreamReader xml(book.toString());
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: startElement(xml); break;
            case QXmlStreamReader::EndElement: endElement(); break;
            case QXmlStreamReader::Characters: characters(xml.text()); break;
            case QXmlStreamReader::EntityReference: entity(xml.name()); break;
            default: break;
            }
        }
        if (xml.hasError())
            damaged(xml);
        return m_cover + m_body;
    }

private:
    struct Mapping {
        const char* name;
        QByteArrayView start; // empty: the element keeps its name and attributes
        QByteArrayView end;
    };

    static const Mapping* mappingOf(QStringView name, bool hasAttributes)
    {
        static const Mapping mappings[] = {
            {"h2", "<h3", "</h3>"},
            {"subtitle", "<b", "</b><br>"},
            {"title", "<h2", "</h2>"},
            {"emphasis", "<i", "</i>"},
            {"v", "", "</v><br>"},
            {"stanza", "", "</stanza><br>"},
        };
        // A plain paragraph is justified; one with attributes keeps them and the default.
        static const Mapping justified{"p", "<p align=justify", "</p>"};
        if (name == u"p" && !hasAttributes)
            return &justified;
        for (const Mapping& m : mappings)
            if (name == QLatin1String(m.name))
                return &m;
        return nullptr;
    }

    // The web view knows none of the book's own fields (genre, author, title, language...) and
    // would run their texts together on one line: each field gets a line of its own, and the
    // parts of a name stand apart by a space.
    enum class Separation { None, Word, Line };

    static Separation separationOf(QStringView name)
    {
        static const QSet<QString> nameParts{"first-name", "middle-name", "last-name", "nickname"};
        static const QSet<QString> fields{"genre",     "author",    "translator", "book-title",   "keywords",
                                          "date",      "lang",      "src-lang",   "sequence",     "program-used",
                                          "src-url",   "src-ocr",   "id",         "version",      "book-name",
                                          "publisher", "city",      "year",       "isbn",         "home-page",
                                          "email",     "text-author", "custom-info"};
        const QString key = name.toString();
        if (nameParts.contains(key))
            return Separation::Word;
        return fields.contains(key) ? Separation::Line : Separation::None;
    }

    void separate(Separation separation)
    {
        if (!m_lineHasText || separation == Separation::None)
            return;
        if (separation == Separation::Word) {
            m_body += ' ';
        } else {
            m_body += "<br>";
            m_lineHasText = false;
        }
    }

    void characters(QStringView text)
    {
        html::appendEscaped(m_body, text, Escape::Text);
        if (!text.trimmed().isEmpty())
            m_lineHasText = true;
    }

    void startElement(QXmlStreamReader& xml)
    {
        const QStringView name = xml.name();
        if (name == u"binary") {
            binary(xml);
            return;
        }
        const Separation separation = separationOf(name);
        separate(separation);
        if (name == u"coverpage")
            m_inCoverpage = true;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (m_inCoverpage && name == u"image" && m_coverId.isEmpty())
            m_coverId = coverReference(attributes);
        const Mapping* mapping = mappingOf(name, !attributes.isEmpty());
        // The book's blocks and breaks start a line of their own already.
        const bool block = mapping && qstrcmp(mapping->name, "emphasis") != 0;
        if (block)
            m_lineHasText = false;
        if (mapping && !mapping->start.isEmpty()) {
            m_body += mapping->start;
        } else {
            m_body += '<';
            m_body += xml.qualifiedName().toUtf8();
            for (const QXmlStreamAttribute& a : attributes) {
                m_body += ' ' + a.qualifiedName().toUtf8() + "=\"";
                html::appendEscaped(m_body, a.value(), Escape::Attribute);
                m_body += '"';
            }
        }
        m_body += '>';
        m_ends.push_back({mapping ? mapping->end.toByteArray() : "</" + xml.qualifiedName().toUtf8() + '>',
                          name == u"coverpage", separation == Separation::Line, block});
    }

    void endElement()
    {
        if (m_ends.empty())
            return;
        const OpenElement& open = m_ends.back();
        if (open.isCoverpage)
            m_inCoverpage = false;
        m_body += open.end;
        if (open.endsBlock)
            m_lineHasText = false;
        if (open.isField)
            separate(Separation::Line);
        m_ends.pop_back();
    }

    static QString coverReference(const QXmlStreamAttributes& attributes)
    {
        for (const QXmlStreamAttribute& a : attributes)
            if (a.name() == u"href" && a.value().startsWith(u'#'))
                return a.value().sliced(1).toString();
        return {};
    }

    // The cover is the picture the cover page names, else the book's first binary; it goes
    // above everything, the book's description included. Other pictures stay where they stand.
    void binary(QXmlStreamReader& xml)
    {
        const QString id = xml.attributes().value(QLatin1String("id")).toString();
        const QByteArray image = imageOfBinary(xml.readElementText(QXmlStreamReader::SkipChildElements));
        if (!m_coverTaken && (m_coverId.isEmpty() || id == m_coverId)) {
            m_cover = image;
            m_coverTaken = true;
        } else {
            m_body += image;
        }
    }

    // An entity the book uses without declaring it is most likely one of HTML's, which the web
    // view knows.
    void entity(QStringView name)
    {
        for (QChar c : name)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80))
                return;
        m_body += '&' + name.toLatin1() + ';';
    }

    void damaged(const QXmlStreamReader& xml)
    {
        while (!m_ends.empty())
            endElement();
        m_body += "<h1>";
        html::appendEscaped(m_body,
                            foundation::localizedString(QStringLiteral("The book is damaged at line %1: %2"))
                                .arg(xml.lineNumber())
                                .arg(xml.errorString()),
                            Escape::Text);
        m_body += "</h1>";
    }

    QByteArray m_body;
    QByteArray m_cover;
    QString m_coverId;
    bool m_coverTaken = false;
    bool m_inCoverpage = false;
    struct OpenElement {
        QByteArray end;
        bool isCoverpage;
        bool isField;
        bool endsBlock;
    };
    // Text stands on the page since the last line break or block.
    bool m_lineHasText = false;
    std::vector<OpenElement> m_ends;
};

} // namespace

TextPageStyle TextPageStyle::fromUserDefaults()
{
    using namespace SettingsKeys;
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    return {defaults.stringForKey(kFontNameKey), defaults.integerForKey(kFontSizeKey),
            defaults.integerForKey(kTextColorKey), defaults.integerForKey(kBackColorKey)};
}

QString encodingIncorrectMessage()
{
    return foundation::localizedString(
        QStringLiteral("This document cannot be read in the chosen encoding. Choose another one from the Action button."));
}

PreviewDocumentConversions::PreviewDocumentConversions(quint32 encoding, TextPageStyle style)
    : m_encoding(encoding == 0 ? foundation::UTF8StringEncoding : encoding), m_style(std::move(style))
{
}

QByteArray PreviewDocumentConversions::styledPageHead() const
{
    const int size = m_style.fontSize < kSmallestFontSize || m_style.fontSize > kLargestFontSize ? kSmallestFontSize
                                                                                                  : m_style.fontSize;
    QByteArray head = kPageStart;
    head += "<body ";
    if (const auto back = hexColour(m_style.backColor))
        head += "bgcolor='#" + back->toLatin1() + "' ";
    head += "style='font-size:" + QByteArray::number(size) + "pt;font-family:";
    html::appendEscaped(head, m_style.fontName, Escape::Attribute);
    if (const auto text = hexColour(m_style.textColor))
        head += ";color:#" + text->toLatin1();
    head += "'>\n<p>\n";
    return head;
}

QByteArray PreviewDocumentConversions::HTMLFromTextString(QStringView text) const
{
    return html::framed(styledPageHead(), text, Escape::Page, kStyledTail);
}

QByteArray PreviewDocumentConversions::HTMLFromTextFile(const QString& path) const
{
    auto bytes = readFile(path);
    if (!bytes)
        return HTMLFromTextString(bytes.error());
    auto page = textPage(std::exchange(*bytes, {}), m_encoding, styledPageHead(), kStyledTail);
    return page ? std::move(*page) : HTMLFromTextString(page.error());
}

QByteArray PreviewDocumentConversions::HTMLFromFB2String(QStringView book) const
{
    return styledPageHead() + Fb2Page().convert(book) + kStyledTail;
}

QByteArray PreviewDocumentConversions::HTMLFromFB2File(const QString& path) const
{
    const auto book = readText(path, m_encoding);
    return book ? HTMLFromFB2String(*book) : errorPage(book.error());
}

// A Palm DOC book is plain text, so it is shown as the text kinds are: escaped, with its line
// breaks, in the reader's font and colours. The book is in memory whole already, so its page is
// made in one piece rather than a stretch at a time.
QByteArray PreviewDocumentConversions::convertPalmDoc(const QByteArray& bytes) const
{
    const auto text = foundation::decodeText(bytes, m_encoding);
    return text ? HTMLFromTextString(*text) : errorPage(encodingIncorrectMessage());
}

QByteArray PreviewDocumentConversions::HTMLFromPalmDatabase(const QString& path) const
{
    auto database = readers::palm::ReadPDBFile(path);
    if (!database)
        return errorPage(database.error().message);
    if (database->type == u"DATA")
        return convertPalmDoc(database->bytes);
    if (database->kind == u"htm") {
        // The clean-up looks for the images in the folder of the path it is given.
        const QString inImageFolder = QDir(database->imageFolder).filePath(QFileInfo(path).fileName());
        readers::palm::HTMLFixer::fixHTMLString(database->text, inImageFolder, true);
        return database->text.toUtf8();
    }
    QByteArray out;
    html::appendEscaped(out, database->text, Escape::Text);
    return out;
}

QByteArray PreviewDocumentConversions::errorPage(const QString& message)
{
    QByteArray page = kPageStart;
    page += "<body>\n<p>&nbsp;</p><p>&nbsp;</p><h1>\n";
    html::appendEscaped(page, message, Escape::Text);
    page += "\n</h1><br /><br />\n</body>\n</html>\n";
    return page;
}

} // namespace preview
