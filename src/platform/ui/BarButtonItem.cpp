/*
 * Builds the items a bar shows: each is made by one of the static factories from a title, an
 * image, a system item or a custom view. The factories fill the fields directly, since nobody can
 * be connected to a new item yet; the later property setters store the value and then emit
 * changed() so that listeners can read it. displayTitle() works out the text on demand, and
 * trigger() runs the stored action if the item is enabled and its owner still lives. System icons
 * come from compiled-in resources through a cache shared by the items.
 */
#include "platform/ui/BarButtonItem.h"

#include "platform/foundation/Localization.h"
#include "platform/graphics/ImageOps.h"
#include "platform/ui/View.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <cmath>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that has to be found at
// global scope.
static void initBarImages()
{
    // The resource lives in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(BarButtonItem);
}

namespace ui {

namespace {

QString iconName(BarButtonSystemItem item)
{
    using S = BarButtonSystemItem;
    switch (item) {
    case S::Action: return QStringLiteral("BarAction.png");
    case S::Reply: return QStringLiteral("BarReply.png");
    case S::Compose: return QStringLiteral("BarCompose.png");
    case S::Camera: return QStringLiteral("BarCamera.png");
    case S::Search: return QStringLiteral("BarSearch.png");
    case S::Bookmarks: return QStringLiteral("BarBookmarks.png");
    // An empty name means no picture; such an item has only its displayTitle(), if that.
    default: return QString();
    }
}

// The icon of a pictured system item, none for the others. The files hold two pixels a point;
// the icon is shrunk once to the screen's pixels, so that the bar draws it without resampling.
graphics::Image systemItemIcon(BarButtonSystemItem item)
{
    // The comma expression registers the resources once, on the first call, before a path under
    // :/bar-images/ is opened.
    static const bool registered = (initBarImages(), true);
    Q_UNUSED(registered);
    static QHash<BarButtonSystemItem, graphics::Image> icons;
    if (auto it = icons.constFind(item); it != icons.cend())
        return *it;
    const QString name = iconName(item);
    if (name.isEmpty())
        return {};
    return icons.insert(item, barItemImage(QImage(QStringLiteral(":/bar-images/") + name))).value();
}

} // namespace

// Scales a drawing to a square of 22 points in whole device pixels. At a ratio of 1.25 that is
// 27.5, rounded to 28 pixels, and the scale handed on is 28 / 22, not 1.25, so that pixels over
// scale still gives exactly 22. Without a screen the ratio is taken as 2, giving 44 pixels.
graphics::Image barItemImage(const QImage& drawn)
{
    constexpr double side = 22;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 2.0;
    const int pixels = int(std::lround(side * ratio));
    const QImage bitmap = graphics::smoothlyScaled(drawn, QSize(pixels, pixels));
    return graphics::Image(bitmap, graphics::ImageOrientation::Up, pixels / side);
}

BarButtonItem::~BarButtonItem()
{
    // A custom view that no bar has taken yet belongs to the item.
    if (m_customView && !m_customView->parentWidget())
        delete m_customView.data();
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const QString& title, BarButtonItemStyle style, QObject* owner,
                                                        Action action)
{
    std::shared_ptr<BarButtonItem> item(new BarButtonItem);
    item->m_title = title;
    item->m_style = style;
    item->setAction(owner, std::move(action));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(const graphics::Image& image, BarButtonItemStyle style,
                                                        QObject* owner, Action action)
{
    std::shared_ptr<BarButtonItem> item(new BarButtonItem);
    item->m_image = image;
    item->m_style = style;
    item->setAction(owner, std::move(action));
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem systemItem, QObject* owner,
                                                             Action action)
{
    std::shared_ptr<BarButtonItem> item(new BarButtonItem);
    item->m_systemItem = systemItem;
    item->m_image = systemItemIcon(systemItem);
    item->m_style = (systemItem == BarButtonSystemItem::Done || systemItem == BarButtonSystemItem::Save)
        ? BarButtonItemStyle::Done
        : BarButtonItemStyle::Bordered;
    item->setAction(owner, std::move(action));
    return item;
}

// No action is set here, so trigger() does nothing until setAction() provides one. The view stays
// the item's to delete until it gets a parent.
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(View* view)
{
    std::shared_ptr<BarButtonItem> item(new BarButtonItem);
    item->m_customView = view;
    return item;
}

void BarButtonItem::setTitle(const QString& title)
{
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const graphics::Image& image)
{
    m_image = image;
    emit changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style)
{
    m_style = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    emit changed();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    emit changed();
}

View* BarButtonItem::customView() const { return m_customView; }

// m_hasOwner remembers that an owner was given, because a null m_owner alone cannot tell an action
// without an owner, which may run, from one whose owner has gone, which must not. Emits no
// changed().
void BarButtonItem::setAction(QObject* owner, Action action)
{
    m_owner = owner;
    m_hasOwner = owner != nullptr;
    m_action = std::move(action);
}

QString BarButtonItem::displayTitle() const
{
    // For a system item the title set by setTitle() is not consulted.
    if (!m_systemItem)
        return m_title;
    using S = BarButtonSystemItem;
    switch (*m_systemItem) {
    case S::Done: return foundation::localizedString(QStringLiteral("Done"));
    case S::Cancel: return foundation::localizedString(QStringLiteral("Cancel"));
    case S::Edit: return foundation::localizedString(QStringLiteral("Edit"));
    case S::Save: return foundation::localizedString(QStringLiteral("Save"));
    case S::Undo: return foundation::localizedString(QStringLiteral("Undo"));
    case S::Redo: return foundation::localizedString(QStringLiteral("Redo"));
    // The symbols from here on are the same in every language and skip the lookup.
    case S::Add: return QStringLiteral("+");
    case S::Compose: return QStringLiteral("\u270E");
    case S::Reply: return QStringLiteral("\u21A9");
    case S::Action: return QStringLiteral("\u21AA");
    case S::Organize: return QStringLiteral("\u25A4");
    case S::Bookmarks: return QStringLiteral("\u2630");
    case S::Search: return QStringLiteral("\u2315");
    case S::Refresh: return QStringLiteral("\u21BB");
    case S::Stop: return QStringLiteral("\u2715");
    case S::Camera: return QStringLiteral("\u25C9");
    case S::Trash: return QStringLiteral("\u2421");
    case S::Play: return QStringLiteral("\u25B6");
    case S::Pause: return QStringLiteral("\u2016");
    case S::Rewind: return QStringLiteral("\u25C0\u25C0");
    case S::FastForward: return QStringLiteral("\u25B6\u25B6");
    case S::FlexibleSpace:
    case S::FixedSpace: return QString();
    }
    // Reached only by a value outside the enumerators listed; without a default label, compilers
    // can warn when a new one is left out.
    return QString();
}

void BarButtonItem::trigger()
{
    if (!m_enabled || !m_action || (m_hasOwner && !m_owner))
        return;
    // The action may drop the last reference to this item (a screen replacing its buttons).
    auto action = m_action;
    // Runs the local copy, which keeps the callable and its captures alive even if the item is
    // destroyed meanwhile. Members must not be touched after this call.
    action(*this);
}

} // namespace ui
