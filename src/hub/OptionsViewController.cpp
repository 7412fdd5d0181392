/*
 * Shows the table of actions for the current selection and flips to an about page behind it.
 * Loading builds the view tree, then asks the store for rows, which the table callbacks read by
 * section and hand on to localActions() or networkActions(). The about side is lazy: the first
 * press of the info button creates the web view and starts a probe, whose outcome decides which
 * page is loaded. The screen is delegate to its table, web view, probe and delete question, so
 * those ties are cut before it goes. Pasteboard documents are made here too, and success leads
 * back to the root list.
 */
#include "hub/OptionsViewController.h"

#include "app/StoreContext.h"
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "browser/GoogleWebModel.h"
#include "core/SettingsKeysBrowsing.h"
#include "core/UIColorHSVAdditions.h"
#include "hub/HubScreens.h"
#include "hub/PasteboardDocuments.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Toolbar.h"

#include <QFile>
#include <QPointer>

// Stands outside the unnamed namespace below because Q_INIT_RESOURCE declares an external function
// and does not work inside a namespace.
static void initHubResources()
{
    // The resources live in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(hub);
}

namespace {

using foundation::localizedString;

// Reads the setting anew at each call: once for the probe and again when the page itself is
// loaded. Trimming drops stray white space around the stored text before it becomes a URL.
QUrl aboutPageAddress()
{
    return QUrl(foundation::UserDefaults::standardUserDefaults().stringForKey(SettingsKeys::AboutPageAddress).trimmed());
}

// The page shipped with the program, for when the maker's site cannot be reached.
const QString kAboutResource = QStringLiteral(":/hub/About.html");

void setNetworkActivity(bool visible) { ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible); }

// Makes a transparent view that grows and shrinks with its parent in both directions. It has no
// owner yet: the caller must add it to a view or hold it, as loadView() does with the about face.
ui::View* fillingView(const ui::Rect& frame)
{
    auto* view = new ui::View(frame);
    view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(Qt::transparent);
    return view;
}

} // namespace

// The views are held by QPointer because they belong to the view tree or to hiddenFace; such a
// pointer turns null by itself when its view is deleted. The delegate and arraySelectedPhotos are
// plain borrowed pointers and are not freed here.
struct OptionsViewController::Private {
    StoreContextSource contextSource;
    OptionsViewControllerDelegate* delegate = nullptr;
    bool isPhotoAlbum = false;
    bool isMediaSel = false;
    const AlbumSelection* arraySelectedPhotos = nullptr;
    store::RecordRef<Folder> folder;

    ActionRows rows;

    ThemedScreen screen;
    ui::BarButtonItemRef info;
    QPointer<ui::View> containerView;
    QPointer<ui::View> mainView;
    QPointer<ui::View> aboutView;
    QPointer<ui::TableView> tableView;
    QPointer<ui::WebView> webView;
    // The face not shown: out of the container, so it is kept here.
    std::unique_ptr<ui::View> hiddenFace;

    // Set at the first press of the info button and cleared in viewDidLoad(), so one loaded view
    // starts one probe at most, however often it is flipped.
    bool isRequestedAboutPage = false;
    // Non-null exactly while the probe counts as under way; isProbingAboutPage() reads nothing
    // else.
    std::unique_ptr<foundation::URLConnection> probe;
    // Kept so that the destructor can withdraw this screen as delegate if the question still
    // exists.
    QPointer<ui::AlertView> deleteQuestion;
};

OptionsViewController::OptionsViewController(StoreContextSource context)
    : d(std::make_unique<Private>())
{
    d->contextSource = std::move(context);
    // The static local is initialised once per process, by the first screen constructed. The comma
    // expression runs the registration and then yields true, just to have a value to store.
    static const bool resources = (initHubResources(), true);
    Q_UNUSED(resources);
}

OptionsViewController::~OptionsViewController()
{
    // The probe goes first, while the members its callbacks use are still there. The objects below
    // may outlive this destructor, since the view tree is not torn down here, and each would
    // otherwise keep a pointer to a dead delegate.
    d->probe.reset();
    if (d->tableView) {
        d->tableView->setDataSource(nullptr);
        d->tableView->setDelegate(nullptr);
    }
    if (d->webView)
        d->webView->setDelegate(nullptr);
    if (d->deleteQuestion)
        d->deleteQuestion->setDelegate(nullptr);
}

