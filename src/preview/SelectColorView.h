#pragma once
// One colour of the text palette, drawn as a row of the font screen's colour wheels. The strip
// on its left stays clear so that neighbouring rows read as separate swatches.
#include "platform/ui/View.h"

class SelectColorView : public ui::View {
    Q_OBJECT
public:
    explicit SelectColorView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);

    int colorIndex() const { return m_colorIndex; }
    void setColorIndex(int index);

protected:
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    int m_colorIndex = 0;
};
