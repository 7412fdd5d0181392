// A document's actions screen, opened from the library list as a person opens it: what its
// header shows, what each row opens or does, the rename on leaving, and the guard of the rows
// that need the internet.
#include "core/SettingsKeysServices.h"
#include "library/EditAttachmentViewController.h"

#include "core/MyStringsExpPaths.h"
#include "library/DuplicateViewController.h"
#include "library/LibraryFixtures.h"
#include "library/MoveToFolderViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/clients/FlickrAPI.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/TextField.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QImage>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using librarytest::alertsOnScreen;

using librarytest::alertTitles;

// Button index 0 without animation closes each alert, and the event loop then runs so that
// whatever waits for the dismissal has happened on return. Tests that count alerts call this
// between steps; an alert left open would be counted again in the next step.
void dismissAlerts()
{
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(0, false);
    testsupport::processEvents();
}

// A plain picture of that size in that format.
QByteArray pictureBytes(int width, int height, const char* format)
{
    // RGB32 has no transparency, so the same picture can be written as JPEG as well as PNG.
    QImage picture(width, height, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so it is filled before it is saved.
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into the byte array, so the encoded picture needs no file on
    // disk.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

using librarytest::answerAlert;

// Fixture for tests that open the actions screen from the list. A test makes documents, saves,
// calls openActions and then tapRow; screens asked for through a request end up in `requests`,
// while screens pushed or presented directly are looked up on the navigation controller or as the
// modal controller.
class FileActionsScreenTest : public librarytest::LibraryListScreenTest {
protected:
    void SetUp() override
    {
        LibraryListScreenTest::SetUp();
        // The observer captures this fixture, so TearDown has to take it out again before the
        // object goes away.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
    }
    void TearDown() override
    {
        // Alerts close first, while the list and its navigation controller from the base fixture
        // still exist.
        dismissAlerts();
        setScreenRequestObserverForTesting({});
        // An empty optional drops the forced status. The override is set through a free function,
        // not held by the fixture, so it would otherwise carry over into the next test.
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        LibraryListScreenTest::TearDown();
    }

    // The list shows, and the document's row is tapped.
    EditAttachmentViewController& openActions(Attachment* document)
    {
        // The list is shown only once. A test that has already called show() and opened a folder
        // stays in that folder, and the document is looked for there.
        if (!list)
            show();
        // Documents saved since the last fetch have no row yet, so the arrays and then the table
        // are brought up to date before the row is worked out.
        list->model().loadFetchedArrays();
        list->tableView()->reloadData();
        const int row = int(list->model().attachmentsArray().indexOf(document));
        // indexOf gives -1 for a document that isn't in the open folder. EXPECT is used because
        // ASSERT works only in functions that return void.
        EXPECT_GE(row, 0);
        tap(ui::indexPathForRow(row, Files));
        testsupport::processEvents();
        auto* screen = dynamic_cast<EditAttachmentViewController*>(nav->topViewController());
        EXPECT_NE(screen, nullptr);
        // Whatever was recorded before this point is dropped, so a test can count requests from
        // zero for every screen it opens.
        requests.clear();
        return *screen;
    }
    // Finds a row by its title and calls the table's selection method with its index path: section
    // 0 for local actions, section 1 for network actions. The first match ends the search, so of
    // several rows with one title only the first is reached. An unknown title fails the test by
    // name instead of passing unnoticed.
    static void tapRow(EditAttachmentViewController& screen, const QString& title)
    {
        const QList<ActionRow>& local = screen.actionsArray();
        const QList<ActionRow>& network = screen.networkArray();
        for (int i = 0; i < local.size(); ++i)
            if (local[i].name == title)
                return screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i, 0));
        for (int i = 0; i < network.size(); ++i)
            if (network[i].name == title)
                return screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i, 1));
        ADD_FAILURE() << "no row " << title.toStdString();
    }
    // Only inserts the account into the context; the caller saves it.
    Accounts* account(const QString& service, const QString& login, qint64 orderedBy)
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(service);
        a->setLogin(login);
        a->setOrderedBy(orderedBy);
        return a;
    }

    static constexpr int Files = AttachmentsTableViewController::FilesSection;
    // Filled by the observer in the order the requests are made, so the index tells which tap
    // caused which request.
    QList<ScreenRequest> requests;
};

