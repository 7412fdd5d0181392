/*
 * Fills and lays out one table row from a PicasaEntry, which can be either an album or a photo.
 * setAlbum and setPhoto share the same labels and buttons, so each one overwrites or clears what
 * the other may have left in a reused cell. Both keep a copy of the entry and hand it to
 * showPicture, which asks the picture source for the thumbnail. The source and the upload flag
 * must therefore be set before either call. layoutSubviews places the text lines inside the column
 * that placeRow returns.
 */
#include "photos/PicassaTableViewCell.h"

#include "core/ImageResources.h"
#include "core/MyStringsExpPaths.h"
#include "core/UIColorHSVAdditions.h"
#include "photos/PicasaBrowserModel.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "remote/DropBoxTableViewCell.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr double kNameHeight = 21;
constexpr double kLineHeight = 13;

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

// An unknown size gives "-", while a known zero is still formatted as a size. Negative values are
// raised to 0 before the cast, since -1 as quint64 would become 18446744073709551615.
QString sizeText(const std::optional<qint64>& bytes)
{
    return bytes ? MyStringsExp::_stringForFileSize(quint64(std::max<qint64>(0, *bytes))) : QStringLiteral("-");
}

} // namespace

QString picasaDateText(const std::optional<QDateTime>& date)
{
    // One locale for every row of the run, as the rows' formatter was made once.
    static const QLocale locale;
    // A missing date gives an empty string, so setting it on a reused row also wipes the old date.
    return date ? locale.toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

void PicassaTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(
        kNibName, [](QObject* owner) -> ui::TableViewCell* { return loadFromNib(owner, QString()); });
}

PicassaTableViewCell* PicassaTableViewCell::loadFromNib(QObject* owner, const QString& reuseIdentifier)
{
    auto* cell = new PicassaTableViewCell(reuseIdentifier);
    cell->wireOwner(owner);
    return cell;
}

PicassaTableViewCell::PicassaTableViewCell(const QString& reuseIdentifier) : photos::PhotoRowCell(reuseIdentifier)
{
    ui::View* content = contentView();
    m_description = rowLine(ui::systemFontOfSize(11));
    content->addSubview(m_description);
    m_ext = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_ext);
    m_size = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_size);
    m_created = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_created);
    // Called again now that all four labels exist; earlier calls stop at the m_created check,
    // which works because m_created is made last.
    layoutSubviews();
}

PicassaTableViewCell::~PicassaTableViewCell() = default;

void PicassaTableViewCell::setAlbum(const clients::PicasaEntry& album)
{
    m_entry = album;
    if (m_isUploadAvailable) {
        m_check->setImage(named("PicasaUpload"), ui::ControlStateNormal);
        setAccessoryView(nullptr);
    } else {
        // A reused cell must not keep a photo row's download mark.
        m_check->setImage(graphics::Image(), ui::ControlStateNormal);
        setAccessoryView(new ui::ImageView(named("myAccessory")));
    }
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    const QColor second = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    m_name->setText(QStringLiteral("%1 (%2)").arg(album.title).arg(album.numPhotos.value_or(0)));
    m_name->setTextColor(first);
    m_description->setText(album.summary);
    m_description->setTextColor(second);
    // Albums have no text here; clearing it removes the file size a photo row would have left.
    m_ext->setText(QString());
    m_size->setText(sizeText(album.bytesUsed));
    m_size->setTextColor(second);
    showPicture(album);
    m_created->setText(picasaDateText(album.timestamp));
    m_created->setTextColor(first);
}

void PicassaTableViewCell::setPhoto(const clients::PicasaEntry& photo)
{
    m_entry = photo;
    m_check->setImage(named("PicasaDownload"), ui::ControlStateNormal);
    // Drops the arrow that an album row may have put on this cell.
    setAccessoryView(nullptr);
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    const QColor second = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    m_name->setText(photo.title);
    m_name->setTextColor(first);
    m_description->setText(photo.summary);
    m_description->setTextColor(second);
    m_ext->setText(sizeText(photo.size));
    m_ext->setTextColor(first);
    // A missing dimension counts as 0, so a photo without either shows "0X0".
    m_size->setText(QStringLiteral("%1X%2").arg(photo.width.value_or(0)).arg(photo.height.value_or(0)));
    m_size->setTextColor(second);
    showPicture(photo);
    m_created->setText(picasaDateText(photo.timestamp));
    m_created->setTextColor(first);
}

void PicassaTableViewCell::showPicture(const clients::PicasaEntry& entry)
{
    const std::optional<QUrl> url = photos::firstThumbnailURL(entry);
    if (!url) {
        // A reused cell must not show the previous entry's picture or go on spinning for it.
        m_picture->setImage(graphics::Image(), ui::ControlStateNormal);
        m_spinner->stopAnimating();
        return;
    }
    // With no source set, the image is null and is handled like one still loading: placeholder
    // plus spinner. The spinner stops only when the row is filled again and the source then has
    // the picture.
    graphics::Image picture = m_pictures ? m_pictures(*url) : graphics::Image();
    if (picture.isNull()) {
        picture = named("image");
        m_spinner->startAnimating();
    } else {
        m_spinner->stopAnimating();
    }
    m_picture->setImage(picture, ui::ControlStateNormal);
}

void PicassaTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_created)
        return; // the constructor has not made every view yet
    // Reserves 21 + 3 * 13 = 60 points of text height. With column.top at 7, the description
    // starts at 28, the two half-width details at 41 and the date at 54, ending at 67.
    const TextColumn column = placeRow(kNameHeight, 3 * kLineHeight);
    const double half = column.width / 2;
    const double lines = column.top + kNameHeight;
    place(m_description, column.left, lines, column.width, kLineHeight);
    place(m_ext, column.left, lines + kLineHeight, half, kLineHeight);
    place(m_size, column.left + half, lines + kLineHeight, half, kLineHeight);
    place(m_created, column.left, lines + 2 * kLineHeight, column.width, kLineHeight);
}
