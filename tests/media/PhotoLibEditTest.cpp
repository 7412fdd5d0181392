// The screen of one photo-library item, opened as the library list opens it: the header, the
// rows its kind, extension and the accounts give, what each row opens, and the jobs it runs
// itself (the PDF of a photo, the pasteboard, the mail), read back with tools of their own.
#include "media/PhotoLibEditViewController.h"

#include "app/ScreenRequest.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/MyStringsExpPaths.h"
#include "core/SettingsKeysServices.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetInternal.h"
#include "platform/media/MoviePlayer.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "support/EventLoop.h"
#include "support/PdfChecks.h"
#include "support/SmtpSink.h"
#include "support/StoreFixtures.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

using librarytest::alertTitles;
using librarytest::takeAlertTexts;

// Makes a real JPEG of the given size in one dark colour. It has to decode for the tests that draw
// it, and the dark fill stands out from a white page when its bounds are measured.
QByteArray jpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Keeps only the titles, in row order, for comparison with the expected lists.
QStringList titles(const QList<AssetActionRow>& rows)
{
    QStringList out;
    for (const AssetActionRow& row : rows)
        out << row.name;
    return out;
}

// Runs each test over a pictures folder of its own kind and builds library items by hand, so a
// case can combine any file, extension, type and size. Screen requests are recorded through an
// observer, and PhotoLibMailTest builds on the same setup.
class PhotoLibEditTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // Assertions in the base SetUp return only from there, so the rest is skipped by hand.
        if (HasFatalFailure())
            return;
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        ASSERT_FALSE(pictures.isEmpty());
        // The documents folder has to be there before a test files a document; mkpath also
        // succeeds when it already exists.
        ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
        // The lambda holds a pointer to this fixture and must be gone before the fixture is.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
    }
    // Undoes what would outlast a test, the observer and the network override, before the base
    // clears the stack.
    void TearDown() override
    {
        takeAlertTexts();
        setScreenRequestObserverForTesting({});
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        ScreenStackTest::TearDown();
    }

    // An item as the scan would make it, with what the case needs: its file `name` holding
    // `bytes` in the pictures folder, `ext` in its address (none: "ext=" naming nothing),
    // and a size of its own when given.
    media::Asset asset(const QString& name, const QByteArray& bytes, std::optional<QString> ext, media::AssetType type,
                       std::optional<qint64> size = std::nullopt)
    {
        // The file is written for real, while the record is filled in by hand and may disagree
        // with it. The checks are of the non-fatal kind because the function has to return an
        // asset.
        const QString path = pictures + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes, so whoever opens the path next reads all of them.
        file.close();
        auto record = std::make_shared<media::detail::AssetRecord>();
        record->path = path;
        record->identifier = media::detail::stableIdentifier(path);
        // No extension given and an empty one come to the same thing in the record.
        record->extension = ext.value_or(QString());
        record->type = type;
        // The same fixed date for every item, so nothing depends on when the test runs.
        record->date = QDateTime(QDate(2026, 3, 14), QTime(9, 26));
        // Normally the length of the bytes; a size of its own lets a one-byte file pass for a
        // video of 3 GiB.
        record->size = size.value_or(bytes.size());
        return media::Asset(record);
    }
    // The file is named after the extension alone, so a second call with the same extension
    // overwrites the first photo's file.
    media::Asset photo(const QString& ext = "JPG", QSize size = {40, 30})
    {
        return asset("photo." + ext, jpeg(size), ext, media::AssetType::Photo);
    }

    // Saves at once and numbers the accounts in the order they are made, so the rows are expected
    // in that same order.
    Accounts* account(const QString& service, const QString& alias, const QString& login)
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(service);
        a->setAlias(alias);
        a->setLogin(login);
        a->setOrderedBy(++accountsMade);
        EXPECT_TRUE(context->save());
        return a;
    }

    // The screen pushed over the list as the library list pushes it.
    PhotoLibEditViewController& open(const media::Asset& item)
    {
        // The screen gets a pointer to this member, not a copy, so the list has to outlive the
        // screen. Opening another item replaces its content, also for a screen still on the stack.
        album = {item};
        auto* screen = new PhotoLibEditViewController;
        screen->setAlbumsArray(&album);
        // The album holds just this one item, so its index is 0.
        screen->setM_indexPath(0);
        screen->setPhotoEntry(item);
        nav->pushViewController(screen, false);
        testsupport::processEvents();
        // Only requests made after opening count in the tests.
        requests.clear();
        return *screen;
    }
    // Selects the row with this title through the table's delegate method, as a tap would. Equal
    // titles are told apart by nth, counted from 0 through the local rows and then the network
    // rows; the default takes the first.
    static void tapRow(PhotoLibEditViewController& screen, const QString& title, int nth = 0)
    {
        for (int section : {0, 1}) {
            const QList<AssetActionRow>& rows = section == 0 ? screen.actionsArray() : screen.networkArray();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].name == title && nth-- == 0)
                    return screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i, section));
        }
        // The failure is noted and the test carries on without a tap.
        ADD_FAILURE() << "no row " << title.toStdString();
    }
    // Picks the documents with the extension "pdf" from the whole library, in the order in which
    // allDocuments() gives them.
    QList<Attachment*> pdfs() const
    {
        QList<Attachment*> made;
        for (Attachment* a : librarytest::allDocuments(*context))
            if (a->ext() == "pdf")
                made << a;
        return made;
    }

    QString pictures;
    // The open screen points into this list, so it lives in the fixture and not in open().
    QList<media::Asset> album;
    QList<ScreenRequest> requests;
    int accountsMade = 0;
};

