#include "platform/ui/Legibility.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QHash>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

const QString kBackdropKey = QStringLiteral("tessadrive-text-backdrop");
// A grouped table's own colour where no row covers it, as the table draws it.
const QColor kGroupedTableColour(197, 204, 212);

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double worstContrast(const QColor& text, const Backdrop& backdrop)
{
    return std::min(contrastRatio(text, backdrop.darkest), contrastRatio(text, backdrop.lightest));
}

QColor over(const QColor& layer, const QColor& below)
{
    const double a = layer.alphaF();
    const QColor l = layer.toRgb();
    const QColor b = below.toRgb();
    return QColor::fromRgbF(float(l.redF() * a + b.redF() * (1 - a)), float(l.greenF() * a + b.greenF() * (1 - a)),
                            float(l.blueF() * a + b.blueF() * (1 - a)));
}

// The darkest and lightest pixels of a picture. Screens ask for it at every paint of every
// label, so each picture is measured once.
Backdrop pictureRange(const QImage& picture)
{
    static QHash<qint64, Backdrop> measured;
    if (const auto it = measured.constFind(picture.cacheKey()); it != measured.cend())
        return *it;
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    // A gradient or a photo shows its range well enough on a grid of some 256 by 256 points.
    const int step = std::max(1, std::max(pixels.width(), pixels.height()) / 256);
    Backdrop range{QColor(Qt::white), QColor(Qt::black)};
    double darkest = 2, lightest = -1;
    for (int y = 0; y < pixels.height(); y += step) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); x += step) {
            const QColor c(line[x]);
            const double l = luminance(c);
            if (l < darkest) {
                darkest = l;
                range.darkest = c;
            }
            if (l > lightest) {
                lightest = l;
                range.lightest = c;
            }
        }
    }
    if (measured.size() > 64)
        measured.clear();
    measured.insert(picture.cacheKey(), range);
    return range;
}

// How a widget draws itself under its children, as far as text on it is concerned.
struct Painting {
    enum Kind { Clear, Colour, Picture, Unknown } kind = Clear;
    QColor colour; // Colour: opaque, or a translucent layer
    Backdrop picture;
};

Painting ofColour(const QColor& colour)
{
    if (!colour.isValid() || colour.alpha() == 0)
        return {};
    return {Painting::Colour, colour, {}};
}

Painting ownPainting(const QWidget& widget)
{
    if (const auto* cell = qobject_cast<const TableViewCell*>(&widget)) {
        const QColor fill = cell->drawnBackgroundColor();
        return fill.isValid() ? ofColour(fill) : Painting{Painting::Unknown, {}, {}};
    }
    if (const auto* picture = qobject_cast<const ImageView*>(&widget)) {
        const graphics::Image image = picture->image();
        if (isTextBackdrop(image))
            return {Painting::Picture, {}, pictureRange(image.bitmap())};
        if (!image.isNull())
            return {Painting::Unknown, {}, {}};
        return ofColour(picture->backgroundColor());
    }
    if (const auto* table = qobject_cast<const TableView*>(&widget)) {
        const QColor own = table->backgroundColor();
        if (own.isValid())
            return ofColour(own);
        return ofColour(table->style() == TableViewStyle::Grouped ? kGroupedTableColour : QColor(Qt::white));
    }
    // Plain views, scroll views and labels draw no more than their background colour under
    // what they hold; every other kind draws something of its own.
    const auto* view = qobject_cast<const View*>(&widget);
    if (!view)
        return {Painting::Unknown, {}, {}};
    const QMetaObject* kind = view->metaObject();
    if (kind == &View::staticMetaObject || kind == &ScrollView::staticMetaObject || qobject_cast<const Label*>(view))
        return ofColour(view->backgroundColor());
    return {Painting::Unknown, {}, {}};
}

// Walks what is drawn under a point, from the top down, and settles what text there lies on.
class BackdropSearch {
public:
    explicit BackdropSearch(QPoint global)
        : m_global(global)
    {
    }

