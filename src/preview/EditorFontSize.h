#pragma once
// The font the text editors show their text in, and the steps of its size that a person asks
// for over the text: a pinch on a touchpad, Ctrl with the wheel, Ctrl with + or -.
#include <QFont>
#include <QObject>
#include <QPointer>

namespace ui {
class TextView;
}

namespace preview {

// The font named by kFontNameKey at kFontSizeKey typographic points, the unit the previewer's
// pages give the same setting in, so that one setting reads at one size on every screen.
QFont editorFontFromSettings();

// The logical pixels a page gives `points` typographic points (a point is 1/72 inch, a page's
// pixel 1/96 inch), for views that take sizes only in pixels.
int pixelsOfPoints(int points);

// Steps kFontSizeKey for one text view, one point per step and only within the sizes the font
// screen offers, and gives the view the new font. Lives as long as the view.
class EditorFontSizeSteps : public QObject {
public:
    explicit EditorFontSizeSteps(ui::TextView* view);

    // One point larger (a positive direction) or smaller; nothing past either end.
    void step(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);

    QPointer<ui::TextView> m_view;
    // The wheel turned with Ctrl but not yet by a whole notch: touchpads send it in slivers.
    int m_pendingWheelAngle = 0;
};

} // namespace preview
