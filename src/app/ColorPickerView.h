#pragma once
// The colour picker's face: a preview of the theme with its two sample texts, the control that
// chooses which colour is edited, a hue and saturation matrix with a cross-hair, a brightness
// bar with its marker, and five buttons of fixed colours. A press or a drag on the matrix or
// the bar picks a colour, which the preview shows and the delegate is told of at once.
#include "platform/ui/View.h"

#include <QColor>
#include <QPointer>
#include <QString>

class GradientView;

namespace ui {
class Button;
class ImageView;
class Label;
class SegmentedControl;
class Toolbar;
} // namespace ui

class ColorPickerViewDelegate {
public:
    virtual ~ColorPickerViewDelegate() = default;
    virtual void setText1Color(const QColor& colour) = 0;
    virtual void setText2Color(const QColor& colour) = 0;
    virtual void setBackgroundColor(const QColor& colour) = 0;
};

class ColorPickerView : public ui::View {
    Q_OBJECT
public:
    // Segments of the control: which colour a pick goes to. The background's segment is there
    // only while the custom colour theme is edited.
    enum Segment { Text1Segment = 0, Text2Segment = 1, BackgroundSegment = 2 };

    // Lays out the whole face in a 320 x 460 point area; the matrix and the bar stand where
    // the touch rules expect them.
    explicit ColorPickerView(const ui::Rect& frame = ui::Rect(0, 0, 320, 460), QWidget* parent = nullptr);
    ~ColorPickerView() override;

    // Not owned; the owner clears it before it goes.
    void setDelegate(ColorPickerViewDelegate* delegate) { m_delegate = delegate; }

    float currentHue() const { return m_hue; }         // a fraction of the full circle
    float currentSaturation() const { return m_saturation; }
    float currentBrightness() const { return m_brightness; } // up to about 1.017 at the bar's left end
    ui::Rect colorMatrixFrame() const { return m_colorMatrixFrame; }

    // Sets the current values and moves both markers to them; the preview and the gradient
    // stay, and the delegate hears nothing.
    void setColorShown(const QColor& colour);
    // The colour of the current values, opaque.
    QColor getColorShown() const;

    // The fixed colours: black, blue, green, red, white.
    void clickColor0() { toggleFixColor(0); }
    void clickColor1() { toggleFixColor(1); }
    void clickColor2() { toggleFixColor(2); }
    void clickColor3() { toggleFixColor(3); }
    void clickColor4() { toggleFixColor(4); }
    void toggleFixColor(int index);

    // "#RRGGBB" of the colour's red, green and blue, each limited to 0 to 1.
    static QString hexStringFromColor(const QColor& colour);

    // Outlets.
    GradientView* gradientView() const;
    ui::ImageView* crossHairs() const;
    ui::ImageView* brightnessBar() const;
    ui::View* viewBackground() const;
    ui::ImageView* ivTheme() const;
    ui::Label* labelText1() const;
    ui::Label* labelText2() const;
    ui::SegmentedControl* mTextBackgroundSegmentedControl() const;
    ui::Toolbar* topToolBar() const;
    ui::Label* titleLabel() const;
    ui::Button* colorButton(int index) const;

protected:
    void touchesBegan(const QList<ui::Touch>& touches) override;
    void touchesMoved(const QList<ui::Touch>& touches) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPreview();
    void buildColorButtons();
    void dispatchTouch(const ui::Point& point);
    void pickFromMatrix(const ui::Point& point);
    void pickFromBar(const ui::Point& point);
    // The preview part and the delegate's colour of the selected segment take the colour.
    void applyColor(const QColor& colour);
    double barWidth() const;

    ColorPickerViewDelegate* m_delegate = nullptr;
    float m_hue = 0;
    float m_saturation = 0;
    float m_brightness = 1;
    ui::Rect m_colorMatrixFrame;
    QPointer<GradientView> m_gradientView;
    QPointer<ui::ImageView> m_crossHairs;
    QPointer<ui::ImageView> m_brightnessBar;
    QPointer<ui::View> m_viewBackground;
    QPointer<ui::ImageView> m_ivTheme;
    QPointer<ui::Label> m_labelText1;
    QPointer<ui::Label> m_labelText2;
    QPointer<ui::SegmentedControl> m_segments;
    QPointer<ui::Toolbar> m_topToolBar;
    QPointer<ui::Label> m_titleLabel;
    QList<QPointer<ui::Button>> m_colorButtons;
};
