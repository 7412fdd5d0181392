#pragma once
// The recorder's level meter: a row of segments, one for every 6 dB above -48 dBFS, green,
// then yellow, then red.
#include "platform/ui/View.h"

class MeterView : public ui::View {
    Q_OBJECT
public:
    // A meter made in code has a clear background.
    explicit MeterView(const ui::Rect& frame = ui::Rect(), QWidget* parent = nullptr);
    ~MeterView() override;

    // In dB relative to full scale; -48 shows nothing.
    double m_level() const { return m_levelValue; }
    void setM_level(double level) { m_levelValue = level; }

    // The segments a level lights: segment i is lit when the level is above 6 i - 48 dB.
    static int litSegments(double level);
    // The picture of segment i.
    static QString segmentImageName(int segment);

protected:
    void drawRect(QPainter& painter, const ui::Rect& rect) override;

private:
    double m_levelValue = -48.0;
};
