#pragma once
// The floating panel a reading screen shows a translation in: a dark-grey frame with a title
// bar, moved by dragging its frame and resized from its bottom-right corner; the inner view
// (the screen's TranslationTextView) fills the rest. The screen that holds it owns the panel's
// buttons and fades it in and out.
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <QPointer>

namespace ui {
class Button;
}

// The text view inside the panel; a kind of its own so that screens can name it.
class TranslationTextView : public ui::TextView {
    Q_OBJECT
public:
    using ui::TextView::TextView;
};

class TranslationView : public ui::View {
    Q_OBJECT
public:
    // The panel's own strips, in points: the title bar, the sides, the bottom strip; and the
    // smallest size a resize leaves.
    static constexpr double kTitleBarHeight = 18;
    static constexpr double kSideWidth = 1;
    static constexpr double kBottomStripHeight = 20;
    static constexpr double kCornerSize = 18;
    static constexpr double kMinimumWidth = 100;
    static constexpr double kMinimumHeight = 80;

    explicit TranslationView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    // The panel as the reading screens place it: `top` points down, across `root` with a margin,
    // holding its text view.
    struct Placed {
        TranslationView* panel = nullptr;
        TranslationTextView* text = nullptr;
    };
    static Placed placeIn(ui::View* root, double top);
    ~TranslationView() override;

    ui::View* contentView() const { return m_contentView; }
    // Adds `view` to the panel (which owns it from then on) and lays it out at once.
    void setContentView(ui::View* view);
    void setFrame(const ui::Rect& frame) override;

    // The two buttons a screen usually gives the panel, in the bottom strip: close at the left,
    // add at the right. The panel owns them; the screen binds their actions.
    struct Buttons {
        ui::Button* close = nullptr;
        ui::Button* add = nullptr;
    };
    Buttons addCloseAndAddButtons();

protected:
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const ui::Rect& rect) override;
    void touchesBegan(const QList<ui::Touch>& touches) override;
    void touchesMoved(const QList<ui::Touch>& touches) override;

private:
    void layoutContentView();

    QPointer<ui::View> m_contentView;
    ui::Point touchStart;
    bool isResizing = false;
};
