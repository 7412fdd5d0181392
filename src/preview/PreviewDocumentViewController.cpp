/*
 * Shows one stored document under a toolbar, in a web view or, for a PDF, in a page view laid over
 * it, and keeps the reader's place. viewDidLoad reads the attachment's kind, encoding and stored
 * place, then loadDocument picks a conversion or the file itself. Loads pass through beginOwnLoad,
 * and their end, told by the web view's delegate call or by a queued turn for a PDF, leads to
 * measurePage, which finds the scrollable height and restores the pending place. The slider, the
 * percent label, bookmarks and the stored fraction all rest on that height. A load that ends while
 * another screen covers this one is measured on the return.
 */
#include "preview/PreviewDocumentViewController.h"

#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "core/StoreFailure.h"
#include "formats/PalmConvert.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toolbar.h"
#include "preview/NSStringEncoding.h"
#include "preview/PreviewDocumentConversions.h"
#include "preview/PreviewDocumentModel.h"
#include "preview/PreviewDocumentPdfView.h"
#include "preview/SearchWebView.h"
#include "preview/SelectedTextTools.h"
#include "preview/TranslationView.h"
#include "readers/DocumentRendering.h"
#include "readers/OfficeConversion.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

using preview::PendingPosition;
using preview::PreviewToolbarItem;

// Period of the repeating timer behind timerFired. The bars' idle time is counted in ticks, two a
// second, so another period also changes how long the bars stay up.
constexpr std::chrono::milliseconds kTick{500};
// Shared by loadView, which places the web view below the bar, and showToolbar, which places it
// again; the two must agree.
constexpr double kToolbarHeight = 44;
// The search prompt's field.
constexpr int kSearchFieldTag = 10;

// Formats without decimals or an exponent, so 1234.6 becomes "window.scrollTo(0, 1235);".
QString scrollToScript(double offset)
{
    return QString::asprintf("window.scrollTo(0, %.0f);", offset);
}

// Measures the page (its largest vertical scroll offset, found by scrolling as far as it goes)
// and brings it to the pending place in the same turn, so that the jump to the end is never
// painted. Answers the height.
QString measureAndRestoreScript(const PendingPosition& pending)
{
    // The same rule as PendingPosition::targetOffset, on the height just measured.
    QString target = QStringLiteral("0");
    // A pending offset goes in as a plain number and a fraction as a product with the measured h;
    // with neither, the page stays at its top. Seventeen significant digits carry a double through
    // text unchanged.
    if (const auto* offset = pending.offset())
        target = QString::number(offset->points, 'g', 17);
    else if (const auto* fraction = pending.fraction())
        target = QStringLiteral("h * ") + QString::number(fraction->value, 'g', 17);
    // The engine stops the huge jump at the last offset, so scrollY then reads the largest one
    // there is. With h 1200 and a fraction of 0.25 the page lands on 300; a page that fits its
    // view gives h 0 and stays at the top.
    return QStringLiteral("(function () { window.scrollTo(0, 10000000); var h = Math.floor(window.scrollY);"
                          " var t = h > 0 ? %1 : 0; window.scrollTo(0, Math.round(t)); return h; })()")
        .arg(target);
}

} // namespace

// The controller's state. The views live in the view tree, so they are held in QPointers, which
// turn null when a view is destroyed; a null one means not made yet or already gone.
struct PreviewDocumentViewController::Private {
    foundation::Clock* clock = nullptr;
    // Its callback captures the controller, so stopTimer and the destructor both drop it.
    std::unique_ptr<foundation::Timer> mTimer;
    store::RecordRef<Attachment> attachment;
    bool isPopToRootViewController = false;

    QPointer<ui::View> root;
    QPointer<ui::WebView> mPreviewWebView;
    // Over the web view while a PDF shows; made on the first PDF.
    QPointer<PreviewDocumentPdfView> pdfPage;
    QPointer<ui::Toolbar> mToolBar;
    QPointer<ui::Slider> scrollSlider;
    QPointer<ui::Label> scrollPercent;
    QPointer<ui::ActivityIndicatorView> loadingIndicator;
    QPointer<TranslationView> mViewTranslation;
    QPointer<TranslationTextView> mTextViewTranslation;
    // Null until viewDidLoad makes it, which is why its users test it first.
    std::unique_ptr<SelectedTextTools> tools;
    ui::BarButtonItemRef back, search, translate, add, bookMark, lock, action, fs, fs1, fs2;

    QString ext;
    bool hasDocument = false;
    preview::PreviewDocumentKind kind;
    quint32 nsStringEncoding = 4;
    bool bCanTranslate = false;
    // The place the next measurement restores: a fraction, an offset or nothing. viewWillDisappear
    // and sliderAction fill it; showMeasuredPage and loadBookmark empty it once it is used or
    // overruled.
    PendingPosition initialScrollPosition;
    // The largest vertical offset, not the full length of the content. It is 0 before the first
    // measurement and for a page that fits its view, and is tested before being divided by.
    double attachmentScrollHeight = 0;
    // Whether the measured page may have a slider at all. Whether the slider is on screen just now
    // is the slider's own hidden flag.
    bool isSliderVisible = false;
    preview::IdleBars idle;