// The local rows of every photo, whatever its extension: the tif case expects the same list as the
// jpg one.
const QStringList kImageLocal{"Preview", "Print", "OCR", "Adjust, Crop", "Exp. to PDF(Portrait)",
                              "Exp. to PDF(Landscape)", "Copy to Folder", "Copy to Pasteboard"};
const QStringList kVideoLocal{"Play", "Copy to Folder", "Copy to Pasteboard"};

TEST_F(PhotoLibEditTest, RowsFollowTheKindTheExtensionAndTheAccountsInTheirOrder)
{
    // The extension decides which accounts get a row. Google Docs takes the jpg but not the videos
    // or the tif; Picasa takes the videos but not the tif. The Flickr row comes without any
    // account and only for jpg and mov. Two Dropbox accounts give two rows, and a service nobody
    // knows gives none.
    const struct {
        const char* name;
        QString file;
        QString ext;
        media::AssetType type;
        QStringList accounts;
        QStringList local;
        QStringList network;
    } cases[] = {
        {"jpg", "a.JPG", "JPG", media::AssetType::Photo, {"Dropbox", "Google Docs", "Dropbox"}, kImageLocal,
         {"Email", "Upload to Dropbox", "Upload to Google", "Upload to Dropbox", "Upload to Flickr", "Send to Bluetooth"}},
        {"mov", "b.MOV", "MOV", media::AssetType::Video, {"Google Docs", "Picasa"}, kVideoLocal,
         {"Email", "Upload to Picasa", "Upload to Flickr", "Send to Bluetooth"}},
        {"mp4", "c.mp4", "mp4", media::AssetType::Video, {"Google Docs", "Picasa", "FTP"}, kVideoLocal,
         {"Email", "Upload to Picasa", "Upload to FTP", "Send to Bluetooth"}},
        {"tif", "d.tif", "tif", media::AssetType::Photo, {"Google Docs", "Picasa", "Other WebDAV", "Nobody's"}, kImageLocal,
         {"Email", "Upload to WebDAV", "Send to Bluetooth"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so the accounts of the case before are deleted and saved
        // away; otherwise their rows would turn up again.
        for (Accounts* a : context->executeFetchRequestAs<Accounts>({"Accounts"}).value_or(QList<Accounts*>()))
            context->deleteObject(a);
        ASSERT_TRUE(context->save());
        for (const QString& service : c.accounts)
            account(service, "", "me");
        // The content is no picture or movie at all: the rows have to come from the kind and the
        // extension.
        PhotoLibEditViewController& screen = open(asset(c.file, "bytes", c.ext, c.type));
        EXPECT_EQ(titles(screen.actionsArray()), c.local);
        EXPECT_EQ(titles(screen.networkArray()), c.network);
        // The table has to count the same rows as the arrays hold.
        EXPECT_EQ(screen.tableView()->numberOfRowsInSection(0), c.local.size());
        EXPECT_EQ(screen.tableView()->numberOfRowsInSection(1), c.network.size());
        // Each case starts from the list again, so the screens don't pile up.
        screen.cancel();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), list);
    }
}

