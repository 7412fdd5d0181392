/*
 * Edits the name of one bookmark on a themed screen with a single text field. The opener hands in
 * the bookmark, loadView builds the controls, and viewDidLoad fills the field from the record.
 * Done and the Return key store the field's text and leave; the back button stores it only when it
 * differs from the record. The record is looked up again for each use, so every path copes with
 * its being gone.
 */
#include "preview/EditPreviewBookmarkViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

struct EditPreviewBookmarkViewController::Private {
    ThemedScreen screen;
    QPointer<ui::TextField> nameField;
    ui::BarButtonItemRef doneItem;
    store::RecordRef<PreviewBookMark> bookMark;
};

EditPreviewBookmarkViewController::EditPreviewBookmarkViewController()
    : d(std::make_unique<Private>())
{
}

EditPreviewBookmarkViewController::~EditPreviewBookmarkViewController()
{
    // The field may still exist at this point and must not call back into a destroyed controller.
    // If the field went first, the QPointer reads null.
    if (d->nameField)
        d->nameField->setDelegate(nullptr);
}

PreviewBookMark* EditPreviewBookmarkViewController::mPreviewBookMark() const { return d->bookMark.get(); }
void EditPreviewBookmarkViewController::setMPreviewBookMark(PreviewBookMark* bookMark) { d->bookMark.set(bookMark); }

ui::TextField* EditPreviewBookmarkViewController::mtfName() const { return d->nameField; }
ui::Toolbar* EditPreviewBookmarkViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* EditPreviewBookmarkViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef EditPreviewBookmarkViewController::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* EditPreviewBookmarkViewController::miv_theme() const { return d->screen.theme; }
ui::BarButtonItemRef EditPreviewBookmarkViewController::doneButton() const { return d->doneItem; }

void EditPreviewBookmarkViewController::loadView()
{
    // Made before the screen, because makeThemedScreen takes the finished item as an argument.
    d->doneItem = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                    [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->doneItem);
    d->nameField = addNameField(*d->screen.root, this);
    setView(d->screen.root);
}

void EditPreviewBookmarkViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Edit BookMark"));
    // Without a bookmark the screen still opens, with an empty field that storeName later ignores.
    const PreviewBookMark* bookMark = mPreviewBookMark();
    d->nameField->setText(bookMark ? bookMark->name() : QString());
    d->nameField->becomeFirstResponder();
}

void EditPreviewBookmarkViewController::storeName()
{
    PreviewBookMark* bookMark = mPreviewBookMark();
    if (!bookMark || !d->nameField)
        return;
    // Taken as typed: an empty or repeated name is a name too, and the row then shows its date.
    bookMark->setName(d->nameField->text());
    saveOrExit(*d->bookMark.context());
}

void EditPreviewBookmarkViewController::leave()
{
    if (d->nameField)
        d->nameField->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditPreviewBookmarkViewController::done(QObject*)
{
    storeName();
    leave();
}

void EditPreviewBookmarkViewController::cancel(QObject*)
{
    // Going back keeps a changed name too; the comparison only spares a save when nothing was
    // edited.
    const PreviewBookMark* bookMark = mPreviewBookMark();
    if (bookMark && d->nameField && bookMark->name() != d->nameField->text())
        storeName();
    leave();
}

bool EditPreviewBookmarkViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}
