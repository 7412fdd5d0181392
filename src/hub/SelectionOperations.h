#pragma once
// What the Actions screen does to its selection as a whole: check, uncheck, delete, zip, move,
// PDF, photo library, MP3 join and mail. The screen reaches every such operation through here
// alone. One this version does not have yet tells the user so and says on standard error what
// is missing: nothing pretends to have run.
#include "app/ScreenRequest.h"

#include <QList>
#include <QString>

class Attachment;
class Folder;
class OptionsViewControllerDelegate;
namespace ui {
class ViewController;
}

// The Actions screen's properties an operation acts on.
struct ActionSelection {
    ui::ViewController* screen = nullptr; // shows the alerts; its navigation stack is used
    Folder* folder = nullptr;
    bool isPhotoAlbum = false;
    bool isMediaSel = false;
    const AlbumSelection* arraySelectedPhotos = nullptr;
    OptionsViewControllerDelegate* delegate = nullptr;
    QList<Attachment*> mp3FilesArray;
};

namespace SelectionOperations {

void checkAll(const ActionSelection& selection);
void uncheckAll(const ActionSelection& selection);
void deleteSelected(const ActionSelection& selection);
void zipSelected(const ActionSelection& selection);
void moveSelectedToFolder(const ActionSelection& selection);
void converToPdf(const ActionSelection& selection, bool portrait);
void saveToPhotoLibrary(const ActionSelection& selection);
// Every document of the library into one new archive; no row leads here yet.
void zipAll(const ActionSelection& selection);
void mergeMp3Files(const ActionSelection& selection);
// The checked documents, or the album's selected photos when it has any.
void mailSelection(const ActionSelection& selection);

// The mail composer belongs to the library above this layer, which installs it here when it
// opens the Actions screen.
using SelectionMailer = void (*)(ui::ViewController& presenter, const AlbumSelection* album);
void installSelectionMailer(SelectionMailer mailer);

// The alert and the line on standard error of an operation this version lacks.
void reportOperationNotAvailable(const QString& operation, const QString& missing);

} // namespace SelectionOperations