TEST_F(PhotoLibEditTest, AnUploadRowNamesItsAccountByAliasAndLoginOrLoginAlone)
{
    // "Email" takes row 0, which puts this account in row 1 and the FTP account in row 2.
    account("Dropbox", "Work", "me");
    account("FTP", "", "me");
    PhotoLibEditViewController& screen = open(photo());
    ui::TableView& table = *screen.tableView();
    // Asks the screen for the cell directly, so the row needn't be scrolled into view or painted.
    const auto detail = [&](int row) {
        return screen.tableViewCellForRowAtIndexPath(table, ui::indexPathForRow(row, 1))->detailTextLabel()->text();
    };
    EXPECT_EQ(detail(0), "") << "Email has no account";
    EXPECT_EQ(detail(1), "Work:me");
    EXPECT_EQ(detail(2), "me");
    EXPECT_EQ(screen.tableViewCellForRowAtIndexPath(table, ui::indexPathForRow(1, 1))->textLabel()->text(),
              "Upload to Dropbox");
}

TEST_F(PhotoLibEditTest, TheHeaderShowsKindExtensionSizeAndDateAndSomeItemsGetNoRows)
{
    // The name line is the kind with the extension in lower case, or the kind alone without one.
    // An item without an extension, an empty one and one of unknown kind get no rows, though the
    // last still shows its size. 3LL << 30 is 3,221,225,472, more than a signed 32-bit number
    // holds, and has to be shifted as a 64-bit value.
    const struct {
        const char* name;
        media::Asset item;
        QString nameLine;
        QString size; // the interface's own text (empty) when none is shown
        bool rows;
    } cases[] = {
        {"photo", photo("JPG"), "Photo.jpg", Bytes::prettyBytes(jpeg({40, 30}).size()), true},
        // Beyond what 32 bits count: the size shows, not "-".
        {"3 GiB video", asset("big.MOV", "x", "MOV", media::AssetType::Video, 3LL << 30), "Video.mov", "3.00 GB", true},
        {"no extension", asset("noext", jpeg({40, 30}), std::nullopt, media::AssetType::Photo), "Photo", "", false},
        {"empty", asset("empty.JPG", "", "JPG", media::AssetType::Photo), "Photo.jpg", "", false},
        {"unknown kind", asset("odd.JPG", jpeg({40, 30}), "JPG", media::AssetType::Unknown), "Unknown.jpg",
         Bytes::prettyBytes(jpeg({40, 30}).size()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoLibEditViewController& screen = open(c.item);
        EXPECT_EQ(screen.lbTitle()->text(), "Actions");
        EXPECT_EQ(screen.m_lbName()->text(), c.nameLine);
        EXPECT_EQ(screen.m_lbExt()->text(), "");
        EXPECT_EQ(screen.m_lbSize()->text(), c.size);
        // The expected text is made with the same locale call, so it holds on a machine with any
        // regional settings.
        EXPECT_EQ(screen.m_lbCreatedDate()->text(), QLocale().toString(c.item.date(), QLocale::ShortFormat));
        // The picture is absent only for the empty file. The item without an extension has one
        // although its size label is empty.
        EXPECT_EQ(screen.m_docTypeImg()->image().isNull(), c.item.defaultRepresentation().size() == 0);
        // Both sections are filled or empty together.
        EXPECT_EQ(screen.actionsArray().isEmpty(), !c.rows);
        EXPECT_EQ(screen.networkArray().isEmpty(), !c.rows);
        screen.cancel();
        testsupport::processEvents();
    }
}

TEST_F(PhotoLibEditTest, EachRowOpensItsScreenWithTheItem)
{
    // The pointers are kept to compare with the account in each request.
    Accounts* google = account("Google Docs", "", "g");
    Accounts* picasa = account("Picasa", "", "p");
    Accounts* dropbox = account("Dropbox", "", "d");
    Accounts* webdav = account("iCloud", "", "i");
    // With a token the Flickr row leads to the upload screen; without one it would open the
    // sign-in, which has a test of its own.
    delegate->flickrContext().setAuthToken("token");
    const media::Asset item = photo();
    PhotoLibEditViewController& screen = open(item);
    // A row that leaves the account out expects a request without one, and Flickr is among them,
    // since it goes by the token.
    const struct {
        QString row;
        LibraryScreen screen;
        Accounts* account = nullptr;
    } cases[] = {
        {"Copy to Folder", LibraryScreen::MoveToFolderViewController},
        {"OCR", LibraryScreen::CropViewController},
        {"Adjust, Crop", LibraryScreen::CropViewController},
        {"Send to Bluetooth", LibraryScreen::BluetoothViewController},
        {"Upload to Google", LibraryScreen::ImportGoogleDocsViewController, google},
        {"Upload to Picasa", LibraryScreen::PicasaViewController, picasa},
        {"Upload to Dropbox", LibraryScreen::DropBoxListViewController, dropbox},
        {"Upload to iCloud", LibraryScreen::WebDavListViewController, webdav},
        {"Upload to Flickr", LibraryScreen::FlickrViewController},
    };
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // Each row must make exactly one request, so what the row before left is dropped.
        requests.clear();
        tapRow(screen, c.row);
        testsupport::processEvents();
        takeAlertTexts(); // this version's "not available" word, when a screen is missing
        ASSERT_EQ(requests.size(), 1);
        const ScreenRequest& r = requests.first();
        EXPECT_EQ(r.screen, c.screen);
        ASSERT_TRUE(r.photoEntry.has_value());
        EXPECT_EQ(r.photoEntry->identifier(), item.identifier());
        EXPECT_EQ(r.attachment, nullptr);
        EXPECT_EQ(r.folder, nullptr);
        EXPECT_FALSE(r.mediaItem.has_value());
        EXPECT_EQ(r.arraySelectedPhotos, nullptr);
        EXPECT_EQ(r.account, c.account);
        // "OCR" and "Adjust, Crop" open the same screen, and this flag is the only difference
        // between them.
        EXPECT_EQ(r.isOCRActions, c.row == "OCR");
        EXPECT_EQ(r.isSending, c.row == "Send to Bluetooth");
        // The Google screen is the one that gets this flag, and in return it isn't given
        // isUploadAvailable below.
        EXPECT_EQ(r.biIsUploadOnly, c.screen == LibraryScreen::ImportGoogleDocsViewController);
        EXPECT_FALSE(r.biIsOCR);
        // With an account the flag is expected for all but Google: true for Picasa, false for
        // Google. Without an account only Flickr has it, so it is false for "OCR" and "Copy to
        // Folder".
        EXPECT_EQ(r.isUploadAvailable, c.account != nullptr ? c.account != google : c.row == "Upload to Flickr");
    }

    // The viewer pages through the album from the item's place in it.
    requests.clear();
    tapRow(screen, "Preview");
    takeAlertTexts();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().screen, LibraryScreen::PreviewImageViewController);
    // The addresses are compared: the viewer gets the very list the screen was given, with the
    // item's index in it.
    EXPECT_EQ(requests.first().albumsArray, &album);
    EXPECT_EQ(requests.first().m_indexPath, 0);
    EXPECT_FALSE(requests.first().isPopToRootViewController);
}

