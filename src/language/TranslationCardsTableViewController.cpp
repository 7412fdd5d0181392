/*
 * Shows one stored set and carries changes back to the store. loadView() builds the views,
 * viewDidLoad() themes them and fills the header once, and viewWillAppear() rereads the cards into
 * the list that the table's callbacks index through cardAt(). Text typed in the header stays in
 * the fields until cancelAction() writes it to the set, while deleting a card is saved at once. An
 * export writes a file and offers it to other programs; if this program is the one picked, the set
 * is added to the library directly. The set is looked up when needed and may come back null.
 */
#include "language/TranslationCardsTableViewController.h"

#include "app/OpenInApplications.h"
#include "app/TessadriveAlert.h"
#include "app/ThemedScreen.h"
#include "core/BuildSettings.h"
#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "core/UIColorHSVAdditions.h"
#include "language/EditTranslationViewController.h"
#include "language/TranslationSetsTableCell.h"
#include "language/XCardsFile.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

#include <QLocale>
#include <QPointer>

using foundation::localizedString;

namespace {

constexpr double kFieldRowHeight = 30;
constexpr double kHeaderTop = 48;
constexpr double kCaptionLeft = 92;
constexpr double kFieldLeft = 160;
// Below the three field rows and a gap of 2: 48 + 3 * 30 + 2 = 140. The two date lines then put
// the table's top at 140 + 2 * 16 + 4 = 176.
constexpr double kDatesTop = kHeaderTop + 3 * kFieldRowHeight + 2;
constexpr double kDateHeight = 16;
constexpr double kTableTop = kDatesTop + 2 * kDateHeight + 4;
constexpr double kBarHeight = 44;

// A missing or invalid date gives an empty string, so the header's line then shows its wording
// without a date.
QString shortDateAndTime(const std::optional<QDateTime>& date)
{
    return date && date->isValid() ? QLocale().toString(date->toLocalTime(), QLocale::ShortFormat) : QString();
}

ui::Label* addLabel(ui::View& root, const ui::Rect& frame, double fontSize)
{
    auto* label = new ui::Label(frame);
    label->setFont(ui::systemFontOfSize(fontSize));
    label->setBackgroundColor(Qt::transparent);
    root.addSubview(label);
    return label;
}

} // namespace

// What the screen holds between calls. The views are tracked by QPointer, which reads as null once
// a view is destroyed, whereas cards holds plain pointers: code that deletes a card must also take
// it out of this list.
struct TranslationCardsTableViewController::Private {
    ThemedScreen screen;
    ui::BarButtonItemRef editItem;
    ui::BarButtonItemRef openInItem;
    QPointer<ui::Toolbar> bottomToolbar;
    QPointer<ui::TableView> tableView;
    QPointer<ui::ImageView> sourceFlag;
    QPointer<ui::ImageView> destFlag;
    // Category, Name and Author, in that order, each with its caption.
    QPointer<ui::TextField> fields[3];
    QPointer<ui::Label> captions[3];
    QPointer<ui::Label> created;
    QPointer<ui::Label> modified;
    store::RecordRef<AllCardsSet> set;
    QList<CardsSet*> cards;
    std::unique_ptr<ui::DocumentInteractionController> docInteractionController;
};

TranslationCardsTableViewController::TranslationCardsTableViewController()
    : d(std::make_unique<Private>())
{
}

// The table, the fields and the export controller have this object as their delegate and may
// outlive it, so each is told to forget it first. The null checks cover a controller whose view
// was never loaded or whose views went before it.
TranslationCardsTableViewController::~TranslationCardsTableViewController()
{
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    for (const QPointer<ui::TextField>& field : d->fields)
        if (field)
            field->setDelegate(nullptr);
    if (d->docInteractionController)
        d->docInteractionController->setDelegate(nullptr);
}

