// The actions screen of one music item, over songs made with ffmpeg in the test's music folder:
// its header, its rows for every kind of account, what each row opens, playing, and the mail
// of the item's file through a real SMTP server read by Python's email parser.
#include "media/MediaItemEditViewController.h"

#include "app/ScreenRequest.h"
#include "core/MyStringsExpFileTypes.h"
#include "core/SettingsKeysServices.h"
#include "platform/media/MoviePlayer.h"
#include "platform/system/Reachability.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "support/EventLoop.h"
#include "support/SmtpSink.h"
#include "support/StoreFixtures.h"

#include <QFile>
#include <QTreeWidget>
#include <cmath>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

using librarytest::alertTitles;
using librarytest::takeAlertTexts;

// A file that can't be opened gives empty bytes, so a comparison with a real attachment fails
// rather than the helper.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs each test on the screen stack of the base fixture, which supplies nav, list and context,
// and records every screen request the observer reports instead of looking at the opened screens
// themselves.
class MediaItemEditTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before anything builds on it.
        if (HasFatalFailure())
            return;
        music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
        ASSERT_FALSE(music.isEmpty());
        // The observer captures this fixture, which is why TearDown must remove it before the
        // fixture goes.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
    }
    void TearDown() override
    {
        // Leftover alerts are taken and the observer, which points at this fixture, and the
        // network override are withdrawn before the base takes the screens down.
        takeAlertTexts();
        setScreenRequestObserverForTesting({});
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        ScreenStackTest::TearDown();
    }

    // A two-second tone in the music folder, with these tags, encoded as its extension says.
    void makeSong(const QString& file, const QString& title, const QString& genre = QString())
    {
        // There is no -y, and with -nostdin ffmpeg can't ask, so a file name used twice in one
        // test makes ffmpeg fail instead of overwriting the first song.
        QStringList args{"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
                         "-metadata", "title=" + title};
        // The genre is what sets a podcast apart in these tests: the song tagged "Podcast" is
        // expected to show that word as its kind.
        if (!genre.isEmpty())
            args << "-metadata" << "genre=" + genre;
        // Only .mp3 gets the MP3 encoder; any other extension, .m4a in these tests, gets AAC.
        args << "-c:a" << (file.endsWith(".mp3") ? "libmp3lame" : "aac") << music + "/" + file;
        // A failure here ends only this helper. The test goes on, and item() then throws because
        // the title isn't found.
        ASSERT_TRUE(mediatest::run("ffmpeg", args));
    }

    // The item of the music library with that title, as the library list hands it over.
    media::MediaItem item(const QString& title)
    {
        // The query is made anew on each call, and the first match wins, so titles should be
        // unique within a test.
        for (const media::MediaItem& found : media::MediaQuery().items())
            if (found.title() == title)
                return found;
        // A MediaItem has to be returned, so a missing title throws; GoogleTest reports the
        // exception as a failure of that test.
        throw std::runtime_error("no item " + title.toStdString());
    }

    // Pushes a new screen for the song over whatever is on top, and returns it for the test to
    // drive. The reference is good only while the screen is on the stack, so don't use it after
    // cancel() and a round of events.
    MediaItemEditViewController& open(const media::MediaItem& song)
    {
        auto* screen = new MediaItemEditViewController;
        screen->setMediaItem(song);
        nav->pushViewController(screen, true);
        testsupport::processEvents();
        // Whatever opening caused is forgotten, so later counts cover only the test's own taps.
        requests.clear();
        return *screen;
    }

    // Finds a row by its title, local rows first and then network rows, and selects it through the
    // table delegate method. nth counts equal titles from 0 across both sections: it goes down
    // only on a match, so with nth = 1 the first "Upload to FTP" is passed over and the second is
    // tapped.
    static void tapRow(MediaItemEditViewController& screen, const QString& title, int nth = 0)
    {
        for (int section : {0, 1}) {
            const QList<MediaItemRow>& rows = section == 0 ? screen.actionsArray() : screen.networkArray();
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i].name == title && nth-- == 0)
                    return screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i, section));
        }
        // This records a failure but doesn't stop the test, so the checks after the tap still run
        // and may fail too.
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    // Adds the account without saving it; the tests save the context once all accounts are in,
    // before they open the screen. orderedBy sets the place of the account's row.
    Accounts* account(const QString& service, const QString& login, qint64 orderedBy, const QString& alias = {})
    {
        auto* a = context->insertNewObject<Accounts>();
        a->setServiceName(service);
        a->setLogin(login);
        a->setAlias(alias);
        a->setOrderedBy(orderedBy);
        return a;
    }

    // Reduces rows to their titles in the same order, so one comparison checks both content and
    // order.
    static QStringList names(const QList<MediaItemRow>& rows)
    {
        QStringList out;
        for (const MediaItemRow& row : rows)
            out << row.name;
        return out;
    }

    QString music;
    // Filled by the observer in order of arrival and emptied by open().
    QList<ScreenRequest> requests;
};