    // The address the previewer's own load shows; every other navigation is refused.
    QUrl ownURL;
    // Another screen covers this one: a load that ends meanwhile is measured on the return,
    // when the page has its size again.
    bool covered = false;
    bool finishedWhileCovered = false;
    // Bumped by every load, so that a late measurement of an earlier page is dropped.
    int loadGeneration = 0;
};

PreviewDocumentViewController::PreviewDocumentViewController(foundation::Clock* clock)
    : d(std::make_unique<Private>())
{
    // A null clock means the system's. A given one is kept as a bare pointer and must outlive the
    // controller, which takes its timer and its bookmark dates from it.
    d->clock = clock ? clock : &foundation::Clock::system();
}

PreviewDocumentViewController::~PreviewDocumentViewController()
{
    // The timer goes before the rest of the state, as its callback uses that state. The web view
    // can outlast this body, so it must not keep a delegate that is being destroyed; it is null if
    // the view was never loaded.
    d->mTimer.reset();
    if (d->mPreviewWebView)
        d->mPreviewWebView->setDelegate(nullptr);
}

Attachment* PreviewDocumentViewController::attachment() const { return d->attachment.get(); }
void PreviewDocumentViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
bool PreviewDocumentViewController::isPopToRootViewController() const { return d->isPopToRootViewController; }
void PreviewDocumentViewController::setIsPopToRootViewController(bool popToRoot) { d->isPopToRootViewController = popToRoot; }

ui::WebView* PreviewDocumentViewController::mPreviewWebView() const { return d->mPreviewWebView; }
// Null unless a PDF is what shows now, although the hidden view is kept for the next one.
// findPhrase relies on this to choose where to search.
PreviewDocumentPdfView* PreviewDocumentViewController::pdfPage() const { return showsPdf() ? d->pdfPage.data() : nullptr; }
ui::Toolbar* PreviewDocumentViewController::mToolBar() const { return d->mToolBar; }
ui::Slider* PreviewDocumentViewController::scrollSlider() const { return d->scrollSlider; }
ui::Label* PreviewDocumentViewController::scrollPercent() const { return d->scrollPercent; }
ui::ActivityIndicatorView* PreviewDocumentViewController::loadingIndicator() const { return d->loadingIndicator; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonBack() const { return d->back; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonSearch() const { return d->search; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonTranslate() const { return d->translate; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonAdd() const { return d->add; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonBookMark() const { return d->bookMark; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonLock() const { return d->lock; }
ui::BarButtonItemRef PreviewDocumentViewController::mBarButtonAction() const { return d->action; }

quint32 PreviewDocumentViewController::nsStringEncoding() const { return d->nsStringEncoding; }
bool PreviewDocumentViewController::bCanTranslate() const { return d->bCanTranslate; }
double PreviewDocumentViewController::attachmentScrollHeight() const { return d->attachmentScrollHeight; }
bool PreviewDocumentViewController::isSliderVisible() const { return d->isSliderVisible; }
int PreviewDocumentViewController::idleTicks() const { return d->idle.count(); }
// Empty until viewDidLoad has made the tools; a phrase set before then is dropped.
QString PreviewDocumentViewController::phraseToTranslate() const
{
    return d->tools ? d->tools->phraseToTranslate() : QString();
}
void PreviewDocumentViewController::setPhraseToTranslate(const QString& phrase)
{
    if (d->tools)
        d->tools->setPhraseToTranslate(phrase);
}
SelectedTextTools* PreviewDocumentViewController::selectedTextTools() const { return d->tools.get(); }
TranslationView* PreviewDocumentViewController::mViewTranslation() const { return d->mViewTranslation; }

// Builds the view tree and the bar items. The web view is added first so that the slider, the
// label, the translation panel and the spinner lie above it. What depends on the document waits
// for viewDidLoad.
void PreviewDocumentViewController::loadView()
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(Qt::black);

    auto* web = new ui::WebView(ui::RectMake(0, kToolbarHeight, frame.width(), frame.height() - kToolbarHeight));
    web->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    web->setBackgroundColor(QColor(Qt::darkGray));
    web->setJavaScriptEnabled(false);
    web->setLocalContentConfined(true);
    root->addSubview(web);

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), kToolbarHeight));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    root->addSubview(toolbar);

    // Slider and label share one row: at a width of 320 the slider runs from 10 to 235 and the
    // label from 240 to 315. On a resize the slider stretches, while the label keeps its width and
    // stays at the right edge.
    auto* slider = new ui::Slider(ui::RectMake(10, frame.height() - 40, frame.width() - 95, 30));
    slider->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    slider->addTarget(this, [this](ui::Control&) { sliderAction(); }, ui::ControlEventValueChanged);
    root->addSubview(slider);

    auto* percent = new ui::Label(ui::RectMake(frame.width() - 80, frame.height() - 40, 75, 30));
    percent->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleTopMargin);
    percent->setTextAlignment(ui::TextAlignment::Center);
    percent->setTextColor(Qt::white);
    percent->setBackgroundColor(QColor(0, 0, 0, 150));
    percent->setFont(ui::boldSystemFontOfSize(13));
    root->addSubview(percent);

    const auto [panel, panelText] = TranslationView::placeIn(root, kToolbarHeight + 16);
    auto* indicator = ui::ActivityIndicatorView::centredIn(root, ui::ActivityIndicatorViewStyle::WhiteLarge);

    // Makes the toolbar's spacers. There are three separate items because the toolbar plan names
    // three spaces, which viewDidLoad maps one to one.
    auto flexible = [] { return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {}); };
    d->fs = flexible();
    d->fs1 = flexible();
    d->fs2 = flexible();
    d->back = ui::BarButtonItem::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, this,
                                           [this](ui::BarButtonItem&) { cancelAction(); });
    d->search = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Search, this,
                                                  [this](ui::BarButtonItem&) { searchAction(); });
    d->translate = ui::BarButtonItem::withImage(Operations::barImageNamed(QStringLiteral("BarTranslate")),
                                                ui::BarButtonItemStyle::Plain, this,
                                                [this](ui::BarButtonItem&) { translateClicked(); });
    d->add = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Add, this,
                                               [this](ui::BarButtonItem&) { addBookMarkAction(); });
    d->bookMark = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Bookmarks, this,
                                                    [this](ui::BarButtonItem&) { bookMarkAction(); });
    // Made with an empty image; viewDidLoad puts in the one that matches the stored lock setting.
    d->lock = ui::BarButtonItem::withImage(graphics::Image(), ui::BarButtonItemStyle::Plain, this,
                                           [this](ui::BarButtonItem&) { lockScreen(); });
    d->action = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, this,
                                                  [this](ui::BarButtonItem&) { actionClicked(); });

    d->root = root;
    d->mPreviewWebView = web;
    d->mToolBar = toolbar;
    d->scrollSlider = slider;
    d->scrollPercent = percent;
    d->loadingIndicator = indicator;
    d->mViewTranslation = panel;
    d->mTextViewTranslation = panelText;
    setView(root);
}