TEST_F(PhotoLibEditTest, FlickrWithoutASignInParksTheItemAndOpensTheSignIn)
{
    // An empty token counts as not signed in.
    delegate->flickrContext().setAuthToken("");
    const media::Asset item = photo();
    PhotoLibEditViewController& screen = open(item);
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    tapRow(screen, "Upload to Flickr");
    takeAlertTexts();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().screen, LibraryScreen::FlickrAuthorizationViewController);
    // The sign-in screen isn't given the photo. It waits in the delegate, where it can be picked
    // up after the sign-in.
    EXPECT_FALSE(requests.first().photoEntry.has_value());
    ASSERT_TRUE(delegate->photoEntry().has_value());
    EXPECT_EQ(delegate->photoEntry()->identifier(), item.identifier());
    // Only one thing may wait for the sign-in, so no document is parked beside the photo.
    EXPECT_FALSE(delegate->attachment().has_value());
}

TEST_F(PhotoLibEditTest, OfflineTheUploadRowsOnlySayWhyAndBluetoothStillOpens)
{
    account("Dropbox", "", "d");
    // The token rules out the sign-in, leaving the network as the only reason for the Flickr row
    // to stop.
    delegate->flickrContext().setAuthToken("token");
    PhotoLibEditViewController& screen = open(photo());
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    for (const QString row : {"Upload to Dropbox", "Upload to Flickr"}) {
        SCOPED_TRACE(row.toStdString());
        tapRow(screen, row);
        testsupport::processEvents();
        // Taking the alert within the loop means that the second row has to raise one of its own.
        EXPECT_EQ(takeAlertTexts(),
                  QStringList{"Network Connection Error|You require an internet connection to use this feature."});
        // Nothing has been recorded since open(), so the list needs no clearing between the rows.
        EXPECT_TRUE(requests.isEmpty());
    }
    tapRow(screen, "Send to Bluetooth");
    takeAlertTexts();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().screen, LibraryScreen::BluetoothViewController);
}

