/*
 * Adds a visibility line to the shared photo row and places it directly beneath the name.
 */
#include "photos/FlickrTableViewCell.h"

#include "remote/DropBoxTableViewCell.h"

namespace {

constexpr double kNameHeight = 22;
constexpr double kLineHeight = 14;

} // namespace

QString flickrVisibilityText(const QVariantMap& photo)
{
    QString text;
    // Only the exact text "1" counts, and a missing key reads as an empty string. With ispublic
    // "1", isfriend "0" and isfamily "1" the result is "public  family  ", trailing spaces
    // included.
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

FlickrTableViewCell::FlickrTableViewCell(const QString& reuseIdentifier) : photos::PhotoRowCell(reuseIdentifier)
{
    m_ext = rowLine(ui::systemFontOfSize(11));
    contentView()->addSubview(m_ext);
    // Layout stops early while m_ext is null, so it is run once more now that the label exists.
    layoutSubviews();
}

FlickrTableViewCell::~FlickrTableViewCell() = default;

void FlickrTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_ext)
        return; // the constructor has not made every view yet
    const TextColumn column = placeRow(kNameHeight, kLineHeight);
    // Starts 22 below the column's top and is 14 high, so it ends at 36.
    place(m_ext, column.left, column.top + kNameHeight, column.width, kLineHeight);
}
