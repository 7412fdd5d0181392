// The one opener of the library's screens: what each request opens and with what it opens it,
// and how a screen that cannot show its content says why.
#include "WebDAV/WebDavListViewController.h"
#include "app/TessadriveAlert.h"
#include "dropbox/DropBoxListViewController.h"
#include "forshared/Add4SharedServiceViewController.h"
#include "forshared/ForSharedListViewController.h"
#include "platform/clients/ForSharedSettings.h"
#include "gdocs/AddGoogleServiceViewController.h"
#include "gdocs/ImportGoogleDocsViewController.h"
#include "imaging/CropViewController.h"
#include "media/MediaItemEditViewController.h"
#include "media/PhotoLibEditViewController.h"
#include "platform/clients/GoogleDocsSettings.h"
#include "platform/clients/DropboxRestClient.h"
#include "library/EditAttachmentViewController.h"
#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "platform/system/Reachability.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using librarytest::alertsOnScreen;

constexpr int Albums = AttachmentsTableViewController::AlbumsSection;
constexpr int Files = AttachmentsTableViewController::FilesSection;

class ScreenOpenersTest : public librarytest::ScreenStackTest {};

// The image editor opens on a picture it can read, with what the opener gives it; a document
// that is no picture says so and nothing is pushed.
TEST_F(ScreenOpenersTest, TheImageEditorOpensOnAPictureAndRefusesWhatIsNone)
{
    LibraryNames names = LibraryNames::fromRecords({}, {});
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    Folder* folder = librarytest::makeFolder(*context, "Scans");
    Attachment* good = librarytest::makeDocument(*context, names, "scan", "png", folder, png);
    Attachment* bad = librarytest::makeDocument(*context, names, "notes", "png", folder, "not a picture at all");
    ASSERT_TRUE(context->save());

    ScreenRequest request(LibraryScreen::CropViewController);
    request.attachment = bad;
    EXPECT_FALSE(openLibraryScreen(*nav, request));
    EXPECT_EQ(nav->topViewController(), list);
    const QList<ui::AlertView*> shown = alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->title(), "Image Error");
    shown[0]->dismissWithClickedButtonIndex(0, false);
    testsupport::processEvents();

    request.attachment = good;
    request.folder = folder;
    request.isOCRActions = true;
    ASSERT_TRUE(openLibraryScreen(*nav, request));
    testsupport::processEvents();
    auto* editor = qobject_cast<CropViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->attachment(), good);
    EXPECT_EQ(editor->folder(), folder);
    EXPECT_TRUE(editor->isOCRActions());
    EXPECT_EQ(editor->image().size(), QSizeF(30, 20));
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

// The WebDAV browser is built: the opener hands it the account, the folder and the upload flag.
TEST_F(ScreenOpenersTest, AWebDavAccountOpensItsBrowser)
{
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName("Other WebDAV");
    account->setAddress("http://127.0.0.1:1/dav/");
    ASSERT_TRUE(context->save());
    ScreenRequest request(LibraryScreen::WebDavListViewController);
    request.account = account;
    request.isUploadAvailable = true;
    request.animated = false;
    ASSERT_TRUE(openLibraryScreen(*nav, request));
    auto* browser = dynamic_cast<WebDavListViewController*>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->account(), account);
    EXPECT_TRUE(browser->isUploadAvailable());
}

// The Dropbox browser is built too; it signs in to the service of the settings (here a port
// that refuses), with the account's login.
TEST_F(ScreenOpenersTest, ADropboxAccountOpensItsBrowser)
{
    clients::DropboxSettings::setApiAddress(QUrl("http://127.0.0.1:1"));
    clients::DropboxSettings::setContentAddress(QUrl("http://127.0.0.1:1"));
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName("Dropbox");
    account->setLogin("anna@example.org");
    account->setAddress("/Work");
    ASSERT_TRUE(context->save());
    ScreenRequest request(LibraryScreen::DropBoxListViewController);
    request.account = account;
    request.animated = false;
    ASSERT_TRUE(openLibraryScreen(*nav, request));
    auto* browser = dynamic_cast<DropBoxListViewController*>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->account(), account);
    EXPECT_EQ(browser->urlText()->text(), "/Work");
    EXPECT_FALSE(browser->isUploadAvailable());
}

