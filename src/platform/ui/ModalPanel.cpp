/*
 * Measures and draws the text of panels, numbers their buttons and carries out the end of their
 * dismissal. Measuring and drawing share one line-breaking routine, so a height measured at a
 * width holds for text drawn at that width and font. A button's index is its position in the list,
 * which both the tap and the title lookup rely on.
 */
#include "platform/ui/ModalPanel.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace ui::detail {

namespace {

// Lays `text` out in `layout` at `width`; returns its height.
double layOutPanelText(QTextLayout& layout, const QString& text, const QFont& font, double width)
{
    QString laidOut = text;
    // QTextLayout does not start a new line at a plain newline character, but it does at a line
    // separator.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laidOut);
    layout.setFont(font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

double panelTextHeight(const QString& text, const QFont& font, double width)
{
    QTextLayout layout;
    return std::ceil(layOutPanelText(layout, text, font, width));
}

void drawPanelText(QPainter& painter, const QRectF& place, const QString& text, const QFont& font)
{
    QTextLayout layout;
    layOutPanelText(layout, text, font, place.width());
    painter.save();
    painter.setClipRect(place.adjusted(-2, 0, 2, 2));
    layout.draw(&painter, place.topLeft());
    painter.restore();
}

int appendPanelButton(View& panel, QList<AlertButton*>& buttons, const QString& title, AlertButton::Role role,
                      std::function<void(int)> tapped)
{
    // Taken before the append, so the first button gets 0 and the index matches its place.
    const int index = int(buttons.size());
    auto* button = new AlertButton(title, index, role);
    button->addTarget(&panel, [index, tapped = std::move(tapped)](Control&) { tapped(index); },
                      ControlEventTouchUpInside);
    panel.addSubview(button);
    buttons.append(button);
    return index;
}

QString panelButtonTitle(const QList<AlertButton*>& buttons, int buttonIndex)
{
    if (buttonIndex < 0 || buttonIndex >= buttons.size())
        return QString();
    return buttons.at(buttonIndex)->title();
}

void finishPanelDismissal(View& panel, const QPointer<ModalOverlay>& overlay, bool animated,
                          const std::function<void()>& didDismiss)
{
    const auto finish = [self = QPointer<View>(&panel), overlay, didDismiss] {
        if (!self)
            return;
        if (overlay)
            overlay->hide();
        didDismiss();
        // `didDismiss` may have deleted the panel, so `self` is tested again before the overlay is
        // closed.
        if (self && overlay)
            overlay->close();
    };
    // Without animation, `finish` runs before this function returns; otherwise it waits for the
    // fade of 0.2 seconds.
    if (animated && !View::animationsInstant() && overlay)
        View::animate(0.2, [overlay] { overlay->setAlpha(0); }, [finish](bool) { finish(); });
    else
        finish();
}

} // namespace ui::detail
