/*
 * Turns a ScreenRequest into a screen on the navigation stack. openLibraryScreen picks the case
 * for the requested LibraryScreen value, makes the controller, copies in the request's fields
 * which that screen takes, and pushes it; the setters run before the push, so the screen is filled
 * in before it can load its view. Account forms, and the remote browsers that take the same
 * fields, go through two shared helpers. The answer is true when a screen was pushed, even if it
 * is a sign-in put in front of the one asked for, and false when none was.
 */
#include "library/ScreenOpeners.h"

#include "app/StoreContext.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "SFTP/AddEditSftpAccountViewController.h"
#include "SFTP/SftpListViewController.h"
#include "WebDAV/WebDavListViewController.h"
#include "exchange/BluetoothViewController.h"
#include "exchange/LoadFromHttpViewController.h"
#include "ftp/AddEditFtpAccountViewController.h"
#include "boxnet/AddEditBoxNetAccountViewController.h"
#include "boxnet/BoxNetBackend.h"
#include "boxnet/BoxNetListViewController.h"
#include "dropbox/DropBoxListViewController.h"
#include "dropbox/DropboxBackend.h"
#include "forshared/Add4SharedServiceViewController.h"
#include "forshared/ForSharedBackend.h"
#include "forshared/ForSharedListViewController.h"
#include "ftp/ListController.h"
#include "gdocs/AddGoogleServiceViewController.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "hub/AddEditAccountViewController.h"
#include "hub/NetworkViewController.h"
#include "hub/NewNetworkServiceViewController.h"
#include "hub/OptionsViewController.h"
#include "hub/SelectionOperations.h"
#include "imaging/CropViewController.h"
#include "media/AudioRecorderViewController.h"
#include "media/MediaItemEditViewController.h"
#include "media/PhotoLibEditViewController.h"
#include "media/QueuePlayerViewController.h"
#include "language/SelectLangController.h"
#include "language/TextToSpeechViewController.h"
#include "language/TranslationSetsTableViewController.h"
#include "browser/GMailWebViewController.h"
#include "browser/GoogleWebModel.h"
#include "browser/GoogleWebViewController.h"
#include "browser/WebBookmarksViewController.h"
#include "library/DuplicateViewController.h"
#include "library/EditAttachmentViewController.h"
#include "library/EditFolderViewController.h"
#include "library/LibraryMailSheet.h"
#include "library/MoveToFolderViewController.h"
#include "photos/FlickrAuthorizationViewController.h"
#include "photos/FlickrViewController.h"
#include "photos/PicasaViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "preview/EditTextDocViewController.h"
#include "preview/NewTextDocViewController.h"
#include "preview/PreviewDocumentViewController.h"
#include "preview/PreviewImageViewController.h"
#include "readers/PreviewRarViewController.h"
#include "books/CHMBrowserController.h"
#include "readers/ZipPasswordViewController.h"
#include "books/EpubReaderViewController.h"

#include <cstdio>

