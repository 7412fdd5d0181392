#pragma once
// One language row of the language pickers: the flag, the language's name and, where speech
// is offered for it, the speech icon. Always 320 by 44 points.
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <QString>

class SelectLangView : public ui::View {
    Q_OBJECT
public:
    static constexpr double kViewWidth = 320.0;
    static constexpr double kViewHeight = 44.0;
    static double viewWidth() { return kViewWidth; }
    static double viewHeight() { return kViewHeight; }

    // The frame given is replaced by (0, 0, 320, 44).
    explicit SelectLangView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // The language's code: not drawn, read when the choice is stored.
    const QString& abbrString() const { return m_abbrString; }
    void setAbbrString(const QString& abbr) { m_abbrString = abbr; }
    const graphics::Image& image() const { return m_image; }
    void setImage(const graphics::Image& image);
    const graphics::Image& imageSound() const { return m_imageSound; }
    void setImageSound(const graphics::Image& image);

protected:
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    QString m_title;
    QString m_abbrString;
    graphics::Image m_image;
    graphics::Image m_imageSound;
};