TEST_F(FileActionsScreenTest, TheHeaderShowsTheNameSizeDateAndAThumbnailForSmallImagesOnly)
{
    // 1600 by 1200 is twenty times the expected thumbnail on both sides: 1600 / 20 = 80 and 1200 /
    // 20 = 60.
    const QByteArray small = pictureBytes(1600, 1200, "JPEG");
    Attachment* photo = document("Holiday", "jpg", nullptr, small);
    // Two million bytes make this the large file. They needn't form a picture, since the expected
    // result is no thumbnail.
    Attachment* big = document("Huge", "jpg", nullptr, QByteArray(2000000, 'x'));
    save();

    EditAttachmentViewController& screen = openActions(photo);
    EXPECT_EQ(screen.mtfName()->text(), "Holiday.jpg");
    // The expected text is worked out from the stored file with the same helper, so the test
    // doesn't fix a number of bytes that depends on the JPEG encoder.
    EXPECT_EQ(screen.m_lbSize()->text(), MyStringsExp::prettySize(MyStringsExp::getFilePathForAttachment(*photo)).text);
    // The date depends on when the test runs, so only its presence is checked.
    EXPECT_FALSE(screen.m_lbCreatedDate()->text().isEmpty());
    // The thumbnail is kept on the document and shown in the header; both have to have the reduced
    // size.
    EXPECT_EQ(photo->thumbnailImage().size(), QSizeF(80, 60));
    EXPECT_EQ(screen.m_docTypeImg()->image().size(), QSizeF(80, 60));

    // Goes back to the list first, because openActions taps a row there and then takes the top
    // controller as the new screen.
    screen.cancel();
    testsupport::processEvents();
    openActions(big);
    EXPECT_TRUE(big->thumbnailImage().isNull());
}

TEST_F(FileActionsScreenTest, LeavingKeepsATypedNameAndALowerCasedExtensionWithItsFile)
{
    Attachment* a = document("a", "txt", nullptr, "text");
    save();
    EditAttachmentViewController& screen = openActions(a);
    // The text field wraps a Qt line edit. Typing into that one sends real key events, as a person
    // would, instead of setting the text from code.
    QLineEdit* edit = screen.mtfName()->findChild<QLineEdit*>();
    // With everything selected, the typed text replaces "a.txt" instead of being added to it.
    edit->selectAll();
    // "b.MD" has to come apart as the name "b" and the extension "md": the extension is
    // lower-cased.
    testsupport::typeText(edit, "b.MD");
    testsupport::pressKey(edit, Qt::Key_Return);
    testsupport::processEvents();

    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(a->name(), "b");
    EXPECT_EQ(a->ext(), "md");
    // The path is worked out again from the renamed document, so opening it shows that the file
    // followed the new name with its content intact.
    QFile file(MyStringsExp::getFilePathForAttachment(*a));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "text");
    // No pending changes means the rename was already saved, not just set on the object.
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(FileActionsScreenTest, ANameThatWouldBeEmptyOrAPathIsRefusedAndNothingMoves)
{
    Attachment* a = document("a", "txt", nullptr, "text");
    save();
    // Taken before any attempt, so the later check looks at the original place even if a name had
    // changed.
    const QString path = MyStringsExp::getFilePathForAttachment(*a);
    const QString empty = "A name cannot be empty.";
    const QString notAPath = "A name cannot contain \"/\", nor be \".\" or \"..\".";
    // The expected reasons fit a split at the last dot. ".txt" and "." leave nothing before it and
    // "  .md" leaves only blanks, so all count as empty. ".." leaves the name "." and "...pdf"
    // leaves "..", which are refused as paths, as is anything with a slash.
    const struct {
        QString typed;
        QString why;
    } cases[] = {
        {"", empty}, {".txt", empty}, {"  .md", empty}, {".", empty},
        {"a/b.txt", notAPath}, {"../up.txt", notAPath}, {"..", notAPath}, {"...pdf", notAPath},
    };
    EditAttachmentViewController& screen = openActions(a);
    QLineEdit* edit = screen.mtfName()->findChild<QLineEdit*>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // All cases run on one screen, so each one replaces the text the previous case left in the
        // field.
        edit->selectAll();
        // Typing an empty string sends no keys and would leave the selected text standing;
        // Backspace deletes it.
        if (c.typed.isEmpty())
            testsupport::pressKey(edit, Qt::Key_Backspace);
        else
            testsupport::typeText(edit, c.typed);
        testsupport::pressKey(edit, Qt::Key_Return);
        testsupport::processEvents();

        const QList<ui::AlertView*> alerts = alertsOnScreen();
        // ASSERT, because the next lines use the first alert and need it to exist.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first()->title(), "File not renamed.");
        EXPECT_EQ(alerts.first()->message(), c.why);
        // Closed before the next case, which again expects exactly one alert.
        dismissAlerts();
        EXPECT_EQ(nav->topViewController(), &screen) << "the screen stays for another name";
        EXPECT_EQ(a->name(), "a");
        EXPECT_EQ(a->ext(), "txt");
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(context->hasChanges());
    }
    // Back with the name as it was leaves at once.
    edit->selectAll();
    // The field still holds the last refused text, so the original name is typed back before
    // leaving.
    testsupport::typeText(edit, "a.txt");
    screen.cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_TRUE(alertTitles().isEmpty());
}