// The 4shared browser and account form are built: the browser signs in to the service of the
// settings (here a port that refuses) and says so; the form opens for the account.
TEST_F(ScreenOpenersTest, A4SharedAccountOpensItsBrowserAndItsForm)
{
    clients::ForSharedSettings::setApiAddress(QUrl("http://127.0.0.1:1"));
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName("4Shared");
    account->setLogin("anna");
    ASSERT_TRUE(context->save());
    ScreenRequest request(LibraryScreen::ForSharedListViewController);
    request.account = account;
    request.isUploadAvailable = true;
    request.animated = false;
    ASSERT_TRUE(openLibraryScreen(*nav, request));
    auto* browser = dynamic_cast<ForSharedListViewController*>(nav->topViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->account(), account);
    EXPECT_TRUE(browser->isUploadAvailable());
    ASSERT_TRUE(librarytest::waitFor([] {
        const QList<ui::AlertView*> shown = alertsOnScreen();
        return shown.size() == 1 && shown[0]->message().startsWith("Listing Failed. ");
    }));
    alertsOnScreen()[0]->dismissWithClickedButtonIndex(0, false);

    ScreenRequest form(LibraryScreen::Add4SharedServiceViewController);
    form.account = account;
    form.animated = false;
    ASSERT_TRUE(openLibraryScreen(*nav, form));
    auto* editor = dynamic_cast<Add4SharedServiceViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->account(), account);
}

// The Google Docs browser opens for browsing (signing in to the service of the settings, here a
// port that refuses) and to send a document or a photo, in the mode its opener asks for.
// The Google form is titled for Picasa when it is asked so.
TEST_F(ScreenOpenersTest, AGoogleDocsAccountOpensItsBrowserAndItsForm)
{
    clients::GoogleDocsSettings::setLoginAddress(QUrl("http://127.0.0.1:1"));
    clients::GoogleDocsSettings::setFeedAddress(QUrl("http://127.0.0.1:1/feeds"));
    auto* account = context->insertNewObject<Accounts>();
    account->setServiceName("Google Docs");
    account->setLogin("anna@example.org");
    LibraryNames names;
    Folder* folder = librarytest::makeFolder(*context, "Notes");
    Attachment* memo = librarytest::makeDocument(*context, names, "memo", "txt", folder);
    ASSERT_TRUE(context->save());
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(pictures + "/red.png", "PNG"));
    const QList<media::Asset> photos = librarytest::savedPhotos();
    ASSERT_EQ(photos.size(), 1);

    const struct {
        const char* what;
        bool document, photo, ocr, uploadOnly;
        gdocs::Mode mode;
    } cases[] = {
        {"the services hub", false, false, false, false, gdocs::Mode::Browse},
        {"a document's upload row", true, false, false, true, gdocs::Mode::Upload},
        {"a photo's upload", false, true, false, true, gdocs::Mode::Upload},
        {"the image editor's OCR", true, false, true, false, gdocs::Mode::OCR},
        {"the language picker's Done", true, false, false, false, gdocs::Mode::Translate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRequest request(LibraryScreen::ImportGoogleDocsViewController);
        request.account = account;
        request.folder = c.document ? folder : nullptr;
        request.attachment = c.document ? memo : nullptr;
        if (c.photo)
            request.photoEntry = photos.first();
        request.biIsOCR = c.ocr;
        request.biIsUploadOnly = c.uploadOnly;
        request.animated = false;
        ASSERT_TRUE(openLibraryScreen(*nav, request));
        auto* browser = dynamic_cast<ImportGoogleDocsViewController*>(nav->topViewController());
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->account(), account);
        EXPECT_EQ(browser->mode(), c.mode);
        EXPECT_EQ(browser->attachment(), request.attachment);
        EXPECT_EQ(browser->folder(), request.folder);
        EXPECT_EQ(browser->photoEntry().has_value(), c.photo);
        // The first step of the queue runs and fails on the refusing port, as a browse does:
        // the busy alert goes and the failure shows.
        EXPECT_TRUE(librarytest::waitFor([&] {
            return TessadriveAlert::sharedTessadriveAlert().shouldAutorotate() && !alertsOnScreen().isEmpty();
        }));
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        testsupport::processEvents();
    }

    ScreenRequest form(LibraryScreen::AddGoogleServiceViewController);
    form.isPicasa = true;
    form.numberOfAccounts = 4;
    form.animated = false;
    ASSERT_TRUE(openLibraryScreen(*nav, form));
    auto* google = dynamic_cast<AddGoogleServiceViewController*>(nav->topViewController());
    ASSERT_NE(google, nullptr);
    EXPECT_TRUE(google->isPicasa());
    EXPECT_EQ(google->numberOfAccounts(), 4);
}

