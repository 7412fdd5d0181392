/*
 * Builds a screen with two text fields and a label between them, fills the fields from a card and
 * writes them back on leaving. The back button, through cancel, and the Return key, through
 * textFieldShouldReturn, both end in storeAndLeave, the one place that stores and pops. The
 * widgets and the card reference live in Private; loadView must create the widgets before
 * viewDidLoad fills them. The card is looked up afresh at each use, so it may be present when the
 * fields are filled and gone when they are stored.
 */
#include "language/EditTranslationViewController.h"

#include "app/ThemedScreen.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

#include <QPointer>

struct EditTranslationViewController::Private {
    ThemedScreen screen;
    // These pointers turn null when their widget is deleted, which the destructor relies on.
    QPointer<ui::TextField> source;
    QPointer<ui::TextField> dest;
    QPointer<ui::Label> translation;
    store::RecordRef<CardsSet> card;
    // Leaving pops the editor; a second way out in the same turn must not pop the screen under it.
    bool left = false;
};

EditTranslationViewController::EditTranslationViewController()
    : d(std::make_unique<Private>())
{
}

EditTranslationViewController::~EditTranslationViewController()
{
    // A field that is still alive must not call back into a destroyed delegate; one already
    // deleted reads as null and is skipped.
    for (ui::TextField* field : {d->source.data(), d->dest.data()})
        if (field)
            field->setDelegate(nullptr);
}

CardsSet* EditTranslationViewController::cardSet() const { return d->card.get(); }
void EditTranslationViewController::setCardSet(CardsSet* card) { d->card.set(card); }
ui::TextField* EditTranslationViewController::mtfSource() const { return d->source; }
ui::TextField* EditTranslationViewController::mtfDest() const { return d->dest; }
ui::Label* EditTranslationViewController::lbTranslation() const { return d->translation; }
ui::Toolbar* EditTranslationViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* EditTranslationViewController::miv_theme() const { return d->screen.theme; }
ui::Label* EditTranslationViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef EditTranslationViewController::mbBarButtonBack() const { return d->screen.back; }

void EditTranslationViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); });
    ui::View& root = *d->screen.root;
    d->source = addNameField(root, this);
    const ui::Rect below = d->source->frame();
    d->translation = new ui::Label(ui::RectMake(below.x(), below.y() + below.height() + 8, below.width(), 21));
    d->translation->setBackgroundColor(Qt::transparent);
    root.addSubview(d->translation);
    d->dest = addNameField(root, this);
    // The offset of 33 is the 8-point gap, the label's height of 21 and 4 more points. With the
    // first field at y 50 and 31 high, the label spans 89 to 110 and this field starts at 114.
    d->dest->setFrame(ui::RectMake(below.x(), below.y() + below.height() + 33, below.width(), below.height()));
    setView(d->screen.root);
}

void EditTranslationViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Edit"));
    d->translation->setText(foundation::localizedString("Translation"));
    d->translation->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    // Without a card both fields start out empty.
    const CardsSet* card = cardSet();
    d->source->setText(card ? card->Front() : QString());
    d->dest->setText(card ? card->Back() : QString());
    d->dest->becomeFirstResponder();
}

void EditTranslationViewController::storeAndLeave()
{
    if (d->left)
        return;
    // Set before anything else, so that a call arriving while the fields give up focus or the card
    // is saved returns at once.
    d->left = true;
    d->source->resignFirstResponder();
    d->dest->resignFirstResponder();
    // With no card there is nothing to write, but the screen is still popped below.
    if (CardsSet* card = cardSet()) {
        // As typed: the export keeps every text on its own line and field.
        card->setFront(d->source->text());
        card->setBack(d->dest->text());
        // Saved once, after both setters, so that front and back are stored together.
        saveOrExit(*d->card.context());
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditTranslationViewController::cancel(QObject*) { storeAndLeave(); }

bool EditTranslationViewController::textFieldShouldReturn(ui::TextField&)
{
    storeAndLeave();
    return true;
}