OptionsViewControllerDelegate* OptionsViewController::delegate() const { return d->delegate; }
void OptionsViewController::setDelegate(OptionsViewControllerDelegate* delegate) { d->delegate = delegate; }
bool OptionsViewController::isPhotoAlbum() const { return d->isPhotoAlbum; }
void OptionsViewController::setIsPhotoAlbum(bool album) { d->isPhotoAlbum = album; }
bool OptionsViewController::isMediaSel() const { return d->isMediaSel; }
void OptionsViewController::setIsMediaSel(bool media) { d->isMediaSel = media; }
const AlbumSelection* OptionsViewController::arraySelectedPhotos() const { return d->arraySelectedPhotos; }
void OptionsViewController::setArraySelectedPhotos(const AlbumSelection* selection) { d->arraySelectedPhotos = selection; }
Folder* OptionsViewController::folder() const { return d->folder.get(); }
void OptionsViewController::setFolder(Folder* folder) { d->folder.set(folder); }

const QList<ActionEntry>& OptionsViewController::actionsArray() const { return d->rows.actionsArray; }
const QList<ActionEntry>& OptionsViewController::networkArray() const { return d->rows.networkArray; }
const QList<Attachment*>& OptionsViewController::mp3FilesArray() const { return d->rows.mp3FilesArray; }

ui::Toolbar* OptionsViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::Label* OptionsViewController::mTitleLabel() const { return d->screen.title; }
ui::BarButtonItemRef OptionsViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef OptionsViewController::infoButton() const { return d->info; }
ui::ImageView* OptionsViewController::miv_theme() const { return d->screen.theme; }
ui::TableView* OptionsViewController::tableView() const { return d->tableView; }
ui::View* OptionsViewController::containerView() const { return d->containerView; }
ui::View* OptionsViewController::mainView() const { return d->mainView; }
ui::View* OptionsViewController::aboutView() const { return d->aboutView; }
ui::WebView* OptionsViewController::mAboutWebView() const { return d->webView; }
bool OptionsViewController::isRequestedAboutPage() const { return d->isRequestedAboutPage; }
bool OptionsViewController::isProbingAboutPage() const { return d->probe != nullptr; }

void OptionsViewController::cancelAction(QObject*)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void OptionsViewController::loadView()
{
    // Made before the themed screen, which takes the info item as an argument.
    d->info = ui::BarButtonItem::withTitle(localizedString(QStringLiteral("About")), ui::BarButtonItemStyle::Bordered, this,
                                           [this](ui::BarButtonItem& sender) { infoButtonPressed(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancelAction(&sender); }, d->info);
    ui::View& root = *d->screen.root;
    const ui::Rect frame = root.frame();
    // The top 44 units are left for the toolbar. With a root of 320 by 480 the container starts at
    // y = 44 and is 436 high, so its lower edge still meets 480.
    d->containerView = fillingView(ui::RectMake(0, 44, frame.width(), frame.height() - 44));
    root.addSubview(d->containerView);
    // Same size as the container but with origin 0, 0, because the faces are placed in the
    // container's coordinates, not the root's.
    const ui::Rect faces = ui::RectMake(0, 0, frame.width(), frame.height() - 44);
    d->mainView = fillingView(faces);
    d->aboutView = fillingView(faces);
    d->containerView->addSubview(d->mainView);
    // The about face starts as the hidden one. From here on one face is in the container and the
    // other is owned by hiddenFace; infoButtonPressed() relies on this.
    d->hiddenFace.reset(d->aboutView);

    d->tableView = new ui::TableView(faces, ui::TableViewStyle::Plain);
    d->tableView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->tableView->setBackgroundColor(Qt::transparent);
    d->tableView->setDataSource(this);
    d->tableView->setDelegate(this);
    d->mainView->addSubview(d->tableView);
    setView(&root);
}

void OptionsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString(QStringLiteral("Actions")));
    d->isRequestedAboutPage = false;
    buildRows();
}

// Replaces the rows as a whole and reloads the table, so cells and lists agree again. It may run
// before there is a table, in which case just the rows change.
void OptionsViewController::buildRows()
{
    // Emptied first: if the store has no context, no rows of an earlier selection survive and the
    // table shows the fixed rows alone.
    d->rows = {};
    if (store::ManagedObjectContext* context = contextOf(d->contextSource)) {
        // Stands in for a null album selection, so that the photo branch can pass a reference in
        // either case. Being static, it outlives the call.
        static const AlbumSelection kNothing;
        d->rows = d->isPhotoAlbum
                      ? OptionsRows::addServicesForPhotos(*context, d->arraySelectedPhotos ? *d->arraySelectedPhotos : kNothing,
                                                          d->isMediaSel)
                      : OptionsRows::addServicesForFiles(*context);
    }
    // Added after the service rows, with or without a store context, so the fixed actions stay
    // reachable when the store is not.
    OptionsRows::addFixedRows(d->rows.actionsArray);
    if (d->tableView)
        d->tableView->reloadData();
}

void OptionsViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    ui::Application::sharedApplication().setStatusBarStyle(ui::StatusBarStyle::BlackOpaque, false);
    // The web view lets go of this screen while another one covers it.
    if (d->webView)
        d->webView->setDelegate(this);
}

void OptionsViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    // Once the delegate is gone, no callback can switch the activity indicator on again behind
    // another screen. None can switch it off either, which is why it is cleared by hand below.
    if (d->webView) {
        if (d->webView->isLoading())
            d->webView->stopLoading();
        d->webView->setDelegate(nullptr);
    }
    // The indicator belongs to the whole application, so it must not stay on for a page this
    // screen no longer follows.
    setNetworkActivity(false);
}

QString OptionsViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return localizedString(section == 0 ? QStringLiteral("Local") : QStringLiteral("Network"));
}

int OptionsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    return int(section == 0 ? d->rows.actionsArray.size() : d->rows.networkArray.size());
}

ui::TableViewCell* OptionsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath)
{
    const bool local = indexPath.section == 0;
    // Each section has its own reuse identifier because the cell styles differ: a local cell
    // handed to the network section would lack the subtitle style that its detail text needs.
    const QString identifier = local ? QStringLiteral("RootFolderCell") : QStringLiteral("NetworkCell");
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = hub::makeServiceCell(local ? ui::TableViewCellStyle::Default : ui::TableViewCellStyle::Subtitle, identifier);
    // value() gives a default entry for a row outside the list, where at() would assert or read
    // out of bounds.
    const ActionEntry entry = (local ? d->rows.actionsArray : d->rows.networkArray).value(indexPath.row);
    // Text, colours and image are set on each call, not just on creation, since a dequeued cell
    // still carries those of the row it showed before.
    cell->textLabel()->setText(entry.name);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(entry.image));
    if (!local) {
        cell->detailTextLabel()->setText(OptionsRows::detailText(entry));
        cell->detailTextLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    }
    return cell;
}

void OptionsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A copy: the row's action may leave this screen, and its rows with it.
    const bool local = indexPath.section == 0;
    const QList<ActionEntry>& rows = local ? d->rows.actionsArray : d->rows.networkArray;
    // A row that the current list does not have is ignored, so at() below is reached with a valid
    // index.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    const ActionEntry entry = rows.at(indexPath.row);
    if (local)
        localActions(entry);
    else
        networkActions(entry);
}

// Only asks. The screen is the alert's delegate, so the answer comes back through
// alertViewClickedButtonAtIndex().
void OptionsViewController::confirmDeleteSelected()
{
    d->deleteQuestion = new ui::AlertView(localizedString(QStringLiteral("Delete Selected Files?")), QString(), this,
                                          localizedString(QStringLiteral("Cancel")), {localizedString(QStringLiteral("OK"))});
    d->deleteQuestion->show();
}

// About page

void OptionsViewController::infoButtonPressed(QObject*)
{
    // The about face may be outside the container at this point, but aboutView still points to it,
    // so the web view can be sized and added before the flip.
    if (!d->webView) {
        // The web engine starts only for the about page, not with every Actions screen.
        d->webView = new ui::WebView(d->aboutView->bounds(), nullptr, ui::WebViewStorage::OffTheRecord);
        d->webView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        d->webView->setBackgroundColor(Qt::transparent);
        d->webView->setOpaque(false);
        d->webView->setDelegate(this);
        d->aboutView->addSubview(d->webView);
    }
    // The flag is set before the probe starts and is not cleared by failure. Later presses just
    // flip between the faces and keep whatever page was loaded.
    if (!d->isRequestedAboutPage) {
        d->isRequestedAboutPage = true;
        // Only probed: whether the site answers decides between its page and ours.
        foundation::URLRequest request(aboutPageAddress());
        // A cached answer would say nothing about whether the site can be reached now.
        request.cachePolicy = foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
        request.timeoutInterval = std::chrono::seconds(60);
        d->probe = std::make_unique<foundation::URLConnection>(request, this);
        d->probe->start();
    }

    // The direction is read from the view tree instead of a separate flag, so it cannot disagree
    // with what is on screen. It must be read before the faces are swapped.
    const bool toAbout = d->mainView->superview() == d->containerView;
    ui::View::beginAnimations(QString());
    ui::View::setAnimationDuration(0.75);
    ui::View::setAnimationTransitionForView(toAbout ? ui::ViewAnimationTransition::FlipFromLeft
                                                    : ui::ViewAnimationTransition::FlipFromRight,
                                            d->containerView);
    ui::View* shown = toAbout ? d->mainView.data() : d->aboutView.data();
    // The order of these three steps matters. The leaving face is held in a local while hiddenFace
    // gives up the other one to the container; assigning to hiddenFace first would delete the face
    // about to be shown.
    std::unique_ptr<ui::View> leaving = shown->removeFromSuperview();
    d->containerView->addSubview(d->hiddenFace.release());
    d->hiddenFace = std::move(leaving);
    ui::View::commitAnimations();
}