AllCardsSet* TranslationCardsTableViewController::mAllCardsSet() const { return d->set.get(); }
// Only stores the reference and refreshes nothing, so it belongs before the view loads: the header
// is filled once, in viewDidLoad().
void TranslationCardsTableViewController::setMAllCardsSet(AllCardsSet* set) { d->set.set(set); }
const QList<CardsSet*>& TranslationCardsTableViewController::cards() const { return d->cards; }
ui::TableView* TranslationCardsTableViewController::tableView() const { return d->tableView; }
ui::Toolbar* TranslationCardsTableViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::ImageView* TranslationCardsTableViewController::miv_theme() const { return d->screen.theme; }
ui::Label* TranslationCardsTableViewController::lbTitle() const { return d->screen.title; }
ui::BarButtonItemRef TranslationCardsTableViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef TranslationCardsTableViewController::mbBarButtonEdit() const { return d->editItem; }
ui::BarButtonItemRef TranslationCardsTableViewController::mbBarButtonOpenIn() const { return d->openInItem; }
ui::ImageView* TranslationCardsTableViewController::miv_SourceLang() const { return d->sourceFlag; }
ui::ImageView* TranslationCardsTableViewController::miv_DestLang() const { return d->destFlag; }
ui::TextField* TranslationCardsTableViewController::mtf_Category() const { return d->fields[0]; }
ui::TextField* TranslationCardsTableViewController::mtf_Name() const { return d->fields[1]; }
ui::TextField* TranslationCardsTableViewController::mtf_Author() const { return d->fields[2]; }
ui::Label* TranslationCardsTableViewController::lb_CreatedDate() const { return d->created; }
ui::Label* TranslationCardsTableViewController::lb_ModifyedDate() const { return d->modified; }
ui::DocumentInteractionController* TranslationCardsTableViewController::docInteractionController() const
{
    return d->docInteractionController.get();
}

// Order matters: the Edit button must exist before the top bar is made with it, and the screen's
// root before the header and the table are added to it. setView() comes last, with the tree
// complete.
void TranslationCardsTableViewController::loadView()
{
    d->editItem = ui::BarButtonItem::withTitle(localizedString("Edit"), ui::BarButtonItemStyle::Bordered, this,
                                               [this](ui::BarButtonItem& sender) { editButtonClicked(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); }, d->editItem);
    buildHeader();
    ui::View& root = *d->screen.root;
    const double width = root.frame().width();
    const double height = root.frame().height();
    d->tableView = addScreenTable(root, this);
    // The table takes what the header and the bottom bar leave: at a height of 480 it gets 480 -
    // 176 - 44 = 260.
    d->tableView->setFrame(ui::RectMake(0, kTableTop, width, height - kTableTop - kBarHeight));

    // The export's button has a bar of its own: the top bar has no room beside the title.
    d->openInItem = ui::BarButtonItem::withTitle(localizedString("Open In..."), ui::BarButtonItemStyle::Bordered, this,
                                                 [this](ui::BarButtonItem& sender) { clickOpen(&sender); });
    d->bottomToolbar = new ui::Toolbar(ui::RectMake(0, height - kBarHeight, width, kBarHeight));
    d->bottomToolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    d->bottomToolbar->setItems(
        {ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}), d->openInItem});
    root.addSubview(d->bottomToolbar);
    setView(d->screen.root);
}

// Places two flags at the left, from 8 to 84, and beside them three rows of caption and field with
// tops at 48, 78 and 108. Indices 0, 1 and 2 must keep meaning category, name and author:
// fillHeader() and cancelAction() address the fields by number.
void TranslationCardsTableViewController::buildHeader()
{
    ui::View& root = *d->screen.root;
    const double width = root.frame().width();
    d->sourceFlag = new ui::ImageView(ui::RectMake(8, kHeaderTop + 4, 36, 27));
    d->destFlag = new ui::ImageView(ui::RectMake(48, kHeaderTop + 4, 36, 27));
    for (ui::ImageView* flag : {d->sourceFlag.data(), d->destFlag.data()}) {
        flag->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        root.addSubview(flag);
    }
    for (int i = 0; i < 3; ++i) {
        const double top = kHeaderTop + i * kFieldRowHeight;
        d->captions[i] = addLabel(root, ui::RectMake(kCaptionLeft, top, kFieldLeft - kCaptionLeft - 4, kFieldRowHeight - 2), 14);
        auto* field = new ui::TextField(ui::RectMake(kFieldLeft, top, width - kFieldLeft - 8, kFieldRowHeight - 2));
        field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setReturnKeyType(ui::ReturnKeyType::Done);
        field->setDelegate(this);
        root.addSubview(field);
        d->fields[i] = field;
    }
    d->created = addLabel(root, ui::RectMake(8, kDatesTop, width - 16, kDateHeight), 12);
    d->modified = addLabel(root, ui::RectMake(8, kDatesTop + kDateHeight, width - 16, kDateHeight), 12);
}

void TranslationCardsTableViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Translations"));
    d->editItem->setTitle(localizedString("Edit"));
    d->openInItem->setTitle(localizedString("Open In..."));
    // Copied after applyTheme(), so the bottom bar takes the top bar's style as it stands once the
    // theme is on.
    d->bottomToolbar->setBarStyle(d->screen.toolbar->barStyle());
    fillHeader();
}

// Captions and colours come first and need no set, so a screen whose set is gone still has its
// labels and leaves the values blank. Called from viewDidLoad() only: refilling on each appearance
// would overwrite text typed in the fields before a visit to the card editor.
void TranslationCardsTableViewController::fillHeader()
{
    const char* captions[3] = {"Category", "Name", "Author"};
    for (int i = 0; i < 3; ++i) {
        d->captions[i]->setText(localizedString(captions[i]));
        d->captions[i]->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    }
    d->created->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    d->modified->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    const AllCardsSet* set = mAllCardsSet();
    if (!set)
        return;
    d->sourceFlag->setImage(flagImageForLanguage(set->Source()));
    d->destFlag->setImage(flagImageForLanguage(set->Dest()));
    d->fields[0]->setText(set->Category());
    d->fields[1]->setText(set->Name());
    d->fields[2]->setText(set->Author());
    // The placeholder is replaced as plain text, since "%@" is not a marker that QString::arg()
    // knows.
    d->created->setText(localizedString("Created %@").replace(QLatin1String("%@"), shortDateAndTime(set->createdDate())));
    d->modified->setText(
        localizedString("Modifyed %@").replace(QLatin1String("%@"), shortDateAndTime(set->modifyedDate())));
}

// Read again on every appearance, so a card changed in the editor shows when it pops.
void TranslationCardsTableViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    readCards();
}

// With the set gone the list becomes empty rather than keeping pointers to its cards. The table is
// reloaded at once so that its rows match the new list.
void TranslationCardsTableViewController::readCards()
{
    const AllCardsSet* set = mAllCardsSet();
    d->cards = set ? set->cardssets() : QList<CardsSet*>();
    if (d->tableView)
        d->tableView->reloadData();
}

// The cast turns a negative row into a large number, so one comparison covers both ends: -1
// becomes 4294967295 and gives null, as does row 3 of three cards.
CardsSet* TranslationCardsTableViewController::cardAt(int row) const
{
    return unsigned(row) < unsigned(d->cards.size()) ? d->cards.at(row) : nullptr;
}

