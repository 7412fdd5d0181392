#pragma once
// The row of one Flickr photo: its picture (a button: a tap opens the slide show), its title, who
// may see it, and the check button that marks it for download. The browser fills the views.
#include "photos/PhotoRowCell.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

using FlickrTableViewCellOwner = photos::PhotoRowCellOwner;

// Who may see a photo of a list that is no set: "public  ", "friend  ", "family  " for each flag
// set, in that order.
QString flickrVisibilityText(const QVariantMap& photo);

class FlickrTableViewCell : public photos::PhotoRowCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("FlickrTableViewCell");
    static inline const QString kPhotoCell = QStringLiteral("PhotoCell");

    static void registerNib();
    static FlickrTableViewCell* loadFromNib(QObject* owner, const QString& reuseIdentifier);

    explicit FlickrTableViewCell(const QString& reuseIdentifier = QString());
    ~FlickrTableViewCell() override;

    ui::Label* m_lbExt() const { return m_ext; }
    const QVariantMap& photoDictionary() const { return m_photo; }
    void setPhotoDictionary(const QVariantMap& photo) { m_photo = photo; }

protected:
    void layoutSubviews() override;

private:
    QVariantMap m_photo;
    QPointer<ui::Label> m_ext;
};
