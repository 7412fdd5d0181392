/*
 * Shows a bookmark's address in a text field and writes the edited text back when the user leaves.
 * loadView builds the field and its bars, then viewDidLoad fills the field from the bookmark. Done
 * and the keyboard's return key store unconditionally, Back stores only a difference, and each
 * then goes through leave(). The bookmark is resolved afresh from its reference at each use, so
 * every user of it has to allow for null.
 */
#include "browser/EditWebBookmarksViewController.h"

#include "app/ThemedScreen.h"
#include "browser/WebBookmarkTheme.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

struct EditWebBookmarksViewController::Private {
    ThemedScreen screen;
    QPointer<ui::TextField> addressField;
    ui::BarButtonItemRef doneItem;
    store::RecordRef<WebBookMark> bookMark;
};

EditWebBookmarksViewController::EditWebBookmarksViewController()
    : d(std::make_unique<Private>())
{
}

EditWebBookmarksViewController::~EditWebBookmarksViewController()
{
    // The QPointer reads null once the field is destroyed. A field that is still there must stop
    // reporting to this object, which is about to go.
    if (d->addressField)
        d->addressField->setDelegate(nullptr);
}

WebBookMark* EditWebBookmarksViewController::mWebBookMark() const { return d->bookMark.get(); }
void EditWebBookmarksViewController::setMWebBookMark(WebBookMark* bookMark) { d->bookMark.set(bookMark); }

ui::TextField* EditWebBookmarksViewController::mtfName() const { return d->addressField; }
ui::Toolbar* EditWebBookmarksViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* EditWebBookmarksViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef EditWebBookmarksViewController::mbBarButtonBack() const { return d->screen.back; }
ui::ImageView* EditWebBookmarksViewController::miv_theme() const { return d->screen.theme; }
ui::BarButtonItemRef EditWebBookmarksViewController::doneButton() const { return d->doneItem; }

void EditWebBookmarksViewController::loadView()
{
    // Made before the screen, because makeThemedScreen takes the finished item as an argument.
    d->doneItem = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, this,
                                                    [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->doneItem);
    d->addressField = addNameField(*d->screen.root, this);
    // An address, not a name: no capitals or corrections slipped into what the browser loads.
    d->addressField->setKeyboardType(ui::KeyboardType::URL);
    d->addressField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    d->addressField->setAutocorrectionType(ui::TextAutocorrectionType::No);
    setView(d->screen.root);
}

void EditWebBookmarksViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(d->screen, foundation::localizedString("Edit BookMark"));
    const WebBookMark* bookMark = mWebBookMark();
    // Without a bookmark the field starts empty, and storeAddress will write nothing.
    d->addressField->setText(bookMark ? bookMark->url() : QString());
    d->addressField->becomeFirstResponder();
}

void EditWebBookmarksViewController::storeAddress()
{
    WebBookMark* bookMark = mWebBookMark();
    // The field is null when the view was never loaded; there is then no typed text to store.
    if (!bookMark || !d->addressField)
        return;
    // Taken as typed: the browser adds a missing scheme when it opens the bookmark, and an
    // empty address is the user's to keep.
    bookMark->setUrl(d->addressField->text());
    saveOrExit(*d->bookMark.context());
}

void EditWebBookmarksViewController::leave()
{
    if (d->addressField)
        d->addressField->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditWebBookmarksViewController::done(QObject*)
{
    // The save comes before the pop, so the list that appears next finds the new address in place.
    storeAddress();
    leave();
}

void EditWebBookmarksViewController::cancel(QObject*)
{
    const WebBookMark* bookMark = mWebBookMark();
    // An untouched address causes no save. A cleared field differs from a stored address, so the
    // empty text is stored.
    if (bookMark && d->addressField && bookMark->url() != d->addressField->text())
        storeAddress();
    leave();
}

bool EditWebBookmarksViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}