TEST_F(FileActionsScreenTest, LocalRowsOpenTheirScreensWithTheDocument)
{
    Folder* inside = folder("Inside");
    // The folder is saved before documents are put into it.
    save();
    Attachment* comic = document("comic", "cbz", inside);
    Attachment* paper = document("paper", "pdf", inside);
    Attachment* first = document("first", "png", inside);
    Attachment* second = document("second", "png", inside);
    save();
    show();
    // Done before openActions, which keeps the open folder because the list already exists.
    list->model().openFolder(inside);

    EditAttachmentViewController& comicScreen = openActions(comic);
    tapRow(comicScreen, "Preview");
    ASSERT_EQ(requests.size(), 1);
    // For a comic archive, Preview leads to the zip screen with its preview flag set.
    EXPECT_EQ(requests[0].screen, LibraryScreen::ZipPasswordViewController);
    EXPECT_TRUE(requests[0].bIsPreview);
    EXPECT_EQ(requests[0].attachment, comic);
    // The request was only recorded, so the actions screen is still on top and is popped by hand.
    nav->popToRootViewControllerAnimated(false);

    EditAttachmentViewController& paperScreen = openActions(paper);
    tapRow(paperScreen, "Preview");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::PreviewDocumentViewController);
    EXPECT_FALSE(requests[0].isPopToRootViewController);
    nav->popToRootViewControllerAnimated(false);

    // The list is fetched again while the screen shows: the viewer still starts at this picture.
    EditAttachmentViewController& imageScreen = openActions(second);
    // Remembered to prove further down that the picture really moved to another row.
    const int rowWhenOpened = imageScreen.m_indexPath();
    // A further picture in the same folder shifts the rows while the screen stays open. A viewer
    // given the remembered row would then start at the wrong picture.
    document("newest", "png", inside);
    save();
    list->model().loadFetchedArrays();
    // Both taps are made before anything is checked, so request 0 belongs to the viewer and
    // request 1 to cropping.
    tapRow(imageScreen, "Preview");
    tapRow(imageScreen, "Adjust, Crop");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].screen, LibraryScreen::PreviewImageViewController);
    ASSERT_NE(requests[0].attachmentsArray, nullptr);
    // value() gives null for an index out of range, so a wrong row fails the comparison instead of
    // crashing.
    EXPECT_EQ(requests[0].attachmentsArray->value(requests[0].m_indexPath), second);
    EXPECT_NE(requests[0].m_indexPath, rowWhenOpened);
    EXPECT_EQ(requests[1].screen, LibraryScreen::CropViewController);
    EXPECT_FALSE(requests[1].isOCRActions);
    EXPECT_EQ(requests[1].folder, inside);
    (void)first;

    tapRow(imageScreen, "Duplicate");
    // Duplicate and Move to Folder push their screens themselves instead of making a request, so
    // they're looked for on top of the navigation controller.
    EXPECT_NE(dynamic_cast<DuplicateViewController*>(nav->topViewController()), nullptr);
    nav->popViewControllerAnimated(false);
    tapRow(imageScreen, "Move to Folder");
    EXPECT_NE(dynamic_cast<MoveToFolderViewController*>(nav->topViewController()), nullptr);
}

