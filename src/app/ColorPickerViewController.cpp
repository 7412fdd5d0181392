/*
 * Lets the user pick a theme's two text colours, plus the background when the theme is the custom
 * one, with a preview beside the picker. The theme and colours must be set and loadView run before
 * viewWillAppear, which fits the segments, preview and picker to them. The working colours live in
 * this controller, and toggleTextBackground puts the one for the chosen segment into the picker.
 * Done copies them to the delegate, Cancel copies nothing, and both end in dismiss.
 */
#include "app/ColorPickerViewController.h"

#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Toolbar.h"

namespace {
// The background's segment carries a fixed text in every language.
const QString kBackgroundSegmentTitle = QStringLiteral("Bkg.");
} // namespace

ColorPickerViewController::ColorPickerViewController() = default;

ColorPickerViewController::~ColorPickerViewController()
{
    // The view may outlive this controller, so it must stop calling back into it. The pointer is
    // null if loadView never ran or the view has already gone.
    if (m_pickerView)
        m_pickerView->setDelegate(nullptr);
}

void ColorPickerViewController::setSelectLanguagesPopover(ui::PopoverController* popover) { m_popover = popover; }
ui::PopoverController* ColorPickerViewController::selectLanguagesPopover() const { return m_popover; }

ui::View* ColorPickerViewController::viewBackground() const { return m_pickerView ? m_pickerView->viewBackground() : nullptr; }
ui::ImageView* ColorPickerViewController::ivTheme() const { return m_pickerView ? m_pickerView->ivTheme() : nullptr; }
ui::Label* ColorPickerViewController::labelText1() const { return m_pickerView ? m_pickerView->labelText1() : nullptr; }
ui::Label* ColorPickerViewController::labelText2() const { return m_pickerView ? m_pickerView->labelText2() : nullptr; }
ui::Toolbar* ColorPickerViewController::m_topToolBar() const { return m_pickerView ? m_pickerView->topToolBar() : nullptr; }

ui::SegmentedControl* ColorPickerViewController::mTextBackgroundSegmentedControl() const
{
    return m_pickerView ? m_pickerView->mTextBackgroundSegmentedControl() : nullptr;
}

void ColorPickerViewController::loadView()
{
    auto* view = new ColorPickerView;
    m_pickerView = view;
    view->setDelegate(this);
    view->mTextBackgroundSegmentedControl()->addTarget(
        this, [this](ui::Control&) { toggleTextBackground(); }, ui::ControlEventValueChanged);

    m_cancel = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, this,
                                                 [this](ui::BarButtonItem&) { cancelAction(); });
    m_done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                               [this](ui::BarButtonItem&) { doneAction(); });
    // The flexible space takes up the spare width, which keeps Cancel at one end and Done at the
    // other.
    view->topToolBar()->setItems(
        {m_cancel, ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}), m_done});
    view->topToolBar()->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));

    const QString title = foundation::localizedString(QStringLiteral("Custom Color"));
    setTitle(title);
    view->titleLabel()->setText(title);
    setView(view);
}

void ColorPickerViewController::viewWillAppear(bool)
{
    ui::SegmentedControl* segments = mTextBackgroundSegmentedControl();
    const bool custom = m_theme == kCustomColorTheme;
    if (custom) {
        ivTheme()->setHidden(true);
        // The view can appear more than once, so the count is checked first: one showing with the
        // custom theme takes 2 segments to 3, and the next finds 3 and adds no duplicate.
        if (segments->numberOfSegments() == 2)
            segments->insertSegmentWithTitle(kBackgroundSegmentTitle, ColorPickerView::BackgroundSegment, false);
    } else {
        ivTheme()->setHidden(false);
        // Unmarked: the picker shows the colours exactly as picked, where the chooser's rows
        // and the screens show them as they will read.
        ivTheme()->setImage(Operations::iphoneIpadImageNamed(MyStringsExp::getThemeForIndex(m_theme)));
        // When the controller is shown again for another theme, the third segment left by the
        // custom one goes, so 3 become 2 and the background cannot be chosen.
        if (segments->numberOfSegments() == 3)
            segments->removeSegmentAtIndex(ColorPickerView::BackgroundSegment, false);
    }
    // A showing starts on the first text colour whatever was selected last time. The picker is
    // given that colour directly below, so the segment and the picker agree.
    segments->setSelectedSegmentIndex(ColorPickerView::Text1Segment);
    m_pickerView->setColorShown(m_text1Color);
    labelText1()->setTextColor(m_text1Color);
    labelText2()->setTextColor(m_text2Color);
    viewBackground()->setBackgroundColor(custom ? m_backgroungColor : QColor(Qt::black));
}

void ColorPickerViewController::toggleTextBackground()
{
    // Only the picker's colour changes here; the stored colours and the preview stay as they are.
    // With no segment selected, the picker keeps what it shows.
    switch (mTextBackgroundSegmentedControl()->selectedSegmentIndex()) {
    case ColorPickerView::Text1Segment: m_pickerView->setColorShown(m_text1Color); break;
    case ColorPickerView::Text2Segment: m_pickerView->setColorShown(m_text2Color); break;
    case ColorPickerView::BackgroundSegment: m_pickerView->setColorShown(m_backgroungColor); break;
    default: break;
    }
}

QColor ColorPickerViewController::getSelectedColor() const
{
    // This is the colour of the selected segment, not of all three; before the view is loaded it
    // is an invalid QColor.
    return m_pickerView ? m_pickerView->getColorShown() : QColor();
}

void ColorPickerViewController::doneAction()
{
    // The colours go over before refreshTable, so that a table redrawn from them shows the new
    // ones. Without a delegate the picks are dropped.
    if (m_delegate) {
        m_delegate->setText1Color(m_text1Color);
        m_delegate->setText2Color(m_text2Color);
        // Another theme's background is its picture; the preview's black stands for it only.
        if (m_theme == kCustomColorTheme)
            m_delegate->setBackgroundColor(m_backgroungColor);
        m_delegate->refreshTable();
    }
    dismiss();
}

void ColorPickerViewController::cancelAction() { dismiss(); }

void ColorPickerViewController::dismiss()
{
    // The popover comes first, and then the delegate is not told of the dismissal. The pointer
    // clears itself if the popover is destroyed, which leaves the delegate to close the picker.
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
    else if (m_delegate)
        m_delegate->dismissColorPickerViewController();
}
