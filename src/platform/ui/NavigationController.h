#pragma once
// A stack of screens under a navigation bar, with a toolbar at the bottom.
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController&, ViewController&, bool animated) {}
    virtual void navigationControllerDidShowViewController(NavigationController&, ViewController&, bool animated) {}
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    // Takes the root screen over.
    explicit NavigationController(ViewController* root = nullptr);
    ~NavigationController() override;

    // The controller takes pushed screens over; popped ones are deleted on a later turn
    // unless the caller takes them back with setParent.
    void pushViewController(ViewController* controller, bool animated);
    ViewController* popViewControllerAnimated(bool animated);
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);
    void setViewControllers(const QList<ViewController*>& controllers, bool animated);

    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    // The modal screen over the top one, if any, else the top one.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar* toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The owner clears the delegate before it goes.
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }

    void loadView() override;
    ViewController* rotationTarget() override;

    // Shows the top screen's items on the bars again (after a screen changed its toolbar items).
    void refreshBars();

protected:
    QList<ViewController*> appearanceChildren() const override;

private:
    void layoutChildren();
    void transition(ViewController* from, ViewController* to, bool animated, bool forward,
                    const QList<ViewController*>& toDelete);

    QList<QPointer<ViewController>> m_stack;
    NavigationBar* m_bar = nullptr;
    Toolbar* m_toolbar = nullptr;
    View* m_content = nullptr;
    bool m_navigationBarHidden = false;
    bool m_toolbarHidden = true;
    NavigationControllerDelegate* m_delegate = nullptr;
    bool m_transitioning = false;
};

} // namespace ui
