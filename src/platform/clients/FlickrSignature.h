#pragma once
// Request signing of the Flickr REST API: every call carries api_sig, the MD5 of the shared
// secret followed by each argument's name and value, the arguments sorted by name.
#include <QMap>
#include <QString>

namespace clients {

// A map keeps the arguments sorted by name, which is the order the signature needs.
using FlickrArguments = QMap<QString, QString>;

// Lower-case hex MD5 over the UTF-8 of secret + name1 + value1 + name2 + value2 ...
QString flickrSignature(const QString& sharedSecret, const FlickrArguments& arguments);

// The percent-encoded query of the arguments with "api_sig" over all of them added.
QString flickrSignedQuery(const FlickrArguments& arguments, const QString& sharedSecret);

// The query of a call: the arguments with "method" and "api_key" added, then signed as above.
QString flickrSignedQuery(const QString& method, const FlickrArguments& arguments, const QString& apiKey,
                          const QString& sharedSecret);

} // namespace clients
