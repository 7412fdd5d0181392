#pragma once
// The action sheet: a column of buttons that rises from the bottom of a view (the phone
// layout), or stands next to the button or area it came from (the tablet's popover placement,
// where a tap beside it counts as Cancel and no Cancel button is drawn).
//
// Ownership as for AlertView: made with `new`, the caller's until shown; once shown it
// deletes itself on a later turn after it has been dismissed. Hold a QPointer to keep track.
#include "platform/ui/AlertView.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace ui {

class ActionSheet;
class BarButtonItem;
class Toolbar;

// Not owned: whoever sets it clears it with setDelegate(nullptr) before the delegate goes.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    // The user chose a button; the sheet dismisses itself right after with that index.
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*buttonIndex*/) {}
    // The sheet is taken away by the system rather than by a button.
    virtual void actionSheetCancel(ActionSheet&) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int /*buttonIndex*/) {}
};

enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };

class ActionSheet : public View {
    Q_OBJECT
public:
    // Button indexes: the destructive button first (0) when there is one, then the others in
    // order, then Cancel. A null title shows none.
    ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});
    ~ActionSheet() override;

    ActionSheetDelegate* delegate() const;
    void setDelegate(ActionSheetDelegate* delegate);
    QString title() const;
    void setTitle(const QString& title);
    ActionSheetStyle actionSheetStyle() const;
    void setActionSheetStyle(ActionSheetStyle style);

    // Returns the new button's index.
    int addButtonWithTitle(const QString& title);
    int numberOfButtons() const;
    QString buttonTitleAtIndex(int buttonIndex) const;
    int cancelButtonIndex() const;      // -1 when there is none
    int destructiveButtonIndex() const; // -1 when there is none
    int firstOtherButtonIndex() const;  // -1 when there is none

    // At the bottom of `view`, full width.
    void showInView(View* view);
    void showFromToolbar(Toolbar* toolbar);
    // Next to the item's button on whichever bar shows it; at the bottom of the key window
    // when no bar shows it.
    void showFromBarButtonItem(const BarButtonItem* item, bool animated);
    // Next to `rect` of `view`.
    void showFromRect(const Rect& rect, View* view, bool animated);

    bool isVisible() const;
    // Takes the sheet away without reporting a click; the delegate hears willDismiss and
    // didDismiss with `buttonIndex`.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

protected:
    void drawRect(QPainter& painter, const Rect& rect) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void present(QWidget* near, std::optional<Rect> anchorInWindow, bool animated);
    double layoutPanel(double width, bool popover);
    void buttonTapped(int buttonIndex);
};

} // namespace ui
