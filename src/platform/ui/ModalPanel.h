#pragma once
// What alerts and action sheets share: their buttons, the click that dismisses them, and the
// overlay that fades out with them. A panel here is an AlertView or an ActionSheet: a view with
// isVisible() true from being shown until its dismissal starts, and
// dismissWithClickedButtonIndex(int, bool).
#include "platform/ui/AlertView.h"

#include <QList>
#include <QPointer>
#include <functional>

class QPainter;

namespace ui::detail {

// A panel's title and message: centred lines broken between words, and inside a word (a path,
// an address) only where it alone is wider than the panel, so no text runs past its edges.
// The height `text` takes so broken at `width`, and its drawing at the top of `place`.
double panelTextHeight(const QString& text, const QFont& font, double width);
void drawPanelText(QPainter& painter, const QRectF& place, const QString& text, const QFont& font);

// Adds a button with the next index to `buttons` and to `panel`'s subviews; a tap on it is
// passed to `tapped` with that index. Returns the index.
int appendPanelButton(View& panel, QList<AlertButton*>& buttons, const QString& title, AlertButton::Role role,
                      std::function<void(int)> tapped);

// The title of the button at `buttonIndex`; null when there is none.
QString panelButtonTitle(const QList<AlertButton*>& buttons, int buttonIndex);

// A tap on a visible panel's button: `clicked` reports it, then the panel dismisses itself
// with that index, unless it went or was dismissed meanwhile.
template <class Panel>
void clickPanelButton(Panel& panel, int buttonIndex, const std::function<void()>& clicked)
{
    if (!panel.isVisible())
        return;
    QPointer<Panel> self = &panel;
    clicked();
    if (self && self->isVisible())
        self->dismissWithClickedButtonIndex(buttonIndex, true);
}

// The start of a visible panel's dismissal: `willDismiss` reports it. True when the dismissal
// goes on: the panel is still there and no one dismissed it meanwhile.
template <class Panel>
[[nodiscard]] bool beginPanelDismissal(Panel& panel, const std::function<void()>& willDismiss)
{
    if (!panel.isVisible())
        return false;
    QPointer<Panel> self = &panel;
    willDismiss();
    return self && self->isVisible();
}

// The end of a dismissal: `overlay` fades out (at once when not animated), hides, `didDismiss`
// reports it, and the overlay closes with the panel on it. Nothing happens once `panel` has
// gone; a panel deleted by `didDismiss` has closed the overlay itself.
void finishPanelDismissal(View& panel, const QPointer<ModalOverlay>& overlay, bool animated,
                          const std::function<void()>& didDismiss);

} // namespace ui::detail