// The order matters: the document's kind is read first, as the toolbar, the translation and the
// stored place depend on it, and the load comes last, when the tools and the delegate it reports
// to are in place.
void PreviewDocumentViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    d->mToolBar->setBarStyle(ui::BarStyle(MyStringsExp::getCurrentThemeBarStyle()));
    d->mPreviewWebView->setDoubleTapAction([this] { handleDoubleTap(); });

    d->back->setTitle(foundation::localizedString("Back"));
    d->bCanTranslate = false;
    d->initialScrollPosition = {};
    d->attachmentScrollHeight = 0;
    if (const Attachment* document = attachment()) {
        d->hasDocument = true;
        d->ext = document->ext();
        d->kind = preview::PreviewDocumentKind::forExtension(d->ext);
        d->bCanTranslate = d->kind.translatable;
        // The stored x is the fraction viewWillDisappear writes. Kinds without a position open at
        // the top.
        if (d->kind.position)
            d->initialScrollPosition = PendingPosition::fromStored(document->x());
        d->nsStringEncoding = quint32(document->effectiveEncoding());
    } else {
        d->nsStringEncoding = 4;
    }

    const bool locked = foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked);
    d->lock->setImage(Operations::barImageNamed(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22")));

    QList<ui::BarButtonItemRef> items;
    // The kind decides which buttons appear and in what order. Without an attachment the default
    // kind is used.
    for (const PreviewToolbarItem item : preview::previewToolbarItems(d->kind)) {
        switch (item) {
        case PreviewToolbarItem::Back: items << d->back; break;
        case PreviewToolbarItem::FS: items << d->fs; break;
        case PreviewToolbarItem::FS1: items << d->fs1; break;
        case PreviewToolbarItem::FS2: items << d->fs2; break;
        case PreviewToolbarItem::Search: items << d->search; break;
        case PreviewToolbarItem::Translate: items << d->translate; break;
        case PreviewToolbarItem::Add: items << d->add; break;
        case PreviewToolbarItem::Bookmarks: items << d->bookMark; break;
        case PreviewToolbarItem::Lock: items << d->lock; break;
        case PreviewToolbarItem::Action: items << d->action; break;
        }
    }
    d->mToolBar->setItems(items);

    d->idle.reset();
    d->mTimer = d->clock->scheduleTimer(kTick, true, [this] { timerFired(); });

    d->scrollSlider->setHidden(true);
    d->scrollPercent->setHidden(true);
    d->isSliderVisible = false;

    // The folder is looked up when the tools ask for it, not now, so it follows the attachment
    // held at that time, and is null without one. The spinner the tools switch is the same one the
    // loads use.
    d->tools = std::make_unique<SelectedTextTools>(SelectedTextTools::Host{
        d->mPreviewWebView, this, d->mViewTranslation, d->mTextViewTranslation,
        [this] {
            const Attachment* document = attachment();
            return document ? document->folder() : nullptr;
        },
        [this](bool shown) { shown ? d->loadingIndicator->startAnimating() : d->loadingIndicator->stopAnimating(); }});
    d->tools->bindPanelButtons(d->mViewTranslation->addCloseAndAddButtons());

    // Must come before the load: the delegate is what lets the previewer's own address through and
    // what starts the measurement when the page ends.
    d->mPreviewWebView->setDelegate(this);
    loadDocument();
}

// The first load, with its route chosen by the extension. Without an attachment or its file
// nothing is loaded, so no measurement follows and the height stays 0.
void PreviewDocumentViewController::loadDocument()
{
    const Attachment* document = attachment();
    if (!document)
        return;
    const QString path = MyStringsExp::getFilePathForAttachment(*document);
    if (!QFileInfo::exists(path))
        return;
    const preview::PreviewLoadPlan plan = preview::previewLoadPlan(d->ext);
    // The white spinner made by loadView would vanish against a white page, so it turns gray
    // together with the background.
    if (plan.whiteBackground) {
        d->mPreviewWebView->setBackgroundColor(Qt::white);
        d->loadingIndicator->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::Gray);
    }
    // The encoding and the text style are taken at this moment; a later change of either shows
    // only after another load.
    const preview::PreviewDocumentConversions conversions(d->nsStringEncoding, preview::TextPageStyle::fromUserDefaults());
    switch (plan.route) {
    case preview::PreviewLoadRoute::FB2: loadPage(conversions.HTMLFromFB2File(path)); break;
    case preview::PreviewLoadRoute::Palm: loadPalmPage(conversions.HTMLFromPalmDatabase(path), path); break;
    case preview::PreviewLoadRoute::Text: loadPage(conversions.HTMLFromTextFile(path)); break;
    case preview::PreviewLoadRoute::File: loadFileURL(path); break;
    // Rendering answers within this turn, unlike the Office route. Its result is a file to show or
    // an error, whose message becomes the page.
    case preview::PreviewLoadRoute::Rendered: {
        const auto rendered = renderForPreview(path, d->ext.toLower());
        if (rendered)
            loadFileURL(rendered->path);
        else
            loadPage(preview::PreviewDocumentConversions::errorPage(rendered.error().message));
        break;
    }
    case preview::PreviewLoadRoute::Office: loadOffice(path); break;
    }
}

