/*
 * Builds each page of the photo share as one string in memory and returns it as UTF-8. The album
 * list posts the id of a chosen group, while an album's rows and the item page's arrows post an
 * item's index, so the pages are joined by form fields rather than by links. That index is the
 * item's place in the list passed in, and the thumbnail and media addresses use it too, so the
 * pages agree as long as the list keeps its order.
 */
#include "sharing/PhotoPages.h"

#include "core/Base64Additions.h"
#include "core/BuildSettings.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Localization.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QUrl>

// Outside any namespace, as the resource's initialiser must be.
static QByteArray readSharingResource(const QString& name)
{
    // Qt needs this call when the resource is linked in from a static library, where nothing else
    // would register it.
    Q_INIT_RESOURCE(sharing);
    QFile file(QStringLiteral(":/sharing/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace photopages {

namespace {


// Escapes <, >, & and the double quote but not the single quote, so the result belongs in text or
// in an attribute written with double quotes.
QString html(const QString& text) { return text.toHtmlEscaped(); }
// A name inside an address inside an attribute.
QString urlPart(const QString& text) { return html(QString::fromLatin1(QUrl::toPercentEncoding(text))); }
QString tr(const char* english) { return foundation::localizedString(QString::fromLatin1(english)); }

struct Page {
    QString text;
    Page& operator<<(const QString& line)
    {
        text += line;
        text += QLatin1Char('\n');
        return *this;
    }
    QByteArray bytes() const { return text.toUtf8(); }
};

void opening(Page& page)
{
    page << R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN">)" << "<html>" << "<head>"
         << "<title>My Attachments</title>"
         << R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)"
         << R"(<meta name="viewport" content="width=480"/>)" << "<style>body{background-color:#ffffff;}</style>"
         << "</head>"
         << R"(<body lang=EN-US link=#0000ff vlink=#0000ff style='font-size:14pt;font-family:Tahoma;color:#000000'>)";
    page << QStringLiteral(R"(<h2 style="text-align: center">Tessadrive%1<a href="%2">Morwenlab</a>. %3:</h2>)")
                .arg(html(tr(" by ")), html(BuildSettings::makerSiteAddress()), html(tr("Shared Photo Library")));
}

// Closes what the caller opened after opening(): a div, a paragraph and a table, in that nesting.
// A page that opens other elements can't end with it.
void closing(Page& page)
{
    page << "</table>" << "</p>" << "<hr/>" << "</div>" << "</body>" << "</html>";
}

QString typeCell(media::AssetType type, const QString& ext)
{
    const char* kind = type == media::AssetType::Photo ? "Photo" : type == media::AssetType::Video ? "Video" : "Unknown";
    return QStringLiteral("<td><div>%1/%2</div></td>").arg(QLatin1String(kind), html(ext));
}

// Short date and short time in the user's locale, as that locale stood at first use.
QString shortDate(const QDateTime& date)
{
    static const QLocale locale;
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}

void itemRow(Page& page, const media::Asset& asset, qsizetype index, const QString& ext, const QString& action)
{
    const qint64 size = asset.defaultRepresentation().size();
    // An item of size 0 gets a bare thumbnail with no form, so it can't be opened from the list.
    // In the form the hidden field stands before the image button, so the body begins with "shwa="
    // and the index, a prefix UploadReceiver takes for a command; the button's click coordinates
    // follow it.
    if (size != 0)
        page << QStringLiteral(R"(<tr><td><form method="POST" action="%1" enctype="text/plain" name="form1" id="form1">)").arg(action)
             << QStringLiteral(R"(<input type="hidden" id="shwa" name="shwa" value="%1" />)").arg(index)
             << QStringLiteral(R"(<input type="image" src="/thumbnail/%1.jpg" border="0" />)").arg(index)
             << "</form></td>";
    else
        page << QStringLiteral(R"(<tr><td><img src="/thumbnail/%1.jpg"></td>)").arg(index);
    page << typeCell(asset.type(), ext);
    page << QStringLiteral("<td><div>%1</div></td>").arg(html(shortDate(asset.date())));
    page << QStringLiteral("<td><div>%1</div></td>").arg(html(Bytes::prettyBytes(size)));
    const std::optional<media::Location> where = asset.location();
    // The range test also drops NaN, which fails both comparisons. One arg() call fills the three
    // lowest markers, %1 to %3, and leaves %20, %28 and %29 as the address's escaped space and
    // brackets; a fourth argument would overwrite %20. asprintf writes a decimal point in any
    // locale: 1.5 becomes 1.500000.
    if (where && qAbs(where->latitude) <= 90 && qAbs(where->longitude) <= 180)
        page << QStringLiteral(R"(<td><a href="%1/maps?f=q&amp;q=%2,%3%20%28Photo%29">Google Map</a>)")
                    .arg(html(BuildSettings::mapServiceAddress()), QString::asprintf("%f", where->latitude),
                         QString::asprintf("%f", where->longitude))
             << " ";
    page << "</tr>";
}

} // namespace

QByteArray navigationImage(const QString& name)
{
    // The list is checked before the name joins a resource path, so no other resource can be read
    // through here.
    return kNavigationImages.contains(name) ? readSharingResource(name) : QByteArray();
}

std::optional<qsizetype> leadingIndex(QStringView text)
{
    qsizetype digits = 0;
    // isDigit() also accepts the digits of other scripts, hence the ASCII bound.
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 128)
        ++digits;
    bool ok = false;
    // With no digits, or a number too large for 64 bits, ok stays false and there is no index:
    // "12.jpg" gives 12, "-1" gives none.
    const qlonglong value = text.first(digits).toLongLong(&ok);
    return ok ? std::optional<qsizetype>(value) : std::nullopt;
}

QString extensionOf(const media::Asset& asset)
{
    const QString url = asset.defaultRepresentation().url().toString();
    const qsizetype at = url.indexOf(QLatin1String("ext="));
    // Null means there is no "ext=" at all; an address that ends in "ext=" gives an empty string
    // that isn't null. Callers test isNull(), so the two differ.
    return at < 0 ? QString() : url.mid(at + 4);
}

QByteArray jpegData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image isn't written, which leaves the result empty.
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

QByteArray albumListPage(const QList<media::AssetsGroup>& groups, const QString& formAction)
{
    const QString action = html(formAction);
    Page page;
    opening(page);
    page << R"(<div style="text-align: left">In order to access Photo Library, Location Services for Tessadrive should be tunred ON.)"
         << "<hr/>" << "<p>" << "<table>" << R"(<tr><td style="width:5%"></td><td style="width:95%"></td></tr>)";
    for (const media::AssetsGroup& group : groups) {
        page << "<tr>";
        page.text += QStringLiteral(R"(<td><img  src="data:image/jpeg;base64,%1" alt="Group"></td>)")
                         .arg(Base64Additions::encodeBase64ForData(jpegData(group.posterImage())));
        // A text/plain form sends its values unencoded, so the id is percent-escaped here and
        // whoever reads "chgg=" has to decode it.
        page << QStringLiteral(R"(<td><form method="POST" action="%1" enctype="text/plain" name="form1" id="form1">)").arg(action)
             << QStringLiteral(R"(<input type="hidden" id="chgg" name="chgg" value="%1" />)").arg(urlPart(group.persistentID()))
             << QStringLiteral(R"(<input type="submit" value="%1" />)")
                    .arg(html(QStringLiteral("%1 (%2)").arg(group.name()).arg(group.numberOfAssets())))
             << "</form></td>" << "</tr>";
    }
    closing(page);
    return page.bytes();
}

QByteArray albumPage(const QList<media::Asset>& items, const QString& formAction)
{
    const QString action = html(formAction);
    Page page;
    opening(page);
    page << R"(<div style="text-align: left">)" << "<hr/>" << "<p>" << "<table>";
    page << QStringLiteral(R"(<tr><td style="width:10%"></td><td style="width:20%">%1:</td><td style="width:30%">%2:</td><td style="width:15%">%3:</td><td style="width:40%">%4:</td></tr>)")
                .arg(html(tr("Type")), html(tr("Created")), html(tr("Size")), html(tr("Location")));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString ext = extensionOf(items[i]);
        // A skipped item still uses up its index: if item 1 of three has no extension, the rows
        // carry 0 and 2, which still point at the right items.
        if (!ext.isNull())
            itemRow(page, items[i], i, ext, action);
    }
    closing(page);
    return page.bytes();
}

