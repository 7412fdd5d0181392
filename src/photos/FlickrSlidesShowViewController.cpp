/*
 * Serves a stored Flickr reply to the slide show base class as a number of photos and an address
 * for each index. Both answers go through records(), so they agree on which records exist, and
 * each call reads the reply afresh, so a new reply or a changed set flag takes effect at once.
 */
#include "photos/FlickrSlidesShowViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "photos/FlickrBrowserModel.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/clients/FlickrResponse.h"

FlickrSlidesShowViewController::FlickrSlidesShowViewController(foundation::Clock* clock, ContextSource context)
    : RemoteSlidesShowViewController(clock)
    , m_context(std::move(context))
{
}

FlickrSlidesShowViewController::~FlickrSlidesShowViewController() = default;

bool FlickrSlidesShowViewController::isOneRecordSet() const
{
    return m_isPhotoset && clients::flickrAttribute(m_photosDictionary, QStringLiteral("photoset.total")) == u"1";
}

QVariantList FlickrSlidesShowViewController::records() const
{
    // Read as a list whatever the reply held, so that one record is never taken for a list.
    const QVariantList all =
        clients::flickrListAt(m_photosDictionary, m_isPhotoset ? QStringLiteral("photoset.photo") : QStringLiteral("photos.photo"));
    // mid(0, 1) keeps at most the first record and gives an empty list when there is none.
    return isOneRecordSet() ? all.mid(0, 1) : all;
}

int FlickrSlidesShowViewController::photoCount() const { return int(records().size()); }

std::optional<QUrl> FlickrSlidesShowViewController::photoURL(int index) const
{
    const QVariantList list = records();
    // In a one-record set every index means record 0; otherwise value() gives an invalid QVariant
    // for an index out of range.
    const QVariant record = list.value(isOneRecordSet() ? 0 : index);
    if (photos::flickrPhotoId(record).isEmpty())
        return std::nullopt;
    // A context source given to the constructor wins; with neither that nor an application
    // delegate there is no address.
    const clients::FlickrAPIContext* context = nullptr;
    if (m_context)
        context = &m_context();
    else if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate())
        context = &delegate->flickrContext();
    if (!context)
        return std::nullopt;
    const QUrl url = context->photoSourceURL(record.toMap(), QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}