// Decides by the path it is given, not by the attachment's extension, so a rendered or converted
// file that comes out as a PDF also goes to the page view.
void PreviewDocumentViewController::loadFileURL(const QString& path)
{
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        loadPdf(path);
        return;
    }
    // The address is recorded before the request because webViewShouldStartLoadWithRequest
    // compares the two and refuses the load if they differ.
    beginOwnLoad(QUrl::fromLocalFile(path));
    d->mPreviewWebView->loadRequest({d->ownURL});
}

// A PDF opens at once; it is measured on a later turn, when the screen that pushes it has
// given it its size, or on the return when another screen covers it.
void PreviewDocumentViewController::loadPdf(const QString& path)
{
    // Made once and kept. As a child of the web view that fills its bounds, it follows when
    // showToolbar resizes the web view, and its scrolling and double taps reach the same handlers.
    if (!d->pdfPage) {
        d->pdfPage = new PreviewDocumentPdfView(d->mPreviewWebView->bounds(), d->mPreviewWebView);
        d->pdfPage->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
        d->pdfPage->setScrollAction([this] { scrollViewDidScroll(*d->mPreviewWebView); });
        d->pdfPage->setDoubleTapAction([this] { handleDoubleTap(); });
    }
    // Loaded before beginOwnLoad, so that a file that cannot be opened turns into an ordinary
    // error page, whose own load hides this view again.
    const QString failure = d->pdfPage->load(path);
    if (!failure.isEmpty()) {
        loadPage(preview::PreviewDocumentConversions::errorPage(failure));
        return;
    }
    // beginOwnLoad hides the PDF view, so the view is shown after it and not before. The web
    // view's load is stopped because its page is now out of sight underneath.
    beginOwnLoad(QUrl::fromLocalFile(path));
    d->mPreviewWebView->stopLoading();
    d->pdfPage->setHidden(false);
    // Taken after beginOwnLoad has raised it. If another load starts before the queued turn runs,
    // say 3 was captured and the counter is now 4, the turn does nothing. With the controller as
    // context, Qt drops the call if the controller is destroyed first.
    const int generation = d->loadGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != d->loadGeneration)
            return;
        if (d->covered)
            d->finishedWhileCovered = true;
        else
            measurePage();
    });
}

// For HTML the previewer makes itself, which must be UTF-8 whatever encoding the document was in.
void PreviewDocumentViewController::loadPage(const QByteArray& html)
{
    loadBytes(html, QStringLiteral("text/html"), QStringLiteral("UTF-8"));
}

