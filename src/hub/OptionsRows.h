#pragma once
// The rows of the Actions screen, chosen from what is selected: the checked documents of the
// whole library, the photos selected in an album, or items of the music library. Built when
// the screen loads, so they describe the selection the screen was opened on, and again after
// a delete has emptied that selection.
#include "app/ScreenRequest.h"

#include <QList>
#include <QString>

namespace store {
class ManagedObjectContext;
}
class Accounts;
class Attachment;

// One row: its title already localised, the image beside it, and for an upload row the
// account it uploads to.
struct ActionEntry {
    QString name;
    QString image;
    Accounts* account = nullptr;
};

struct ActionRows {
    QList<ActionEntry> actionsArray; // "Local"
    QList<ActionEntry> networkArray; // "Network"
    // The checked MP3 documents (the extension in any case) in their custom order.
    QList<Attachment*> mp3FilesArray;
};

namespace OptionsRows {

// Library mode: the checked documents of every folder. A failed fetch ends the process.
ActionRows addServicesForFiles(store::ManagedObjectContext& context);
// Album mode: the photos selected, or with `isMediaSel` the music items selected.
ActionRows addServicesForPhotos(store::ManagedObjectContext& context, const AlbumSelection& selection, bool isMediaSel);
// One upload row per account in the accounts' order (a service without uploads gives none),
// then Flickr when an image is selected, then Bluetooth.
void fetchNetworksForFlickr(store::ManagedObjectContext& context, bool forFlickr, bool movie,
                            QList<ActionEntry>& networkArray);
// The rows every mode ends its "Local" section with.
void addFixedRows(QList<ActionEntry>& actionsArray);

// The line under an upload row: "alias:login", or the login alone; empty for other rows.
QString detailText(const ActionEntry& entry);

} // namespace OptionsRows
