// Opening what a row shows, end to end: the type icon of a row and the notification that
// opens a document at once, with sound and video played in the movie player (the silent
// playback) until the list shows again, and the other screens asked for through the openers.
#include "library/AttachmentsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MovieFixtures.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "preview/PreviewImageViewController.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

using ui::indexPathForRow;

namespace {

constexpr int Albums = AttachmentsTableViewController::AlbumsSection;
constexpr int Files = AttachmentsTableViewController::FilesSection;

using librarytest::waitFor;

// The library list replaces the bare screen at the root of the stack.
class LibraryOpeningTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        if (HasFatalFailure())
            return;
        // Played to the end by the test, once it has seen the player.
        media::MoviePlayer::setPlaybackFactory([] { return std::make_unique<media::SilentMoviePlayback>(false); });
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.push_back(request); });
        pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
        music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
        names = std::make_unique<LibraryNames>(*LibraryNames::load(*context));
    }
    void TearDown() override
    {
        setScreenRequestObserverForTesting({});
        media::MoviePlayer::setPlaybackFactory({});
        ScreenStackTest::TearDown();
    }

    // A saved document whose file is a real sound or video for the extensions that play.
    Attachment* document(const QString& name, const QString& ext)
    {
        Attachment* a = librarytest::makeDocument(*context, *names, name, ext);
        const QString path = MyStringsExp::getFilePathForAttachment(*a);
        if (ext == "mp3") {
            EXPECT_TRUE(mediatest::makeSound(path));
        } else if (ext == "mp4" || ext == "mov") {
            EXPECT_TRUE(mediatest::makeMovie(path));
        }
        EXPECT_TRUE(context->save());
        return a;
    }

    void show()
    {
        library = new AttachmentsTableViewController([this] { return context; });
        nav = new ui::NavigationController(library);
        window->setRootViewController(nav);
        testsupport::processEvents();
    }

    // A click on the type icon of a row of the Files section.
    void tapIcon(int row)
    {
        ui::TableView& table = *library->tableView();
        const ui::IndexPath indexPath = indexPathForRow(row, Files);
        table.scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::Top, false);
        testsupport::processEvents();
        auto* cell = dynamic_cast<AttachmentTableViewCell*>(table.cellForRowAtIndexPath(indexPath));
        ASSERT_NE(cell, nullptr);
        ui::Button* icon = cell->m_docTypeImg();
        testsupport::tap(&table, icon->mapTo(&table, icon->rect().center()));
    }
    int rowOf(const Attachment* a) { return int(library->model().attachmentsArray().indexOf(a)); }

    // The player that shows over the list now, and whether it goes again, leaving the list.
    ui::MoviePlayerViewController* shownPlayer()
    {
        return dynamic_cast<ui::MoviePlayerViewController*>(nav->visibleViewController());
    }
    ::testing::AssertionResult playsToItsEnd(const QString& fileName)
    {
        QPointer<ui::MoviePlayerViewController> player = shownPlayer();
        if (!player)
            return ::testing::AssertionFailure() << "no movie player shows";
        if (player->moviePlayer()->contentURL().fileName() != fileName)
            return ::testing::AssertionFailure() << "it plays " << player->moviePlayer()->contentURL().toString().toStdString();
        if (!player->moviePlayer()->isFullscreen())
            return ::testing::AssertionFailure() << "not full screen";
        auto& playback = static_cast<media::SilentMoviePlayback&>(player->moviePlayer()->playback());
        if (!waitFor([&] { return playback.isPlaying(); }))
            return ::testing::AssertionFailure() << "it does not start";
        playback.finishNow();
        if (!waitFor([&] { return nav->visibleViewController() == library; }))
            return ::testing::AssertionFailure() << "the list does not show again";
        testsupport::processEvents();
        if (player)
            return ::testing::AssertionFailure() << "the player screen is kept";
        return ::testing::AssertionSuccess();
    }

    QString pictures, music;
    std::unique_ptr<LibraryNames> names;
    AttachmentsTableViewController* library = nullptr;
    std::vector<ScreenRequest> requests;
};

QString fileName(const Attachment* a)
{
    return QFileInfo(MyStringsExp::getFilePathForAttachment(*a)).fileName();
}

TEST_F(LibraryOpeningTest, TheTypeIconPlaysSoundAndVideoUntilTheListShowsAgain)
{
    Attachment* sound = document("tone", "mp3");
    Attachment* video = document("clip", "mp4");
    Attachment* movie = document("film", "mov");
    Attachment* upper = document("FILM", "MOV");
    show();
    for (const Attachment* a : {sound, video, movie}) {
        SCOPED_TRACE(a->ext().toStdString());
        tapIcon(rowOf(a));
        ASSERT_NE(shownPlayer(), nullptr);
        EXPECT_EQ(shownPlayer()->titleLabel()->text(), a->name() + "." + a->ext()) << "the document's name";
        EXPECT_TRUE(playsToItsEnd(fileName(a)));
    }
    tapIcon(rowOf(upper));
    EXPECT_EQ(shownPlayer(), nullptr) << "\"MOV\" is no movie";
    EXPECT_TRUE(requests.empty()) << "nor anything else";
}

