#pragma once
// The slide show of a Picasa album's (or search's) photo entries: paging skips the videos, and
// each photo is fetched from its first media content's address as the feed gives it. Both ways
// fade in over 1 second; the photo is fetched once when the view loads, and stays (with its
// zoom) when the options sheet goes away.
#include "photos/RemoteSlidesShowViewController.h"
#include "platform/clients/PicasaClient.h"

#include <QList>

class PicasaSlidesShowViewController : public RemoteSlidesShowViewController {
    Q_OBJECT
public:
    explicit PicasaSlidesShowViewController(foundation::Clock* clock = nullptr);
    ~PicasaSlidesShowViewController() override;

    // Set by the opener before the push; a copy is kept, so the browser may list again meanwhile.
    const QList<clients::PicasaEntry>& picasaPicturesArray() const { return m_picasaPicturesArray; }
    void setPicasaPicturesArray(const QList<clients::PicasaEntry>& entries) { m_picasaPicturesArray = entries; }

    // No content of the entry is a video, and its first content has an address.
    static bool isPhoto(const clients::PicasaEntry& entry);

protected:
    int photoCount() const override { return int(m_picasaPicturesArray.size()); }
    bool isPagedTo(int index) const override;
    std::optional<QUrl> photoURL(int index) const override;
    double backwardFadeSeconds() const override { return 1.0; }
    bool fetchesOnEveryAppearance() const override { return false; }

private:
    QList<clients::PicasaEntry> m_picasaPicturesArray;
};
