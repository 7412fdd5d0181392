#include "platform/ui/Control.h"

namespace ui {

void Control::addTarget(QObject* owner, std::function<void(Control&)> action, unsigned events)
{
    m_targets.push_back({owner, owner != nullptr, std::move(action), events});
}

void Control::removeTargets(QObject* owner)
{
    std::erase_if(m_targets, [owner](const Target& t) { return t.hasOwner && t.owner == owner; });
}

void Control::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setUserInteractionEnabled(enabled);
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
    QPointer<Control> self = this;
    for (const auto& t : targets) {
        if (!(t.events & events) || (t.hasOwner && !t.owner))
            continue;
        t.action(*this);
        if (!self)
            return;
    }
}

} // namespace ui
