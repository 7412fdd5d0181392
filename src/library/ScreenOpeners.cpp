#include "library/ScreenOpeners.h"

#include "library/EditFolderViewController.h"
#include "platform/ui/NavigationController.h"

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
    default:
        std::fprintf(stderr, "tessadrive: %s is not available in this version\n", screenName(request.screen));
        return false;
    }
}