    // False once the answer is known.
    bool visit(const Painting& painting)
    {
        switch (painting.kind) {
        case Painting::Clear: return true;
        case Painting::Colour:
            if (m_opaque)
                return true;
            if (painting.colour.alpha() < 255) {
                m_layers.append(painting.colour);
                return true;
            }
            m_opaque = painting.colour;
            return true; // on: only a marked picture further down makes this a themed screen
        case Painting::Picture:
            m_themed = true;
            if (!m_opaque)
                m_found = painting.picture;
            else
                m_found = Backdrop{*m_opaque, *m_opaque};
            return false;
        case Painting::Unknown:
            // Text on a bar or a button is that control's own business.
            return m_opaque.has_value();
        }
        return true;
    }

    // The widget's own subtree under the point, its children from the top down, then itself.
    bool visitTree(const QWidget& widget)
    {
        if (widget.isHidden() || !widget.rect().contains(widget.mapFromGlobal(m_global)))
            return true;
        const QObjectList& children = widget.children();
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            if (const auto* child = qobject_cast<const QWidget*>(*it); child && !child->isWindow())
                if (!visitTree(*child))
                    return false;
        return visit(ownPainting(widget));
    }

    std::optional<Backdrop> result() const
    {
        if (!m_themed || !m_found)
            return std::nullopt;
        Backdrop backdrop = *m_found;
        // The layers lie over the backdrop, the lowest last in the list.
        for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it) {
            backdrop.darkest = over(*it, backdrop.darkest);
            backdrop.lightest = over(*it, backdrop.lightest);
        }
        if (luminance(backdrop.darkest) > luminance(backdrop.lightest))
            std::swap(backdrop.darkest, backdrop.lightest);
        return backdrop;
    }

private:
    QPoint m_global;
    QList<QColor> m_layers;
    std::optional<QColor> m_opaque;
    std::optional<Backdrop> m_found;
    bool m_themed = false;
};

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleTextColor(const QColor& text, const Backdrop& backdrop)
{
    if (!text.isValid() || worstContrast(text, backdrop) >= kLegibleContrast)
        return text;
    const bool lighter = contrastRatio(Qt::white, backdrop.lightest) >= contrastRatio(Qt::black, backdrop.darkest);
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    text.toHsl().getHslF(&hue, &saturation, &lightness, &alpha);
    hue = std::max(hue, 0.0f); // none for greys
    const auto withLightness = [&](float l) { return QColor::fromHslF(hue, saturation, l, alpha).toRgb(); };
    if (lighter ? lightness < 0.5f : lightness > 0.5f)
        lightness = 1 - lightness;
    if (worstContrast(withLightness(lightness), backdrop) >= kLegibleContrast)
        return withLightness(lightness);
    float reads = lighter ? 1 : 0;
    if (worstContrast(withLightness(reads), backdrop) < kLegibleContrast)
        return withLightness(reads); // as far as it goes
    // The least change that reads.
    float fails = lightness;
    for (int i = 0; i < 16; ++i) {
        const float middle = (reads + fails) / 2;
        (worstContrast(withLightness(middle), backdrop) >= kLegibleContrast ? reads : fails) = middle;
    }
    return withLightness(reads);
}

graphics::Image asTextBackdrop(const graphics::Image& image)
{
    if (image.isNull() || isTextBackdrop(image))
        return image;
    QImage marked = image.bitmap();
    marked.setText(kBackdropKey, QStringLiteral("1"));
    return graphics::Image(marked, image.imageOrientation(), image.scale());
}

bool isTextBackdrop(const graphics::Image& image) { return !image.bitmap().text(kBackdropKey).isEmpty(); }

std::optional<Backdrop> backdropBehind(const QWidget& widget)
{
    BackdropSearch search(widget.mapToGlobal(widget.rect().center()));
    if (!search.visit(ownPainting(widget)))
        return search.result();
    // Up the chain of parents: at each, what lies under the branch the widget is in, from the
    // top down, then the parent's own drawing.
    for (const QWidget* branch = &widget; !branch->isWindow() && branch->parentWidget();
         branch = branch->parentWidget()) {
        const QWidget* parent = branch->parentWidget();
        const QObjectList& siblings = parent->children();
        const qsizetype at = siblings.indexOf(const_cast<QWidget*>(branch));
        for (qsizetype i = at - 1; i >= 0; --i)
            if (const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i)); sibling && !sibling->isWindow())
                if (!search.visitTree(*sibling))
                    return search.result();
        if (!search.visit(ownPainting(*parent)))
            return search.result();
    }
    return search.result();
}

} // namespace ui