// Both functions under test are static, so no fixture, library or screen is needed.
TEST(MediaItemEditTexts, DurationsAndTypeWords)
{
    // Seconds are cut, not rounded: 245.7 is 4 minutes and 5.7 seconds, hence 04:05, and 3599.99
    // stays 59:59. The hour appears from 3600 on, without a leading zero, so 3725 gives 1:02:05.
    // Negative values and NaN count as no length.
    const std::pair<double, const char*> durations[] = {
        {245.7, "04:05"}, {3725, "1:02:05"}, {59, "00:59"}, {3600, "1:00:00"}, {3599.99, "59:59"},
        {0, "00:00"}, {-4, "00:00"}, {NAN, "00:00"}, {36000 + 61, "10:01:01"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(MediaItemEditViewController::durationText(seconds), text) << seconds;

    // The last three values equal none of the named constants and get the word "Generic".
    const std::pair<qint64, const char*> words[] = {
        {media::MPMediaTypeMusic, "Music"}, {media::MPMediaTypePodcast, "Podcast"},
        {media::MPMediaTypeAudioBook, "Book"}, {media::MPMediaTypeAnyAudio, "Audio"},
        {3, "Generic"}, {8, "Generic"}, {0, "Generic"},
    };
    for (const auto& [type, word] : words)
        EXPECT_EQ(MediaItemEditViewController::typeWord(type), word) << type;
}

TEST_F(MediaItemEditTest, TheHeaderShowsTitleKindAndLengthAndNoDateForANeverPlayedItem)
{
    makeSong("intro.m4a", "Intro");
    makeSong("episode.mp3", "Episode 4", "Podcast");

    MediaItemEditViewController& song = open(item("Intro"));
    EXPECT_EQ(song.lbTitle()->text(), "Actions");
    EXPECT_EQ(song.m_lbName()->text(), "Intro");
    EXPECT_EQ(song.m_lbExt()->text(), "Music");
    EXPECT_EQ(song.m_lbSize()->text(), "00:02");
    // The file was only just made and has never been played, so there is no date to show.
    EXPECT_EQ(song.m_lbCreatedDate()->text(), "");
    EXPECT_FALSE(song.m_docTypeImg()->image().isNull());
    // These two local rows are there although the test adds no account.
    EXPECT_EQ(names(song.actionsArray()), QStringList({"Play", "Copy to Folder"}));
    EXPECT_EQ(song.tableViewTitleForHeaderInSection(*song.tableView(), 0), "Local");
    EXPECT_EQ(song.tableViewTitleForHeaderInSection(*song.tableView(), 1), "Network");

    // cancel() takes the screen off the stack once events have run; the song reference isn't used
    // after that.
    song.cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(open(item("Episode 4")).m_lbExt()->text(), "Podcast");
}

TEST_F(MediaItemEditTest, EveryServiceThatTakesAnItemGivesOneRowPerAccountInTheUsersOrder)
{
    makeSong("intro.m4a", "Intro");
    // The accounts are numbered in the order of this list, so the expected rows below follow it
    // one for one, between "Email" and the extra FTP account.
    const QStringList services{"Other WebDAV", "myDrive", "myDisk", "SwissDisk", "iCloud", "4Shared", "Box.net",
                               "SFTP", "FTP", "Dropbox", "mobileme (iDisk)"};
    qint64 order = 0;
    for (const QString& service : services)
        account(service, "me", order++);
    // These three services don't take a music item, so their accounts must leave no row and no
    // gap.
    account("Google Docs", "g", order++);
    account("Picasa", "p", order++);
    account("Flickr", "f", order++);
    // A second account of the same service gets a row of its own. It is ordered last, so it
    // follows "Email" at 0 and the eleven services at 1 to 11, which puts it at row 12.
    Accounts* second = account("FTP", "me", order++, "Work");
    ASSERT_TRUE(context->save());

    MediaItemEditViewController& screen = open(item("Intro"));
    const QStringList expected{"Email", "Upload to WebDAV", "Upload to myDrive", "Upload to myDisk",
                               "Upload to SwissDisk", "Upload to iCloud", "Upload to 4Shared", "Upload to Box.net",
                               "Upload to SFTP", "Upload to FTP", "Upload to Dropbox", "Upload to iDisk",
                               "Upload to FTP", "Send to Bluetooth"};
    EXPECT_EQ(names(screen.networkArray()), expected);
    // Rows 9 and 12 have the same title, so only the account pointer shows that the right one is
    // behind row 12.
    EXPECT_EQ(screen.networkArray().at(12).account, second);
    EXPECT_EQ(screen.networkArray().at(12).image, "FTP");
    EXPECT_EQ(screen.networkArray().at(11).image, "webdav_drive");

    // The detail line names the alias where there is one.
    ui::TableViewCell* cell = screen.tableViewCellForRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(12, 1));
    EXPECT_EQ(cell->detailTextLabel()->text(), "Work:me");
    // Row 9 is the first FTP account, which has no alias, so the login stands alone without a
    // colon.
    cell = screen.tableViewCellForRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(9, 1));
    EXPECT_EQ(cell->detailTextLabel()->text(), "me");
    // "Email" belongs to no account and leaves the detail empty.
    cell = screen.tableViewCellForRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(0, 1));
    EXPECT_EQ(cell->detailTextLabel()->text(), "");
}

