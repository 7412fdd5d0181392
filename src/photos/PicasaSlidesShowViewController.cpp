/*
 * Answers the base slide show's questions about a list of photo entries: which indexes it may stop
 * at, and the address of the picture at an index.
 */
#include "photos/PicasaSlidesShowViewController.h"

#include "photos/PicasaBrowserModel.h"

PicasaSlidesShowViewController::PicasaSlidesShowViewController(foundation::Clock* clock)
    : RemoteSlidesShowViewController(clock)
{
}

PicasaSlidesShowViewController::~PicasaSlidesShowViewController() = default;

bool PicasaSlidesShowViewController::isPhoto(const clients::PicasaEntry& entry)
{
    return !photos::videoToPlay(entry) && !entry.contents.isEmpty() && !entry.contents.first().url.isEmpty();
}

bool PicasaSlidesShowViewController::isPagedTo(int index) const
{
    return index >= 0 && index < m_picasaPicturesArray.size() && isPhoto(m_picasaPicturesArray.at(index));
}

std::optional<QUrl> PicasaSlidesShowViewController::photoURL(int index) const
{
    // Both at and first need an element to be there, so the index and the contents are checked
    // before they are used.
    if (index < 0 || index >= m_picasaPicturesArray.size())
        return std::nullopt;
    const clients::PicasaEntry& entry = m_picasaPicturesArray.at(index);
    if (entry.contents.isEmpty())
        return std::nullopt;
    return photos::usableURL(entry.contents.first().url);
}
