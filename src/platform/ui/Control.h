#pragma once
// A view that reports touches and value changes to its targets (buttons, switches, sliders,
// segmented controls, text fields).
#include "platform/ui/View.h"

#include <QPointer>
#include <functional>
#include <vector>

namespace ui {

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

class Control : public View {
    Q_OBJECT
public:
    using View::View;

    // `owner` ends the registration when it is destroyed (the platform's target).
    void addTarget(QObject* owner, std::function<void(Control& sender)> action, unsigned events);
    void removeTargets(QObject* owner);

    // Enabled is QWidget's own (isEnabled, setEnabled): a disabled control lets touches
    // through to what lies below it.
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    // Runs the actions registered for the events, as a touch or an edit would.
    void sendActionsForControlEvents(unsigned events);

    // Where the last touch of this control was, in `view`'s coordinates: an action that must
    // know which row's button was tapped asks this (the platform hands the touch's event).
    Point lastTouchLocationInView(const View* view) const;

protected:
    bool event(QEvent* event) override;
    // Subclasses that look or act otherwise when disabled follow EnabledChange here.
    void changeEvent(QEvent* event) override;

private:
    struct Target {
        QPointer<QObject> owner;
        bool hasOwner;
        std::function<void(Control&)> action;
        unsigned events;
    };
    std::vector<Target> m_targets;
    bool m_selected = false;
    bool m_highlighted = false;
    QPointF m_lastTouchGlobal;
};

} // namespace ui
