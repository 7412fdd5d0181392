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

constexpr double kPictureSide = 64;
constexpr double kButtonSide = 40;
constexpr double kGap = 4;
constexpr double kNameHeight = 21;
constexpr double kLineHeight = 13;

graphics::Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

QString sizeText(const std::optional<qint64>& bytes)
{
    return bytes ? MyStringsExp::_stringForFileSize(quint64(std::max<qint64>(0, *bytes))) : QStringLiteral("-");
}

} // namespace

QString picasaDateText(const std::optional<QDateTime>& date)
{
    // One locale for every row of the run, as the rows' formatter was made once.
    static const QLocale locale;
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

PicassaTableViewCell::PicassaTableViewCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The remote-service theme's picture shows through: its text colours are chosen for it.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();
    m_picture = rowImageButton();
    content->addSubview(m_picture);
    m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::Gray);
    m_spinner->setHidesWhenStopped(true);
    content->addSubview(m_spinner);
    m_name = rowLine(ui::boldSystemFontOfSize(18));
    content->addSubview(m_name);
    m_description = rowLine(ui::systemFontOfSize(11));
    content->addSubview(m_description);
    m_ext = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_ext);
    m_size = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_size);
    m_created = rowLine(ui::systemFontOfSize(10));
    content->addSubview(m_created);
    m_check = rowImageButton();
    content->addSubview(m_check);
    layoutSubviews();
}

PicassaTableViewCell::~PicassaTableViewCell() = default;

void PicassaTableViewCell::wireOwner(QObject* owner)
{
    auto* target = dynamic_cast<PicassaTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the taps stop reaching it when it goes.
    m_check->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_picture->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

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
    setAccessoryView(nullptr);
    const QColor first = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    const QColor second = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    m_name->setText(photo.title);
    m_name->setTextColor(first);
    m_description->setText(photo.summary);
    m_description->setTextColor(second);
    m_ext->setText(sizeText(photo.size));
    m_ext->setTextColor(first);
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
    if (!m_check)
        return; // the constructor has not made every view yet
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    const double textLeft = kPictureSide + 2 * kGap;
    const double textWidth = std::max(0.0, width - textLeft - kButtonSide - 2 * kGap);
    const double half = textWidth / 2;
    const double top = std::max(0.0, (height - kNameHeight - 3 * kLineHeight) / 2);
    const auto place = [content](ui::View* view, double x, double y, double w, double h) {
        if (view && view->superview() == content)
            view->setFrame(ui::Rect(x, y, w, h));
    };
    place(m_picture, kGap, (height - kPictureSide) / 2, kPictureSide, kPictureSide);
    if (m_spinner)
        m_spinner->setCenter(QPointF(kGap + kPictureSide / 2, height / 2));
    place(m_name, textLeft, top, textWidth, kNameHeight);
    place(m_description, textLeft, top + kNameHeight, textWidth, kLineHeight);
    place(m_ext, textLeft, top + kNameHeight + kLineHeight, half, kLineHeight);
    place(m_size, textLeft + half, top + kNameHeight + kLineHeight, half, kLineHeight);
    place(m_created, textLeft, top + kNameHeight + 2 * kLineHeight, textWidth, kLineHeight);
    place(m_check, std::max(0.0, width - kButtonSide), (height - kButtonSide) / 2, kButtonSide, kButtonSide);
}