// Writes the three fields and saves before popping, whether or not they changed; the modification
// date is left alone. If the set was deleted meanwhile there is nothing to write, and the screen
// just closes.
void TranslationCardsTableViewController::cancelAction(QObject*)
{
    if (AllCardsSet* set = mAllCardsSet()) {
        set->setCategory(d->fields[0]->text());
        set->setName(d->fields[1]->text());
        set->setAuthor(d->fields[2]->text());
        saveOrExit(*d->set.context());
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void TranslationCardsTableViewController::editButtonClicked(QObject*)
{
    // The button's title names what the next tap does, so it follows the new state.
    const bool editing = !d->tableView->isEditing();
    d->tableView->setEditing(editing, true);
    d->editItem->setTitle(localizedString(editing ? "Done" : "Edit"));
}

bool TranslationCardsTableViewController::textFieldShouldReturn(ui::TextField& textField)
{
    // Only Back stores the fields.
    textField.resignFirstResponder();
    return true;
}

int TranslationCardsTableViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(d->cards.size());
}

ui::TableViewCell* TranslationCardsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      const ui::IndexPath& indexPath)
{
    const QString identifier = QStringLiteral("FolderCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Subtitle, identifier);
        cell->setBackgroundColor(Qt::transparent);
    }
    // A reused cell still carries another row's contents, so the texts and colours are set every
    // time; the clear background, the same for each row, only on creation. A row without a card is
    // drawn blank.
    const CardsSet* card = cardAt(indexPath.row);
    cell->textLabel()->setText(card ? card->Front() : QString());
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->detailTextLabel()->setText(card ? card->Back() : QString());
    cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    return cell;
}

void TranslationCardsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                          const ui::IndexPath& indexPath)
{
    // Deselected before the checks, so the row does not stay highlighted when no editor opens.
    tableView.deselectRowAtIndexPath(indexPath, true);
    CardsSet* card = cardAt(indexPath.row);
    ui::NavigationController* navigation = navigationController();
    if (!card || !navigation)
        return;
    auto* editor = new EditTranslationViewController;
    editor->setCardSet(card);
    navigation->pushViewController(editor, true);
}

void TranslationCardsTableViewController::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                                     ui::TableViewCellEditingStyle style,
                                                                     const ui::IndexPath& indexPath)
{
    CardsSet* card = cardAt(indexPath.row);
    AllCardsSet* set = mAllCardsSet();
    if (style != ui::TableViewCellEditingStyle::Delete || !card || !set)
        return;
    // The set stays, even empty, and keeps its modification date: that dates the last addition.
    set->removeCardssetsObject(card);
    // cardAt() gave a card, so the row is in range here. The card leaves the set and the list
    // before the table is reloaded, so that no row is drawn from a deleted record: deleting row 1
    // of A, B, C leaves A and C, and two rows are drawn. The save follows.
    d->cards.removeAt(indexPath.row);
    store::ManagedObjectContext& context = *d->set.context();
    context.deleteObject(card);
    tableView.reloadData();
    saveOrExit(context);
}

// Exports the set as stored: text still waiting in the fields is not in the file. When writing
// fails, an alert takes the place of the menu.
void TranslationCardsTableViewController::clickOpen(QObject*)
{
    const AllCardsSet* set = mAllCardsSet();
    if (!set)
        return;
    const auto path = writeXCardsExport(*set);
    if (!path) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Error"), path.error().message);
        return;
    }
    setupDocumentControllerWithURL(QUrl::fromLocalFile(*path));
    d->docInteractionController->presentOpenInMenuFromBarButtonItem(d->openInItem.get(), true);
}

// One controller serves every export of this screen: the first call makes it with this object as
// delegate, later ones only change its URL. It is a member because the menu goes on being used
// after clickOpen() has returned.
void TranslationCardsTableViewController::setupDocumentControllerWithURL(const QUrl& url)
{
    if (d->docInteractionController) {
        d->docInteractionController->setURL(url);
        return;
    }
    d->docInteractionController = makeOpenInController(url, this);
}

// Acts only when the program picked in the menu is this one; another pick is ignored here. The set
// then goes into the library through addXCardsToLibrary(), without reading the exported file.
// Success returns to the root screen, while a failure shows its message and leaves this screen up.
void TranslationCardsTableViewController::documentInteractionControllerWillBeginSendingToApplication(
    ui::DocumentInteractionController&, const QString& bundleIdentifier)
{
    const AllCardsSet* set = mAllCardsSet();
    if (bundleIdentifier != BuildSettings::bundleIdentifier() || !set)
        return;
    // Written afresh from the stored set, as the export was.
    const auto added = addXCardsToLibrary(*d->set.context(), *set);
    if (!added) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("Error"), added.error().message);
        return;
    }
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString("File copied."));
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
