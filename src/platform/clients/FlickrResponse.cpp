/*
 * Turns the service's XML into nested variant maps and looks values up in them by dotted path. An
 * element becomes a map in which attributes are strings, children are maps, or lists when a name
 * repeats, and non-blank text sits under kFlickrTextKey. readFlickrResponse builds this tree with
 * a stack of open elements, then uses the root's stat to tell content from a service failure or a
 * bad answer. The lookup functions return an empty result when a path leads nowhere.
 */
#include "platform/clients/FlickrResponse.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <optional>
#include <vector>

namespace clients {
namespace {

struct OpenElement {
    QString name;
    QVariantMap content;
    QString text;
};

// The first child of a name is stored as a map, a second turns the entry into a list of two, and
// later ones are appended. One photo thus has a different type from several; flickrList evens that
// out.
void addChild(QVariantMap& parent, const QString& name, const QVariantMap& child)
{
    auto it = parent.find(name);
    if (it == parent.end()) {
        parent.insert(name, child);
    } else if (it->typeId() == QMetaType::QVariantList) {
        QVariantList list = it->toList();
        list.append(child);
        *it = list;
    } else {
        *it = QVariantList{*it, child};
    }
}

// Steps through maps only: "photos.photo" gives the map or list found there, but "photos.photo.id"
// gives an invalid value once there are two photos, as a list has no names to look up.
QVariant valueAt(const QVariantMap& root, const QString& path)
{
    QVariant current = root;
    for (const QString& part : path.split(QLatin1Char('.'))) {
        if (current.typeId() != QMetaType::QVariantMap)
            return {};
        current = current.toMap().value(part);
    }
    return current;
}

FlickrError badAnswer(const QString& why) { return {FlickrError::Kind::BadAnswer, 0, why}; }

} // namespace

std::expected<QVariantMap, FlickrError> readFlickrResponse(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    std::vector<OpenElement> open;
    std::optional<OpenElement> root;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            OpenElement element{reader.name().toString(), {}, {}};
            for (const QXmlStreamAttribute& a : reader.attributes())
                element.content.insert(a.name().toString(), a.value().toString());
            open.push_back(std::move(element));
            break;
        }
        case QXmlStreamReader::Characters:
            // An element's text can arrive in several pieces, for instance around a child, so it
            // is gathered until the element ends.
            if (!open.empty())
                open.back().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // Taken off the stack before it is attached, so that back() is then its parent; an
            // empty stack means this was the root.
            OpenElement element = std::move(open.back());
            open.pop_back();
            // Indentation between child elements is layout, not content.
            if (!element.text.trimmed().isEmpty())
                element.content.insert(QString::fromLatin1(kFlickrTextKey), element.text);
            if (open.empty())
                root = std::move(element);
            else
                addChild(open.back().content, element.name, element.content);
            break;
        }
        default:
            break;
        }
    }
    // A parse error also ends the loop, and the root may already be set if the error comes after
    // it, so this is tested first.
    if (reader.hasError())
        return std::unexpected(badAnswer(QStringLiteral("Unreadable answer: ") + reader.errorString()));
    if (!root || root->name != QLatin1String("rsp"))
        return std::unexpected(badAnswer(QStringLiteral("The answer is not a Flickr response")));

    const QString stat = root->content.value(QStringLiteral("stat")).toString();
    if (stat == QLatin1String("ok"))
        return root->content;
    if (stat == QLatin1String("fail")) {
        const QVariantMap err = root->content.value(QStringLiteral("err")).toMap();
        bool numeric = false;
        // A missing err gives an empty map and so an empty code, which is not a number; the text
        // "98" gives 98.
        const int code = err.value(QStringLiteral("code")).toString().toInt(&numeric);
        if (!numeric)
            return std::unexpected(badAnswer(QStringLiteral("A failure answer without an error code")));
        return std::unexpected(FlickrError{FlickrError::Kind::Service, code, err.value(QStringLiteral("msg")).toString()});
    }
    return std::unexpected(badAnswer(QStringLiteral("The answer has no known status")));
}

QVariantList flickrList(const QVariant& entry)
{
    if (entry.typeId() == QMetaType::QVariantList)
        return entry.toList();
    if (!entry.isValid())
        return {};
    return {entry};
}

QVariantList flickrListAt(const QVariantMap& response, const QString& path)
{
    const QVariant entry = valueAt(response, path);
    // An attribute of that name is no record.
    if (entry.typeId() != QMetaType::QVariantMap && entry.typeId() != QMetaType::QVariantList)
        return {};
    return flickrList(entry);
}

QString flickrText(const QVariantMap& response, const QString& path)
{
    const QVariant element = valueAt(response, path);
    if (element.typeId() != QMetaType::QVariantMap)
        return QString();
    return element.toMap().value(QString::fromLatin1(kFlickrTextKey)).toString();
}

// A child element at the path is a map, not a string, and so gives an empty string just as a
// missing name does.
QString flickrAttribute(const QVariantMap& response, const QString& path)
{
    const QVariant value = valueAt(response, path);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace clients
