// The list's ways out of the library: the services and Actions buttons, an opened URL and a
// finished Flickr sign-in each open their screen with what it needs.
#include "core/Notifications.h"
#include "hub/OptionsViewController.h"
#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/EventLoop.h"
#include "support/Mp3Checks.h"
#include "support/Touch.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class LibraryToolbarTest : public librarytest::LibraryListScreenTest {
protected:
    void SetUp() override
    {
        LibraryListScreenTest::SetUp();
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
    }
    void TearDown() override
    {
        setScreenRequestObserverForTesting({});
        LibraryListScreenTest::TearDown();
    }

    QList<ScreenRequest> requests;
};

TEST_F(LibraryToolbarTest, ServicesAndActionsOpenOnTheFolderTheListShows)
{
    Folder* inside = folder("Inside");
    save();
    show();
    list->googleClicked();
    list->model().openFolder(inside);
    list->googleClicked();
    list->optionsClicked();

    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].screen, LibraryScreen::NetworkViewController);
    EXPECT_EQ(requests[0].folder, nullptr);
    EXPECT_EQ(requests[1].folder, inside);
    EXPECT_EQ(requests[2].screen, LibraryScreen::OptionsViewController);
    EXPECT_EQ(requests[2].folder, inside);
    EXPECT_FALSE(requests[2].isPhotoAlbum);
}

TEST_F(LibraryToolbarTest, AnOpenedURLGoesToTheDownloadScreenOverWhateverShows)
{
    show();
    nav->pushViewController(new ui::ViewController, false);
    testsupport::processEvents();
    // A closed port: the screen starts its download by itself and must not reach the internet.
    const QUrl url(QStringLiteral("https://127.0.0.1:9/book.pdf"));
    foundation::NotificationCenter::defaultCenter().post(kHandleOpenURLNotification, url);

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::LoadFromHttpViewController);
    EXPECT_EQ(requests[0].m_url, url);
    EXPECT_EQ(requests[0].folder, nullptr);
    EXPECT_FALSE(requests[0].animated);
    // The screen above the list stays: the download is pushed on top of it.
    EXPECT_EQ(nav->viewControllers().size(), 3);
}

TEST_F(LibraryToolbarTest, TheFlickrScreenUploadsOnlyWhatWaitedForTheSignIn)
{
    Attachment* waiting = document("waiting", "jpg");
    save();
    show();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(kLoadFlickrViewNotification);
    delegate->setAttachment(waiting);
    center.post(kLoadFlickrViewNotification);
    // A parked document deleted meanwhile is not uploaded.
    context->deleteObject(waiting);
    save();
    center.post(kLoadFlickrViewNotification);

    ASSERT_EQ(requests.size(), 3);
    for (const ScreenRequest& request : requests)
        EXPECT_EQ(request.screen, LibraryScreen::FlickrViewController);
    EXPECT_FALSE(requests[0].isUploadAvailable);
    EXPECT_EQ(requests[1].attachment, waiting);
    EXPECT_TRUE(requests[1].isUploadAvailable);
    EXPECT_EQ(requests[2].attachment, nullptr);
    EXPECT_FALSE(requests[2].isUploadAvailable);
}

} // namespace

namespace {

// The Actions screen the list's Actions button opened, on top of the stack.
OptionsViewController* shownActions(ui::NavigationController& nav)
{
    return dynamic_cast<OptionsViewController*>(nav.topViewController());
}

QStringList localRows(const OptionsViewController& actions)
{
    QStringList titles;
    for (const ActionEntry& entry : actions.actionsArray())
        titles << entry.name;
    return titles;
}

// Opens the Actions screen and chooses the join of the checked MP3 documents.
void mergeFromTheActionsScreen(AttachmentsTableViewController& list, ui::NavigationController& nav)
{
    list.optionsClicked();
    testsupport::processEvents();
    OptionsViewController* actions = shownActions(nav);
    ASSERT_NE(actions, nullptr);
    const qsizetype row = localRows(*actions).indexOf("Merge Selected Mp3 Files");
    ASSERT_GE(row, 0);
    actions->tableViewDidSelectRowAtIndexPath(*actions->tableView(), {0, int(row)});
    testsupport::processEvents();
}

// The Actions screen offers the join of two or more checked MP3 documents (the extension in
// any case), which adds one joined document.
TEST_F(LibraryToolbarTest, TwoCheckedMp3DocumentsCanBeMergedFromTheActionsScreen)
{
    setScreenRequestObserverForTesting({});
    installScreenOpener(&openLibraryScreen);
    document("one", "mp3", nullptr, QByteArray(100, 'a'))->setChecked(true);
    document("text", "txt")->setChecked(true);
    save();
    show();
    list->optionsClicked();
    testsupport::processEvents();
    ASSERT_NE(shownActions(*nav), nullptr);
    EXPECT_FALSE(localRows(*shownActions(*nav)).contains("Merge Selected Mp3 Files")) << "one MP3 is nothing to join";
    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();

    document("two", "MP3", nullptr, QByteArray(200, 'b'))->setChecked(true);
    save();
    ASSERT_NO_FATAL_FAILURE(mergeFromTheActionsScreen(*list, *nav));
    EXPECT_EQ(nav->topViewController(), list);
    QStringList names;
    for (Attachment* a : list->model().attachmentsArray())
        names << a->name() + "." + a->ext();
    EXPECT_TRUE(names.contains("MergeMp3.mp3")) << names.join(", ").toStdString();
}

// Three spoken pieces joined from the Actions screen play as one stream: their audio lies at the end in
// their order, the tag's CRC is zlib's over what follows byte 472, and mpg123 decodes the whole
// over the summed length.
TEST_F(LibraryToolbarTest, ThreeCheckedSpokenMp3sJoinIntoOnePlayableDocument)
{
    setScreenRequestObserverForTesting({});
    installScreenOpener(&openLibraryScreen);
    const QStringList phrases = {QStringLiteral("The first piece of speech."),
                                 QStringLiteral("A second piece, a little longer than the first one."),
                                 QStringLiteral("And the third.")};
    QByteArray audio;
    double sum = 0;
    for (int i = 0; i < phrases.size(); ++i) {
        const QString mp3 = testsupport::currentHome() + QStringLiteral("/piece%1.mp3").arg(i);
        ASSERT_TRUE(testsupport::makeSpokenMp3(mp3, phrases[i]));
        sum += testsupport::ffprobeDuration(mp3);
        QFile file(mp3);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        audio += bytes;
        document(QStringLiteral("piece%1").arg(i), QStringLiteral("mp3"), nullptr, bytes)->setChecked(true);
    }
    save();
    show();
    ASSERT_NO_FATAL_FAILURE(mergeFromTheActionsScreen(*list, *nav));

    Attachment* joined = nullptr;
    for (Attachment* a : list->model().attachmentsArray())
        if (a->name() == u"MergeMp3")
            joined = a;
    ASSERT_NE(joined, nullptr);
    const QString path = MyStringsExp::getFilePathForAttachment(*joined);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.mid(bytes.size() - 1 - audio.size(), audio.size()), audio);
    EXPECT_EQ(testsupport::storedCrc(bytes), testsupport::zlibCrcFrom472(bytes));
    EXPECT_EQ(testsupport::mpg123DecodeError(path), QString());
    EXPECT_NEAR(testsupport::ffprobeDuration(path), sum, 3 * 1152.0 / 16000.0);
}

} // namespace
