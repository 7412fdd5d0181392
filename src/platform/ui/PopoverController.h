#pragma once
// The tablet's popover: a screen shown in a framed box next to the button or area it came
// from; a tap outside closes it.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QObject>
#include <QPointer>

namespace ui {

class PopoverController;

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
};

class PopoverController : public QObject {
    Q_OBJECT
public:
    // Takes the content screen over.
    explicit PopoverController(ViewController* content);
    ~PopoverController() override;

    ViewController* contentViewController() const { return m_content; }
    Size popoverContentSize() const { return m_size; }
    void setPopoverContentSize(const Size& size, bool animated = false);
    bool isPopoverVisible() const;
    // The owner clears the delegate before it goes.
    void setDelegate(PopoverControllerDelegate* delegate) { m_delegate = delegate; }

    void presentPopoverFromRect(const Rect& rect, View* inView, unsigned arrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(const BarButtonItem* item, unsigned arrowDirections, bool animated);
    // Closing by code does not ask or tell the delegate, as on the platform.
    void dismissPopoverAnimated(bool animated);

private:
    void dismissByTapOutside();
    QPointer<ViewController> m_content;
    Size m_size;
    PopoverControllerDelegate* m_delegate = nullptr;
    QPointer<View> m_shield;
    QPointer<View> m_frame;
};

} // namespace ui