TEST_F(PhotoLibEditTest, PlayShowsTheVideoFullScreenAndPrintHandsThePhotoToThePrinter)
{
    // The silent playback lets a file that holds only the word "movie" be played, and lets the
    // test decide when it ends.
    media::MoviePlayer::setPlaybackFactory([] { return std::make_unique<media::SilentMoviePlayback>(false); });
    const media::Asset video = asset("clip.MOV", "movie", "MOV", media::AssetType::Video);
    PhotoLibEditViewController& screen = open(video);
    tapRow(screen, "Play");
    auto* player = dynamic_cast<ui::MoviePlayerViewController*>(screen.modalViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->moviePlayer()->contentURL().toLocalFile(), video.filePath());
    EXPECT_TRUE(player->moviePlayer()->isFullscreen());
    // Valid only with the playback made by the factory above.
    static_cast<media::SilentMoviePlayback&>(player->moviePlayer()->playback()).finishNow();
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.modalViewController() == nullptr; }));
    EXPECT_EQ(nav->topViewController(), &screen);
    // Clears the process-wide factory before the rest of the test goes on to printing.
    media::MoviePlayer::setPlaybackFactory({});

    const QByteArray bytes = jpeg({40, 30});
    const media::Asset picture = asset("print.JPG", bytes, "JPG", media::AssetType::Photo);
    // This opens on top of the video's screen, which stays on the stack beneath it.
    PhotoLibEditViewController& photoScreen = open(picture);
    tapRow(photoScreen, "Print");
    // There is one print controller for everyone, so the test reads the job from it and has to
    // dismiss it at the end.
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->printInfo().jobName, MyStringsExp::dateAsStringFor(picture));
    EXPECT_EQ(controller->printInfo().duplex, ui::PrintInfoDuplex::LongEdge);
    // The printer gets the bytes of the file itself, not a picture encoded again.
    EXPECT_EQ(controller->printingItem(), bytes);
    controller->dismissAnimated(false);
}

// ---------------------------------------------------------------------------------------------
// The PDF of a photo