TEST_F(MediaItemEditTest, EachRowOpensItsScreenWithTheItem)
{
    makeSong("intro.m4a", "Intro");
    // The six WebDAV services share one list screen, so the account in the request is what tells
    // them apart.
    const std::pair<const char*, LibraryScreen> services[] = {
        {"FTP", LibraryScreen::ListController},
        {"SFTP", LibraryScreen::SftpListViewController},
        {"Box.net", LibraryScreen::BoxNetListViewController},
        {"4Shared", LibraryScreen::ForSharedListViewController},
        {"mobileme (iDisk)", LibraryScreen::WebDavListViewController},
        {"iCloud", LibraryScreen::WebDavListViewController},
        {"SwissDisk", LibraryScreen::WebDavListViewController},
        {"myDisk", LibraryScreen::WebDavListViewController},
        {"myDrive", LibraryScreen::WebDavListViewController},
        {"Other WebDAV", LibraryScreen::WebDavListViewController},
        {"Dropbox", LibraryScreen::DropBoxListViewController},
    };
    // The list's size serves as the order number, 0 for FTP, 1 for SFTP and so on, which keeps
    // accounts[i], services[i] and network row i + 1 in step.
    QList<Accounts*> accounts;
    for (const auto& [service, screen] : services)
        accounts << account(service, service, accounts.size());
    ASSERT_TRUE(context->save());
    const media::MediaItem song = item("Intro");
    MediaItemEditViewController& screen = open(song);
    // The status is forced so that the result doesn't hang on the network of the machine running
    // the test.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);

    // Checks that the request carries this song and that the fields for the other kinds of content
    // are empty. The first assertion leaves only the lambda, but it guards the two uses of
    // mediaItem after it.
    const auto expectItem = [&](const ScreenRequest& request) {
        ASSERT_TRUE(request.mediaItem.has_value());
        EXPECT_EQ(request.mediaItem->persistentID(), song.persistentID());
        EXPECT_FALSE(request.photoEntry.has_value());
        EXPECT_EQ(request.attachment, nullptr);
        EXPECT_EQ(request.folder, nullptr);
        EXPECT_EQ(request.arraySelectedPhotos, nullptr);
    };
    for (int i = 0; i < std::ssize(services); ++i) {
        SCOPED_TRACE(services[i].first);
        requests.clear();
        // Row 0 is "Email", so the account of services[i] sits one row further down.
        screen.tableViewDidSelectRowAtIndexPath(*screen.tableView(), ui::indexPathForRow(i + 1, 1));
        // Exactly one request per tap; the assertion also guards the indexing that follows.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].screen, services[i].second);
        EXPECT_TRUE(requests[0].isUploadAvailable);
        EXPECT_EQ(requests[0].account, accounts[i]);
        expectItem(requests[0]);
    }

    requests.clear();
    tapRow(screen, "Copy to Folder");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::MoveToFolderViewController);
    expectItem(requests[0]);

    // Without a network the upload rows only say so; the nearby device needs none.
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    // Emptied first, so that the check after the tap speaks of this tap alone.
    requests.clear();
    tapRow(screen, "Upload to Dropbox");
    EXPECT_TRUE(requests.isEmpty());
    // Each text is the alert's title and message joined by '|'. Taking it here also lets the last
    // line of the test show that the Bluetooth row raised no alert.
    EXPECT_EQ(takeAlertTexts(),
              QStringList({"Network Connection Error|You require an internet connection to use this feature."}));
    tapRow(screen, "Send to Bluetooth");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].screen, LibraryScreen::BluetoothViewController);
    EXPECT_TRUE(requests[0].isSending);
    expectItem(requests[0]);
    EXPECT_TRUE(alertTitles().isEmpty());
}