TEST_F(FileActionsScreenTest, DeleteAsksAndThenRemovesTheDocumentFromItsFolder)
{
    Folder* inside = folder("Inside");
    save();
    Attachment* doomed = document("doomed", "txt", inside);
    save();
    // Worked out while the document exists; after the deletion it can't be asked for its path.
    const QString path = MyStringsExp::getFilePathForAttachment(*doomed);
    show();
    list->model().openFolder(inside);
    EditAttachmentViewController& screen = openActions(doomed);

    tapRow(screen, "Delete");
    EXPECT_EQ(alertTitles(), QStringList{"Delete File ?"});
    answerAlert("Cancel");
    // Cancel has to leave both halves alone, the file on disk and the entry in the folder.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(inside->Attachments().size(), 1);

    tapRow(screen, "Delete");
    // After OK the file and the entry are gone, the screen has closed itself and the deletion is
    // saved, so no change is left in the context.
    answerAlert("OK");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(inside->Attachments().isEmpty());
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(FileActionsScreenTest, WithoutTheInternetOnlyMailAndNearbyDevicesAreOffered)
{
    Attachment* report = document("report", "txt");
    // Both accounts are in place before the screen opens. Their order values 1 and 2 match the
    // order in which the uploads are expected below.
    account("Dropbox", "first", 1);
    account("Dropbox", "second", 2);
    save();
    EditAttachmentViewController& screen = openActions(report);

    // Set after the screen has opened, so the refusal has to come from the tap itself and the rows
    // are still there to be tapped.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    for (const char* row : {"Upload to Dropbox", "Text To Speech"}) {
        tapRow(screen, row);
        EXPECT_EQ(alertTitles(), QStringList{"Network Connection Error"}) << row;
        dismissAlerts();
    }
    // The alert takes the place of the request: neither of the refused rows asked for a screen.
    EXPECT_TRUE(requests.isEmpty());
    // Bluetooth reaches nearby devices without the internet, so this row works while the status is
    // still unreachable.
    tapRow(screen, "Send to Bluetooth");
    EXPECT_TRUE(alertTitles().isEmpty());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::BluetoothViewController);
    EXPECT_TRUE(requests[0].isSending);

    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    // Takes out the Bluetooth request, so the two uploads are at index 0 and 1.
    requests.clear();
    // Each Dropbox account has its own row under the same title. tapRow would stop at the first,
    // so every row is gone through here, on a copy of the list that no tap can change during the
    // loop.
    const QList<ActionRow> rows = screen.networkArray();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == "Upload to Dropbox")
            screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i, 1));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].screen, LibraryScreen::DropBoxListViewController);
    EXPECT_EQ(requests[0].account->login(), "first");
    EXPECT_EQ(requests[1].account->login(), "second");
    EXPECT_TRUE(requests[1].isUploadAvailable);
    EXPECT_EQ(requests[1].attachment, report);
}

