#pragma once
// A screen: it owns a view made on first use, hears when it comes and goes, answers whether
// it may rotate, and carries what the navigation bar and toolbar show for it.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ui {

class NavigationController;
class View;

// What the navigation bar shows while a screen is on top.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    View* titleView() const { return m_titleView; }
    void setTitleView(View* view);  // the bar takes the view over
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt);
    BarButtonItemRef leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(BarButtonItemRef item, bool animated = false);
    BarButtonItemRef rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(BarButtonItemRef item, bool animated = false);
    // What the back button shows on the screens pushed after this one.
    BarButtonItemRef backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(BarButtonItemRef item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides, bool animated = false);

signals:
    void changed();

private:
    QString m_title;
    QPointer<View> m_titleView;
    QString m_prompt;
    BarButtonItemRef m_left, m_right, m_back;
    bool m_hidesBackButton = false;
};

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

class ViewController : public QObject {
    Q_OBJECT
public:
    ViewController();
    ~ViewController() override;

    // Loads the view on first use: loadView, then viewDidLoad.
    View* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Takes the view over.
    void setView(View* view);

    QString title() const;
    void setTitle(const QString& title);
    NavigationItem* navigationItem() { return &m_navigationItem; }

    // The nearest navigation controller above this screen, and the screen that presented or
    // contains this one.
    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return m_parent; }

    QList<BarButtonItemRef> toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(const QList<BarButtonItemRef>& items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Modal screens: the presenter takes `controller` over; dismissing deletes it later.
    void presentModalViewController(ViewController* controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    ViewController* modalViewController() const { return m_modal; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // An Edit/Done button that toggles editing.
    BarButtonItemRef editButtonItem();

    Size contentSizeForViewInPopover() const { return m_popoverSize; }
    void setContentSizeForViewInPopover(const Size& size) { m_popoverSize = size; }

    InterfaceOrientation interfaceOrientation() const;

    // Life cycle.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
    {
        return orientation == InterfaceOrientation::Portrait;
    }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) {}
    virtual void didReceiveMemoryWarning() {}

    // The controller's appearance, driven by its container: these call the life-cycle methods
    // above once each way and pass the news on to the controllers shown inside.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool animated);
    bool isAppeared() const { return m_appearState == AppearState::Appeared; }

    // The controller that decides rotation and receives the callbacks: the modal one on top,
    // or the container's visible child.
    virtual ViewController* rotationTarget();
    void sendRotation(InterfaceOrientation to, InterfaceOrientation from, double duration, int step);

    void setParentViewController(ViewController* parent) { m_parent = parent; }

protected:
    // Containers forward appearance to what they show.
    virtual QList<ViewController*> appearanceChildren() const;

private:
    enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

    View* m_view = nullptr;
    NavigationItem m_navigationItem;
    QPointer<ViewController> m_parent;
    QList<BarButtonItemRef> m_toolbarItems;
    bool m_hidesBottomBarWhenPushed = false;
    QPointer<ViewController> m_modal;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    bool m_editing = false;
    BarButtonItemRef m_editButtonItem;
    Size m_popoverSize{320, 1100};
    AppearState m_appearState = AppearState::Disappeared;
};

} // namespace ui