TEST_F(MediaItemEditTest, PlayShowsThePlayerOnTheItemsFileUntilItsEnd)
{
    makeSong("intro.m4a", "Intro");
    // The factory has to be in place before "Play" is tapped, since the player gets its playback
    // from it.
    media::MoviePlayer::setPlaybackFactory([] { return std::make_unique<media::SilentMoviePlayback>(false); });
    const media::MediaItem song = item("Intro");
    MediaItemEditViewController& screen = open(song);
    tapRow(screen, "Play");
    auto* player = dynamic_cast<ui::MoviePlayerViewController*>(screen.modalViewController());
    ASSERT_NE(player, nullptr);
    // The player must work on the library's own file, not on a copy.
    EXPECT_EQ(player->moviePlayer()->contentURL().toLocalFile(), song.filePath());
    EXPECT_TRUE(player->moviePlayer()->isFullscreen());
    // The cast holds only because the factory above makes this type. finishNow() stands for the
    // movie reaching its end.
    static_cast<media::SilentMoviePlayback&>(player->moviePlayer()->playback()).finishNow();
    // The player is taken down through the event loop, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.modalViewController() == nullptr; }));
    EXPECT_EQ(nav->topViewController(), &screen);
    // The factory is shared by the whole process, so it is cleared for the tests that follow.
    media::MoviePlayer::setPlaybackFactory({});
}