namespace {

// The Actions screen's mail: the checked documents, or the album's selected photos. The sheet
// lives as long as the screen that shows it.
void mailFromActions(ui::ViewController& presenter, const AlbumSelection* album)
{
    // Looks among the presenter's direct children only, so a sheet that belongs to a controller
    // nested deeper is not taken by mistake. A second mail from the same screen finds the first
    // sheet and uses it again.
    auto* sheet = presenter.findChild<LibraryMailSheet*>(QString(), Qt::FindDirectChildrenOnly);
    if (!sheet) {
        sheet = new LibraryMailSheet(presenter);
        // Being a child of the presenter is also what lets the search above find the sheet next
        // time.
        sheet->setParent(&presenter);
    }
    // It is the pointer that decides, not the contents: an empty album selection still takes this
    // way and offers an empty list, and does not fall back to the checked documents.
    if (album) {
        // The entries of an album selection are variants. Those that hold something other than an
        // asset are passed over, so the mail can carry fewer items than were selected.
        QList<media::Asset> assets;
        for (const auto& item : *album)
            if (const auto* asset = std::get_if<media::Asset>(&item))
                assets << *asset;
        sheet->offer(LibraryMail::albumItems(assets), LibraryMail::subject());
        return;
    }
    // The checked documents are read from the store at this moment. Without a store there is
    // nothing to collect, and the sheet is not offered.
    if (store::ManagedObjectContext* context = applicationContext())
        sheet->offer(LibraryMail::checkedDocuments(*context), LibraryMail::subject());
}

// An account form as the hub (an edited record) or the chooser (a new one, with its preset
// address) asks for it.
void pushAccountForm(ui::NavigationController& navigation, const ScreenRequest& request, AccountFormViewController* form)
{
    // The form arrives as its base class, which has the setters used here. Whatever belongs to one
    // kind of form only must be set by the caller beforehand, because the push at the end comes
    // before control returns.
    form->setAccount(request.account);
    form->setNumberOfAccounts(request.numberOfAccounts);
    // The setter is called even without a preset address; the form then gets an empty string.
    form->setAddressString(request.addressString.value_or(QString()));
    navigation.pushViewController(form, request.animated);
}

// A remote browser as its openers ask for it: the account, where downloads go, and what an
// upload sends.
void pushRemoteBrowser(ui::NavigationController& navigation, const ScreenRequest& request,
                       RemoteListViewController* browser)
{
    // Only for browsers that take this whole set of fields. The Flickr, Picasa and Google Docs
    // browsers take other sets and are filled in their own cases below.
    browser->setAccount(request.account);
    browser->setFolder(request.folder);
    browser->setIsUploadAvailable(request.isUploadAvailable);
    // The document, the photo, the music item and the selection are passed on as they stand, set
    // or not. Nothing here picks one of them, so an opener that wants a single thing sent should
    // leave the others unset.
    browser->setAttachment(request.attachment);
    browser->setPhotoEntry(request.photoEntry);
    browser->setMediaItem(request.mediaItem);
    browser->setArraySelectedPhotos(request.arraySelectedPhotos);
    navigation.pushViewController(browser, request.animated);
}

} // namespace

