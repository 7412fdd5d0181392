/*
 * Shows one text field for renaming a folder and writes the name back to the store. setFolder must
 * come before the view loads, because viewDidLoad fills the field from the folder once. Done, Back
 * and the keyboard's return key all lead to storeName and then pop the screen; Back skips the save
 * when the name is unchanged. The folder is looked up afresh at each use, so one that no longer
 * exists is simply not saved.
 */
#include "app/EditFolderViewController.h"

#include "app/Entities.h"
#include "app/MyStringsExpThemes.h"
#include "app/StoreFailure.h"
#include "app/UIImageOperations.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>
#include <optional>

namespace {

QString localized(const char* english) { return foundation::localizedString(QString::fromUtf8(english)); }

} // namespace

// The folder is held by its ID, not by pointer, so no stale object is kept while the screen is
// open. The context is not owned and must outlive its use here. The view pointers clear themselves
// when their views are destroyed.
struct EditFolderViewController::Private {
    store::ManagedObjectContext* context = nullptr;
    std::optional<store::ObjectID> folder;
    QPointer<ui::TextField> mtfName;
    QPointer<ui::ImageView> miv_theme;
    QPointer<ui::Label> lbTitle;
    ui::BarButtonItemRef mbBarButtonBack;
    ui::BarButtonItemRef doneButton;
    QPointer<ui::Toolbar> m_topToolBar;
};

EditFolderViewController::EditFolderViewController()
    : d(std::make_unique<Private>())
{
}

EditFolderViewController::~EditFolderViewController()
{
    // The field can outlive this controller and would otherwise call textFieldShouldReturn on a
    // destroyed object.
    if (d->mtfName)
        d->mtfName->setDelegate(nullptr);
}

Folder* EditFolderViewController::folder() const
{
    if (!d->context || !d->folder)
        return nullptr;
    // The lookup can fail, for instance for a deleted folder, and callers then get null. The cast
    // relies on the ID having come from a Folder, which setFolder ensures.
    auto object = d->context->existingObjectWithID(*d->folder);
    return object ? static_cast<Folder*>(*object) : nullptr;
}

void EditFolderViewController::setFolder(Folder* folder)
{
    // Context and ID are set or cleared together, since folder() needs both. A null folder leaves
    // the screen with an empty field and nothing to save.
    d->context = folder ? folder->managedObjectContext() : nullptr;
    d->folder = folder ? std::optional(folder->objectID()) : std::nullopt;
}

ui::TextField* EditFolderViewController::mtfName() const { return d->mtfName; }
ui::ImageView* EditFolderViewController::miv_theme() const { return d->miv_theme; }
ui::Label* EditFolderViewController::lbTitle() const { return d->lbTitle; }
ui::BarButtonItemRef EditFolderViewController::mbBarButtonBack() const { return d->mbBarButtonBack; }
ui::Toolbar* EditFolderViewController::m_topToolBar() const { return d->m_topToolBar; }
ui::BarButtonItemRef EditFolderViewController::doneButton() const { return d->doneButton; }

void EditFolderViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    auto* theme = new ui::ImageView(ui::RectMake(0, 0, frame.width(), frame.height()));
    theme->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(theme);

    // The toolbar is added after the theme picture so that it lies on top. It is 44 high and the
    // field starts at 64, which leaves a gap of 20.
    auto* toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), 44));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    d->mbBarButtonBack = ui::BarButtonItem::withTitle(localized("Back"), ui::BarButtonItemStyle::Bordered, this,
                                                      [this](ui::BarButtonItem& sender) { cancel(&sender); });
    d->doneButton = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                      [this](ui::BarButtonItem& sender) { done(&sender); });
    toolbar->setItems({d->mbBarButtonBack,
                       ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}),
                       d->doneButton});
    root->addSubview(toolbar);

    // The title leaves 80 free at each side for the buttons: a frame 320 wide gives a label of
    // 160. Long translations shrink to fit.
    auto* title = new ui::Label(ui::RectMake(80, 0, frame.width() - 160, 44));
    title->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::boldSystemFontOfSize(17));
    title->setTextColor(Qt::white);
    title->setAdjustsFontSizeToFitWidth(true);
    // The label lies over the toolbar, so it must not take touches meant for what is under it.
    title->setUserInteractionEnabled(false);
    root->addSubview(title);

    auto* field = new ui::TextField(ui::RectMake(20, 64, frame.width() - 40, 31));
    field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    field->setDelegate(this);
    root->addSubview(field);

    // These are kept before setView because viewDidLoad uses them without a null check.
    d->miv_theme = theme;
    d->m_topToolBar = toolbar;
    d->lbTitle = title;
    d->mtfName = field;
    setView(root);
}

void EditFolderViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->m_topToolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    d->miv_theme->setImage(Operations::getCurrentTheme());
    d->lbTitle->setText(localized("Edit Folder Name"));
    d->mbBarButtonBack->setTitle(localized("Back"));
    // The name is read only here, so a change made elsewhere while the screen is open does not
    // reach the field.
    Folder* f = folder();
    d->mtfName->setText(f ? f->name() : QString());
    // The keyboard comes up at once, ready for typing.
    d->mtfName->becomeFirstResponder();
}

void EditFolderViewController::storeName()
{
    Folder* f = folder();
    // Both can be missing: the folder may be gone from the store, and the field exists only after
    // loadView. Neither case is reported.
    if (!f || !d->mtfName)
        return;
    // Taken as typed: not trimmed, and the empty text or another folder's name is a name too.
    f->setName(d->mtfName->text());
    saveOrExit(*d->context);
}

void EditFolderViewController::done(QObject*)
{
    // The name is stored before the pop, while the field still holds it. Unlike Back, Done saves
    // even when nothing has changed.
    storeName();
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditFolderViewController::cancel(QObject*)
{
    Folder* f = folder();
    // Back keeps an edit rather than discarding it. Comparing first avoids a needless save: "Work"
    // left as "Work" writes nothing, while "Work" changed to "Works" is stored.
    if (f && d->mtfName && f->name() != d->mtfName->text())
        storeName();
    if (d->mtfName)
        d->mtfName->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool EditFolderViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // The return key does the same as Done, only lowering the keyboard before the name is stored.
    textField.resignFirstResponder();
    storeName();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    return true;
}