TEST_F(FileActionsScreenTest, FlickrSignsInFirstAndTheDocumentWaitsForIt)
{
    Attachment* photo = document("photo", "jpg");
    save();
    // Forced, so the result doesn't depend on the network of the machine that runs the test.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
    EditAttachmentViewController& screen = openActions(photo);

    tapRow(screen, "Upload to Flickr");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::FlickrAuthorizationViewController);
    // The application delegate keeps the document's object ID, so the document can be found again
    // once the sign-in is over.
    EXPECT_EQ(delegate->attachment(), std::optional(photo->objectID()));

    // Setting a token by hand takes the place of a finished sign-in. The same row on the same
    // screen now leads to the Flickr screen with the document to upload.
    delegate->flickrContext().setAuthToken("token");
    tapRow(screen, "Upload to Flickr");
    // The list wasn't cleared in between, so the new request comes second.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].screen, LibraryScreen::FlickrViewController);
    EXPECT_TRUE(requests[1].isUploadAvailable);
    EXPECT_EQ(requests[1].attachment, photo);
}

TEST_F(FileActionsScreenTest, PlayShowsThePlayerUntilTheEndOfTheSound)
{
    // A silent playback needs no sound device, and the test decides when the sound ends.
    media::MoviePlayer::setPlaybackFactory([] { return std::make_unique<media::SilentMoviePlayback>(false); });
    Attachment* song = document("song", "mp3");
    save();
    EditAttachmentViewController& screen = openActions(song);
    tapRow(screen, "Play");
    auto* player = dynamic_cast<ui::MoviePlayerViewController*>(screen.modalViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->moviePlayer()->contentURL().toLocalFile(), MyStringsExp::getFilePathForAttachment(*song));
    EXPECT_TRUE(player->moviePlayer()->isFullscreen());
    // The cast holds because the factory installed above makes no other kind of playback.
    static_cast<media::SilentMoviePlayback&>(player->moviePlayer()->playback()).finishNow();
    // The player may go away only once events have run, so its disappearance is waited for.
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.modalViewController() == nullptr; }));
    EXPECT_EQ(nav->topViewController(), &screen);
    // The factory is static and would apply to later tests too, so it's taken out again.
    media::MoviePlayer::setPlaybackFactory({});
}

TEST_F(FileActionsScreenTest, EmailAttachesTheDocumentUnderItsShownNameOrSaysItCannot)
{
    // A bare PDF header is enough, since the file is attached and not opened.
    Attachment* report = document("Report", "pdf", nullptr, "%PDF-1.4");
    Attachment* gone = document("Gone", "pdf");
    save();
    // The document stays in the library while its file is gone, which is the case where nothing
    // can be attached.
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*gone)));
    // Without a named server no composer opens. The .invalid domain is reserved and never
    // resolves, so the address can't belong to a real host.
    foundation::UserDefaults::standardUserDefaults().setString("smtp.invalid", SettingsKeys::SmtpServerKey);

    EditAttachmentViewController& screen = openActions(report);
    tapRow(screen, "Email");
    auto* composer = dynamic_cast<ui::MailComposeViewController*>(screen.modalViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->subjectField()->text(), "Please find attached requested file");
    ASSERT_EQ(composer->attachmentList()->topLevelItemCount(), 1);
    // The attachment carries the name and extension shown to the user, not the path of the stored
    // file.
    EXPECT_EQ(composer->attachmentList()->topLevelItem(0)->text(0), "Report.pdf");
    composer->cancel();
    testsupport::processEvents();
    EXPECT_TRUE(alertTitles().isEmpty());
    EXPECT_EQ(screen.modalViewController(), nullptr);
    screen.cancel();
    testsupport::processEvents();

    EditAttachmentViewController& goneScreen = openActions(gone);
    tapRow(goneScreen, "Email");
    // With nothing to attach, the user is asked first; Cancel means that no composer appears.
    EXPECT_EQ(alertTitles(), QStringList{"Files Cannot Be Attached"});
    answerAlert("Cancel");
    EXPECT_EQ(goneScreen.modalViewController(), nullptr);
}