QByteArray itemPage(const QList<media::Asset>& items, qsizetype n, const QString& formAction)
{
    const QString action = html(formAction);
    const qsizetype c = items.size();
    Page page;
    page << "<html>" << "<head>" << R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)"
         << "<title>Slide</title>" << "</head>" << "<body>" << "<table>" << "<tr><td>";
    page << R"(<img src="302go5h.gif" onclick="window.location.href='/'">)" << "</td><td>"
         << R"(<h3 style="margin:0 50px">&nbsp</h3>)" << "</td><td>";
    // The arrows wrap round. With three items, index 0 has 2 before it and index 2 has 0 after it;
    // a single item leads to itself both ways. The counter between them starts at 1, so index 0
    // shows as 1/3.
    page << QStringLiteral(R"(<form method="POST" action="%1" enctype="text/plain" name="form1" >)").arg(action)
         << QStringLiteral(R"(<input type="hidden" name="shwa" value="%1" />)").arg(n == 0 ? c - 1 : n - 1)
         << R"(<input type="image" src="302rn5v.gif" border="0" />)" << "</form>" << "</td><td>";
    page << QStringLiteral(R"(<h3 style="margin:0 50px">%1/%2</h3>)").arg(n + 1).arg(c) << "</td><td>";
    page << QStringLiteral(R"(<form method="POST" action="%1" enctype="text/plain" name="form2" >)").arg(action)
         << QStringLiteral(R"(<input type="hidden" name="shwa" value="%1" />)").arg(n + 1 == c ? 0 : n + 1)
         << R"(<input type="image" src="lzkux.gif" border="0" />)" << "</form>" << "</td></tr>" << "</table>";
    const QString ext = extensionOf(items[n]);
    // For item 4 with extension JPG this is "/4.JPG", from which leadingIndex can read the 4 once
    // the slash is removed.
    const QString source = QStringLiteral("/%1.%2").arg(n).arg(urlPart(ext));
    // An item without an extension, or of another type, gets the arrows and counter but no media.
    if (!ext.isNull() && items[n].type() == media::AssetType::Photo) {
        page << QStringLiteral(R"(<img border="0" alt="Image" src="%1" height="100%">)").arg(source);
    } else if (!ext.isNull() && items[n].type() == media::AssetType::Video) {
        page << QStringLiteral(R"(<object classid="clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B" codebase="%1/qtactivex/qtplugin.cab">)")
                    .arg(html(BuildSettings::makerSiteAddress()))
             << QStringLiteral(R"(<param name="src" value="%1">)").arg(source)
             << R"(<param name="autoplay" value="true">)"
             << R"(<param name="type" value="video/quicktime" height="320" width="480">)"
             << QStringLiteral(R"(<embed src="%1" height="320" width="480" autoplay="true" type="video/quicktime" pluginspage="%2/quicktime/download/">)")
                    .arg(source, html(BuildSettings::makerSiteAddress()))
             << "</object>";
    }
    page << "</body>" << "</html>";
    return page.bytes();
}

} // namespace photopages
