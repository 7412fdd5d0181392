#include "preview/PreviewDocumentConversions.h"

#include "core/SettingsKeysPreview.h"
#include "formats/Fb2Html.h"
#include "formats/HTMLFixer.h"
#include "formats/HtmlText.h"
#include "formats/PalmConvert.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "preview/UIColorIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <expected>
#include <mutex>
#include <utility>

namespace preview {
namespace {

namespace html = formats::html;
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
    return styledPageHead() + formats::fb2Html(book) + kStyledTail;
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
    auto database = formats::palm::ReadPDBFile(path);
    if (!database)
        return errorPage(database.error().message);
    if (database->type == u"DATA")
        return convertPalmDoc(database->bytes);
    if (database->kind == u"htm") {
        // The clean-up looks for the images in the folder of the path it is given.
        const QString inImageFolder = QDir(database->imageFolder).filePath(QFileInfo(path).fileName());
        formats::palm::HTMLFixer::fixHTMLString(database->text, inImageFolder, true);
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
