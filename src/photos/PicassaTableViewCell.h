#pragma once
// The row of the Picasa browser for one album or one photo: the picture (a button: a tap opens
// it), the name over the description, two detail lines and the date, a spinner while the
// picture comes, and a button at the right end (upload into an album, or download a photo).
#include "photos/PhotoRowCell.h"
#include "photos/PhotoService.h"
#include "platform/graphics/Image.h"

#include <QPointer>
#include <QString>

#include <functional>

using PicassaTableViewCellOwner = photos::PhotoRowCellOwner;

class PicassaTableViewCell : public photos::PhotoRowCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("PicassaTableViewCell");
    static inline const QString kAlbumCell = QStringLiteral("AlbumCell");
    static inline const QString kPhotoCell = QStringLiteral("PhotoCell");

    // Where a row's picture comes from: the image for that address, or a null image while it is
    // on its way (the application's thumbnail cache).
    using Pictures = std::function<graphics::Image(const QUrl& url)>;

    // Registers the builder under kNibName; the cell's two buttons report to the owner when it
    // is a PicassaTableViewCellOwner.
    static void registerNib();
    static PicassaTableViewCell* loadFromNib(QObject* owner, const QString& reuseIdentifier);

    explicit PicassaTableViewCell(const QString& reuseIdentifier = QString());
    ~PicassaTableViewCell() override;

    void setPictures(Pictures pictures) { m_pictures = std::move(pictures); }

    // Read by setAlbum: set it first.
    bool isUploadAvailable() const { return m_isUploadAvailable; }
    void setIsUploadAvailable(bool value) { m_isUploadAvailable = value; }
    // "Trip (12)", the description, the bytes used ("-" without), the date; in upload mode the
    // check button shows "PicasaUpload", otherwise the row gets the "myAccessory" arrow.
    void setAlbum(const clients::PicasaEntry& album);
    // The title, the description, the size ("-" without), "1600X1200", the date; the check
    // button shows "PicasaDownload".
    void setPhoto(const clients::PicasaEntry& photo);
    const clients::PicasaEntry& photo() const { return m_entry; }
    const clients::PicasaEntry& album() const { return m_entry; }

    // The outlets.
    ui::Label* m_lbDescription() const { return m_description; }
    ui::Label* m_lbExt() const { return m_ext; }
    ui::Label* m_lbSize() const { return m_size; }
    ui::Label* m_lbCreatedDate() const { return m_created; }

protected:
    void layoutSubviews() override;

private:
    void showPicture(const clients::PicasaEntry& entry);

    clients::PicasaEntry m_entry;
    bool m_isUploadAvailable = false;
    Pictures m_pictures;
    QPointer<ui::Label> m_description;
    QPointer<ui::Label> m_ext;
    QPointer<ui::Label> m_size;
    QPointer<ui::Label> m_created;
};

// The date line of a row: short date and short time in the locale of the first row drawn.
QString picasaDateText(const std::optional<QDateTime>& date);