// A Plucker book's images are files of the book's own folder in the cache, which a page without
// a file address cannot reach: the page is based in that folder and may load local files. It is
// the conversion's own HTML, with every text of the book escaped, its scripts stay off and its
// links go nowhere.
void PreviewDocumentViewController::loadPalmPage(const QByteArray& html, const QString& path)
{
    // The trailing slash makes the folder itself the base; without it relative image names would
    // resolve against the folder's parent.
    beginOwnLoad(QUrl::fromLocalFile(formats::palm::pluckerImageFolder(path) + QLatin1Char('/')));
    // Has to follow beginOwnLoad, which turns the confinement on, and precede loadData, so that it
    // holds for this page.
    d->mPreviewWebView->setLocalContentConfined(false);
    d->mPreviewWebView->loadData(html, QStringLiteral("text/html"), QStringLiteral("UTF-8"), d->ownURL);
}

// Bytes given with no base URL show as "about:blank".
void PreviewDocumentViewController::loadBytes(const QByteArray& bytes, const QString& mimeType, const QString& encodingName)
{
    beginOwnLoad(QUrl(QStringLiteral("about:blank")));
    d->mPreviewWebView->loadData(bytes, mimeType, encodingName, QUrl());
}

// Each load of ours: the one address it may show, and a new generation so that a late
// measurement of the page before is dropped. Documents come from anywhere: none of their own
// scripts run (ours run in a world of their own), and a page reaches neither other files nor
// the network. A PDF shows over the page, in a view of its own, and only while it is the load.
void PreviewDocumentViewController::beginOwnLoad(const QUrl& shown)
{
    // Set again for each load because loadPalmPage turns the confinement off, and the page after a
    // Plucker book would otherwise inherit that.
    d->mPreviewWebView->setJavaScriptEnabled(false);
    d->mPreviewWebView->setLocalContentConfined(true);
    if (d->pdfPage)
        d->pdfPage->setHidden(true);
    ++d->loadGeneration;
    d->ownURL = shown;
}

// Loads the document again with the current encoding, as changeEncoding needs. Here a missing file
// gets a page that says so. FB2, text and Palm documents are converted anew; other files are
// handed over as bytes.
void PreviewDocumentViewController::reloadAttachment()
{
    const Attachment* document = attachment();
    if (!document || !d->mPreviewWebView)
        return;
    const QString path = MyStringsExp::getFilePathForAttachment(*document);
    if (!QFileInfo::exists(path)) {
        loadPage(preview::PreviewDocumentConversions::errorPage(
            foundation::localizedString("This document is no longer in the library.")));
        return;
    }
    const QString lower = d->ext.toLower();
    const preview::PreviewDocumentConversions conversions(d->nsStringEncoding, preview::TextPageStyle::fromUserDefaults());
    if (lower == QLatin1String("fb2")) {
        loadPage(conversions.HTMLFromFB2File(path));
    } else if (d->kind.text) {
        loadPage(conversions.HTMLFromTextFile(path));
    } else if (lower == QLatin1String("pdb")) {
        loadPalmPage(conversions.HTMLFromPalmDatabase(path), path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            loadPage(preview::PreviewDocumentConversions::errorPage(file.errorString()));
            return;
        }
        const bool html = d->ext == QLatin1String("html") || d->ext == QLatin1String("htm");
        // These bytes are not converted: the charset name tells the engine how to decode them, and
        // that is how the chosen encoding takes effect here.
        loadBytes(file.readAll(), html ? QStringLiteral("text/html") : QStringLiteral("text/plain"),
                  foundation::charsetNameOfEncoding(d->nsStringEncoding));
    }
}

void PreviewDocumentViewController::viewWillAppear(bool animated)
{
    ui::ViewController::viewWillAppear(animated);
    if (!d->mPreviewWebView)
        return;
    // Cleared before the measurement below, so that a load ending from now on is measured at once.
    d->covered = false;
    if (d->bCanTranslate && d->tools)
        d->tools->installMenuItems();
    // Reads and clears the flag in one step, so a load that ended while covered is measured once
    // and not again on the next return.
    if (std::exchange(d->finishedWhileCovered, false))
        measurePage();
}

void PreviewDocumentViewController::viewWillDisappear(bool animated)
{
    ui::ViewController::viewWillDisappear(animated);
    if (!d->mPreviewWebView)
        return;
    // At offset 300 of a height of 1200 the fraction 0.25 goes both to the record and to the
    // pending place. A reload made while this screen is covered, as after a new encoding, then
    // returns to the same share of a page whose height may differ. Without a measured height just
    // the raw offset is kept, and the record is left alone.
    if (d->kind.savedPosition) {
        const double y = readingOffset();
        if (d->attachmentScrollHeight > 0) {
            const double fraction = y / d->attachmentScrollHeight;
            d->initialScrollPosition = preview::ScrollFraction{fraction};
            if (Attachment* document = attachment())
                document->setX(fraction);
        } else {
            d->initialScrollPosition = preview::ScrollOffset{y};
        }
    }
    // From here on a load that ends sets finishedWhileCovered and waits for viewWillAppear.
    d->covered = true;
    d->mPreviewWebView->stopLoading();
    if (d->tools)
        d->tools->removeMenuItems();
}