TEST_F(FileActionsScreenTest, WithoutAMailServerNoComposerOpensAndTheUserIsToldWhereToNameOne)
{
    Attachment* report = document("Report", "pdf", nullptr, "%PDF-1.4");
    // The list's own email action is tried as well, so the document is marked as checked there.
    report->setChecked(true);
    save();
    auto& settings = foundation::UserDefaults::standardUserDefaults();
    // Shared by both ways to send mail. The message has to name the setting and the file it
    // belongs in. The early return keeps first() from being called on an empty list.
    const auto toldWhere = [&] {
        const QList<ui::AlertView*> alerts = alertsOnScreen();
        EXPECT_EQ(alerts.size(), 1);
        if (alerts.size() != 1)
            return;
        EXPECT_EQ(alerts.first()->title(), "Mail Cannot Be Sent");
        EXPECT_TRUE(alerts.first()->message().contains(SettingsKeys::SmtpServerKey));
        EXPECT_TRUE(alerts.first()->message().contains(settings.filePath())) << alerts.first()->message().toStdString();
        dismissAlerts();
    };
    // Blanks name no server either.
    for (const QString& server : {QString(), QString("  ")}) {
        SCOPED_TRACE(server.toStdString());
        settings.setString(server, SettingsKeys::SmtpServerKey);
        EditAttachmentViewController& screen = openActions(report);
        tapRow(screen, "Email");
        EXPECT_EQ(screen.modalViewController(), nullptr);
        toldWhere();
        screen.cancel();
        testsupport::processEvents();

        // The same refusal is expected from the list, so the check for a server can't sit in the
        // actions screen alone.
        list->emailClicked();
        EXPECT_EQ(list->modalViewController(), nullptr);
        toldWhere();
    }
    // The counter-check: only the server changes, and the composer now opens, so the refusals
    // above came from the missing name.
    settings.setString("smtp.invalid", SettingsKeys::SmtpServerKey);
    list->emailClicked();
    auto* composer = dynamic_cast<ui::MailComposeViewController*>(list->modalViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_TRUE(alertTitles().isEmpty());
    composer->cancel();
}

TEST_F(FileActionsScreenTest, CopyPutsPicturesAsTheyAreAndTextAsUtf8)
{
    // It starts like a JPEG but can't be decoded. Only a copy that passes the bytes on untouched
    // gives the same bytes back.
    const QByteArray jpeg("\xff\xd8\xff\xe0 not really a picture");
    Attachment* photo = document("photo", "jpg", nullptr, jpeg);
    // In Latin-1 each accented letter is one byte: E9 for é, which takes the two bytes C3 A9 in
    // UTF-8. Read as UTF-8 this text would be broken, so the document's encoding has to be used.
    Attachment* latin = document("latin", "txt", nullptr, QByteArray("caf\xe9 cr\xe8me"));
    latin->setEncoding(5); // Latin-1
    Attachment* song = document("song", "mp3");
    save();

    EditAttachmentViewController& photoScreen = openActions(photo);
    tapRow(photoScreen, "Copy to Pasteboard");
    EXPECT_EQ(alertTitles(), QStringList{"File into Pasteboard!"});
    dismissAlerts();
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().dataForPasteboardType("public.jpeg"), jpeg);
    photoScreen.cancel();
    testsupport::processEvents();

    EditAttachmentViewController& textScreen = openActions(latin);
    tapRow(textScreen, "Copy to Pasteboard");
    dismissAlerts();
    // Compared as decoded text, which shows that the accents came through the change of encoding.
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), QString::fromUtf8("caf\u00e9 cr\u00e8me"));
    textScreen.cancel();
    testsupport::processEvents();

    // An mp3 offers no copy at all.
    EditAttachmentViewController& songScreen = openActions(song);
    for (const ActionRow& row : songScreen.actionsArray())
        EXPECT_NE(row.name, "Copy to Pasteboard");
}