TEST_F(PhotoLibEditTest, APhotoBecomesAOnePagePdfCentredAndNeverEnlargedInTheRoot)
{
    // A document already in the library keeps its file whatever the PDF is named.
    const auto kept = addNewDocument(*context, {"kept", "pdf", "mine", std::nullopt}, nullptr);
    ASSERT_TRUE(kept.has_value());
    // The path is taken now so that the end of the test can show the file was neither moved nor
    // overwritten.
    const QString keptPath = MyStringsExp::getFilePathForAttachment(**kept);

    // The photo keeps 77 points free at each side: 612 - 2 * 77 = 458 wide, so 3000 x 2000 becomes
    // 458 x 305.33, and (792 - 305.33) / 2 puts its top at 243.33. Landscape gives 638 x 425.33 in
    // the same way. 200 x 100 fits already, so it keeps its size and is only centred, at (612 -
    // 200) / 2 = 206 and (792 - 100) / 2 = 346.
    const struct {
        QSize image;
        bool portrait;
        QString page;
        QRectF drawn;
    } cases[] = {
        {{3000, 2000}, true, "612 x 792", {77, 243.33, 458, 305.33}},
        {{3000, 2000}, false, "792 x 612", {77, 93.33, 638, 425.33}},
        {{200, 100}, true, "612 x 792", {206, 346, 200, 100}},
    };
    int made = 0;
    for (const auto& c : cases) {
        const QString row = c.portrait ? "Exp. to PDF(Portrait)" : "Exp. to PDF(Landscape)";
        SCOPED_TRACE(row.toStdString() + " " + std::to_string(c.image.width()));
        PhotoLibEditViewController& screen = open(photo("JPG", c.image));
        tapRow(screen, row);
        // The screen leaves for the list when the PDF is filed, so that is the sign to wait for;
        // if it doesn't come, the alerts in the message tell why.
        ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }))
            << alertTitles().join(", ").toStdString();
        EXPECT_TRUE(alertTitles().isEmpty());

        const QList<Attachment*> all = pdfs();
        // The document made at the start plus one for each case: 2 at first, then 3 and 4, because
        // made goes up only after it has been used.
        ASSERT_EQ(all.size(), 2 + made++);
        Attachment* pdf = all.last();
        EXPECT_EQ(pdf->name(), c.portrait ? "New PDF(Portrait)" : "New PDF(Landscape)");
        // No folder means the root of the library.
        EXPECT_EQ(pdf->folder(), nullptr);
        EXPECT_FALSE(pdf->checked());
        const QString path = MyStringsExp::getFilePathForAttachment(*pdf);
        EXPECT_EQ(pdftest::pageSizes(path), QStringList{c.page});
        EXPECT_TRUE(pdftest::qpdfChecks(path));
        // The drawn place is measured on a rendered page, so it is checked as a reader would see
        // it and not by the numbers in the PDF.
        const QImage page = pdftest::renderPage(path, 1);
        const QRect bounds = pdftest::drawnBounds(page, page.rect());
        EXPECT_NEAR(bounds.x(), c.drawn.x(), 1);
        EXPECT_NEAR(bounds.y(), c.drawn.y(), 1);
        // A width depends on two edges, each of which may be rounded to a pixel, hence the wider
        // tolerance than for the position.
        EXPECT_NEAR(bounds.width(), c.drawn.width(), 1.5);
        EXPECT_NEAR(bounds.height(), c.drawn.height(), 1.5);
    }
    // The work file in the temporary folder must not be left behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(foundation::temporaryDirectory()).filePath("temp.pdf")));
    QFile file(keptPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The earlier PDF still holds its own bytes after three more were filed.
    EXPECT_EQ(file.readAll(), "mine");
}

