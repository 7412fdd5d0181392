#include "photos/FlickrTableViewCell.h"

#include "remote/DropBoxTableViewCell.h"

#include <algorithm>

namespace {

constexpr double kPictureSide = 64;
constexpr double kButtonSide = 40;
constexpr double kGap = 4;
constexpr double kNameHeight = 22;
constexpr double kLineHeight = 14;

} // namespace

QString flickrVisibilityText(const QVariantMap& photo)
{
    QString text;
    const auto set = [&photo](const char* key) { return photo.value(QString::fromLatin1(key)).toString() == QLatin1String("1"); };
    if (set("ispublic"))
        text += QStringLiteral("public  ");
    if (set("isfriend"))
        text += QStringLiteral("friend  ");
    if (set("isfamily"))
        text += QStringLiteral("family  ");
    return text;
}

void FlickrTableViewCell::registerNib()
{
    ui::CellNibRegistry::registerCellBuilder(
        kNibName, [](QObject* owner) -> ui::TableViewCell* { return loadFromNib(owner, QString()); });
}

FlickrTableViewCell* FlickrTableViewCell::loadFromNib(QObject* owner, const QString& reuseIdentifier)
{
    auto* cell = new FlickrTableViewCell(reuseIdentifier);
    cell->wireOwner(owner);
    return cell;
}

FlickrTableViewCell::FlickrTableViewCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();
    m_picture = rowImageButton();
    content->addSubview(m_picture);
    m_spinner = new ui::ActivityIndicatorView(ui::ActivityIndicatorViewStyle::Gray);
    m_spinner->setHidesWhenStopped(true);
    content->addSubview(m_spinner);
    m_name = rowLine(ui::boldSystemFontOfSize(18));
    content->addSubview(m_name);
    m_ext = rowLine(ui::systemFontOfSize(11));
    content->addSubview(m_ext);
    m_check = rowImageButton();
    content->addSubview(m_check);
    layoutSubviews();
}

FlickrTableViewCell::~FlickrTableViewCell() = default;

void FlickrTableViewCell::wireOwner(QObject* owner)
{
    auto* target = dynamic_cast<FlickrTableViewCellOwner*>(owner);
    if (!target)
        return;
    // Registered with the owner, so the taps stop reaching it when it goes.
    m_check->addTarget(
        owner, [target](ui::Control& sender) { target->checkButtonTapped(sender); }, ui::ControlEventTouchUpInside);
    m_picture->addTarget(
        owner, [target](ui::Control& sender) { target->previewButtonTapped(sender); }, ui::ControlEventTouchUpInside);
}

void FlickrTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_check)
        return; // the constructor has not made every view yet
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    const double textLeft = kPictureSide + 2 * kGap;
    const double textWidth = std::max(0.0, width - textLeft - kButtonSide - 2 * kGap);
    const double top = std::max(0.0, (height - kNameHeight - kLineHeight) / 2);
    const auto place = [content](ui::View* view, double x, double y, double w, double h) {
        if (view && view->superview() == content)
            view->setFrame(ui::Rect(x, y, w, h));
    };
    place(m_picture, kGap, (height - kPictureSide) / 2, kPictureSide, kPictureSide);
    if (m_spinner)
        m_spinner->setCenter(QPointF(kGap + kPictureSide / 2, height / 2));
    place(m_name, textLeft, top, textWidth, kNameHeight);
    place(m_ext, textLeft, top + kNameHeight, textWidth, kLineHeight);
    place(m_check, std::max(0.0, width - kButtonSide), (height - kButtonSide) / 2, kButtonSide, kButtonSide);
}