void PreviewDocumentViewController::viewDidUnload()
{
    stopTimer();
    ui::ViewController::viewDidUnload();
}

// Can be called again when the timer is already gone, as when cancelAction comes before
// viewDidUnload.
void PreviewDocumentViewController::stopTimer()
{
    if (d->mTimer)
        d->mTimer->invalidate();
    d->mTimer.reset();
}

// Turns with the device when the shared alert allows it and the reader has not locked the screen;
// the orientation asked for plays no part.
bool PreviewDocumentViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation)
{
    return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate()
        && !foundation::UserDefaults::standardUserDefaults().boolForKey(SettingsKeys::IsScreenLocked);
}

// The addresses must match exactly, so ownURL has to hold what the engine will report, such as
// "about:blank" for bytes without a base.
bool PreviewDocumentViewController::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                                       ui::WebViewNavigationType navigationType)
{
    // Only the previewer's own load: a document's links, forms, refreshes and frames go nowhere.
    return navigationType == ui::WebViewNavigationType::Other && request.url == d->ownURL;
}

void PreviewDocumentViewController::webViewDidStartLoad(ui::WebView&)
{
    if (d->loadingIndicator)
        d->loadingIndicator->startAnimating();
}

void PreviewDocumentViewController::webViewDidFinishLoad(ui::WebView&)
{
    // A page the web view ends after a PDF took its place is no longer shown.
    if (showsPdf())
        return;
    if (d->covered)
        d->finishedWhileCovered = true;
    else
        measurePage();
}

// No measurement follows a failure, so the spinner is stopped here and the pending place stays for
// a later load.
void PreviewDocumentViewController::webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&)
{
    if (d->loadingIndicator)
        d->loadingIndicator->stopAnimating();
}

// Finds the scroll height and brings the page to the pending place. It needs the page at its real
// size, which is why covered loads wait. The pending place is copied, since the web view answers
// later and showMeasuredPage empties the member.
void PreviewDocumentViewController::measurePage()
{
    const PendingPosition pending = d->initialScrollPosition;
    if (showsPdf()) {
        // Rounded down as the web page's script does, so 1200.7 counts as 1200. A PDF gives its
        // height at once, so it is measured and scrolled in the same turn.
        const preview::MeasuredPage page = preview::measurePage(std::floor(d->pdfPage->scrollHeight()), pending);
        d->pdfPage->setScrollOffset(page.target);
        showMeasuredPage(page);
        return;
    }
    const int generation = d->loadGeneration;
    d->mPreviewWebView->evaluateJavaScript(measureAndRestoreScript(pending), [this, generation, pending](const QVariant& value) {
        if (generation != d->loadGeneration)
            return;
        // The script has already scrolled; the same rule is applied again here to get the slider
        // and label values. An answer that is no number reads as 0, which means a page that does
        // not scroll.
        showMeasuredPage(preview::measurePage(std::max(0.0, value.toDouble()), pending));
    });
}

// Takes over a finished measurement, from either kind of page. The slider's range is set before
// its value, so that the value belongs to the new page. The signal goes out last, when height,
// slider and pending place are all settled.
void PreviewDocumentViewController::showMeasuredPage(const preview::MeasuredPage& page)
{
    d->attachmentScrollHeight = page.scrollHeight;
    d->isSliderVisible = page.sliderVisible;
    d->scrollSlider->setMinimumValue(0);
    d->scrollSlider->setMaximumValue(float(page.scrollHeight));
    d->scrollSlider->setValue(float(page.target));
    if (page.scrollHeight > 0)
        d->scrollPercent->setText(page.percentText);
    // The status bar never shows here, so the slider waits for a double tap.
    d->initialScrollPosition = {};
    d->loadingIndicator->stopAnimating();
    emit pageMeasured();
}

// The view's hidden flag is the one record of which view holds the document; beginOwnLoad sets it
// and loadPdf clears it.
bool PreviewDocumentViewController::showsPdf() const { return d->pdfPage && !d->pdfPage->isHidden(); }

void PreviewDocumentViewController::scrollPageTo(double offset)
{
    if (showsPdf())
        d->pdfPage->setScrollOffset(offset);
    else
        d->mPreviewWebView->evaluateJavaScript(scrollToScript(offset));
}

// The reader's place, in the page's own pixels as its height is: whole, and never past the
// measured end, so that the end reads 100% and is stored as the whole height. The engine counts
// in device pixels, which at a fractional scale fall between the page's: the nearest is taken.
double PreviewDocumentViewController::readingOffset() const
{
    const double shown = showsPdf() ? d->pdfPage->scrollOffset() : d->mPreviewWebView->scrollPosition().y();
    const double y = std::max(0.0, std::round(shown));
    // With a height of 1200, a shown offset of 1200.6 rounds to 1201 and is brought back to 1200.
    // Before a measurement there is no end to hold to, so just negative offsets are cut.
    return d->attachmentScrollHeight > 0 ? std::min(y, d->attachmentScrollHeight) : y;
}

