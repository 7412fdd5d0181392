#pragma once
// Flickr's XML answers read into nested dictionaries: an element's attributes as strings under
// their names, its child elements under their element names (a list when the name repeats),
// and its text under kFlickrTextKey. The root <rsp> element is the outermost dictionary.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <expected>

namespace clients {

inline constexpr char kFlickrTextKey[] = "_text";
// The code of Flickr's "Invalid auth token" answer: the one failure that means the token is gone.
inline constexpr int kFlickrInvalidAuthTokenCode = 98;

struct FlickrError {
    enum class Kind {
        Service,   // the service answered stat="fail"; code and message are its own
        Network,   // the answer never arrived; code is the transport's error number
        BadAnswer, // an answer that is not a Flickr response
    };
    Kind kind = Kind::Service;
    int code = 0;
    QString message;
};

[[nodiscard]] std::expected<QVariantMap, FlickrError> readFlickrResponse(const QByteArray& xml);

// An entry that may be one dictionary or a list of them, always as a list.
QVariantList flickrList(const QVariant& entry);
// The records of a repeated element at a dotted path ("photos.photo", "photoset.photo",
// "photosets.photoset"): a list also when the answer held one record, empty when it held none.
// Read every list through this: an answer of one record has no list in it.
QVariantList flickrListAt(const QVariantMap& response, const QString& path);

// The text of the dictionary at a dotted path ("auth.token"), or a null string.
QString flickrText(const QVariantMap& response, const QString& path);
// The string at a dotted path whose last part is an attribute ("auth.user.nsid"), or a null string.
QString flickrAttribute(const QVariantMap& response, const QString& path);

} // namespace clients
