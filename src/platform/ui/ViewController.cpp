/*
 * Runs a screen controller's life: the view is built on first request, appearance calls pass down
 * through child controllers, and one modal screen at a time can lie over it. Presenting and
 * dismissing pair beginAppearance with endAppearance, the second coming when the slide ends, or at
 * once without animation. A presented controller hangs under its presenter by the same parent link
 * that containers use, so a walk up that link can cross from a modal screen into its presenter.
 * The navigation item setters store a value and emit changed().
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

// ---------------------------------------------------------------------------------------
// NavigationItem

void NavigationItem::setTitle(const QString& title)
{
    // Emitted even when the title is the one already held, so a listener must bear repeats.
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(View* view)
{
    m_titleView = view;
    emit changed();
}

void NavigationItem::setPrompt(const QString& prompt)
{
    m_prompt = prompt;
    emit changed();
}

// The unnamed flag is ignored: the item is swapped at once.
void NavigationItem::setLeftBarButtonItem(BarButtonItemRef item, bool)
{
    m_left = std::move(item);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemRef item, bool)
{
    m_right = std::move(item);
    emit changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItemRef item)
{
    m_back = std::move(item);
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    m_hidesBackButton = hides;
    emit changed();
}

// ---------------------------------------------------------------------------------------
// ViewController

namespace {

// What a modal screen presented by `presenter` covers: the view of the outermost container the
// presenter sits in, up to the window or to the modal screen the presenter belongs to.
View* viewUnderModal(ViewController& presenter)
{
    // The climb stops at a parent whose modal is `outer`, since that link is a presentation, not
    // containment. With a tab container T holding navigation N holding P, a modal over P covers
    // T's view.
    ViewController* outer = &presenter;
    for (ViewController* p = outer->parentViewController(); p && p->modalViewController() != outer;
         p = p->parentViewController())
        outer = p;
    return outer->isViewLoaded() ? outer->view() : nullptr;
}

} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Goes before the view, while this controller's members are still alive.
    if (m_modal)
        delete m_modal.data();
    delete m_view;
}

View* ViewController::view()
{
    TD_ASSERT_MAIN_THREAD();
    // Reached again if the view was destroyed meanwhile: the handler in setView clears m_view, so
    // the next call loads a new view and viewDidLoad runs once more.
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(new View(Screen::mainScreen().applicationFrame()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(View* view)
{
    if (m_view == view)
        return;
    // The controller owns its view, so replacing it deletes the old one. Passing null just
    // unloads.
    delete m_view;
    m_view = view;
    // The captured pointer is compared so that the end of an earlier view can't clear a newer one.
    if (m_view)
        connect(m_view, &QObject::destroyed, this, [this, v = m_view] {
            if (m_view == v)
                m_view = nullptr;
        });
}

void ViewController::loadView()
{
    auto* v = new View(Screen::mainScreen().applicationFrame());
    v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(v);
}

QString ViewController::title() const { return m_navigationItem.title(); }

void ViewController::setTitle(const QString& title) { m_navigationItem.setTitle(title); }

NavigationController* ViewController::navigationController() const
{
    // Finds the nearest one above. From a modal screen the walk goes on through the presenter.
    for (ViewController* p = m_parent; p; p = p->parentViewController())
        if (auto* nav = qobject_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

void ViewController::setToolbarItems(const QList<BarButtonItemRef>& items, bool)
{
    m_toolbarItems = items;
    if (auto* nav = navigationController())
        nav->refreshBars();
}

void ViewController::presentModalViewController(ViewController* controller, bool animated)
{
    TD_ASSERT_MAIN_THREAD();
    // A second screen is refused while one is up; it has to be presented by the modal screen
    // itself.
    if (!controller || m_modal)
        return;
    Window* window = Application::sharedApplication().keyWindow();
    m_modal = controller;
    controller->setParent(this);
    controller->setParentViewController(this);
    // Takes the keyboard from the screen below before the new view is loaded and can ask for it.
    if (View* under = viewUnderModal(*this))
        under->setCovered(true);
    View* layer = window ? window->overlayLayer() : nullptr;
    View* v = controller->view();
    const Rect area = window ? window->applicationFrame() : Screen::mainScreen().applicationFrame();
    Rect frame = area;
    // Centres a 540 by 620 sheet, hence the halves 270 and 310. In an area 768 by 1004 at (0, 20)
    // the centre is (384, 522) and the sheet starts at (114, 212).
    if (Application::sharedApplication().layout() == UserInterfaceLayout::Tablet
        && controller->modalPresentationStyle() == ModalPresentationStyle::FormSheet)
        frame = Rect(area.center().x() - 270, area.center().y() - 310, 540, 620);
    if (layer) {
        layer->addSubview(v);
        layer->setHidden(false);
        layer->raise();
    }
    controller->beginAppearance(true, animated);
    // Kept for the completion, when the state is no longer Appeared. A presenter that wasn't on
    // screen gets no disappearance calls.
    const bool wasAppeared = isAppeared();
    if (wasAppeared)
        beginAppearance(false, animated);
    if (animated && !View::animationsInstant()) {
        // Starts one frame height lower: a frame at y 20 and 460 high slides up from y 480.
        v->setFrame(frame.translated(0, frame.height()));
        View::animate(0.3, [v, frame] { v->setFrame(frame); }, [this, controller, animated, wasAppeared](bool) {
            controller->endAppearance(animated);
            if (wasAppeared)
                endAppearance(animated);
        });
    } else {
        v->setFrame(frame);
        controller->endAppearance(animated);
        if (wasAppeared)
            endAppearance(animated);
    }
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    // The platform lets the presented screen dismiss itself: hand it to its presenter.
    if (!m_modal && m_parent && m_parent->modalViewController() == this) {
        m_parent->dismissModalViewControllerAnimated(animated);
        return;
    }
    QPointer<ViewController> modal = m_modal;
    if (!modal)
        return;
    // Cleared before the slide, so a repeated dismissal finds nothing to do.
    m_modal = nullptr;
    if (modal->isViewLoaded())
        modal->view()->setCovered(true); // leaving: its keys are over
    if (View* under = viewUnderModal(*this))
        under->setCovered(false);
    modal->beginAppearance(false, animated);
    // The presenter appears again just when its view is really visible, not when it is itself
    // hidden or off the window.
    const bool shown = m_view && m_view->isVisible();
    if (shown)
        beginAppearance(true, animated);
    const auto finish = [this, modal, animated, shown] {
        if (!modal)
            return;
        modal->endAppearance(animated);
        // Off the overlay at once: it is deleted only later, and the overlay, while it holds a
        // view, stays up over the whole window and takes every tap.
        if (modal->isViewLoaded()) {
            modal->view()->setHidden(true);
            // Off the overlay, the view still belongs to the controller, whose destructor deletes
            // it.
            modal->view()->setParent(nullptr);
        }
        // Deferred because the modal screen may have asked for its own dismissal, and its code is
        // then still on the call stack.
        modal->deleteLater();
        if (shown)
            endAppearance(animated);
        // Another modal screen may still be on the overlay, which then has to stay up.
        if (Window* window = Application::sharedApplication().keyWindow())
            if (window->overlayLayer()->subviews().isEmpty())
                window->overlayLayer()->setHidden(true);
    };
    if (animated && !View::animationsInstant() && modal->isViewLoaded()) {
        View* v = modal->view();
        const Rect from = v->frame();
        View::animate(0.3, [v, from] { v->setFrame(from.translated(0, from.height())); }, [finish](bool) { finish(); });
    } else {
        finish();
    }
}

void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (m_editButtonItem) {
        m_editButtonItem->setTitle(foundation::localizedString(editing ? QStringLiteral("Done") : QStringLiteral("Edit")));
        m_editButtonItem->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

BarButtonItemRef ViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        m_editButtonItem = BarButtonItem::withTitle(foundation::localizedString(QStringLiteral("Edit")), BarButtonItemStyle::Bordered, this,
                                                    [this](BarButtonItem&) { setEditing(!isEditing(), true); });
        // Brings the new button in line with editing that was switched on before the button
        // existed.
        setEditing(m_editing, false);
    }
    return m_editButtonItem;
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    if (Window* w = Application::sharedApplication().keyWindow())
        return w->orientation();
    return InterfaceOrientation::Portrait;
}

// Controllers returned here get the appearance and rotation calls passed on; the default passes
// them to none.
QList<ViewController*> ViewController::appearanceChildren() const { return {}; }

void ViewController::beginAppearance(bool appearing, bool animated)
{
    // A repeated call in the same direction is dropped, children included, but a turn midway is
    // accepted: Appearing becomes Disappearing, and the next endAppearance then reports
    // viewDidDisappear. A further endAppearance does nothing.
    if (appearing) {
        if (m_appearState == AppearState::Appeared || m_appearState == AppearState::Appearing)
            return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        m_appearState = AppearState::Appearing;
        viewWillAppear(animated);
    } else {
        if (m_appearState == AppearState::Disappeared || m_appearState == AppearState::Disappearing)
            return;
        m_appearState = AppearState::Disappearing;
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren())
        child->beginAppearance(appearing, animated);
}

void ViewController::endAppearance(bool animated)
{
    if (m_appearState == AppearState::Appearing) {
        m_appearState = AppearState::Appeared;
        viewDidAppear(animated);
    } else if (m_appearState == AppearState::Disappearing) {
        m_appearState = AppearState::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren())
        child->endAppearance(animated);
}

ViewController* ViewController::rotationTarget()
{
    // Follows the chain to its top: if A presents B and B presents C, the answer is C.
    if (m_modal)
        return m_modal->rotationTarget();
    return this;
}

// One call carries one phase: 0 before the turn, 1 within its animation, any other value after it.
// This controller hears it first, then its children, then its modal screen.
void ViewController::sendRotation(InterfaceOrientation to, InterfaceOrientation from, double duration, int step)
{
    switch (step) {
    case 0: willRotateToInterfaceOrientation(to, duration); break;
    case 1: willAnimateRotationToInterfaceOrientation(to, duration); break;
    default: didRotateFromInterfaceOrientation(from); break;
    }
    for (ViewController* child : appearanceChildren())
        child->sendRotation(to, from, duration, step);
    if (m_modal)
        m_modal->sendRotation(to, from, duration, step);
}

} // namespace ui
