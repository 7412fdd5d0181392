/*
 * Keeps a stack of screens and shows the topmost one's view between a navigation bar and a
 * toolbar. Pushes, pops and replacements change m_stack first and then, once the view is loaded,
 * go through transition, which refreshes the bars, swaps the views, pairs the begin and end of the
 * screens' appearance and deletes those that left. Before the view is loaded only the stack
 * changes, and loadView picks up whatever is on top. m_transitioning keeps layoutChildren off the
 * top view's frame while a slide runs.
 */
#include "platform/ui/NavigationController.h"

#include "platform/foundation/MainThread.h"
#include "platform/ui/Application.h"

namespace ui {

namespace {
constexpr double kBarHeight = 44;
}

// Hands its layout back to the controller, so the bars and the content are placed again whenever
// the container is laid out.
class NavigationContainerView : public View {
public:
    NavigationContainerView(const Rect& frame, std::function<void()> layout)
        : View(frame)
        , m_layout(std::move(layout))
    {
    }

protected:
    void layoutSubviews() override
    {
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};

NavigationController::NavigationController(ViewController* root)
{
    if (root) {
        root->setParent(this);
        root->setParentViewController(this);
        m_stack.append(root);
    }
}

NavigationController::~NavigationController()
{
    // The stack holds weak pointers, so a screen already destroyed elsewhere is skipped. Deleting
    // here, ahead of QObject's own deletion of children, lets the screens go while the
    // controller's members still exist.
    for (auto& c : m_stack)
        if (c)
            delete c.data();
}

void NavigationController::loadView()
{
    auto* container = new NavigationContainerView(Screen::mainScreen().applicationFrame(), [this] { layoutChildren(); });
    container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    container->setBackgroundColor(Qt::white);
    // This comes before refreshBars and layoutChildren, which return early while isViewLoaded is
    // false.
    setView(container);
    m_content = new View(Rect(), container);
    m_content->setBackgroundColor(Qt::white);
    m_bar = new NavigationBar(Rect(), container);
    m_bar->onBack = [this] { popViewControllerAnimated(true); };
    m_toolbar = new Toolbar(Rect(), container);
    m_toolbar->setHidden(m_toolbarHidden);
    if (ViewController* top = topViewController()) {
        m_content->addSubview(top->view());
        top->view()->show();
    }
    refreshBars();
    layoutChildren();
}

NavigationBar* NavigationController::navigationBar()
{
    // Called for its effect of loading the view, since loadView is what creates the bar.
    view();
    return m_bar;
}

Toolbar* NavigationController::toolbar()
{
    view();
    return m_toolbar;
}

QList<ViewController*> NavigationController::viewControllers() const
{
    QList<ViewController*> list;
    for (const auto& c : m_stack)
        if (c)
            list.append(c);
    return list;
}

ViewController* NavigationController::topViewController() const
{
    // Searches from the end, past entries whose screen has been destroyed.
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    // A modal screen over the whole controller wins over one shown by the top screen.
    if (modalViewController())
        return modalViewController();
    if (top && top->modalViewController())
        return top->modalViewController();
    return top;
}

QList<ViewController*> NavigationController::appearanceChildren() const
{
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

ViewController* NavigationController::rotationTarget()
{
    // The question is passed on, so with nested containers the answer comes from the innermost
    // screen rather than from this controller.
    if (modalViewController())
        return modalViewController()->rotationTarget();
    if (ViewController* top = topViewController())
        return top->rotationTarget();
    return this;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_navigationBarHidden = hidden;
    if (isViewLoaded()) {
        m_bar->setHidden(hidden);
        layoutChildren();
    }
}

void NavigationController::setToolbarHidden(bool hidden, bool)
{
    m_toolbarHidden = hidden;
    if (isViewLoaded()) {
        // The toolbar can't simply follow the flag: a top screen with hidesBottomBarWhenPushed
        // keeps it hidden even when hidden is false, and refreshBars weighs both.
        refreshBars();
        layoutChildren();
    }
}

void NavigationController::refreshBars()
{
    if (!isViewLoaded())
        return;
    ViewController* top = topViewController();
    ViewController* below = nullptr;
    const auto controllers = viewControllers();
    // With screens A, B and C this is B, whose item names the back button. With a single screen it
    // stays null and the bar gets no back button.
    if (controllers.size() >= 2)
        below = controllers.at(controllers.size() - 2);
    m_bar->showItems(top ? top->navigationItem() : nullptr, below ? below->navigationItem() : nullptr);
    m_bar->setHidden(m_navigationBarHidden);
    const bool hideToolbar = m_toolbarHidden || (top && top->hidesBottomBarWhenPushed());
    m_toolbar->setItems(top ? top->toolbarItems() : QList<BarButtonItemRef>());
    m_toolbar->setHidden(hideToolbar);
    // Runs after the hidden flags are set, because the content's height depends on which bars are
    // showing.
    layoutChildren();
}

void NavigationController::layoutChildren()
{
    if (!isViewLoaded())
        return;
    const Rect b(QPointF(0, 0), view()->frame().size());
    // top and bottom bound the content. In a view 320 by 460 with both bars shown and opaque, the
    // content starts at 44 and is 372 high; with the toolbar hidden it is 416 high.
    double top = 0, bottom = b.height();
    m_bar->setFrame(Rect(0, 0, b.width(), kBarHeight));
    // A translucent bar lies over the content instead of above it.
    if (!m_bar->isHidden() && !m_bar->isTranslucent())
        top = kBarHeight;
    m_toolbar->setFrame(Rect(0, b.height() - kBarHeight, b.width(), kBarHeight));
    if (!m_toolbar->isHidden() && !m_toolbar->isTranslucent())
        bottom -= kBarHeight;
    m_content->setFrame(Rect(0, top, b.width(), bottom - top));
    m_bar->raise();
    m_toolbar->raise();
    // During a slide the animation owns the top view's frame, and setting it here would make the
    // screen jump to its end position.
    if (!m_transitioning)
        if (ViewController* c = topViewController())
            c->view()->setFrame(Rect(0, 0, b.width(), bottom - top));
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    TD_ASSERT_MAIN_THREAD();
    if (!controller)
        return;
    // Read before the append, which makes the new screen the top one.
    ViewController* from = topViewController();
    controller->setParent(this);
    controller->setParentViewController(this);
    m_stack.append(controller);
    if (!isViewLoaded())
        return;
    transition(from, controller, animated, true, {});
}

ViewController* NavigationController::popViewControllerAnimated(bool animated)
{
    TD_ASSERT_MAIN_THREAD();
    const auto controllers = viewControllers();
    // The last screen can't be popped; the caller gets null and the stack stays as it is.
    if (controllers.size() < 2)
        return nullptr;
    ViewController* top = controllers.last();
    m_stack.removeLast();
    if (isViewLoaded())
        transition(top, topViewController(), animated, false, {top});
    else
        top->deleteLater();
    return top;
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    const auto controllers = viewControllers();
    const int index = int(controllers.indexOf(controller));
    // An unknown screen, or one already on top, leaves nothing to pop.
    if (index < 0 || index == controllers.size() - 1)
        return {};
    // From A, B, C, D back to B, the popped screens are C and D, the slide starts from D, and the
    // stack becomes A, B.
    const QList<ViewController*> popped = controllers.mid(index + 1);
    ViewController* from = controllers.last();
    m_stack.clear();
    for (int i = 0; i <= index; ++i)
        m_stack.append(controllers.at(i));
    if (isViewLoaded()) {
        transition(from, controller, animated, false, popped);
    } else {
        for (ViewController* c : popped)
            c->deleteLater();
    }
    return popped;
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    const auto controllers = viewControllers();
    if (controllers.isEmpty())
        return {};
    return popToViewController(controllers.first(), animated);
}

void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated)
{
    // The old top and the screens missing from the new list have to be found before the stack is
    // cleared.
    ViewController* from = topViewController();
    QList<ViewController*> dropped;
    for (ViewController* c : viewControllers())
        if (!controllers.contains(c))
            dropped.append(c);
    m_stack.clear();
    for (ViewController* c : controllers) {
        c->setParent(this);
        c->setParentViewController(this);
        m_stack.append(c);
    }
    // When the top screen stays the same there is no transition to delete the dropped screens, so
    // the else branch does it, as it does before the view is loaded.
    if (isViewLoaded() && from != topViewController())
        transition(from, topViewController(), animated, true, dropped);
    else
        for (ViewController* c : dropped)
            c->deleteLater();
}

void NavigationController::transition(ViewController* from, ViewController* to, bool animated, bool forward,
                                      const QList<ViewController*>& toDelete)
{
    // Sampled once and handed to finish, so an appearance is ended exactly when it was begun here,
    // even if visibility changes during the slide.
    const bool onScreen = isAppeared() || view()->isVisible();
    if (to && m_delegate)
        m_delegate->navigationControllerWillShowViewController(*this, *to, animated);
    // Comes before the area is measured: the new top screen may hide or show the toolbar, which
    // changes the content's size.
    refreshBars();
    const Rect area(QPointF(0, 0), m_content->frame().size());
    View* toView = to ? to->view() : nullptr;
    // The screen that goes under (or away) takes no more keys; the one on top takes them.
    if (from && from != to && from->isViewLoaded())
        from->view()->setCovered(true);
    if (toView) {
        toView->setCovered(false);
        m_content->addSubview(toView);
        toView->setFrame(area);
        toView->show();
    }
    if (onScreen) {
        if (from)
            from->beginAppearance(false, animated);
        if (to)
            to->beginAppearance(true, animated);
    }
    // A slide ends on a later turn of the event loop, by when some of these screens may be gone;
    // weak pointers let finish skip them.
    QPointer<ViewController> fromRef = from, toRef = to;
    QList<QPointer<ViewController>> deleting;
    for (ViewController* c : toDelete)
        deleting.append(c);
    // The closing half of the transition, run at once without animation or when the slide
    // completes. Screens are deleted only after endAppearance, so a leaving screen still hears
    // that it has gone.
    const auto finish = [this, fromRef, toRef, animated, onScreen, deleting] {
        m_transitioning = false;
        if (fromRef && fromRef != toRef && fromRef->isViewLoaded())
            fromRef->view()->hide();
        if (onScreen) {
            if (fromRef)
                fromRef->endAppearance(animated);
            if (toRef)
                toRef->endAppearance(animated);
        }
        for (const auto& c : deleting)
            if (c)
                c->deleteLater();
        if (toRef && m_delegate)
            m_delegate->navigationControllerDidShowViewController(*this, *toRef, animated);
    };
    // With nothing to slide from or to, the change completes within this call and m_transitioning
    // is not set.
    if (!animated || View::animationsInstant() || !from || !toView) {
        finish();
        return;
    }
    // Slide: the new screen comes in from the right when pushed, the old one leaves to the
    // right when popped.
    m_transitioning = true;
    View* fromView = from->view();
    const double w = area.width();
    if (forward) {
        toView->setFrame(area.translated(w, 0));
        toView->raise();
    } else {
        // At width 320 the revealed screen moves from about -106.7 to 0 beneath the old one, which
        // goes from 0 to 320. A push mirrors this: the new screen comes from 320 while the old one
        // drifts to -106.7.
        toView->setFrame(area.translated(-w / 3, 0));
        fromView->raise();
    }
    View::animate(0.3, [=] {
        toView->setFrame(area);
        fromView->setFrame(area.translated(forward ? -w / 3 : w, 0));
    }, [finish, fromView = QPointer<View>(fromView), area](bool) {
        // The old view goes back to the content area, so it isn't left shifted aside while its
        // screen stays in the stack.
        if (fromView)
            fromView->setFrame(area);
        finish();
    });
}

} // namespace ui
