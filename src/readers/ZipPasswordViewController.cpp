/*
 * Asks for an archive password and starts the job that its opener's properties select. loadView
 * settles the mode from those properties once and builds the views, then viewDidLoad fills in
 * texts, theme and any remembered password. The button and the keyboard's Return key both end in
 * done(), which stores the password if wanted and branches on the mode. Viewing pushes another
 * screen, while the other modes look up their documents afresh and hand them to zipjobs together
 * with this screen and its busy alert. The opener therefore has to set the preview flag and the
 * document before the view loads.
 */
#include "readers/ZipPasswordViewController.h"

#include "app/StoreContext.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/StoreFailure.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "app/ThemedScreen.h"
#include "core/SettingsKeysReaders.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "readers/ArchiveWork.h"
#include "readers/PreviewZipViewController.h"
#include "readers/ZipJobs.h"

#include <QPointer>

namespace {

using foundation::localizedString;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

void showAlert(const QString& title, const QString& message = QString())
{
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(title, message);
}

bool isArchiveExt(const QString& ext) { return ext == QLatin1String("zip") || ext == QLatin1String("cbz"); }

} // namespace

// State shared by the methods below. The views belong to the view tree, so they are watched
// through QPointer: they read as null before loadView and after the tree is destroyed, which is
// why the methods test them. The one busy alert serves every job and also tells done() that a job
// is running.
struct ZipPasswordViewController::Private {
    bool bIsPreview = false;
    store::RecordRef<Attachment> attachment;
    store::RecordRef<Folder> folder;
    Mode mode = Mode::ZipChecked;
    ThemedScreen screen;
    ui::BarButtonItemRef done;
    QPointer<ui::TextField> field;
    QPointer<ui::Switch> remember;
    QPointer<ui::Label> rememberCaption;
    archivework::BusyAlert busy;
};

ZipPasswordViewController::ZipPasswordViewController()
    : d(std::make_unique<Private>())
{
}

// The text field can still exist while this body runs, so it is detached first and cannot call
// back into a screen being destroyed. The alert is taken down here as well, since nothing else on
// this screen would dismiss it afterwards.
ZipPasswordViewController::~ZipPasswordViewController()
{
    if (d->field)
        d->field->setDelegate(nullptr);
    d->busy.dismiss();
}

bool ZipPasswordViewController::bIsPreview() const { return d->bIsPreview; }
void ZipPasswordViewController::setBIsPreview(bool preview) { d->bIsPreview = preview; }
Attachment* ZipPasswordViewController::attachment() const { return d->attachment.get(); }
void ZipPasswordViewController::setAttachment(Attachment* attachment) { d->attachment.set(attachment); }
Folder* ZipPasswordViewController::folder() const { return d->folder.get(); }
void ZipPasswordViewController::setFolder(Folder* folder) { d->folder.set(folder); }
ZipPasswordViewController::Mode ZipPasswordViewController::mode() const { return d->mode; }
bool ZipPasswordViewController::isBusy() const { return d->busy.isShowing(); }

ui::TextField* ZipPasswordViewController::mtfName() const { return d->field; }
ui::Switch* ZipPasswordViewController::m_RememberLastPasswordSwitch() const { return d->remember; }
ui::Label* ZipPasswordViewController::mlbRememberPassword() const { return d->rememberCaption; }
ui::Label* ZipPasswordViewController::lbTitle() const { return d->screen.title; }
ui::Toolbar* ZipPasswordViewController::m_topToolBar() const { return d->screen.toolbar; }
ui::BarButtonItemRef ZipPasswordViewController::mbBarButtonBack() const { return d->screen.back; }
ui::BarButtonItemRef ZipPasswordViewController::mBarButtonDone() const { return d->done; }
ui::ImageView* ZipPasswordViewController::miv_theme() const { return d->screen.theme; }

void ZipPasswordViewController::loadView()
{
    // The opener has set the screen up by now; the button is sized for its title once.
    const Attachment* document = attachment();
    // The preview flag wins over everything, and no document means the checked ones. Otherwise the
    // extension decides: without the flag, a "cbz" document gives UnZip and a "pdf" gives Zip.
    d->mode = d->bIsPreview ? Mode::View : !document ? Mode::ZipChecked : isArchiveExt(document->ext()) ? Mode::UnZip : Mode::Zip;
    // Indexed by the value of Mode, so the order must follow the enum: View is 0 and ZipChecked is
    // 3. The last two modes share a title.
    const char* titles[] = {"View", "UnZip", "Zip", "Zip"};
    // Made before the themed screen, which takes the finished button as an argument.
    d->done = ui::BarButtonItem::withTitle(localizedString(titles[int(d->mode)]), ui::BarButtonItemStyle::Done, this,
                                           [this](ui::BarButtonItem& sender) { done(&sender); });
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem& sender) { cancel(&sender); }, d->done);
    ui::View& root = *d->screen.root;
    d->field = addNameField(root, this);
    d->field->setSecureTextEntry(true);
    d->field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // Caption and switch share one line without overlapping. In a root 320 wide the caption runs
    // from 20 to 206 and the switch from 206 to 300, leaving 20 free on both sides.
    d->rememberCaption = new ui::Label(ui::RectMake(20, 110, root.frame().width() - 134, 27));
    d->rememberCaption->setAdjustsFontSizeToFitWidth(true);
    root.addSubview(d->rememberCaption);
    d->remember = new ui::Switch(ui::RectMake(root.frame().width() - 114, 110, 94, 27));
    // Keeps the switch at its distance from the right edge when the width changes, for example on
    // rotation.
    d->remember->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    d->remember->addTarget(this, [this](ui::Control& sender) { toggleRememberLastPassword(&sender); },
                           ui::ControlEventValueChanged);
    root.addSubview(d->remember);
    setView(d->screen.root);
}

void ZipPasswordViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, localizedString("Archive Password"));
    d->rememberCaption->setText(localizedString("Remember Last Password"));
    d->rememberCaption->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    d->field->setPlaceholder(localizedString("Password(Empty means No Password)"));
    const bool remembering = defaults().boolForKey(SettingsKeys::IsRememberLastPassword);
    d->remember->setOn(remembering);
    // The stored password is read only while remembering is on; otherwise the field starts empty.
    d->field->setText(remembering ? RegisteredSettings::secretForKey(SettingsKeys::ZipPassword) : QString());
    d->field->becomeFirstResponder();
}

bool ZipPasswordViewController::textFieldShouldReturn(ui::TextField&)
{
    done();
    return true;
}

// Stores the choice at once, even if the screen is then cancelled. The password itself is written
// only by done(), so typing after switching on still counts.
void ZipPasswordViewController::toggleRememberLastPassword(QObject*)
{
    if (d->remember)
        defaults().setBool(d->remember->isOn(), SettingsKeys::IsRememberLastPassword);
}

void ZipPasswordViewController::cancel(QObject*)
{
    if (d->field)
        d->field->resignFirstResponder();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

// Confirms the password and runs the chosen mode. Remembering happens before the branch, so it
// applies to viewing as well as to the jobs.
void ZipPasswordViewController::done(QObject*)
{
    // Return and the button can both arrive while a job is running; a second job must not start on
    // the same alert.
    if (d->busy.isShowing())
        return;
    if (d->field)
        d->field->resignFirstResponder();
    // A failure to store the password is only reported. The operation goes on with the text typed
    // in the field.
    if (d->remember && d->remember->isOn())
        if (auto kept = RegisteredSettings::setSecret(d->field->text(), SettingsKeys::ZipPassword); !kept)
            showAlert(localizedString("The password could not be remembered."), kept.error().message);
    switch (d->mode) {
    case Mode::View: {
        auto* contents = new PreviewZipViewController;
        contents->setAttachment(attachment());
        contents->setArchivePassword(d->field ? d->field->text() : QString());
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(contents, true);
        else
            delete contents;
        return;
    }
    case Mode::UnZip: return unZip();
    case Mode::Zip: return zip();
    case Mode::ZipChecked: return zipSelected();
    }
}

void ZipPasswordViewController::unZip()
{
    // Looked up again at confirmation, because the document may have been deleted while the
    // password was being typed.
    const Attachment* archive = attachment();
    if (!archive)
        return showAlert(localizedString("Fail Extracting Zip!"), localizedString("The document is no longer in the library."));
    // The last argument, largeAllowed, stays at its default of false, so the job asks the user
    // before extracting a large archive.
    zipjobs::unZip(*this, d->busy, zipjobs::archiveFileOf(*archive), d->field ? d->field->text() : QString(), d->folder);
}

void ZipPasswordViewController::zip()
{
    const Attachment* document = attachment();
    if (!document)
        return showAlert(localizedString("Fail Create Zip!"), localizedString("The document is no longer in the library."));
    // A list of one source. A document named "Report" with extension "pdf" becomes the entry
    // "Report.pdf" in the archive document Report.zip.
    zipjobs::zip(*this, d->busy, {{MyStringsExp::getFilePathForAttachment(*document), zipjobs::entryNameFor(*document)}},
                 d->field ? d->field->text() : QString(), document->name(), d->folder);
}

void ZipPasswordViewController::zipSelected()
{
    // The store is taken from whichever reference has one, the document's first and then the
    // folder's, with the application's as the last resort.
    store::ManagedObjectContext* context = d->attachment.context() ? d->attachment.context() : d->folder.context();
    if (!context)
        context = applicationContext();
    if (!context)
        return;
    const QList<Attachment*> documents = fetchOrExit<Attachment>(
        *context, {QString::fromLatin1(Attachment::kEntityName), std::nullopt, {{QStringLiteral("orderedBy"), true}}});
    QList<zipjobs::ZipSource> sources;
    // The number comes from the sources gathered so far, so unchecked documents leave no gaps: if
    // only the second and fifth fetched are checked, they get 001 and 002. It also keeps two
    // documents of the same name and extension apart inside the archive.
    for (const Attachment* document : documents)
        if (document->checked())
            sources.append({MyStringsExp::getFilePathForAttachment(*document),
                            zipjobs::selectedEntryName(*document, int(sources.size()) + 1)});
    // Tested before the job starts, so an empty selection produces neither a busy alert nor an
    // archive.
    if (sources.isEmpty())
        return showAlert(localizedString("No Files Selected."));
    zipjobs::zip(*this, d->busy, sources, d->field ? d->field->text() : QString(),
                 localizedString("New Archive Selected"), d->folder);
}