TEST_F(PhotoLibEditTest, APhotoThatCannotBeReadMakesNoPdf)
{
    // Gone since the scan: the screen goes without a word. Bytes that are no picture: it stays
    // and says so, rather than filing an empty page as the photo.
    const media::Asset gone = photo("JPG");
    // It has another file name than the photo above, so removing that one leaves this one in
    // place.
    const media::Asset garbled = asset("garbled.JPG", "not a picture", "JPG", media::AssetType::Photo);
    PhotoLibEditViewController& first = open(gone);
    // The file goes after the screen is open, so it is the conversion that meets the loss.
    ASSERT_TRUE(QFile::remove(gone.filePath()));
    // Called directly and not through the row; true asks for the portrait page.
    first.converImageToPdf(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
    EXPECT_TRUE(alertTitles().isEmpty());

    PhotoLibEditViewController& second = open(garbled);
    second.converImageToPdf(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertTitles().contains("PDF not made."); }));
    // The list was reached in the first case, so this shows the difference: the second screen is
    // still there.
    EXPECT_EQ(nav->topViewController(), &second);
    // Checked last, so it covers both photos.
    EXPECT_TRUE(pdfs().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The pasteboard and the mail

TEST_F(PhotoLibEditTest, APhotosBytesGoToThePasteboardUnderItsTypeAndAnMp4sDoNot)
{
    const QByteArray bytes = jpeg({40, 30});
    // The longer spelling of the extension has to lead to the same type, image/jpeg.
    PhotoLibEditViewController& screen = open(asset("p.jpeg", bytes, "jpeg", media::AssetType::Photo));
    tapRow(screen, "Copy to Pasteboard");
    // This alert has a title and no message, so nothing follows the '|'.
    EXPECT_EQ(takeAlertTexts(), QStringList{"File into Pasteboard!|"});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("image/jpeg"), bytes);

    // A known text is put on the pasteboard, so that an mp4 which changed or cleared it would
    // show.
    ui::Pasteboard::generalPasteboard().setString("before");
    screen.cancel();
    testsupport::processEvents();
    PhotoLibEditViewController& video = open(asset("v.mp4", "movie", "mp4", media::AssetType::Video));
    tapRow(video, "Copy to Pasteboard");
    testsupport::processEvents();
    // The mp4 is refused without a word, and the text from before is still there.
    EXPECT_TRUE(alertTitles().isEmpty());
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), "before");
}

class PhotoLibMailTest : public PhotoLibEditTest {
protected:
    // Looks at the screen anew on each call and gives null when no mail sheet is up, so it can
    // serve as a condition to wait on.
    ui::MailComposeViewController* composer(PhotoLibEditViewController& screen)
    {
        return dynamic_cast<ui::MailComposeViewController*>(screen.modalViewController());
    }
};

TEST_F(PhotoLibMailTest, ThePhotoIsMailedAsImageWithItsTypeAndTheFooter)
{
    testsupport::SmtpSink sink;
    // The port set below is known only once the sink has started.
    ASSERT_TRUE(sink.start());
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString("127.0.0.1", SettingsKeys::SmtpServerKey);
    defaults.setInteger(sink.port(), SettingsKeys::SmtpPortKey);
    defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);

    const QByteArray bytes = jpeg({40, 30});
    PhotoLibEditViewController& screen = open(asset("m.JPG", bytes, "JPG", media::AssetType::Photo));
    // Cancelled: no word.
    tapRow(screen, "Email");
    testsupport::processEvents();
    ASSERT_NE(composer(screen), nullptr);
    composer(screen)->cancel();
    // The sheet must be gone before the row is tapped again, or the second part would find the
    // cancelled one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return composer(screen) == nullptr; }));
    EXPECT_TRUE(alertTitles().isEmpty());

    tapRow(screen, "Email");
    testsupport::processEvents();
    // A new sheet, and the pointer serves only until it is sent; after that the test asks
    // composer() again.
    ui::MailComposeViewController* sheet = composer(screen);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->subjectField()->text(), "Please find attached requested file");
    // Attached by path, read as the mail is written: never held whole in memory.
    ASSERT_EQ(sheet->message().attachments.size(), 1);
    EXPECT_FALSE(sheet->message().attachments.first().filePath.isEmpty());
    EXPECT_TRUE(sheet->message().attachments.first().bytes.isEmpty());
    sheet->toField()->setText("you@example.org");
    sheet->send();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertTitles().contains("Email sent!"); }));
    // The sheet closes before or along with the word of success.
    EXPECT_EQ(composer(screen), nullptr);

    ASSERT_TRUE(sink.waitForMessages(1));
    const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().first());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("subject").toString(), "Please find attached requested file");
    EXPECT_TRUE(parsed->value("html").toString().contains("TD v4.9"));
    const auto attachments = testsupport::parsedAttachments(*parsed);
    ASSERT_EQ(attachments.size(), 1);
    // The attachment doesn't take the name of the file: m.JPG goes out as "Image" with the
    // extension in lower case.
    EXPECT_EQ(attachments.first().name, "Image.jpg");
    EXPECT_EQ(attachments.first().type, "image/jpeg");
    // The photo arrives byte for byte, so it is neither scaled nor encoded again.
    EXPECT_EQ(attachments.first().bytes, bytes);
}

} // namespace
