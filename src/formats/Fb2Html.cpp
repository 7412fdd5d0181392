#include "formats/Fb2Html.h"

#include "formats/HtmlText.h"
#include "platform/foundation/Localization.h"

#include <QSet>
#include <QXmlStreamReader>
#include <vector>

namespace formats {
namespace {

using html::Escape;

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

QByteArray fb2Html(QStringView book)
{
    return Fb2Page().convert(book);
}

} // namespace formats
