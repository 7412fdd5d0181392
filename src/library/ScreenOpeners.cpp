#include "library/ScreenOpeners.h"

#include "library/DuplicateViewController.h"
#include "library/EditAttachmentViewController.h"
#include "library/EditFolderViewController.h"
#include "library/MoveToFolderViewController.h"
#include "platform/ui/NavigationController.h"
#include "readers/PreviewRarViewController.h"
#include "readers/ZipPasswordViewController.h"

#include <cstdio>

namespace {

ScreenRequestObserver& observer()
{
    static ScreenRequestObserver instance;
    return instance;
}

const char* screenName(LibraryScreen screen)
{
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
    case LibraryScreen::MoveToFolderViewController: return "The move-to-folder screen";
    case LibraryScreen::DuplicateViewController: return "The duplicate screen";
    case LibraryScreen::BluetoothViewController: return "The nearby-device screen";
    case LibraryScreen::TextToSpeechViewController: return "Text to speech";
    case LibraryScreen::FlickrAuthorizationViewController: return "The Flickr sign-in";
    case LibraryScreen::SelectLangController: return "The translation languages screen";
    case LibraryScreen::ImportGoogleDocsViewController: return "The Google Docs screen";
    case LibraryScreen::ListController: return "The FTP screen";
    case LibraryScreen::SftpListViewController: return "The SFTP screen";
    case LibraryScreen::BoxNetListViewController: return "The Box.net screen";
    case LibraryScreen::PicasaViewController: return "The Picasa screen";
    case LibraryScreen::ForSharedListViewController: return "The 4shared screen";
    case LibraryScreen::WebDavListViewController: return "The WebDAV screen";
    case LibraryScreen::DropBoxListViewController: return "The Dropbox screen";
    }
    return "This screen";
}

} // namespace

void setScreenRequestObserverForTesting(ScreenRequestObserver observer_)
{
    observer() = std::move(observer_);
}

bool openLibraryScreen(ui::NavigationController& navigation, const ScreenRequest& request)
{
    if (observer())
        observer()(request);
    switch (request.screen) {
    case LibraryScreen::EditFolderViewController: {
        auto* editor = new EditFolderViewController;
        editor->setFolder(request.folder);
        navigation.pushViewController(editor, request.animated);
        return true;
    }
    case LibraryScreen::MoveToFolderViewController: {
        auto* move = new MoveToFolderViewController;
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
    case LibraryScreen::DuplicateViewController: {
        auto* duplicate = new DuplicateViewController;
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
    default:
        std::fprintf(stderr, "tessadrive: %s is not available in this version\n", screenName(request.screen));
        return false;
    }
}