// The slider and the label follow the page.
void PreviewDocumentViewController::followPage()
{
    d->scrollSlider->setHidden(false);
    d->scrollPercent->setHidden(false);
    const double y = readingOffset();
    if (d->attachmentScrollHeight > 0)
        showPosition(y);
}

// Needs a height above 0, which its callers check first.
void PreviewDocumentViewController::showPosition(double offset)
{
    d->scrollSlider->setValue(float(offset));
    d->scrollPercent->setText(preview::positionPercentText(offset, d->attachmentScrollHeight));
}

// The page gives the bar its room while it shows, and takes it back when it hides.
void PreviewDocumentViewController::showToolbar(bool shown)
{
    // Nothing to do when the bar is already as asked; the idle timer comes here again and again,
    // and this spares a new layout.
    if (d->mToolBar->isHidden() == !shown)
        return;
    d->mToolBar->setHidden(!shown);
    const ui::Rect bounds = d->root->bounds();
    // In bounds of 320 by 460 the web view gets the 416 points below the bar while it shows, and
    // all 460 from the top when it hides.
    const double top = shown ? kToolbarHeight : 0;
    d->mPreviewWebView->setFrame(ui::RectMake(0, top, bounds.width(), bounds.height() - top));
}

// Brings back what timerFired hid and starts the idle count afresh. The slider and label return
// just for a page long enough to have them.
void PreviewDocumentViewController::handleDoubleTap()
{
    d->idle.reset();
    showToolbar(true);
    if (d->isSliderVisible)
        followPage();
}

// Does not reveal the slider: it moves one that a double tap has already brought up. The argument
// is unused, which lets a PDF's scrolling come through here too.
void PreviewDocumentViewController::scrollViewDidScroll(ui::WebView&)
{
    if (d->isSliderVisible && !d->scrollSlider->isHidden())
        followPage();
}

void PreviewDocumentViewController::sliderAction()
{
    // Keeps the bars from hiding while the slider is being dragged.
    d->idle.reset();
    const double offset = d->scrollSlider->value();
    // A measurement still to come would otherwise take the page back to the earlier pending place.
    d->initialScrollPosition = preview::ScrollOffset{offset};
    // Sets the label alone; showPosition would also set the slider the reader is holding.
    if (d->attachmentScrollHeight > 0)
        d->scrollPercent->setText(preview::positionPercentText(offset, d->attachmentScrollHeight));
    scrollPageTo(offset);
}

// Passes the idle counter whether this screen is on top and whether the language popover is open,
// and hides the toolbar, slider and label together once it answers true.
void PreviewDocumentViewController::timerFired()
{
    ui::NavigationController* navigation = navigationController();
    const bool onTop = navigation && navigation->topViewController() == this;
    if (!d->idle.tick(onTop, d->tools && d->tools->isLanguagePopoverVisible()))
        return;
    showToolbar(false);
    d->scrollSlider->setHidden(true);
    d->scrollPercent->setHidden(true);
}

// Stops the timer before leaving, so that no tick reaches a screen on its way out.
void PreviewDocumentViewController::cancelAction()
{
    stopTimer();
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    if (d->isPopToRootViewController)
        navigation->popToRootViewControllerAnimated(true);
    else
        navigation->popViewControllerAnimated(true);
}

// Flips a setting kept in the user defaults, not in the document, so it holds for the other
// documents too. shouldAutorotateToInterfaceOrientation reads it afresh when asked.
void PreviewDocumentViewController::lockScreen()
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const bool locked = !defaults.boolForKey(SettingsKeys::IsScreenLocked);
    defaults.setBool(locked, SettingsKeys::IsScreenLocked);
    d->lock->setImage(Operations::barImageNamed(locked ? QStringLiteral("lock22") : QStringLiteral("unlock22")));
}

void PreviewDocumentViewController::searchAction()
{
    TessadriveAlert::sharedTessadriveAlert().searchAlertMessage(foundation::localizedString("Search Text"), this);
}

void PreviewDocumentViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex)
{
    if (buttonIndex == alertView.cancelButtonIndex()) {
        closeSearchPrompt();
        return;
    }
    // The text is copied before the prompt closes and its field with it. A field that is not found
    // gives an empty phrase, which takes the marks away.
    auto* field = qobject_cast<ui::TextField*>(alertView.viewWithTag(kSearchFieldTag));
    const QString phrase = field ? field->text() : QString();
    closeSearchPrompt();
    findPhrase(phrase);
}

// The Return key does what the search button does: copy the phrase, close the prompt, search. It
// answers false because the key has been dealt with here.
bool PreviewDocumentViewController::textFieldShouldReturn(ui::TextField& textField)
{
    const QString phrase = textField.text();
    textField.resignFirstResponder();
    closeSearchPrompt();
    findPhrase(phrase);
    return false;
}

void PreviewDocumentViewController::closeSearchPrompt()
{
    TessadriveAlert::sharedTessadriveAlert().hideBusyAlertMessage();
}