TEST_F(FileActionsScreenTest, OpenInOffersThisProgramFirstAndSendingToItDuplicates)
{
    Attachment* notes = document("notes", "txt", nullptr, "some notes");
    save();
    EditAttachmentViewController& screen = openActions(notes);
    screen.clickOpen();
    ui::DocumentInteractionController* controller = screen.docInteractionController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->openInMenu(), nullptr);
    EXPECT_EQ(controller->openInMenu()->buttonTitleAtIndex(0), "Tessadrive");
    // The entry is looked up by title and tapped as a button, so the menu's own handling runs.
    ui::AlertButton* self = librarytest::sheetButton(*controller->openInMenu(), "Tessadrive");
    ASSERT_NE(self, nullptr);
    testsupport::tap(self);
    testsupport::processEvents();
    auto* duplicate = dynamic_cast<DuplicateViewController*>(nav->topViewController());
    ASSERT_NE(duplicate, nullptr);
    // Sending a document to the program it's already in opens the duplicate screen for that same
    // document.
    EXPECT_EQ(duplicate->attachment(), notes);

    nav->popViewControllerAnimated(false);
    testsupport::processEvents();
    // Opened a second time to compare the pointers: the controller has to be the one from before.
    screen.clickOpen();
    EXPECT_EQ(screen.docInteractionController(), controller) << "one controller for the screen's life";
    controller->dismissMenuAnimated(false);
}

TEST_F(FileActionsScreenTest, PrintAsksForAPdfUnderTheDocumentsNameOnBothSides)
{
    QByteArray pdf;
    {
        // The inner block matters: the painter, the writer and the buffer are destroyed at its
        // end, in that order, and only then is the PDF complete. Stored earlier, the document
        // would lack its closing part.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, "page");
    }
    Attachment* paper = document("Quarterly", "pdf", nullptr, pdf);
    save();
    EditAttachmentViewController& screen = openActions(paper);
    tapRow(screen, "Print");
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    ASSERT_NE(controller, nullptr);
    // The job is named after the document without its extension.
    EXPECT_EQ(controller->printInfo().jobName, "Quarterly");
    EXPECT_EQ(controller->printInfo().duplex, ui::PrintInfoDuplex::LongEdge);
    EXPECT_TRUE(controller->showsPageRange());
    // A PDF goes to the printer byte for byte, without being laid out again.
    EXPECT_EQ(controller->printingItem(), pdf);
    // The print controller is shared by the whole program, so it's closed before another test uses
    // it.
    controller->dismissAnimated(false);
}

TEST_F(FileActionsScreenTest, PrintLaysOutTextInItsEncodingAndRichTextAsTheOfficeSuiteDoes)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\xe9e" would
    // be read as one number too large for a byte. In two parts it gives é and then a plain e.
    Attachment* letter = document("Letter", "txt", nullptr, QByteArray("Cher caf\xe9,\nbonne journ\xe9" "e."));
    letter->setEncoding(5); // Latin-1
    Attachment* rich = document("Memo", "rtf", nullptr,
                                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 Saffron gondola\\par}\n");
    save();
    ui::PrintInteractionController* controller = ui::PrintInteractionController::sharedPrintController();
    ASSERT_NE(controller, nullptr);

    EditAttachmentViewController& textScreen = openActions(letter);
    tapRow(textScreen, "Print");
    // Plain text is handed over as text, already decoded, and not as a PDF.
    EXPECT_EQ(controller->printingText(), QString::fromUtf8("Cher caf\u00e9,\nbonne journ\u00e9e."));
    EXPECT_EQ(controller->printInfo().jobName, "Letter");
    EXPECT_EQ(controller->printInfo().duplex, ui::PrintInfoDuplex::LongEdge);
    EXPECT_TRUE(controller->showsPageRange());
    controller->dismissAnimated(false);
    textScreen.cancel();
    testsupport::processEvents();

    EditAttachmentViewController& richScreen = openActions(rich);
    tapRow(richScreen, "Print");
    // The office suite takes seconds to start: the user sees that work goes on meanwhile.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->printingItem().isEmpty() || !alertTitles().contains("Processing"); },
                                       std::chrono::minutes(5)));
    // Rich text takes the other path: a PDF as the printing item and no text, even though the same
    // controller has just printed text.
    EXPECT_FALSE(controller->printingText().has_value());
    EXPECT_TRUE(controller->printingItem().startsWith("%PDF")) << qPrintable(alertTitles().join(", "));
    EXPECT_EQ(controller->printInfo().jobName, "Memo");
    controller->dismissAnimated(false);
}