bool openLibraryScreen(ui::NavigationController& navigation, const ScreenRequest& request)
{
    // Hands over this very function on each call, before a screen is made, so that the screens
    // made below already have an opener in place.
    installScreenOpener(&openLibraryScreen);
    // Called ahead of the switch, so it also gets the requests that end without a screen.
    observeScreenRequest(request);
    // The cases follow one pattern: make the controller, set the fields it takes, push it, answer
    // true. A field that a case does not mention is dropped without notice, so a screen that
    // starts to need another one needs its setter called here. After the push no case touches or
    // deletes the controller.
    switch (request.screen) {
    case LibraryScreen::CHMBrowserController: {
        auto* reader = new CHMBrowserController;
        reader->setAttachment(request.attachment);
        navigation.pushViewController(reader, request.animated);
        return true;
    }
    case LibraryScreen::EditFolderViewController: {
        auto* editor = new EditFolderViewController;
        editor->setFolder(request.folder);
        navigation.pushViewController(editor, request.animated);
        return true;
    }
    case LibraryScreen::OptionsViewController: {
        // Installed before the Actions screen exists, so that its mail action has a function to
        // call from the start.
        SelectionOperations::installSelectionMailer(&mailFromActions);
        // The function itself is passed, not its result, so the screen can ask for the store's
        // context when it needs one and is not tied to the one present at opening.
        auto* actions = new OptionsViewController(&applicationContext);
        actions->setDelegate(request.optionsDelegate);
        actions->setFolder(request.folder);
        actions->setIsPhotoAlbum(request.isPhotoAlbum);
        actions->setIsMediaSel(request.isMediaSel);
        actions->setArraySelectedPhotos(request.arraySelectedPhotos);
        navigation.pushViewController(actions, request.animated);
        return true;
    }
    case LibraryScreen::MoveToFolderViewController: {
        auto* move = new MoveToFolderViewController(&applicationContext);
        // With all three unset the picker moves the checked documents, so an opener that means a
        // single item has to send it. The folder list is not passed, because the picker reads it
        // from the store when its view loads.
        move->setAttachment(request.attachment);
        move->setPhotoEntry(request.photoEntry);
        move->setMediaItem(request.mediaItem);
        navigation.pushViewController(move, request.animated);
        return true;
    }
    case LibraryScreen::EditAttachmentViewController: {
        auto* actions = new EditAttachmentViewController;
        actions->setAttachment(request.attachment);
        actions->setFolder(request.folder);
        // The list and m_indexPath are handed over unchecked, so the opener has to send a pair
        // that belongs together.
        actions->setAttachmentsArray(request.attachmentsArray);
        actions->setM_indexPath(request.m_indexPath);
        navigation.pushViewController(actions, request.animated);
        return true;
    }
    case LibraryScreen::PreviewRarViewController: {
        auto* contents = new PreviewRarViewController;
        contents->setAttachment(request.attachment);
        navigation.pushViewController(contents, request.animated);
        return true;
    }
    case LibraryScreen::EpubReaderViewController: {
        auto* reader = new EpubReaderViewController;
        reader->setAttachment(request.attachment);
        navigation.pushViewController(reader, request.animated);
        return true;
    }
    case LibraryScreen::PreviewDocumentViewController: {
        auto* previewer = new PreviewDocumentViewController;
        previewer->setAttachment(request.attachment);
        // The image preview below takes the same flag; a change in its meaning concerns both
        // cases.
        previewer->setIsPopToRootViewController(request.isPopToRootViewController);
        navigation.pushViewController(previewer, request.animated);
        return true;
    }
    case LibraryScreen::EditTextDocViewController: {
        auto* editor = new EditTextDocViewController;
        editor->setAttachment(request.attachment);
        navigation.pushViewController(editor, request.animated);
        return true;
    }
    case LibraryScreen::PreviewImageViewController: {
        auto* viewer = new PreviewImageViewController;
        // Documents and album items come as two lists but share the single m_indexPath, which is
        // not compared with either list here.
        viewer->setAttachmentsArray(request.attachmentsArray);
        viewer->setAlbumsArray(request.albumsArray);
        viewer->setM_indexPath(request.m_indexPath);
        viewer->setIsPopToRootViewController(request.isPopToRootViewController);
        navigation.pushViewController(viewer, request.animated);
        return true;
    }
    case LibraryScreen::PhotoLibEditViewController: {
        auto* screen = new PhotoLibEditViewController;
        screen->setPhotoEntry(request.photoEntry);
        screen->setAlbumsArray(request.albumsArray);
        screen->setM_indexPath(request.m_indexPath);
        navigation.pushViewController(screen, request.animated);
        return true;
    }
    case LibraryScreen::QueuePlayerViewController: {
        auto* player = new QueuePlayerViewController;
        // The player is given the selection and its flag only; a single document or music item in
        // the request does not reach it.
        player->setIsMediaSel(request.isMediaSel);
        player->setArraySelectedPhotos(request.arraySelectedPhotos);
        navigation.pushViewController(player, request.animated);
        return true;
    }
    case LibraryScreen::AudioRecorderViewController: {
        auto* recorder = new AudioRecorderViewController;
        recorder->setFolder(request.folder);
        navigation.pushViewController(recorder, request.animated);
        return true;
    }
    case LibraryScreen::MediaItemEditViewController: {
        auto* screen = new MediaItemEditViewController;
        // The item goes in alone: unlike the photo screen above, this one gets no list and no
        // index path.
        screen->setMediaItem(request.mediaItem);
        navigation.pushViewController(screen, request.animated);
        return true;
    }
    case LibraryScreen::CropViewController: {
        auto* editor = new CropViewController;
        // The four setters must stay ahead of loadImageToImageView, which takes no arguments and
        // so has only the editor's own fields to work from.
        editor->setAttachment(request.attachment);
        editor->setFolder(request.folder);
        editor->setPhotoEntry(request.photoEntry);
        editor->setIsOCRActions(request.isOCRActions);
        // A picture that cannot be read says why, and no editor shows an empty view.
        if (const std::expected<void, QString> loaded = editor->loadImageToImageView(); !loaded) {
            // Not pushed yet, so no navigation controller has it and it is deleted here. The
            // message lives in loaded, not in the editor, and can still be shown afterwards.
            delete editor;
            TessadriveAlert::sharedTessadriveAlert().alertWithTitle(foundation::localizedString("Image Error"), loaded.error());
            // Together with the default at the end, this is one of the two places that answer
            // false.
            return false;
        }
        navigation.pushViewController(editor, request.animated);
        return true;
    }
    case LibraryScreen::NewTextDocViewController: {
        auto* editor = new NewTextDocViewController;
        editor->setFolder(request.folder);
        navigation.pushViewController(editor, request.animated);
        return true;
    }
    case LibraryScreen::BluetoothViewController: {
        auto* exchange = new BluetoothViewController(&applicationContext);
        // The things to send are set below whatever this flag says, so for receiving they are
        // simply passed along too.
        exchange->setIsSending(request.isSending);
        exchange->setFolder(request.folder);
        exchange->setAttachment(request.attachment);
        exchange->setPhotoEntry(request.photoEntry);
        exchange->setMediaItem(request.mediaItem);
        exchange->setArraySelectedPhotos(request.arraySelectedPhotos);
        navigation.pushViewController(exchange, request.animated);
        return true;
    }
    case LibraryScreen::DuplicateViewController: {
        auto* duplicate = new DuplicateViewController;
        // Only the document is passed; the request's folder is not.
        duplicate->setAttachment(request.attachment);
        navigation.pushViewController(duplicate, request.animated);
        return true;
    }
    case LibraryScreen::ZipPasswordViewController: {
        auto* password = new ZipPasswordViewController;
        password->setBIsPreview(request.bIsPreview);
        password->setAttachment(request.attachment);
        password->setFolder(request.folder);
        navigation.pushViewController(password, request.animated);
        return true;
    }
    case LibraryScreen::SelectLangController: {
        auto* languages = new SelectLangController;
        languages->setAttachment(request.attachment);
        languages->setFolder(request.folder);
        languages->setAccount(request.account);
        navigation.pushViewController(languages, request.animated);
        return true;
    }
    case LibraryScreen::TextToSpeechViewController: {
        auto* speech = new TextToSpeechViewController;
        speech->setAttachment(request.attachment);
        speech->setFolder(request.folder);
        // The document and the text are both handed over, and no choice between them is made here.
        speech->setTextToSpeakString(request.textToSpeakString);
        navigation.pushViewController(speech, request.animated);
        return true;
    }
    case LibraryScreen::TranslationSetsTableViewController: {
        // Takes nothing from the request except whether to animate.
        navigation.pushViewController(new TranslationSetsTableViewController, request.animated);
        return true;
    }
    case LibraryScreen::GoogleWebViewController: {
        auto* browser = new GoogleWebViewController;
        // A prepared request wins over the plain address. The argument of value_or is worked out
        // in either case, so plainRequest runs even when its result is not used, and m_url must be
        // fit to pass to it.
        browser->setRequest(request.urlRequest.value_or(browser::plainRequest(request.m_url)));
        navigation.pushViewController(browser, request.animated);
        return true;
    }
    case LibraryScreen::WebBookmarksViewController: {
        auto* bookmarks = new WebBookmarksViewController;
        bookmarks->setDelegate(request.webBookmarksDelegate);
        navigation.pushViewController(bookmarks, request.animated);
        return true;
    }
    case LibraryScreen::GMailWebViewController: {
        auto* mail = new GMailWebViewController;
        mail->setFolder(request.folder);
        navigation.pushViewController(mail, request.animated);
        return true;
    }
    case LibraryScreen::LoadFromHttpViewController: {
        auto* download = new LoadFromHttpViewController;
        download->setFolder(request.folder);
        // Only the address is passed on: a prepared urlRequest, which the web browser case above
        // prefers, is ignored here.
        download->setM_url(request.m_url);
        navigation.pushViewController(download, request.animated);
        return true;
    }
    case LibraryScreen::NetworkViewController: {
        auto* hub = new NetworkViewController(&applicationContext);
        hub->setFolder(request.folder);
        navigation.pushViewController(hub, request.animated);
        return true;
    }
    // This case declares no variable and so needs no braces. One that does must keep them, since
    // C++ does not let a jump to a later case label pass over an initialised variable.
    case LibraryScreen::WebDavListViewController:
        pushRemoteBrowser(navigation, request, new WebDavListViewController(&applicationContext));
        return true;
    case LibraryScreen::SftpListViewController:
        pushRemoteBrowser(navigation, request, new SftpListViewController(&applicationContext));
        return true;
    case LibraryScreen::ListController:
        pushRemoteBrowser(navigation, request, new ListController(&applicationContext));
        return true;
    case LibraryScreen::DropBoxListViewController:
        // This browser and the next two also take the function that makes their backend. It is
        // handed over uncalled, so opening the screen makes no backend here.
        pushRemoteBrowser(navigation, request, new DropBoxListViewController(&applicationContext, &makeDropboxBackend));
        return true;
    case LibraryScreen::BoxNetListViewController:
        pushRemoteBrowser(navigation, request, new BoxNetListViewController(&applicationContext, &makeBoxNetBackend));
        return true;
    case LibraryScreen::ForSharedListViewController:
        pushRemoteBrowser(navigation, request,
                          new ForSharedListViewController(&applicationContext, &makeForSharedBackend));
        return true;
    case LibraryScreen::ImportGoogleDocsViewController: {
        // Browsing, or sending the document or the photo (upload, OCR or translate by the flags).
        auto* browser = new ImportGoogleDocsViewController;
        // The two flags below tell this browser what to do with the document or photo, and
        // isUploadAvailable is not passed. A music item or a photo selection in the request does
        // not reach it either.
        browser->setAccount(request.account);
        browser->setFolder(request.folder);
        browser->setAttachment(request.attachment);
        browser->setPhotoEntry(request.photoEntry);
        browser->setBiIsOCR(request.biIsOCR);
        browser->setBiIsUploadOnly(request.biIsUploadOnly);
        navigation.pushViewController(browser, request.animated);
        return true;
    }
    case LibraryScreen::FlickrAuthorizationViewController:
        navigation.pushViewController(new FlickrAuthorizationViewController, request.animated);
        return true;
    case LibraryScreen::FlickrViewController: {
        // The browser's calls need the sign-in: without it the user gets the sign-in first,
        // whichever row opened the browser.
        if (TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
            delegate && delegate->flickrContext().authToken().isEmpty()) {
            // The sign-in screen gets none of the request's fields, so the folder and the things
            // to upload go no further from here. The answer is still true, because a screen was
            // pushed. Without an app delegate there is no token to test, and the browser opens
            // directly.
            navigation.pushViewController(new FlickrAuthorizationViewController, request.animated);
            return true;
        }
        // Browsing, or sending what it was given first.
        auto* browser = new FlickrViewController(&applicationContext);
        // No account is set, because the sign-in tested above sits in the app delegate's
        // flickrContext and not in an account record. A music item is not passed on.
        browser->setFolder(request.folder);
        browser->setIsUploadAvailable(request.isUploadAvailable);
        browser->setAttachment(request.attachment);
        browser->setPhotoEntry(request.photoEntry);
        browser->setArraySelectedPhotos(request.arraySelectedPhotos);
        navigation.pushViewController(browser, request.animated);
        return true;
    }
    case LibraryScreen::PicasaViewController: {
        // Browsing, or picking the album that what it was given goes into.
        auto* browser = new PicasaViewController(&applicationContext);
        // Unlike the Flickr browser, this one is given the request's account, and no sign-in is
        // tested before it opens.
        browser->setAccount(request.account);
        browser->setFolder(request.folder);
        browser->setIsUploadAvailable(request.isUploadAvailable);
        browser->setAttachment(request.attachment);
        browser->setPhotoEntry(request.photoEntry);
        browser->setArraySelectedPhotos(request.arraySelectedPhotos);
        navigation.pushViewController(browser, request.animated);
        return true;
    }
    case LibraryScreen::NewNetworkServiceViewController: {
        auto* chooser = new NewNetworkServiceViewController;
        // The account forms take the same number through pushAccountForm, so the chooser is given
        // it as well.
        chooser->setNumberOfAccounts(request.numberOfAccounts);
        navigation.pushViewController(chooser, request.animated);
        return true;
    }
    // This case and the four after it differ only in the class they make; the record, the count
    // and the address are filled in by pushAccountForm.
    case LibraryScreen::AddEditAccountViewController:
        pushAccountForm(navigation, request, new AddEditAccountViewController);
        return true;
    case LibraryScreen::AddEditSftpAccountViewController:
        pushAccountForm(navigation, request, new AddEditSftpAccountViewController);
        return true;
    case LibraryScreen::AddEditBoxNetAccountViewController:
        pushAccountForm(navigation, request, new AddEditBoxNetAccountViewController);
        return true;
    case LibraryScreen::Add4SharedServiceViewController:
        pushAccountForm(navigation, request, new Add4SharedServiceViewController);
        return true;
    case LibraryScreen::AddEditFtpAccountViewController:
        pushAccountForm(navigation, request, new AddEditFtpAccountViewController);
        return true;
    case LibraryScreen::AddGoogleServiceViewController: {
        auto* form = new AddGoogleServiceViewController;
        // Has to be set before pushAccountForm, which ends by pushing the form. The variable keeps
        // the form's own type, because the helper sees the base class only.
        form->setIsPicasa(request.isPicasa);
        pushAccountForm(navigation, request, form);
        return true;
    }
    // Because of this default, a LibraryScreen value without a case need not be noticed while
    // building; it shows when a user asks for that screen.
    default:
        // Every screen of this version has its case above; one added later without its case says so.
        ::tellNotInThisVersion(QStringLiteral("This screen"));
        // Nothing was pushed, so the opener must not be told that a screen has come.
        return false;
    }
}