// The phrase searched for also becomes the one to translate, so a search prepares the Translate
// button.
void PreviewDocumentViewController::findPhrase(const QString& phrase)
{
    setPhraseToTranslate(phrase);
    // A document in the pages' view is not in the web view's page, where a search finds nothing.
    if (PreviewDocumentPdfView* shown = pdfPage())
        shown->highlightOrClear(phrase);
    else if (d->mPreviewWebView)
        UIWebView_SearchWebView::highlightOrClear(*d->mPreviewWebView, phrase);
}

void PreviewDocumentViewController::translateClicked()
{
    if (d->tools)
        d->tools->translateClicked(d->translate.get());
}

// A bookmark is a fraction of the scroll height, so none is made before the page is measured or
// when it does not scroll.
void PreviewDocumentViewController::addBookMarkAction()
{
    Attachment* document = attachment();
    const double height = d->attachmentScrollHeight;
    if (!document || height <= 0)
        return;
    store::ManagedObjectContext* context = document->managedObjectContext();
    if (!context)
        return;
    const double y = readingOffset();
    auto* bookMark = context->insertNewObject<PreviewBookMark>();
    // The count is read before the new one is added to the document, so after three bookmarks the
    // next is Bookmark_4.
    bookMark->setName(QStringLiteral("Bookmark_%1").arg(document->previewBookMarks().size() + 1));
    // Offset 300 of 1200 is stored as 0.25, so the bookmark still fits when the page gets another
    // height.
    bookMark->setScrollTo(float(y / height));
    bookMark->setCreated(d->clock->now());
    bookMark->setAttachment(document);
    document->addPreviewBookMarksObject(bookMark);
    saveOrExit(*context);
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
        foundation::localizedString("%@ added.").replace(QLatin1String("%@"), bookMark->name()));
}

void PreviewDocumentViewController::bookMarkAction()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* list = new PreviewBookmarkViewController;
    list->setAttachment(attachment());
    list->setDelegate(this);
    navigation->pushViewController(list, true);
}

// The bookmark list's answer: closes the list and brings the page to the place chosen.
void PreviewDocumentViewController::loadBookmark(float scrollTo)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    const double height = d->attachmentScrollHeight;
    // A value up to 1 is a fraction and a larger one an offset: with a height of 1200, 0.25 gives
    // 300, 1 gives the end at 1200, and 300 stays 300.
    const double offset = scrollTo > 1 ? scrollTo : scrollTo * height;
    scrollPageTo(offset);
    if (d->isSliderVisible && height > 0)
        showPosition(offset);
    // Opening the list left the old place pending, in viewWillDisappear; kept, it would undo this
    // jump at the next measurement.
    d->initialScrollPosition = {};
}

// Opens the encoding picker, which answers through changeEncoding, editDocument and selectFont. It
// is filled in before the push, and offers the font choice just for kinds that have one.
void PreviewDocumentViewController::actionClicked()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* picker = new PreviewTextEncodingViewController;
    picker->setDelegate(this);
    picker->setNsStringEncoding(d->nsStringEncoding);
    picker->setIsSelFont(d->kind.font);
    navigation->pushViewController(picker, true);
}

void PreviewDocumentViewController::changeEncoding(quint32 encoding)
{
    NSString_Encoding::applyRecentEncoding(encoding);
    // Set before the reload, which converts or labels the bytes with it, and put on the record as
    // well so that the choice stays with the document.
    d->nsStringEncoding = encoding;
    if (Attachment* document = attachment())
        document->setEncoding(qint64(encoding));
    reloadAttachment();
}

void PreviewDocumentViewController::editDocument()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // Over the encoding picker, which stays below the editor.
    openScreen(*navigation, ScreenRequest(LibraryScreen::EditTextDocViewController).withAttachment(attachment()));
}

void PreviewDocumentViewController::selectFont()
{
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // The picker is taken off without animation before the font list goes on, so that Back from
    // the list leads to the document and not to the picker.
    navigation->popViewControllerAnimated(false);
    auto* fonts = new SelectFontViewController;
    fonts->setDelegate(this);
    navigation->pushViewController(fonts, true);
}

// Converted beside the screen: the first open of a document takes seconds.
void PreviewDocumentViewController::loadOffice(const QString& path)
{
    // Owned by the controller, so a conversion still running goes away with it. The spinner is
    // started by hand because no web load is under way to start it.
    auto* conversion = new OfficeConversion(this);
    d->loadingIndicator->startAnimating();
    conversion->convert(path, d->ext.toLower(), [this, conversion](OfficeConversion::Result result) {
        // Deleted later and not at once, because this code runs inside a call made by the
        // conversion itself.
        conversion->deleteLater();
        d->loadingIndicator->stopAnimating();
        // The result may be a PDF, which loadFileURL sends to the page view.
        if (result)
            loadFileURL(result->path);
        else
            loadPage(preview::PreviewDocumentConversions::errorPage(result.error().message));
    });
}