TEST_F(LibraryOpeningTest, TheTypeIconOpensImagesInTheViewerOverTheWholeList)
{
    document("a", "png");
    Attachment* b = document("b", "png");
    Attachment* upper = document("c", "JPG");
    show();
    tapIcon(rowOf(b));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].screen, LibraryScreen::PreviewImageViewController);
    EXPECT_EQ(requests[0].attachmentsArray, &library->model().attachmentsArray());
    EXPECT_EQ(requests[0].m_indexPath, rowOf(b));
    tapIcon(rowOf(upper));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].screen, LibraryScreen::PreviewDocumentViewController);
    EXPECT_EQ(requests[1].attachment, upper);
    EXPECT_FALSE(requests[1].isPopToRootViewController);
}

// The notification closes whatever is pushed over the list first, then opens the document:
// every previewable one in the previewer, whose close goes straight back to the list.
TEST_F(LibraryOpeningTest, TheNotificationReturnsToTheListAndOpensTheDocument)
{
    Attachment* archive = document("box", "zip");
    Attachment* picture = document("shot", "png");
    Attachment* movie = document("film", "mov");
    show();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (Attachment* a : {archive, picture}) {
        SCOPED_TRACE(a->ext().toStdString());
        const QList<QPointer<ui::ViewController>> above = {new ui::ViewController, new ui::ViewController};
        for (ui::ViewController* screen : above)
            nav->pushViewController(screen, false);
        testsupport::processEvents();
        requests.clear();
        center.post(kHandlePreviewAttachmentLNotification, a->objectID());
        // The screen the document opens in may stand on the list now; nothing that was above it.
        for (const QPointer<ui::ViewController>& screen : above)
            EXPECT_TRUE(!screen || !nav->viewControllers().contains(screen.data())) << "popped to the list";
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].attachment, a);
        if (a == archive) {
            EXPECT_EQ(requests[0].screen, LibraryScreen::ZipPasswordViewController);
            EXPECT_TRUE(requests[0].bIsPreview);
            EXPECT_EQ(requests[0].folder, nullptr);
        } else {
            EXPECT_EQ(requests[0].screen, LibraryScreen::PreviewDocumentViewController);
            EXPECT_TRUE(requests[0].isPopToRootViewController);
        }
    }
    nav->pushViewController(new ui::ViewController, false);
    testsupport::processEvents();
    center.post(kHandlePreviewAttachmentLNotification, movie->objectID());
    EXPECT_TRUE(playsToItsEnd(fileName(movie)));
}

// In an album a photo opens in the image viewer over the album and a video plays; in the
// music library an item plays.
TEST_F(LibraryOpeningTest, AlbumPhotosOpenInTheViewerAndVideosAndMusicPlay)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(pictures + "/shot.jpg", "JPG"));
    ASSERT_TRUE(mediatest::makeMovie(pictures + "/waves.mp4"));
    ASSERT_TRUE(mediatest::makeSound(music + "/song.mp3"));
    show();
    ASSERT_TRUE(waitFor([&] { return library->tableView()->numberOfRowsInSection(Albums) == 2; }))
        << "one album and the music row";
    library->tableViewDidSelectRowAtIndexPath(*library->tableView(), indexPathForRow(0, Albums));
    const QList<media::Asset>& assets = library->model().albumsArray();
    ASSERT_EQ(assets.size(), 2);
    for (int row = 0; row < assets.size(); ++row) {
        SCOPED_TRACE(assets[row].filePath().toStdString());
        requests.clear();
        tapIcon(row);
        if (assets[row].type() == media::AssetType::Video) {
            EXPECT_TRUE(playsToItsEnd("waves.mp4"));
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].screen, LibraryScreen::PreviewImageViewController);
            EXPECT_EQ(requests[0].albumsArray, &assets);
            EXPECT_EQ(requests[0].attachmentsArray, nullptr);
            EXPECT_EQ(requests[0].m_indexPath, row);
            // The viewer shows the photo; back to the album.
            EXPECT_NE(dynamic_cast<PreviewImageViewController*>(nav->topViewController()), nullptr);
            nav->popToViewController(library, false);
            testsupport::processEvents();
        }
    }

    library->tableViewDidSelectRowAtIndexPath(*library->tableView(), indexPathForRow(0, Albums)); // ".."
    library->tableViewDidSelectRowAtIndexPath(*library->tableView(), indexPathForRow(1, Albums)); // the music
    ASSERT_TRUE(waitFor([&] { return library->model().mediaArray().size() == 1; }));
    tapIcon(0);
    EXPECT_TRUE(playsToItsEnd("song.mp3"));
}

} // namespace
