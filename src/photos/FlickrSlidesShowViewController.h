#pragma once
// The slide show of a Flickr photo list: the browser's reply (the own photos, "Recent",
// "Interesting" or a search under "photos.photo", a set's under "photoset.photo", where a set
// whose "photoset.total" is "1" holds its one record itself), each photo fetched at its
// standard size from the static host. The previous photo fades in over 2 seconds; the current
// one is fetched again each time the screen comes into view.
#include "photos/RemoteSlidesShowViewController.h"

#include <QVariantList>
#include <QVariantMap>

namespace clients {
class FlickrAPIContext;
}

class FlickrSlidesShowViewController : public RemoteSlidesShowViewController {
    Q_OBJECT
public:
    // The Flickr context that makes the photos' addresses; the application's when empty.
    using ContextSource = std::function<clients::FlickrAPIContext&()>;
    explicit FlickrSlidesShowViewController(foundation::Clock* clock = nullptr, ContextSource context = {});
    ~FlickrSlidesShowViewController() override;

    // Set by the opener before the push; a copy is kept.
    const QVariantMap& photosDictionary() const { return m_photosDictionary; }
    void setPhotosDictionary(const QVariantMap& reply) { m_photosDictionary = reply; }
    // The openers pass none; nothing uses it.
    const QVariantMap& photosSetsDictionary() const { return m_photosSetsDictionary; }
    void setPhotosSetsDictionary(const QVariantMap& sets) { m_photosSetsDictionary = sets; }
    bool isPhotoset() const { return m_isPhotoset; }
    void setIsPhotoset(bool isPhotoset) { m_isPhotoset = isPhotoset; }

protected:
    int photoCount() const override;
    bool isPagedTo(int) const override { return true; }
    std::optional<QUrl> photoURL(int index) const override;
    double backwardFadeSeconds() const override { return 2.0; }
    bool fetchesOnEveryAppearance() const override { return true; }

private:
    bool isOneRecordSet() const;
    QVariantList records() const;

    ContextSource m_context;
    QVariantMap m_photosDictionary;
    QVariantMap m_photosSetsDictionary;
    bool m_isPhotoset = false;
};