// Where a person meets those screens: a photo's or a song's row, and a document's rows.
class ScreenNotInThisVersionTest : public librarytest::LibraryListScreenTest {
protected:
    void TearDown() override
    {
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        LibraryListScreenTest::TearDown();
    }
    int rows(int section) { return list->tableView()->numberOfRowsInSection(section); }
};

// An album's photo opens its actions screen with the photo and its place in the album; a song
// of the music library opens its own.
TEST_F(ScreenNotInThisVersionTest, APhotoRowAndASongRowOpenTheirScreens)
{
    ASSERT_NO_FATAL_FAILURE(librarytest::addRedPhotoAndTone(pictures, music));
    show();
    ASSERT_TRUE(librarytest::waitFor([&] { return rows(Albums) == 2; }));

    tap(ui::indexPathForRow(0, Albums));
    ASSERT_EQ(list->model().mode(), LibraryListModel::Mode::PhotoAlbum);
    ASSERT_TRUE(librarytest::waitFor([&] { return rows(Files) == 1; }));
    tap(ui::indexPathForRow(0, Files));
    auto* photo = qobject_cast<PhotoLibEditViewController*>(nav->topViewController());
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(photo->photoEntry());
    EXPECT_EQ(photo->photoEntry()->identifier(), list->model().albumsArray().at(0).identifier());
    EXPECT_EQ(photo->albumsArray(), &list->model().albumsArray());
    EXPECT_EQ(photo->m_indexPath(), 0);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    list->model().returnToLibraryMode();
    list->model().openAlbum(1);
    ASSERT_EQ(list->model().mode(), LibraryListModel::Mode::MusicLibrary);
    list->tableView()->reloadData();
    ASSERT_TRUE(librarytest::waitFor([&] { return rows(Files) == 1; }));
    tap(ui::indexPathForRow(0, Files));
    auto* song = qobject_cast<MediaItemEditViewController*>(nav->topViewController());
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(song->mediaItem());
    EXPECT_TRUE(alertsOnScreen().isEmpty());
}

// A picture's "OCR" and "Adjust, Crop" rows open the image editor in their modes; on a file
// that is no picture they say why and the file's screen stays.
TEST_F(ScreenNotInThisVersionTest, APicturesEditorRowsOpenTheEditorOrSayWhyNot)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    Attachment* photo = document("photo", "jpg", nullptr, jpeg);
    Attachment* broken = document("broken", "jpg");
    save();
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    show();
    list->tableView()->reloadData();

    const struct {
        Attachment* document;
        const char* row;
        bool opens;
        bool ocr;
    } cases[] = {{photo, "OCR", true, true}, {photo, "Adjust, Crop", true, false}, {broken, "OCR", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + (c.opens ? "" : " on a broken file"));
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
        tap(ui::indexPathForRow(int(list->model().attachmentsArray().indexOf(c.document)), Files));
        testsupport::processEvents();
        auto* screen = dynamic_cast<EditAttachmentViewController*>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        const QList<ActionRow>& rows = screen->actionsArray();
        int row = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].name == QLatin1String(c.row))
                row = i;
        ASSERT_GE(row, 0) << "not listed";
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), ui::indexPathForRow(row, 0));
        testsupport::processEvents();
        if (!c.opens) {
            EXPECT_EQ(nav->topViewController(), screen);
            const QStringList told = librarytest::takeAlertTexts();
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told.first().startsWith("Image Error|")) << told.first().toStdString();
            continue;
        }
        auto* editor = qobject_cast<CropViewController*>(nav->topViewController());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->attachment(), c.document);
        EXPECT_EQ(editor->isOCRActions(), c.ocr);
        EXPECT_TRUE(alertsOnScreen().isEmpty());
    }
}

} // namespace
