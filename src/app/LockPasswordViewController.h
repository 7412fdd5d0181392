#pragma once
// The lock's settings: the lock on or off, its password (typed twice) and hint, and how many
// wrong entries are allowed before entries are ignored for how many minutes. Only settings are
// written; the lock reads them at every activation. Beside them, whether the lock is on or
// not, the password a browser must give to reach the shared library (none: no password).
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace ui {
class ImageView;
class Label;
class NavigationController;
class Switch;
class Toolbar;
} // namespace ui

// A row of the attempts column.
class AccuracyPickerItem {
public:
    AccuracyPickerItem(const QString& name, int value)
        : m_displayName(name)
        , m_accuracyValue(value)
    {
    }
    QString displayName() const { return m_displayName; }
    int accuracyValue() const { return m_accuracyValue; }

private:
    QString m_displayName;
    int m_accuracyValue;
};

// A row of the minutes column; the same shape as the attempts rows.
class IntervalPickerItem : public AccuracyPickerItem {
public:
    using AccuracyPickerItem::AccuracyPickerItem;
};

class LockPasswordViewController : public ui::ViewController,
                                   public ui::TextFieldDelegate,
                                   public ui::PickerViewDataSource,
                                   public ui::PickerViewDelegate {
    Q_OBJECT
public:
    LockPasswordViewController();
    ~LockPasswordViewController() override;

    // Outlets; null until the view is loaded.
    ui::Switch* m_lockSwitch() const;
    ui::TextField* m_lockPassword() const;
    ui::TextField* m_lockConfirmPassword() const;
    ui::TextField* m_lockHint() const;
    ui::TextField* m_webSharingPassword() const;
    ui::Label* lockForLabel() const;
    ui::Label* afterLabel() const;
    ui::PickerView* accuracyPicker() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    // The toolbar's Done button.
    ui::BarButtonItemRef doneButton() const;

    // The picker's rows, made on every load of the view.
    const QList<IntervalPickerItem>& delayPickerItems() const;
    const QList<AccuracyPickerItem>& attemptPickerItems() const;

    // Stores the lock when the input holds, then leaves; else says why and stays.
    void doneAction();
    // Leaves; the picker's choices were stored when they were made.
    void cancelAction();
    void toggleLockPassword(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    bool textFieldShouldReturn(ui::TextField& textField) override;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    QString pickerViewTitleForRow(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;

private:
    void layoutForOrientation(ui::InterfaceOrientation orientation);
    void showLockFields(bool shown);
    void selectStoredRows();
    void leave();
    struct Private;
    std::unique_ptr<Private> d;
};

// Makes the lock settings screen and pushes it, animated.
void LockButtonPressed(ui::NavigationController& nav);
