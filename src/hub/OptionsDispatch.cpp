// What a row of the Actions screen does: the screen it opens, with what, or the operation it
// starts on the selection.
#include "hub/OptionsViewController.h"

#include "app/LockPasswordViewController.h"
#include "app/SelectThemeViewController.h"
#include "core/Entities.h"
#include "core/MyStringsExpThemes.h"
#include "hub/HubScreens.h"
#include "hub/SelectionOperations.h"
#include "hub/ServiceTable.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"

namespace {

using foundation::localizedString;

// Rows are recognised by their displayed title: the English key is localised again and compared
// with the entry's name. The key must therefore match the one the row was built with in
// OptionsRows. If "Zip Selected Files" were renamed in one place alone, no branch would match and
// a tap on that row would do nothing.
bool isRow(const ActionEntry& entry, const char* title)
{
    return MyStringsExp::isEqualToLocalizedString(entry.name, localizedString(QString::fromLatin1(title)));
}

} // namespace

void OptionsViewController::LockButtonPressed()
{
    // The leading :: reaches the free function of the same name; inside the class the plain name
    // finds this member, which takes no argument.
    if (ui::NavigationController* navigation = navigationController())
        ::LockButtonPressed(*navigation);
}

void OptionsViewController::ThemeButtonPressed()
{
    if (ui::NavigationController* navigation = navigationController())
        ::ThemeButtonPressed(*navigation);
}

namespace {

// Gathers the screen's current state for the SelectionOperations calls. The values are positional,
// so their order has to follow the members of ActionSelection.
ActionSelection selectionOf(OptionsViewController& screen)
{
    return {&screen,
            screen.folder(),
            screen.isPhotoAlbum(),
            screen.isMediaSel(),
            screen.arraySelectedPhotos(),
            screen.delegate(),
            screen.mp3FilesArray()};
}

void open(OptionsViewController& screen, const ScreenRequest& request)
{
    if (ui::NavigationController* navigation = screen.navigationController())
        (void)openScreen(*navigation, request);
}

} // namespace

// Runs at most one branch, and a title that none of them knows is ignored. Rows that need a screen
// go through open(), while the others act on the selection gathered at the top.
void OptionsViewController::localActions(const ActionEntry& entry)
{
    using namespace SelectionOperations;
    const ActionSelection selection = selectionOf(*this);
    if (isRow(entry, "App Lock Password")) {
        LockButtonPressed();
    } else if (isRow(entry, "Select App Theme")) {
        ThemeButtonPressed();
    } else if (isRow(entry, "Translated Sets")) {
        open(*this, ScreenRequest(LibraryScreen::TranslationSetsTableViewController));
    } else if (isRow(entry, "New Audio File")) {
        open(*this, ScreenRequest(LibraryScreen::AudioRecorderViewController).withFolder(folder()));
    } else if (isRow(entry, "New Text File")) {
        open(*this, ScreenRequest(LibraryScreen::NewTextDocViewController).withFolder(folder()));
    } else if (isRow(entry, "New from Pasteboard")) {
        newFromPasteboard();
    } else if (isRow(entry, "Check All Files")) {
        checkAll(selection);
    } else if (isRow(entry, "Uncheck All Files")) {
        uncheckAll(selection);
    } else if (isRow(entry, "Zip Selected Files")) {
        zipSelected(selection);
    } else if (isRow(entry, "Move Sel. To Folder")) {
        moveSelectedToFolder(selection);
    } else if (isRow(entry, "Sel. to PDF(Portrait)")) {
        // The flag chooses the page orientation: true for the Portrait row, false for the
        // Landscape one.
        converToPdf(selection, true);
    } else if (isRow(entry, "Sel. to PDF(Landscape)")) {
        converToPdf(selection, false);
    } else if (isRow(entry, "Sel. to Photo Library")) {
        saveToPhotoLibrary(selection);
    } else if (isRow(entry, "Merge Selected Mp3 Files")) {
        mergeMp3Files(selection);
    } else if (isRow(entry, "Play Selected Files")) {
        ScreenRequest request(LibraryScreen::QueuePlayerViewController);
        request.isMediaSel = isMediaSel();
        // The photo array is handed over in album mode alone; in every other mode the player gets
        // null and the isMediaSel flag.
        request.arraySelectedPhotos = isPhotoAlbum() ? arraySelectedPhotos() : nullptr;
        open(*this, request);
    } else if (isRow(entry, "Delete Selected Files")) {
        // Nothing is deleted in this branch; the deletion runs in alertViewClickedButtonAtIndex
        // once button 1 is pressed.
        confirmDeleteSelected();
    }
}

void OptionsViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Button 1 confirms, and any other index leaves the documents and rows as they were. The
    // selection is gathered afresh below, not kept from when the question was asked.
    if (buttonIndex != 1)
        return;
    SelectionOperations::deleteSelected(selectionOf(*this));
    // The checked documents are gone: rows that act on them, and the MP3s kept for merging,
    // would offer work on nothing.
    buildRows();
}

// The order of the tests matters. Mail and Bluetooth are handled before the reachability test, so
// being offline does not block them; Flickr and the account uploads come after it. Flickr has to
// precede the account test because its row carries no account.
void OptionsViewController::networkActions(const ActionEntry& entry)
{
    // True for either selection held in memory, photos or music items. It is false in library
    // mode, where the selection is the checked documents in the store and the screens get a null
    // array.
    const bool album = isPhotoAlbum() || isMediaSel();
    if (isRow(entry, "Email Selected Files")) {
        // On a device that cannot send mail the tap ends here without effect.
        if (ui::MailComposeViewController::canSendMail())
            SelectionOperations::mailSelection(selectionOf(*this));
        return;
    }
    if (isRow(entry, "Send Sel. to Bluetooth")) {
        // Nearby devices need no internet.
        ScreenRequest request(LibraryScreen::BluetoothViewController);
        request.arraySelectedPhotos = album ? arraySelectedPhotos() : nullptr;
        request.isSending = true;
        open(*this, request);
        return;
    }
    if (!hub::internetIsReachable())
        return;
    if (isRow(entry, "Upload Sel. to Flickr")) {
        // Opened at once: the Flickr screen asks for the sign-in it needs.
        ScreenRequest request(LibraryScreen::FlickrViewController);
        request.withFolder(folder());
        request.arraySelectedPhotos = isPhotoAlbum() ? arraySelectedPhotos() : nullptr;
        request.isUploadAvailable = true;
        open(*this, request);
        return;
    }
    // Upload rows are told apart by their account, not their title, so two accounts of one service
    // each open their own browser.
    if (!entry.account)
        return;
    const hub::ServiceEntry* service = hub::serviceEntry(entry.account->serviceName());
    // A service missing from the table, or one browsed with the GoogleDocs fields, opens nothing.
    if (!service || service->browserFields == hub::BrowserFields::GoogleDocs)
        return;
    ScreenRequest request = hub::browserRequest(*service, entry.account, folder(), hub::BrowserMode::Upload);
    // The photo services take an album's photos only, never music items.
    const bool handsSelection = service->browserFields == hub::BrowserFields::Photos ? isPhotoAlbum() : album;
    // With music items selected and no album, a Photos service gets null while the other services
    // get the array.
    request.arraySelectedPhotos = handsSelection ? arraySelectedPhotos() : nullptr;
    open(*this, request);
}
