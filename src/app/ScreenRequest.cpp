/*
 * Keeps one process-wide opener and one process-wide observer, and routes screen requests through
 * them. openScreen hands a request to the installed opener and returns its answer; while no opener
 * is installed it notifies the observer, prints a line to standard error and returns false. An
 * opener is expected to call observeScreenRequest itself, because openScreen doesn't do so on that
 * path. tellNotInThisVersion stands apart from requests: it takes a name rather than a screen and
 * also shows an alert.
 */
#include "app/ScreenRequest.h"

#include "app/TessadriveAlert.h"
#include "platform/foundation/Localization.h"

#include <cstdio>

namespace {

// A function-local static is built on the first call, so an observer can be set from any point of
// start-up, whatever order other statics are built in. It starts empty, and the setter assigns
// through the returned reference.
ScreenRequestObserver& observer()
{
    static ScreenRequestObserver instance;
    return instance;
}

// Null until installScreenOpener runs, and that null is what openScreen tests. A plain function
// pointer can't carry captured state.
ScreenOpener& installedOpener()
{
    static ScreenOpener instance = nullptr;
    return instance;
}

const char* screenName(LibraryScreen screen)
{
    // Without a default label, a compiler that checks enum switches can warn when a new
    // LibraryScreen has no phrase here. Each phrase must be able to start the sentence that
    // reportScreenNotAvailable prints.
    switch (screen) {
    case LibraryScreen::CHMBrowserController: return "The CHM reader";
    case LibraryScreen::EpubReaderViewController: return "The ePub reader";
    case LibraryScreen::PreviewImageViewController: return "The image viewer";
    case LibraryScreen::PreviewDocumentViewController: return "The document previewer";
    case LibraryScreen::ZipPasswordViewController: return "The ZIP archive screen";
    case LibraryScreen::PreviewRarViewController: return "The RAR archive screen";
    case LibraryScreen::EditFolderViewController: return "The folder screen";
    case LibraryScreen::EditAttachmentViewController: return "The file actions screen";
    case LibraryScreen::MediaItemEditViewController: return "The music item screen";
    case LibraryScreen::PhotoLibEditViewController: return "The photo item screen";
    case LibraryScreen::NetworkViewController: return "The services screen";
    case LibraryScreen::OptionsViewController: return "The actions screen";
    case LibraryScreen::LoadFromHttpViewController: return "The download screen";
    case LibraryScreen::FlickrViewController: return "The Flickr screen";
    case LibraryScreen::CropViewController: return "The image editor";
    case LibraryScreen::EditTextDocViewController: return "The text editor";
    case LibraryScreen::NewTextDocViewController: return "The new text document editor";
    case LibraryScreen::MoveToFolderViewController: return "The move-to-folder screen";
    case LibraryScreen::DuplicateViewController: return "The duplicate screen";
    case LibraryScreen::BluetoothViewController: return "The nearby-device screen";
    case LibraryScreen::TextToSpeechViewController: return "Text to speech";
    case LibraryScreen::FlickrAuthorizationViewController: return "The Flickr sign-in";
    case LibraryScreen::SelectLangController: return "The translation languages screen";
    case LibraryScreen::T2SLangViewController: return "The speech language screen";
    case LibraryScreen::TranslationSetsTableViewController: return "The flash-card sets";
    case LibraryScreen::GoogleWebViewController: return "The web browser";
    case LibraryScreen::WebBookmarksViewController: return "The web bookmarks";
    case LibraryScreen::GMailWebViewController: return "The web-mail attachment page";
    case LibraryScreen::QueuePlayerViewController: return "The player of selected files";
    case LibraryScreen::AudioRecorderViewController: return "The audio recorder";
    case LibraryScreen::ImportGoogleDocsViewController: return "The Google Docs screen";
    case LibraryScreen::ListController: return "The FTP screen";
    case LibraryScreen::SftpListViewController: return "The SFTP screen";
    case LibraryScreen::BoxNetListViewController: return "The Box.net screen";
    case LibraryScreen::PicasaViewController: return "The Picasa screen";
    case LibraryScreen::ForSharedListViewController: return "The 4shared screen";
    case LibraryScreen::WebDavListViewController: return "The WebDAV screen";
    case LibraryScreen::DropBoxListViewController: return "The Dropbox screen";
    case LibraryScreen::NewNetworkServiceViewController: return "The new account chooser";
    case LibraryScreen::AddEditAccountViewController: return "The WebDAV and Dropbox account form";
    case LibraryScreen::AddEditFtpAccountViewController: return "The FTP account form";
    case LibraryScreen::AddEditSftpAccountViewController: return "The SFTP account form";
    case LibraryScreen::AddGoogleServiceViewController: return "The Google account form";
    case LibraryScreen::AddEditBoxNetAccountViewController: return "The Box.net account form";
    case LibraryScreen::Add4SharedServiceViewController: return "The 4shared account form";
    }
    // Reached only for a value that is none of the enumerators.
    return "This screen";
}

} // namespace

void setScreenRequestObserverForTesting(ScreenRequestObserver observer_)
{
    observer() = std::move(observer_);
}

void installScreenOpener(ScreenOpener opener)
{
    // Replaces any earlier opener; passing null brings back the fallback of openScreen.
    installedOpener() = opener;
}

void observeScreenRequest(const ScreenRequest& request)
{
    // Calling an empty std::function throws, so having no observer has to be tested for first.
    if (observer())
        observer()(request);
}

void reportScreenNotAvailable(LibraryScreen screen)
{
    // For CropViewController this prints "tessadrive: The image editor is not available in this
    // version".
    std::fprintf(stderr, "tessadrive: %s is not available in this version\n", screenName(screen));
}

void tellNotInThisVersion(const QString& name)
{
    // The sentence is looked up while it still holds %@, since that text is its key; the localised
    // name goes in afterwards, wherever the translation puts the mark. With English texts, "Text
    // to speech" gives "Text to speech is not in this version of Tessadrive."
    const QString message = foundation::localizedString(QStringLiteral("%@ is not in this version of Tessadrive."))
                                .replace(QLatin1String("%@"), foundation::localizedString(name));
    std::fprintf(stderr, "tessadrive: %s\n", qPrintable(message));
    TessadriveAlert::sharedTessadriveAlert().alertWithTitle(foundation::localizedString(QStringLiteral("Not Available Yet")),
                                                            message);
}

bool openScreen(ui::NavigationController& navigation, const ScreenRequest& request)
{
    // Returns without observing: the opener reports the request, and doing it here as well would
    // show it to the observer twice.
    if (installedOpener())
        return installedOpener()(navigation, request);
    observeScreenRequest(request);
    reportScreenNotAvailable(request.screen);
    return false;
}