// The arrival of a response is what counts: the web view then requests the address itself, and
// nothing of the probe's own answer is displayed. The probe stays alive until it finishes or
// fails.
void OptionsViewController::connectionDidReceiveResponse(foundation::URLConnection&, const foundation::URLResponse&)
{
    if (!d->webView)
        return;
    ui::URLRequest page;
    page.url = aboutPageAddress();
    d->webView->loadRequest(page);
}

void OptionsViewController::connectionDidFinishLoading(foundation::URLConnection&) { d->probe.reset(); }

// The site did not answer, so the page built into the program is shown. If that resource cannot be
// opened, empty HTML is loaded instead.
void OptionsViewController::connectionDidFailWithError(foundation::URLConnection&, const foundation::URLError&)
{
    d->probe.reset();
    if (!d->webView)
        return;
    QFile page(kAboutResource);
    const QByteArray html = page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
    // The base URL points to the same resource folder the page was read from, so relative links in
    // it, such as to images or style sheets, resolve there.
    d->webView->loadData(html, QStringLiteral("text/html"), QStringLiteral("utf-8"), QUrl(QStringLiteral("qrc:/hub/")));
}

bool OptionsViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                              ui::WebViewNavigationType navigationType)
{
    // Loads started by this class, such as loadRequest() and loadData(), are not link clicks and
    // pass. Returning false for a click keeps the web view on its current page.
    if (navigationType != ui::WebViewNavigationType::LinkClicked)
        return true;
    // The about page keeps its place; a link leads out to the desktop's browser.
    ui::Application::sharedApplication().openURL(request.url);
    return false;
}

void OptionsViewController::webViewDidStartLoad(ui::WebView&) { setNetworkActivity(true); }
void OptionsViewController::webViewDidFinishLoad(ui::WebView&) { setNetworkActivity(false); }

void OptionsViewController::webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error)
{
    // A cancelled load is not shown as an error; the page and the activity indicator are left as
    // they are.
    if (error.code == ui::WebViewError::CancelledCode)
        return;
    setNetworkActivity(false);
    webView.loadHTMLString(browser::errorPage(error.localizedDescription), QUrl());
}

// New documents from the pasteboard

void OptionsViewController::newFromPasteboard()
{
    ui::Pasteboard& pasteboard = ui::Pasteboard::generalPasteboard();
    // The kind is chosen from the type names alone, before any bytes are fetched. A clipboard
    // listing both plain text and PNG gives the PNG kind, so just the picture's data is read.
    const std::optional<PasteboardKind> kind = PasteboardDocuments::kindToPaste(pasteboard.pasteboardTypes());
    if (!kind)
        return;
    // A kind listed without its bytes makes no empty document.
    const QByteArray data = pasteboard.dataForPasteboardType(kind->type);
    // Tests for null, not for empty: data that is present but has no bytes still goes on to make a
    // document.
    if (data.isNull())
        return;
    if (kind->ext == u"txt")
        newTextDocFromPasteboard(data);
    else
        newImageFromPasteboard(data, kind->ext);
}

// Shares the path for images; the extension alone makes the result a text document with its own
// name.
void OptionsViewController::newTextDocFromPasteboard(const QByteArray& data)
{
    newImageFromPasteboard(data, QStringLiteral("txt"));
}

// Looks the kind up again by extension, so it can be called without newFromPasteboard(). Without a
// store context, or for an extension that is not in the table, it returns silently.
void OptionsViewController::newImageFromPasteboard(const QByteArray& data, const QString& fileExt)
{
    store::ManagedObjectContext* context = contextOf(d->contextSource);
    const std::optional<PasteboardKind> kind = PasteboardDocuments::kindForExt(fileExt);
    if (!context || !kind)
        return;
    const auto added = PasteboardDocuments::addPastedDocument(*context, *kind, data, folder());
    if (!added) {
        // Nothing was made; the user stays here and may try again.
        (new ui::AlertView(localizedString(QStringLiteral("File not created.")), added.error().message, nullptr,
                           localizedString(QStringLiteral("OK"))))
            ->show();
        return;
    }
    // Goes back to the root list, not just one step as cancelAction() does, and does so only after
    // the document was added.
    if (ui::NavigationController* navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}
