#pragma once
// The colour picker: edits the two text colours of a theme, and its background colour when the
// theme is the custom colour one. It keeps what the user picks and hands it to its delegate
// only on Done.
#include "app/ColorPickerView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <QPointer>

namespace ui {
class ImageView;
class Label;
class PopoverController;
class SegmentedControl;
class Toolbar;
} // namespace ui

class ColorPickerViewControllerDelegate {
public:
    virtual ~ColorPickerViewControllerDelegate() = default;
    virtual void setText1Color(const QColor& colour) = 0;
    virtual void setText2Color(const QColor& colour) = 0;
    virtual void setBackgroundColor(const QColor& colour) = 0;
    virtual void refreshTable() = 0;
    // The picker was presented modally and is done.
    virtual void dismissColorPickerViewController() = 0;
};

class ColorPickerViewController : public ui::ViewController, public ColorPickerViewDelegate {
    Q_OBJECT
public:
    // The theme index whose background is a colour of the user's choosing.
    static constexpr int kCustomColorTheme = 5;

    ColorPickerViewController();
    ~ColorPickerViewController() override;

    int theme() const { return m_theme; }
    void setTheme(int theme) { m_theme = theme; }
    // Not owned; whoever sets it clears it before it goes.
    void setDelegate(ColorPickerViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The popover that holds the picker on the tablet layout; none when presented modally.
    void setSelectLanguagesPopover(ui::PopoverController* popover);
    ui::PopoverController* selectLanguagesPopover() const;

    // The colours being edited: set before each showing, replaced by every pick.
    QColor text1Color() const { return m_text1Color; }
    QColor text2Color() const { return m_text2Color; }
    QColor backgroundColor() const { return m_backgroungColor; }
    void setText1Color(const QColor& colour) override { m_text1Color = colour; }
    void setText2Color(const QColor& colour) override { m_text2Color = colour; }
    void setBackgroundColor(const QColor& colour) override { m_backgroungColor = colour; }

    // Actions of the segmented control and the toolbar.
    void toggleTextBackground();
    void doneAction();
    void cancelAction();
    QColor getSelectedColor() const;

    // Outlets; null until the view is loaded.
    ColorPickerView* pickerView() const { return m_pickerView; }
    ui::View* viewBackground() const;
    ui::ImageView* ivTheme() const;
    ui::Label* labelText1() const;
    ui::Label* labelText2() const;
    ui::SegmentedControl* mTextBackgroundSegmentedControl() const;
    ui::Toolbar* m_topToolBar() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void dismiss();

    int m_theme = 0;
    QColor m_text1Color;
    QColor m_text2Color;
    QColor m_backgroungColor;
    ColorPickerViewControllerDelegate* m_delegate = nullptr;
    QPointer<ui::PopoverController> m_popover;
    QPointer<ColorPickerView> m_pickerView;
    ui::BarButtonItemRef m_done;
    ui::BarButtonItemRef m_cancel;
};
