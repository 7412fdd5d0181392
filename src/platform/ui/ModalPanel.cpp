#include "platform/ui/ModalPanel.h"

#include <QFontMetricsF>
#include <cmath>

namespace ui::detail {

double panelTextHeight(const QString& text, const QFont& font, double width)
{
    return std::ceil(QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), kPanelTextFlags, text).height());
}

int appendPanelButton(View& panel, QList<AlertButton*>& buttons, const QString& title, AlertButton::Role role,
                      std::function<void(int)> tapped)
{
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
        if (self && overlay)
            overlay->close();
    };
    if (animated && !View::animationsInstant() && overlay)
        View::animate(0.2, [overlay] { overlay->setAlpha(0); }, [finish](bool) { finish(); });
    else
        finish();
}

} // namespace ui::detail
