/*
 * Keeps a list of targets and runs those whose event bits match when an event is sent. It also
 * holds the selected and highlighted flags, and asks for a repaint when they or the enabled state
 * are set. event() notes the mouse position before passing the event on, so it is current during
 * the base class's handling.
 */
#include "platform/ui/Control.h"

#include <QMouseEvent>

namespace ui {

void Control::addTarget(QObject* owner, std::function<void(Control&)> action, unsigned events)
{
    // A QPointer reads null both for no owner and for a destroyed one. The flag tells them apart,
    // so ownerless targets keep running.
    m_targets.push_back({owner, owner != nullptr, std::move(action), events});
}

void Control::removeTargets(QObject* owner)
{
    std::erase_if(m_targets, [owner](const Target& t) { return t.hasOwner && t.owner == owner; });
}

void Control::changeEvent(QEvent* event)
{
    View::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    setUserInteractionEnabled(isEnabled());
    update();
}

void Control::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void Control::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void Control::sendActionsForControlEvents(unsigned events)
{
    // A copy: an action may add or remove targets, or close the screen that owns this control.
    const auto targets = m_targets;
    // An action may delete this control; the loop must then stop before it uses *this again.
    QPointer<Control> self = this;
    for (const auto& t : targets) {
        if (!(t.events & events) || (t.hasOwner && !t.owner))
            continue;
        t.action(*this);
        if (!self)
            return;
    }
}

Point Control::lastTouchLocationInView(const View* view) const
{
    if (!view)
        return m_lastTouchGlobal;
    return view->convertPointFromView(m_lastTouchGlobal, nullptr);
}

bool Control::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        m_lastTouchGlobal = static_cast<QMouseEvent*>(event)->globalPosition();
        break;
    default:
        break;
    }
    return View::event(event);
}

} // namespace ui
