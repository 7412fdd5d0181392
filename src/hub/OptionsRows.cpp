/*
 * Decides which actions are offered by sorting the selection's file extensions into classes and
 * adding the rows each class allows. The two addServices functions cover the library and the album
 * or music selection, and both hand their network rows to fetchNetworksForFlickr, which adds one
 * per account with a known upload service. Titles are localised as rows are built, and
 * OptionsViewController later recognises most rows by that title, so a key changed here must
 * change there too. Upload rows are recognised by the account they carry.
 */
#include "hub/OptionsRows.h"

#include "core/Entities.h"
#include "core/StoreFailure.h"
#include "platform/foundation/Localization.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

#include <QSet>
#include <array>

namespace OptionsRows {
namespace {

using foundation::localizedString;

// Extension classes that decide which rows fit a selection. A PDF page can be drawn from a
// picture or from plain text; only some of the playable kinds are movies a photo service takes.
const QSet<QString> kImageTypes{"png", "gif", "jpg", "jpeg"};
const QSet<QString> kPdfTypes{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg", "txt"};
const QSet<QString> kPlayTypes{"mov", "mp4", "mpv", "3gp", "avi", "mp3", "aif", "caf", "m4a", "wav"};
// Narrower than the playable set: an mp3 brings the Play row but does not count as a movie, so
// alone it does not bring the Picasa row.
const QSet<QString> kMovieTypes{"mov", "mp4", "3gp"};
// An album's pictures never become text pages, and of its videos only the phone's own play.
const QSet<QString> kPhotoPdfTypes{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg"};
const QSet<QString> kPhotoPlayTypes{"mov"};

// serviceName is compared exactly, case included, with the name stored in the account, so it must
// not be localised. The title is a localisation key.
struct UploadRow {
    const char* serviceName;
    const char* title;
    const char* image;
    bool needsPictures; // listed only when a picture or a movie is selected
};

// The order here does not affect the screen, where rows follow the accounts' order. A service
// added here also needs an entry in the service table, or its row will open nothing.
constexpr std::array kUploadRows{
    UploadRow{"Picasa", "Upload Sel. to Picasa", "Picasa", true},
    UploadRow{"mobileme (iDisk)", "Upload Sel. to iDisk", "webdav_drive", false},
    UploadRow{"Dropbox", "Upload Sel. to Dropbox", "dropbox", false},
    UploadRow{"FTP", "Upload Sel. to FTP", "FTP", false},
    UploadRow{"SFTP", "Upload Sel. to SFTP", "SFTP", false},
    UploadRow{"Box.net", "Upload Sel. to Box.net", "box_net", false},
    UploadRow{"4Shared", "Upload Sel. to 4Shared", "4Shared", false},
    UploadRow{"iCloud", "Upload Sel. to iCloud", "icloud", false},
    UploadRow{"SwissDisk", "Upload Sel. to SwissDisk", "SwissDisk", false},
    UploadRow{"myDisk", "Upload Sel. to myDisk", "mydisk", false},
    UploadRow{"myDrive", "Upload Sel. to myDrive", "iDisk", false},
    UploadRow{"Other WebDAV", "Upload Sel. to WebDAV", "iDisk", false},
};

// The result points into the constant table, so it stays valid for the life of the program. Null
// means the service offers no uploads.
const UploadRow* uploadRowFor(const QString& serviceName)
{
    for (const UploadRow& row : kUploadRows)
        if (serviceName == QLatin1String(row.serviceName))
            return &row;
    return nullptr;
}

ActionEntry entry(const char* title, const char* image)
{
    return {localizedString(QString::fromLatin1(title)), QString::fromLatin1(image), nullptr};
}

// What has been seen so far in a selection. One file can set several flags: a jpg sets image and
// pdf, an mp4 sets play and movie.
struct Classes {
    bool any = false;
    bool image = false;
    bool pdf = false;
    bool play = false;
    bool movie = false;
};

// Flags are only ever raised, so the order of the documents does not matter. A png followed by an
// mp3 leaves everything set except movie.
void noteDocument(Classes& found, const QString& ext)
{
    found.any = true;
    found.image = found.image || kImageTypes.contains(ext);
    found.pdf = found.pdf || kPdfTypes.contains(ext);
    found.play = found.play || kPlayTypes.contains(ext);
    found.movie = found.movie || kMovieTypes.contains(ext);
}

void addPdfRows(QList<ActionEntry>& rows)
{
    rows << entry("Sel. to PDF(Portrait)", "ToPdf") << entry("Sel. to PDF(Landscape)", "ToPdfLands");
}

} // namespace

// With a single checked document of an unlisted type, such as "docx", the local rows are the four
// unconditional ones, then Uncheck, Delete, Zip and Move. The network rows are Email, the accounts
// other than Picasa, and Bluetooth. With nothing checked the network list stays empty.
ActionRows addServicesForFiles(store::ManagedObjectContext& context)
{
    store::FetchRequest request{QString::fromLatin1(Attachment::kEntityName)};
    request.predicate = store::Predicate::equal(QStringLiteral("checked"), true);
    // This order carries over into mp3FilesArray, the list kept for merging.
    request.sortDescriptors = {{QStringLiteral("orderedBy"), true}};

    ActionRows rows;
    Classes found;
    for (Attachment* document : fetchOrExit<Attachment>(context, request)) {
        noteDocument(found, document->ext());
        if (document->ext().compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
            rows.mp3FilesArray << document;
    }

    QList<ActionEntry>& local = rows.actionsArray;
    local << entry("New Text File", "generic_large") << entry("New from Pasteboard", "generic_large")
          << entry("New Audio File", "microphone") << entry("Check All Files", "checkAll");
    if (found.any)
        local << entry("Uncheck All Files", "uncheckAll") << entry("Delete Selected Files", "trash_can");
    if (found.play)
        local << entry("Play Selected Files", "playSel");
    // Merging takes at least two files; a single mp3 still gets the Play row.
    if (rows.mp3FilesArray.size() >= 2)
        local << entry("Merge Selected Mp3 Files", "MergeMp3");
    if (found.pdf)
        addPdfRows(local);
    if (found.image)
        local << entry("Sel. to Photo Library", "PhotoLib");
    if (found.any) {
        local << entry("Zip Selected Files", "zip") << entry("Move Sel. To Folder", "MoveToFolder");
        rows.networkArray << entry("Email Selected Files", "emailDoc");
        fetchNetworksForFlickr(context, found.image, found.movie, rows.networkArray);
    }
    return rows;
}

ActionRows addServicesForPhotos(store::ManagedObjectContext& context, const AlbumSelection& selection, bool isMediaSel)
{
    ActionRows rows;
    QList<ActionEntry>& local = rows.actionsArray;
    const bool any = !selection.isEmpty();
    // Music items return before any extension is looked at, and they get no Email row. Both flags
    // passed below are false, which leaves out Flickr and Picasa.
    if (isMediaSel) {
        if (any)
            local << entry("Play Selected Files", "playSel");
        local << entry("Check All Files", "checkAll");
        if (any) {
            local << entry("Uncheck All Files", "uncheckAll");
            fetchNetworksForFlickr(context, false, false, rows.networkArray);
        }
        return rows;
    }

    Classes found;
    for (const auto& item : selection) {
        // Once all three flags are set, further items cannot change the rows. Every image type is
        // also a PDF type here, so in practice this takes one picture and one mov.
        if (found.image && found.pdf && found.play)
            break;
        const auto* asset = std::get_if<media::Asset>(&item);
        const std::optional<QString> ext = asset ? media::assetURLExtension(*asset) : std::nullopt;
        // An item that is not an asset, or has no extension, sets no flag. It still counts as
        // selected, so Uncheck, Email and the network rows appear.
        if (!ext)
            continue;
        const QString lower = ext->toLower();
        found.image = found.image || kImageTypes.contains(lower);
        found.pdf = found.pdf || kPhotoPdfTypes.contains(lower);
        found.play = found.play || kPhotoPlayTypes.contains(lower);
    }
    if (found.play)
        local << entry("Play Selected Files", "playSel");
    local << entry("Check All Files", "checkAll");
    if (any) {
        local << entry("Uncheck All Files", "uncheckAll");
        if (found.pdf)
            addPdfRows(local);
        rows.networkArray << entry("Email Selected Files", "emailDoc");
        // Play stands in for movie because mov is the one type that sets it. A lone "MOV" is
        // lowered, sets play and so brings the Picasa row, but not Flickr, which needs an image.
        fetchNetworksForFlickr(context, found.image, found.play, rows.networkArray);
    }
    return rows;
}

void fetchNetworksForFlickr(store::ManagedObjectContext& context, bool forFlickr, bool movie,
                            QList<ActionEntry>& networkArray)
{
    store::FetchRequest request{QString::fromLatin1(Accounts::kEntityName)};
    request.sortDescriptors = {{QStringLiteral("orderedBy"), true}};
    for (Accounts* account : fetchOrExit<Accounts>(context, request)) {
        const UploadRow* row = uploadRowFor(account->serviceName());
        // A service that needs pictures is dropped only when both flags are false; either an image
        // or a movie is enough to keep it.
        if (!row || (row->needsPictures && !forFlickr && !movie))
            continue;
        ActionEntry upload = entry(row->title, row->image);
        // The account tells apart rows that share a title, as two FTP accounts do, and gives
        // detailText its second line.
        upload.account = account;
        networkArray << upload;
    }
    if (forFlickr)
        networkArray << entry("Upload Sel. to Flickr", "flickr");
    networkArray << entry("Send Sel. to Bluetooth", "Bluetooth");
}

void addFixedRows(QList<ActionEntry>& actionsArray)
{
    actionsArray << entry("App Lock Password", "LockApp") << entry("Select App Theme", "Themes")
                 << entry("Translated Sets", "flashcard");
}

QString detailText(const ActionEntry& entry)
{
    if (!entry.account)
        return QString();
    const QString alias = entry.account->alias();
    // Alias "Work" with login "me" gives "Work:me"; with an empty alias the colon is left out too,
    // giving "me".
    return alias.isEmpty() ? entry.account->login() : alias + QLatin1Char(':') + entry.account->login();
}

} // namespace OptionsRows
