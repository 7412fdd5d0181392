/*
 * Lays out and paints read-only text, shrinking, wrapping and cutting it to the label's rectangle.
 * Setters store a value and ask for a repaint; nothing laid out is kept, so drawRect works it all
 * out again at each paint. There the font is settled first, then the number of lines it allows,
 * then the lines themselves, because each step depends on the one before. sizeThatFits shares the
 * line breaking but measures with the font as set, before any shrinking. The fitting code counts
 * in pixel sizes, which changeEvent makes sure the font has.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Legibility.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Rounds to whole pixels, so 12.5 becomes 13, and never goes below 1, as Qt takes no pixel size of
// 0 or less.
QFont fontOfSize(double size, bool bold, bool italic)
{
    QFont font = QApplication::font();
    // Point sizes on this platform are logical pixels, not typographic points.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

Qt::TextElideMode elideMode(LineBreakMode mode)
{
    // The names count from opposite ends: cutting the head puts the ellipsis on the left. The
    // wrapping and clipping modes get no ellipsis, so a last line that is too wide stays whole.
    switch (mode) {
    case LineBreakMode::HeadTruncation: return Qt::ElideLeft;
    case LineBreakMode::MiddleTruncation: return Qt::ElideMiddle;
    case LineBreakMode::TailTruncation: return Qt::ElideRight;
    case LineBreakMode::WordWrap:
    case LineBreakMode::CharacterWrap:
    case LineBreakMode::Clip: break;
    }
    return Qt::ElideNone;
}

// The lines the text breaks into at `width`; the last one cut as the mode says when text is
// left over. `maxLines` 0 means no limit.
QStringList breakLines(const QString& text, const QFont& font, double width, int maxLines, LineBreakMode mode)
{
    const QFontMetricsF metrics(font);
    // A single line never reaches the text layout: newlines turn into spaces, and a width of 0
    // leaves the text uncut, which sizeThatFits uses to measure its full length.
    if (maxLines == 1) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const Qt::TextElideMode elide = elideMode(mode);
        if (elide != Qt::ElideNone && width > 0 && metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, elide, width);
        return {line};
    }
    QStringList lines;
    QString laidOut = text;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one
    // character, so the layout's positions still hold in the original text, from which the parts
    // are taken.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(mode == LineBreakMode::CharacterWrap ? QTextOption::WrapAnywhere
                                                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int restStart = -1;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Without a width the line is made so long that in practice only the text's own newlines
        // break it.
        line.setLineWidth(width > 0 ? width : 1e6);
        // With a limit of 3 and text for 5 lines, two are taken as laid out and the third starts
        // here, taking the remainder. Text that ends sooner leaves restStart at -1, and nothing is
        // added after the loop.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            restStart = line.textStart();
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        while (part.endsWith(QLatin1Char('\n')) || part.endsWith(QLatin1Char(' ')))
            part.chop(1);
        lines.append(part);
    }
    layout.endLayout();
    if (restStart >= 0) {
        // The last permitted line takes whatever is left, cut to fit.
        QString rest = text.mid(restStart).trimmed();
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const Qt::TextElideMode elide = elideMode(mode);
        if (elide != Qt::ElideNone && width > 0 && metrics.horizontalAdvance(rest) > width)
            rest = metrics.elidedText(rest, elide == Qt::ElideLeft ? Qt::ElideRight : elide, width);
        lines.append(rest);
    }
    return lines;
}

// The lines a label's height holds at `font`; the last may let its descent hang over the edge,
// where only the tails of a few letters go.
int linesThatFit(const QFont& font, double height)
{
    const QFontMetricsF metrics(font);
    // With a line height of 20 and a descent of 4, a height of 36 holds (36 + 4) / 20 = 2 lines
    // and a height of 35 holds 1. Even a label too low for one line gets one.
    return std::max(1, int(std::floor((height + metrics.descent()) / metrics.height())));
}

} // namespace

QFont systemFontOfSize(double size) { return fontOfSize(size, false, false); }
QFont boldSystemFontOfSize(double size) { return fontOfSize(size, true, false); }
QFont italicSystemFontOfSize(double size) { return fontOfSize(size, false, true); }
double labelFontSize() { return 17; }

struct Label::Private {
    QString text;
    QColor textColor = Qt::black;
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1;
    LineBreakMode lineBreakMode = LineBreakMode::TailTruncation;
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    QColor shadowColor;
    Size shadowOffset = Size(0, -1);
    QColor highlightedTextColor;
    bool highlighted = false;

    // The font a single line is drawn in, smaller when the label shrinks text to fit.
    QFont fittedFont(QFont f, double width) const
    {
        if (!adjustsFontSizeToFitWidth || numberOfLines != 1 || width <= 0)
            return f;
        // A minimum of 9.5 stops the shrinking at 10, and an unset one at 1. Text still too wide
        // at that size is left for breakLines to cut.
        const int floor = std::max(1, int(std::ceil(minimumFontSize)));
        while (f.pixelSize() > floor && QFontMetricsF(f).horizontalAdvance(text) > width)
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    }

    // How many lines the label draws at `font` in `size`.
    int allowedLines(const QFont& font, const Size& size) const
    {
        // A single line is drawn however low the label is. Otherwise the height has the last word:
        // 3 lines asked for where 2 fit gives 2.
        if (numberOfLines == 1)
            return 1;
        const int fit = linesThatFit(font, size.height());
        return numberOfLines == 0 ? fit : std::min(numberOfLines, fit);
    }

    // A text of several lines that its lines would not hold is drawn up to a quarter smaller
    // first (an address and the reason beside it, say), before its last line is cut.
    QFont fittedLinesFont(QFont f, const Size& size) const
    {
        if (numberOfLines == 1 || size.width() <= 0)
            return f;
        // The highest of the three limits holds: 17 pixels may shrink to 13 (12.75 rounded up), or
        // just to 15 if that is the minimum size. This does not depend on
        // adjustsFontSizeToFitWidth.
        const int floor = std::max({1, int(std::ceil(minimumFontSize)), int(std::ceil(f.pixelSize() * 0.75))});
        // Each pixel less helps twice, as the text wraps into fewer lines and the height may hold
        // more. The limit of 0 makes breakLines count all the lines the text needs.
        while (f.pixelSize() > floor
               && breakLines(text, f, size.width(), 0, lineBreakMode).size() > allowedLines(f, size))
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    }
};

Label::Label(const Rect& frame, QWidget* parent)
    : View(frame, parent)
    , d(std::make_unique<Private>())
{
    // Captions let touches through to what lies under them.
    setUserInteractionEnabled(false);
    setFont(systemFontOfSize(labelFontSize()));
}

Label::~Label() = default;

QString Label::text() const { return d->text; }

void Label::setText(const QString& text)
{
    d->text = text;
    update();
}

// A font set in points reports a pixel size of -1, which would end the shrinking loops at once. It
// is set again with the same number in pixels, and the FontChange that follows finds a positive
// size and goes on to the repaint.
void Label::changeEvent(QEvent* event)
{
    View::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    if (font().pixelSize() <= 0) {
        // Comes back here with the size in pixels.
        QFont inPixels = font();
        inPixels.setPixelSize(std::max(1, int(std::lround(inPixels.pointSizeF()))));
        setFont(inPixels);
        return;
    }
    update();
}

QColor Label::textColor() const { return d->textColor; }

void Label::setTextColor(const QColor& colour)
{
    d->textColor = colour;
    update();
}

TextAlignment Label::textAlignment() const { return d->alignment; }

void Label::setTextAlignment(TextAlignment alignment)
{
    d->alignment = alignment;
    update();
}

int Label::numberOfLines() const { return d->numberOfLines; }

void Label::setNumberOfLines(int lines)
{
    // Negative counts become 0, which leaves the number of lines to the height.
    d->numberOfLines = std::max(0, lines);
    update();
}

LineBreakMode Label::lineBreakMode() const { return d->lineBreakMode; }

void Label::setLineBreakMode(LineBreakMode mode)
{
    d->lineBreakMode = mode;
    update();
}

bool Label::adjustsFontSizeToFitWidth() const { return d->adjustsFontSizeToFitWidth; }

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    d->adjustsFontSizeToFitWidth = adjusts;
    update();
}

double Label::minimumFontSize() const { return d->minimumFontSize; }

void Label::setMinimumFontSize(double size)
{
    d->minimumFontSize = size;
    update();
}

QColor Label::shadowColor() const { return d->shadowColor; }

void Label::setShadowColor(const QColor& colour)
{
    d->shadowColor = colour;
    update();
}

Size Label::shadowOffset() const { return d->shadowOffset; }

void Label::setShadowOffset(const Size& offset)
{
    d->shadowOffset = offset;
    update();
}

QColor Label::highlightedTextColor() const { return d->highlightedTextColor; }

void Label::setHighlightedTextColor(const QColor& colour)
{
    d->highlightedTextColor = colour;
    update();
}

bool Label::isHighlighted() const { return d->highlighted; }

void Label::setHighlighted(bool highlighted)
{
    d->highlighted = highlighted;
    update();
}

Size Label::sizeThatFits(const Size& size) const
{
    if (d->text.isEmpty())
        return Size(0, 0);
    const QFontMetricsF metrics(font());
    // A single line is measured at its full length, whatever width is offered. Several lines wrap
    // at the offered width, but the offered height does not limit them.
    const double width = d->numberOfLines == 1 ? 0 : size.width();
    const QStringList lines = breakLines(d->text, font(), width, d->numberOfLines, d->lineBreakMode);
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounded up so that a label given this size is not a fraction too small: three lines of 20.4
    // make 61.2 and ask for 62.
    return Size(std::ceil(widest), std::ceil(metrics.height() * lines.size()));
}

void Label::drawRect(QPainter& painter, const Rect& rect)
{
    View::drawRect(painter, rect);
    if (d->text.isEmpty())
        return;
    // At most one of the two fittings changes the font: the inner one acts on single-line labels,
    // the outer one on the rest.
    const QFont font = d->fittedLinesFont(d->fittedFont(this->font(), rect.width()), rect.size());
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();
    // Lines that would fall below the bottom edge are not drawn; the last one shown is cut.
    const int maxLines = d->allowedLines(font, rect.size());
    const QStringList lines = breakLines(d->text, font, rect.width(), maxLines, d->lineBreakMode);

    // The block of lines sits in the middle of the label's height.
    double y = rect.top() + (rect.height() - lineHeight * lines.size()) / 2;
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor colour = d->textColor;
    // A highlighted label keeps its colour as set, whatever lies behind it. Otherwise the colour
    // is adjusted for this paint alone, and only when a backdrop is found.
    if (d->highlighted) {
        if (d->highlightedTextColor.isValid())
            colour = d->highlightedTextColor;
    } else if (const std::optional<Backdrop> backdrop = backdropBehind(*this)) {
        colour = legibleTextColor(colour, *backdrop);
    }
    for (const QString& line : lines) {
        // Each line is aligned by its own width: 60 in a label of 100 starts at 20 when centred
        // and at 40 when set right. A line wider than the label gets a negative offset and starts
        // left of it.
        const double w = metrics.horizontalAdvance(line);
        double x = rect.left();
        if (d->alignment == TextAlignment::Center)
            x += (rect.width() - w) / 2;
        else if (d->alignment == TextAlignment::Right)
            x += rect.width() - w;
        // drawText places text by its baseline, while y is the top of the line.
        const QPointF baseline(x, y + metrics.ascent());
        // Drawn before the text so that the letters cover it; the default offset shows it one
        // pixel above them.
        if (d->shadowColor.isValid() && !d->highlighted) {
            painter.setPen(d->shadowColor);
            painter.drawText(baseline + QPointF(d->shadowOffset.width(), d->shadowOffset.height()), line);
        }
        painter.setPen(colour);
        painter.drawText(baseline, line);
        y += lineHeight;
    }
}

} // namespace ui
