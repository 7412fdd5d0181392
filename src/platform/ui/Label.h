#pragma once
// A line or a few lines of read-only text, as the screens' captions, titles and row details.
#include "platform/ui/View.h"

#include <QFont>
#include <memory>

namespace ui {

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

enum class LineBreakMode {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    HeadTruncation = 3,
    TailTruncation = 4,
    MiddleTruncation = 5,
};

// The system font at a size in points (a point is a logical pixel on this desktop).
QFont systemFontOfSize(double size);
QFont boldSystemFontOfSize(double size);
QFont italicSystemFontOfSize(double size);
// The size the screens get when they name none.
double labelFontSize();

class Label : public View {
    Q_OBJECT
public:
    explicit Label(const Rect& frame = Rect(), QWidget* parent = nullptr);
    ~Label() override;

    QString text() const;
    void setText(const QString& text);
    // The font is QWidget's own (font, setFont), the system font to begin with; one given in
    // points is drawn at as many pixels.
    // On a screen laid on a theme's picture, a colour that would not read on what lies under
    // the label is drawn lighter or darker, until it does (Legibility.h); textColor() stays as set.
    QColor textColor() const;
    void setTextColor(const QColor& colour);
    TextAlignment textAlignment() const;
    void setTextAlignment(TextAlignment alignment);
    // 0 means as many lines as the height holds.
    int numberOfLines() const;
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const;
    void setLineBreakMode(LineBreakMode mode);

    // Single-line labels only: a text too wide is drawn smaller, down to the minimum size,
    // before it is cut.
    bool adjustsFontSizeToFitWidth() const;
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumFontSize() const;
    void setMinimumFontSize(double size);

    // No shadow unless a colour is set.
    QColor shadowColor() const;
    void setShadowColor(const QColor& colour);
    Size shadowOffset() const;
    void setShadowOffset(const Size& offset);

    // A selected table row shows its labels in the highlighted colour.
    QColor highlightedTextColor() const;
    void setHighlightedTextColor(const QColor& colour);
    bool isHighlighted() const;
    void setHighlighted(bool highlighted);

    Size sizeThatFits(const Size& size) const override;

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;
    void changeEvent(QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ui
