/*
 * Builds a text screen in code, fills it with the description string and hands the edited text
 * back through the delegate. loadView creates the views; viewDidLoad then uses them to hook up the
 * keyboard notifications, the text and the focus. From there the two keyboard handlers resize the
 * text view and move the keyboard button, whose own tap merely changes the focus and leaves the
 * sizing to them. Done and Back both end in a pop, but Back skips the delegate.
 */
#include "photos/EditDescriptionViewController.h"

#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "remote/RemoteScreenFrame.h"

using foundation::localizedString;

namespace {

// Where the keyboard button stands: its centre's height while the keyboard is up, and how far
// below the text view's height it stands once the keyboard is down.
constexpr double kButtonCentreOverPortraitKeyboard = 246;
constexpr double kButtonCentreOverLandscapeKeyboard = 142;
constexpr double kButtonBelowText = 66;
constexpr double kButtonSide = 44;

const QString kResizeForKeyboard = QStringLiteral("ResizeForKeyboard");

// The keyboard's height: a frame's width in landscape, where the frames keep the portrait axes.
double keyboardHeight(const ui::Rect& frame)
{
    return ui::isLandscape(ui::Application::sharedApplication().statusBarOrientation()) ? frame.width() : frame.height();
}

} // namespace

EditDescriptionViewController::EditDescriptionViewController() = default;

EditDescriptionViewController::~EditDescriptionViewController()
{
    // The text view holds this object as its delegate, so the link is cut in case the view lives
    // longer; the QPointer is null if the view went first.
    if (m_textView)
        m_textView->setDelegate(nullptr);
}

EditDescriptionViewControllerDelegate* EditDescriptionViewController::delegate() const
{
    // A QObject delegate that has been destroyed reads as null. Any other delegate is returned as
    // stored, so its owner must keep it alive or reset it.
    return m_delegateIsObject && !m_delegateObject ? nullptr : m_delegate;
}

void EditDescriptionViewController::setDelegate(EditDescriptionViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The interface is no QObject itself, so this cast looks for one in the object that implements
    // it. Whether it was found is kept apart, because a null QPointer alone could not tell a
    // destroyed object from one that never was a QObject.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

void EditDescriptionViewController::loadView()
{
    const remote::RemoteScreenFrame frame = remote::makeRemoteScreenFrame();
    ui::View& root = *frame.view;
    const double width = root.bounds().width();
    const double height = root.bounds().height();
    m_theme = frame.theme;
    m_toolbar = frame.toolbar;
    m_back = ui::BarButtonItem::withTitle(QStringLiteral("Back"), ui::BarButtonItemStyle::Bordered, this,
                                          [this](ui::BarButtonItem&) { cancel(); });
    m_undo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Undo, this, [this](ui::BarButtonItem&) { undoAction(); });
    m_redo = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Redo, this, [this](ui::BarButtonItem&) { redoAction(); });
    m_done = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this, [this](ui::BarButtonItem&) { done(); });
    m_toolbar->setItems({m_back, remote::flexibleSpace(), m_undo, m_redo, remote::flexibleSpace(), m_done});

    // The text takes the screen under the toolbar but for the button's strip below it.
    const double textHeight = height - remote::kToolbarHeight - kButtonSide;
    m_textView = new ui::TextView(ui::RectMake(0, remote::kToolbarHeight, width, textHeight));
    // Only the width follows the screen; the height is left to the keyboard handlers, which add to
    // and subtract from the current frame.
    m_textView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_textView->setFont(ui::systemFontOfSize(16));
    root.addSubview(m_textView);

    m_keyboardButton = new ui::Button(ui::ButtonType::RoundedRect, ui::RectMake(0, 0, 2 * kButtonSide, kButtonSide - 8));
    m_keyboardButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    m_keyboardButton->setTitle(tr("Keys"), ui::ControlStateNormal);
    // The button is 88 wide, so a centre 52 from the right leaves a gap of 8: at a width of 320
    // the centre is at 268 and the button spans 224 to 312. The flexible left margin keeps that
    // gap when the width changes.
    m_keyboardButton->setCenter(QPointF(width - kButtonSide - 8, textHeight + kButtonBelowText));
    m_keyboardButton->addTarget(this, [this](ui::Control&) { toggleKeyboard(); }, ui::ControlEventTouchUpInside);
    root.addSubview(m_keyboardButton);
    setView(&root);
}

void EditDescriptionViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // Nothing has been typed yet; textViewDidChange turns these on once there is a step to undo or
    // redo.
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
    m_toolbar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle()));
    m_theme->setImage(Operations::getCurrentGoogleTheme());
    m_back->setTitle(localizedString(QStringLiteral("Back")));
    m_keyboardShown = false;
    foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter();
    center.observe(this, ui::KeyboardWillShowNotification, [this](const ui::KeyboardInfo& k) { keyboardWasShown(k); });
    center.observe(this, ui::KeyboardWillHideNotification, [this](const ui::KeyboardInfo& k) { keyboardWasHidden(k); });
    m_textView->setDelegate(this);
    // The string is read here once, so the opener has to set it before the view loads; a later
    // setDescriptionString does not reach the text view.
    m_textView->setText(m_descriptionString);
    // Setting the text is no step the user could undo.
    m_textView->clearUndoHistory();
    // Focus comes last, so that a keyboard it brings up is announced to the observers registered
    // above, with the flag already reset.
    m_textView->becomeFirstResponder();
}

void EditDescriptionViewController::keyboardWasShown(const ui::KeyboardInfo& keyboard)
{
    // A repeated notification while the keyboard is up must not shrink the text again: with a text
    // of 392 and a keyboard of 216 the first leaves 176, and a second would make it negative.
    if (m_keyboardShown || !m_textView || !m_keyboardButton)
        return;
    const bool landscape = ui::isLandscape(ui::Application::sharedApplication().statusBarOrientation());
    ui::View::beginAnimations(kResizeForKeyboard);
    ui::View::setAnimationDuration(keyboard.animationDuration);
    // Only the height of the centre changes; x is read back from the button because autoresizing
    // may have moved it.
    m_keyboardButton->setCenter(QPointF(m_keyboardButton->center().x(),
                                        landscape ? kButtonCentreOverLandscapeKeyboard : kButtonCentreOverPortraitKeyboard));
    ui::Rect frame = m_textView->frame();
    frame.setHeight(frame.height() - keyboardHeight(keyboard.frameBegin));
    m_textView->setFrame(frame);
    ui::View::commitAnimations();
    m_keyboardShown = true;
}

void EditDescriptionViewController::keyboardWasHidden(const ui::KeyboardInfo& keyboard)
{
    if (!m_textView || !m_keyboardButton)
        return;
    ui::View::beginAnimations(kResizeForKeyboard);
    ui::View::setAnimationDuration(keyboard.animationDuration);
    ui::Rect frame = m_textView->frame();
    // The reverse of the shrinking, measured on the keyboard's end frame: 176 plus 216 gives 392
    // again, and the button's centre then goes to 392 + 66 = 458.
    frame.setHeight(frame.height() + keyboardHeight(keyboard.frameEnd));
    m_textView->setFrame(frame);
    m_keyboardButton->setCenter(QPointF(m_keyboardButton->center().x(), frame.height() + kButtonBelowText));
    ui::View::commitAnimations();
    m_keyboardShown = false;
}

void EditDescriptionViewController::toggleKeyboard()
{
    if (!m_textView)
        return;
    // The flag is not changed here; it follows the keyboard notifications that the change of focus
    // leads to.
    if (m_keyboardShown)
        m_textView->resignFirstResponder();
    else
        m_textView->becomeFirstResponder();
}

void EditDescriptionViewController::textViewDidChange(ui::TextView& textView)
{
    // After loading, this is the one place that sets the two buttons' state; undoAction and
    // redoAction leave it alone and check the history themselves before acting.
    m_undo->setEnabled(textView.canUndo());
    m_redo->setEnabled(textView.canRedo());
}

void EditDescriptionViewController::undoAction()
{
    if (m_textView && m_textView->canUndo())
        m_textView->undo();
}

void EditDescriptionViewController::redoAction()
{
    if (m_textView && m_textView->canRedo())
        m_textView->redo();
}

void EditDescriptionViewController::done()
{
    if (m_textView)
        m_textView->resignFirstResponder();
    // The text is handed over before the pop, even when it is empty or unchanged. If the text view
    // is already gone, the string the opener set goes back instead.
    if (EditDescriptionViewControllerDelegate* opener = delegate())
        opener->setDescription(m_textView ? m_textView->text() : m_descriptionString);
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditDescriptionViewController::cancel()
{
    // The typed text is dropped without asking, and the delegate hears nothing.
    if (m_textView)
        m_textView->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