TEST_F(MediaItemEditTest, EmailSendsTheItemsFileAsItIsUnderItsTitle)
{
    // Two encodings are mailed, so that the attachment's extension and MIME type are seen to
    // follow the file.
    makeSong("intro.m4a", "Intro");
    makeSong("tone.mp3", "Tone");
    testsupport::SmtpSink sink;
    // The sink must be running before its port is read for the settings below.
    ASSERT_TRUE(sink.start());
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString("127.0.0.1", SettingsKeys::SmtpServerKey);
    defaults.setInteger(sink.port(), SettingsKeys::SmtpPortKey);
    defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);

    const std::pair<const char*, const char*> songs[] = {{"Intro", "m4a"}, {"Tone", "mp3"}};
    // Counts messages over both songs, because the sink keeps the first one while the second is
    // sent.
    int n = 0;
    for (const auto& [title, ext] : songs) {
        SCOPED_TRACE(title);
        const media::MediaItem song = item(title);
        MediaItemEditViewController& screen = open(song);
        tapRow(screen, "Email");
        auto* composer = dynamic_cast<ui::MailComposeViewController*>(screen.modalViewController());
        ASSERT_NE(composer, nullptr);
        composer->toField()->setText("you@example.org");
        composer->send();
        ASSERT_TRUE(librarytest::waitFor([&] { return alertTitles().contains("Email sent!"); }))
            << alertTitles().join(", ").toStdString();
        // By the time the word of success shows, the composer is already gone.
        EXPECT_EQ(screen.modalViewController(), nullptr);
        // Without this the second song's wait would find the first song's "Email sent!" and end
        // too early.
        takeAlertTexts();

        // The count goes up here, so the first song waits for one message and reads file 0, and
        // the second waits for two and reads file 1.
        ASSERT_TRUE(sink.waitForMessages(++n));
        const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(n - 1));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value("subject").toString(), "Please find attached requested file");
        EXPECT_TRUE(parsed->value("html").toString().contains("Created with "));
        // Python's parser lists malformed parts as defects; none may be found.
        EXPECT_EQ(parsed->value("defects").toInt(), 0);
        const auto attachments = testsupport::parsedAttachments(*parsed);
        ASSERT_EQ(attachments.size(), 1);
        // The attachment is named after the title and not the file: tone.mp3 with the title "Tone"
        // arrives as "Tone.mp3".
        EXPECT_EQ(attachments[0].name, QString(title) + "." + ext);
        EXPECT_EQ(attachments[0].type, MyStringsExp::getMIMETypeForExtension(ext));
        // Equal bytes show that the song wasn't encoded again on its way.
        EXPECT_EQ(attachments[0].bytes, fileBytes(song.filePath()));
        screen.cancel();
        testsupport::processEvents();
    }
}

TEST_F(MediaItemEditTest, AnItemWhoseFileWentSaysSoAndNeitherMailsNorPlays)
{
    makeSong("intro.m4a", "Intro");
    // A server is set, so that the absent file is what the mail row has to report. Names under
    // .invalid are reserved and never resolve.
    foundation::UserDefaults::standardUserDefaults().setString("smtp.invalid", SettingsKeys::SmtpServerKey);
    const media::MediaItem song = item("Intro");
    MediaItemEditViewController& screen = open(song);
    // Removed only once the screen is open, so the rows are already there and the loss has to be
    // noticed at the tap.
    ASSERT_TRUE(QFile::remove(song.filePath()));

    tapRow(screen, "Email");
    EXPECT_EQ(screen.modalViewController(), nullptr);
    // Taking the alert keeps it out of the check after "Play".
    EXPECT_EQ(takeAlertTexts(), QStringList({"File not attached.|The item's audio file is no longer there."}));
    tapRow(screen, "Play");
    EXPECT_EQ(screen.modalViewController(), nullptr);
    EXPECT_EQ(takeAlertTexts(), QStringList({"Cannot Play|The item's audio file is no longer there."}));
}

} // namespace