TEST_F(FileActionsScreenTest, PrintSaysWhyWhenTheDocumentCannotBePrinted)
{
    // A PNG has an 8-byte signature and a 25-byte header chunk, 33 bytes together. Cut at 30, it
    // can still be recognised as a PNG but ends inside that chunk.
    Attachment* damaged = document("Broken", "png", nullptr, pictureBytes(40, 30, "PNG").left(30));
    // The bytes FF and FE never occur in valid UTF-8, so decoding has to fail instead of printing
    // wrong letters.
    Attachment* undecodable = document("Odd", "txt", nullptr, QByteArray("\xff\xfe\xfd not UTF-8"));
    Attachment* missing = document("Gone", "txt");
    save();
    ASSERT_TRUE(QFile::remove(MyStringsExp::getFilePathForAttachment(*missing)));
    // An empty reason means that the wording comes from the system and can vary; then only the
    // presence of a message is checked.
    const struct {
        Attachment* document;
        QString why;
    } cases[] = {
        {damaged, "The file cannot be opened for printing: it may be damaged."},
        {undecodable, "The text cannot be read in its encoding."},
        {missing, ""}, // the system's own words for a missing file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document->name().toStdString());
        EditAttachmentViewController& screen = openActions(c.document);
        tapRow(screen, "Print");
        const QList<ui::AlertView*> alerts = alertsOnScreen();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first()->title(), "File not printed.");
        if (!c.why.isEmpty())
            EXPECT_EQ(alerts.first()->message(), c.why);
        else
            EXPECT_FALSE(alerts.first()->message().isEmpty());
        dismissAlerts();
        screen.cancel();
        testsupport::processEvents();
    }
}

TEST_F(FileActionsScreenTest, SaveToPhotoLibraryPutsThePictureInThePicturesFolder)
{
    const QByteArray png = pictureBytes(40, 30, "PNG");
    Attachment* picture = document("red", "png", nullptr, png);
    save();
    // Counted first, so the check holds whatever the folder already contains.
    const int before = int(QDir(pictures).entryList(QDir::Files).size());
    EditAttachmentViewController& screen = openActions(picture);
    tapRow(screen, "Save to Photo Library");
    // Success may be reported after the tap has returned, so the files are counted only once the
    // alert is up.
    ASSERT_TRUE(testsupport::waitUntil([] { return alertTitles().contains("Success"); }));
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), before + 1);
}

TEST_F(FileActionsScreenTest, ExportToPdfAddsADocumentBesideItsSourceOrSaysWhyNot)
{
    Folder* trips = folder("Trips");
    save();
    Attachment* notes = document("Notes", "txt", trips, "first line\nsecond line");
    // This text can't be decoded, so no PDF can be made from it.
    Attachment* broken = document("Broken", "txt", trips, QByteArray("\xff\xfe\xfd not UTF-8"));
    save();
    show();
    list->model().openFolder(trips);

    EditAttachmentViewController& screen = openActions(notes);
    tapRow(screen, "Exp. to PDF(Landscape)");
    // The screen goes back to the list by itself when the PDF is done; the new document is looked
    // for only after that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == list; }));
    Attachment* pdf = nullptr;
    // The test has no pointer to the new document, so it's found by its extension; both source
    // documents are txt.
    for (Attachment* a : trips->Attachments())
        if (a->ext() == "pdf")
            pdf = a;
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->name(), "Notes");
    QFile file(MyStringsExp::getFilePathForAttachment(*pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_FALSE(context->hasChanges());

    EditAttachmentViewController& brokenScreen = openActions(broken);
    tapRow(brokenScreen, "Exp. to PDF(Portrait)");
    ASSERT_TRUE(testsupport::waitUntil([] { return alertTitles().contains("PDF not made."); }));
    // Three are the two texts and the PDF from the first export. A fourth would be an entry left
    // behind by the failed one.
    EXPECT_EQ(trips->Attachments().size(), 3) << "no document without its PDF";
    // After a failure the user stays on the screen, unlike after a success.
    EXPECT_EQ(nav->topViewController(), &brokenScreen);
}

} // namespace
