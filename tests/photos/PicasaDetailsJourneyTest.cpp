// The Picasa details screens against the fake photo service over HTTPS, as a user reaches them
// from the browser: the invitation mails of a photo and of an album sent to a real SMTP server
// (aiosmtpd) and read back by Python's email parser, piece by piece with the remote text escaped
// and the picture a JPEG of quality 80 as ImageMagick reads it; no picture without a cached
// thumbnail; a refused send told as such; and a photo's preview in the real web previewer, asked
// with the account's authorisation.
#include "photos/PicasaAlbumDetailsViewController.h"
#include "photos/PicasaPhotoDetailsViewController.h"
#include "photos/PicasaViewController.h"

#include "PicasaScreenChecks.h"

#include "browser/GoogleWebViewController.h"
#include "core/Entities.h"
#include "core/SettingsKeysServices.h"
#include "library/ScreenOpeners.h"
#include "photos/PicassaTableViewCell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/EventLoop.h"
#include "support/FakePicasa.h"
#include "support/LoopbackTls.h"
#include "support/SmtpSink.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using clients::PicasaEntry;
using photostest::settled;
using photostest::tapDetailsRow;
using photostest::titles;
using testsupport::FakePicasa;
using testsupport::waitUntil;

namespace {

// The browser lists albums and photos in one table, and these are its section numbers: {kAlbums,
// 2} is the third album, {kPhotos, 0} the first photo of the open album.
constexpr int kAlbums = 0;
constexpr int kPhotos = 1;

// The engine checks certificates against the machine's authorities; the fake's is made for this
// run, so this process takes any (set before the engine starts).
class EngineAcceptsTheFakesCertificate : public ::testing::Environment {
    // gtest runs this once, before the first test, so the variable is in place by the time a test
    // here opens a web view. Set from a test body it could come too late for an engine already
    // running.
    void SetUp() override
    {
        // Flags already in the environment are kept and the new one is appended after a space.
        // When the variable is unset, the result starts with that space, and trimmed() takes it
        // off.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --ignore-certificate-errors";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
};
// Registration has to happen before RUN_ALL_TESTS, so it is done by the initialiser of a global.
// gtest takes ownership and deletes the environment; the pointer is never read, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const kEngineEnvironment =
    ::testing::AddGlobalTestEnvironment(new EngineAcceptsTheFakesCertificate);

// The pieces of the invitation mail in their order, `picture` the one that only a cached thumbnail
// brings; the remote text goes in escaped.
QStringList invitationPieces(const QString& link, const QString& title, const QString& summary, const QString& created,
                             bool picture)
{
    // These are fragments, not the whole document: firstMissing lets other text, such as line
    // breaks, stand between two of them. Link, title and summary are put in as given, so callers
    // must pass them escaped already.
    QStringList pieces{"<body bgcolor=\"#FFFFFF\"><div><br>",
                       "<div style=\"background-color: #F5F5F5; border: 1px solid #CCC; padding: 0.8em;\">",
                       "<table cellspacing=0 cellpadding=0>",
                       "<tr>",
                       "<td valign=\"top\">",
                       "<div style=\"border: 1px solid #ccc; padding: 7px; background-color: #FFF;\">"};
    // The first piece ends where the base64 text begins and the second starts at the quote that
    // closes it. The picture's data is thus skipped here, whatever it is, and left to jpegQuality.
    if (picture)
        pieces << "<a href=\"" + link + "\"><img src=\"data:image/jpeg;base64,"
               << "\" alt=\"Photo\" style=\"border:1px solid #7f7f7f;\"></a>";
    // With a picture the link is expected four times: around the picture, behind "View Album", and
    // as both target and text of the last anchor. Without one the first of these falls away.
    pieces << "</div>"
           << "</td>"
           << "<td valign=\"top\" style=\"padding-left: 0.7em; color: #666;\">"
           << "<div style=\"font-size: 11pt; font-weight: bold; color: #333; padding-bottom: 0.1em\">" + title + "</div>"
           << "<div style=\"display: inline; font-weight: normal; font-size: 10pt; padding-bottom: 0.2em\">" + summary +
                  "<br>"
           << "</div>"
           << "<div style=\"font-weight: normal; font-size: 10pt; color: #444;\">"
           << created << "</div>"
           << "<div style=\"border-bottom: 1px dotted #B3B3B3; margin: 0.5em 0 0.3em; padding: 0\"></div>"
           << "<div style=\"line-height: 1.3em;\">"
           << "<a href=\"" + link + "\" style=\"font-size: 10pt;font-weight: bold;\">View Album</a>"
           << "</div></td></tr></table></div><br>"
           << "If you are having problems viewing this email, copy and paste the following into your browser:"
           << "<br>"
           << "<a href=\"" + link + "\">" + link + "</a><br><br><br>"
           << "Created with "
           << "</div></body>";
    return pieces;
}

// Where the pieces are not found whole and in order, the first that is not.
QString firstMissing(const QString& html, const QStringList& pieces)
{
    // The search goes on behind the piece just found, so order counts and a repeated piece such as
    // "</div>" needs an occurrence of its own each time. For pieces "ab" and "b" in the text "ab",
    // the first is found at 0, the search resumes at 2, and "b" is returned as missing.
    qsizetype at = 0;
    for (const QString& piece : pieces) {
        const qsizetype found = html.indexOf(piece, at);
        if (found < 0)
            return piece;
        at = found + piece.size();
    }
    // An empty string means that everything was found in order, which is what the tests check with
    // isEmpty().
    return {};
}

// The quality ImageMagick estimates for the mail's inline picture.
QString jpegQuality(const QString& html, const QString& folder)
{
    // Captures the first inline picture's base64 text up to the closing quote, which is not in the
    // base64 alphabet. The name ends in an underscore because "inline" is a keyword.
    const QRegularExpression inline_("data:image/jpeg;base64,([A-Za-z0-9+/=]+)\"");
    const QRegularExpressionMatch match = inline_.match(html);
    // Each failure comes back as words in place of the number, so a comparison with "80" fails and
    // prints the step that went wrong.
    if (!match.hasMatch())
        return QStringLiteral("no picture");
    const QByteArray jpeg = QByteArray::fromBase64(match.captured(1).toLatin1());
    // Qt decodes the bytes before the tool sees them, so damaged picture data is told apart from a
    // failing or absent identify program.
    if (QImage::fromData(jpeg, "JPG").isNull())
        return QStringLiteral("not a JPEG");
    const QString path = folder + "/inline.jpg";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return QStringLiteral("not written");
    // QFile buffers what is written. Closing it flushes the rest to disk, so that the other
    // process reads the whole picture.
    file.close();
    QProcess identify;
    identify.start("identify", {"-format", "%Q", path});
    // waitForFinished is false when the program cannot be started as well as when it takes longer
    // than 30 seconds; an exit code other than 0 is a run that ended in an error. The output is
    // trimmed before it is compared as text.
    if (!identify.waitForFinished(30000) || identify.exitCode() != 0)
        return QStringLiteral("identify failed: ") + QString::fromLocal8Bit(identify.readAllStandardError());
    return QString::fromLatin1(identify.readAllStandardOutput()).trimmed();
}

// Each test gets a fake service of its own holding one album with one photo, a real client for it,
// and an account to sign in with. The usual path is openTrip, then openBeach, then mailFrom or a
// row of the details screen; the mail tests start a sink and call useServer before they tap Email.
class PicasaDetailsJourneyTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to wait
        // for a service that never started.
        ASSERT_TRUE(fake.isRunning());
        trust = std::make_unique<testsupport::TrustedCertificate>(fake.certificate());
        service = photos::makeClientPhotoService({fake.address(), fake.api()});
        // Title and summary carry <, & and quotes on purpose: a place that puts them into HTML
        // unescaped changes the mail. The tests expect "<b>&Trip" to arrive as
        // "&lt;b&gt;&amp;Trip". What addAlbum returns ties the photo to its album, and what
        // addPhoto returns is the last part of the picture's path, "/media/" + beach.
        trip = fake.addAlbum("<b>&Trip", "by the \"sea\" <i>", "public");
        beach = fake.addPhoto({trip, "<b>&", "sand & <script>x()</script>", "image/jpeg", 2048});
        account = photostest::picasaAccount(*context, FakePicasa::kLogin, FakePicasa::kPassword);
    }
    void TearDown() override
    {
        // The preview test installs an opener. Removing it here works even when a failed assertion
        // ends that test early.
        installScreenOpener(nullptr);
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        ScreenStackTest::TearDown();
    }

    // The mail goes to 127.0.0.1:`port`; the composer reads the server when it opens.
    static void useServer(quint16 port)
    {
        // The tests take the port from a sink that has been started, so this comes after
        // sink.start() and before the Email row is tapped. No user name or password is stored,
        // which the test of a refused send relies on.
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        defaults.setString("127.0.0.1", SettingsKeys::SmtpServerKey);
        defaults.setInteger(port, SettingsKeys::SmtpPortKey);
        defaults.setString("me@example.org", SettingsKeys::SmtpSenderKey);
    }

    // The browser with the album open and its photos' pictures come.
    PicasaViewController* openTrip()
    {
        // The browser gets a function that returns the service, not the service itself. The
        // fixture stays the owner, and since the lambda captures this, it must not be called once
        // the fixture is gone.
        PicasaViewController* screen =
            photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return *service; });
        // The row is looked up by title, so the test does not depend on the order in which the
        // browser lists albums. indexOf gives -1 for an album that is not listed, which the next
        // check reports.
        const int row = int(titles(screen->model()->albums()).indexOf("<b>&Trip"));
        EXPECT_GE(row, 0);
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kAlbums, row});
        EXPECT_TRUE(settled(screen));
        // The invitation takes its picture from the cache only, so a mail sent before the
        // thumbnail arrived would have none. The cell is asked for again at each poll, and a null
        // one counts as not ready yet.
        EXPECT_TRUE(waitUntil([&] {
            auto* cell = qobject_cast<PicassaTableViewCell*>(screen->tableView()->cellForRowAtIndexPath({kPhotos, 0}));
            return cell && !cell->m_actIndLoadImage()->isAnimating();
        }));
        return screen;
    }
    PicasaPhotoDetailsViewController* openBeach(PicasaViewController* screen)
    {
        screen->tableViewDidSelectRowAtIndexPath(*screen->tableView(), {kPhotos, 0});
        testsupport::processEvents();
        // The cast gives null when another screen is on top; callers assert on that before using
        // the result.
        return qobject_cast<PicasaPhotoDetailsViewController*>(nav->topViewController());
    }
    // Email on the screen, sent to the sink; Python's reading of what arrived as message `n`.
    template <typename Screen>
    std::optional<QJsonObject> mailFrom(Screen* screen, const testsupport::SmtpSink& sink, int n)
    {
        // A template, since it serves both the photo and the album screen. Here n counts the
        // messages of the sink from its start, not of this call: a second mail to the same sink is
        // 2 and is read at index 1.
        tapDetailsRow(screen, "Email");
        auto* composer = dynamic_cast<ui::MailComposeViewController*>(screen->modalViewController());
        // ASSERT_NE cannot be used here, because gtest's fatal assertions return without a value.
        // The failure is recorded by hand and the empty result makes the caller's own assertion
        // stop the test.
        if (!composer) {
            ADD_FAILURE() << "no composer";
            return std::nullopt;
        }
        EXPECT_EQ(composer->subjectField()->text(), "Invitation to view Picasa Web Album");
        composer->toField()->setText("you@example.org");
        composer->send();
        EXPECT_TRUE(waitUntil([&] { return librarytest::alertTitles().contains("Email sent!"); }));
        EXPECT_TRUE(waitUntil([&] { return screen->modalViewController() == nullptr; })) << "the composer goes";
        // The alert has to go before the next mail: otherwise the wait for "Email sent!" would be
        // met at once by the alert of the mail before.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(0, false);
        if (!sink.waitForMessages(n))
            return std::nullopt;
        const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(n - 1));
        EXPECT_TRUE(parsed.has_value());
        // Python's parser notes malformed headers or MIME structure as defects instead of failing,
        // so a mail that was read is still checked to have none.
        if (parsed) {
            EXPECT_EQ(parsed->value("subject").toString(), "Invitation to view Picasa Web Album");
            EXPECT_EQ(parsed->value("defects").toInt(), 0);
        }
        return parsed;
    }
    // The order matters. Encoding first turns a quote into %22, and escaping then turns & into
    // &amp;: ?a=1&b="2" becomes ?a=1&amp;b=%222%22. The other way round, the quote would already
    // have become &quot; before the URL was encoded.
    QString escapedLink(const QUrl& url) const { return url.toString(QUrl::FullyEncoded).toHtmlEscaped(); }

    // Members are destroyed in reverse order, so the client below, which was given this fake's
    // address, goes before the fake itself.
    FakePicasa fake;
    std::unique_ptr<testsupport::TrustedCertificate> trust;
    std::unique_ptr<photos::PhotoService> service;
    QString trip, beach;
    Accounts* account = nullptr;
    QTemporaryDir work;
};

} // namespace

TEST_F(PicasaDetailsJourneyTest, ThePhotosInvitationArrivesPieceByPieceWithItsPicture)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    PicasaViewController* browser = openTrip();
    PicasaPhotoDetailsViewController* details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    // The expected link and date come from the entry the screen itself holds, since both are set
    // by the fake and not by the test.
    const PicasaEntry photo = details->photo();
    ASSERT_FALSE(photo.alternateLink.isEmpty());
    EXPECT_EQ(details->photoTitleTextField()->text(), "<b>&");
    EXPECT_FALSE(details->photoImageButton()->imageForState(ui::ControlStateNormal).isNull()) << "the cached thumbnail";
    // A photo with a page on the service has all six rows: Preview, Edit Description, Move To
    // Album, Email, Download and Delete.
    EXPECT_EQ(details->actionsArray().size(), 6);

    const auto mail = mailFrom(details, sink, 1);
    ASSERT_TRUE(mail.has_value());
    const QString html = mail->value("html").toString();
    // The escaped text is expected exactly once escaped. Escaping twice would send &amp;lt; for <,
    // and the piece would be reported as missing.
    const QString missing =
        firstMissing(html, invitationPieces(escapedLink(photo.alternateLink), "&lt;b&gt;&amp;",
                                            "sand &amp; &lt;script&gt;x()&lt;/script&gt;",
                                            "Created " + picasaDateText(photo.timestamp), true));
    EXPECT_TRUE(missing.isEmpty()) << "missing or out of order: " << missing.toStdString() << "\n" << html.toStdString();
    // firstMissing passes over extra text between the pieces, so a second, unescaped copy of the
    // summary would slip by it. This check catches one.
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("border:="));
    EXPECT_EQ(jpegQuality(html, work.path()), "80");
}

TEST_F(PicasaDetailsJourneyTest, TheAlbumsInvitationArrivesPieceByPieceWithItsPicture)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    PicasaViewController* browser =
        photostest::openBrowser(*nav, context, account, [this]() -> photos::PhotoService& { return *service; });
    browser->tableView()->layoutIfNeeded();
    PicassaTableViewCell* cell = nullptr;
    // The lambda leaves the cell it found in the outer variable, which the tap below uses. Row 0
    // is taken to be the album from SetUp, and the name checked on the details screen confirms it.
    ASSERT_TRUE(waitUntil([&] {
        cell = qobject_cast<PicassaTableViewCell*>(browser->tableView()->cellForRowAtIndexPath({kAlbums, 0}));
        return cell && !cell->m_actIndLoadImage()->isAnimating();
    }));
    // A tap on the picture opens the album's details, while selecting the row, as openTrip does,
    // lists its photos.
    testsupport::tap(cell->m_docTypeImg());
    testsupport::processEvents();
    auto* details = qobject_cast<PicasaAlbumDetailsViewController*>(nav->topViewController());
    ASSERT_NE(details, nullptr);
    const PicasaEntry album = details->album();
    EXPECT_EQ(details->albumNameTextField()->text(), "<b>&Trip");
    EXPECT_FALSE(details->photoImageView()->image().isNull());
    EXPECT_EQ(details->actionsArray().size(), 3);

    const auto mail = mailFrom(details, sink, 1);
    ASSERT_TRUE(mail.has_value());
    const QString html = mail->value("html").toString();
    const QString missing = firstMissing(
        html, invitationPieces(escapedLink(album.alternateLink), "&lt;b&gt;&amp;Trip", "by the &quot;sea&quot; &lt;i&gt;",
                               "Created " + picasaDateText(album.timestamp), true));
    EXPECT_TRUE(missing.isEmpty()) << "missing or out of order: " << missing.toStdString() << "\n" << html.toStdString();
    EXPECT_EQ(jpegQuality(html, work.path()), "80");
}

// Without the thumbnail in the cache the mail has no picture, and keeps everything else.
TEST_F(PicasaDetailsJourneyTest, NoPictureWithoutACachedThumbnail)
{
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    PicasaViewController* browser = openTrip();
    const PicasaEntry photo = browser->model()->photos().value(0);
    // Stands in for an empty cache. The browser has loaded the thumbnail by now, so the details
    // screen is made by hand and given this lookup instead of being opened from the row.
    const auto nothingCached = [](const QUrl&) { return graphics::Image(); };

    auto* photoDetails = new PicasaPhotoDetailsViewController;
    photoDetails->setPhoto(photo);
    photoDetails->setPictures(nothingCached);
    nav->pushViewController(photoDetails, false);
    testsupport::processEvents();
    EXPECT_TRUE(photoDetails->photoImageButton()->imageForState(ui::ControlStateNormal).isNull());
    auto mail = mailFrom(photoDetails, sink, 1);
    ASSERT_TRUE(mail.has_value());
    QString html = mail->value("html").toString();
    // Needed beside the pieces below: firstMissing would pass over a picture that should not be
    // there, and this check alone would not notice other parts lost with it.
    EXPECT_FALSE(html.contains("<img")) << html.toStdString();
    QString missing = firstMissing(html, invitationPieces(escapedLink(photo.alternateLink), "&lt;b&gt;&amp;",
                                                          "sand &amp; &lt;script&gt;x()&lt;/script&gt;",
                                                          "Created " + picasaDateText(photo.timestamp), false));
    EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();

    nav->popToRootViewControllerAnimated(false);
    testsupport::processEvents();
    PicasaEntry album;
    album.kind = PicasaEntry::Kind::Album;
    album.title = "Bare";
    // The link holds an & and quotes, so that both the URL encoding and the HTML escaping have
    // something to change.
    album.alternateLink = QUrl("https://127.0.0.1/web/x?a=1&b=\"2\"");
    // The entry does name a thumbnail. The missing picture is therefore due to the lookup finding
    // nothing and not to an album without thumbnails.
    album.thumbnails = {{QUrl("https://127.0.0.1/thumb/none"), QString(), 0, 0}};
    auto* albumDetails = new PicasaAlbumDetailsViewController;
    albumDetails->setAlbum(album);
    albumDetails->setPictures(nothingCached);
    nav->pushViewController(albumDetails, false);
    testsupport::processEvents();
    // The same sink has already taken the photo's mail, so this one is message 2.
    mail = mailFrom(albumDetails, sink, 2);
    ASSERT_TRUE(mail.has_value());
    html = mail->value("html").toString();
    EXPECT_FALSE(html.contains("<img")) << html.toStdString();
    EXPECT_TRUE(html.contains("<a href=\"https://127.0.0.1/web/x?a=1&amp;b=%222%22\">")) << html.toStdString();
}

// A send the server refuses is told as failed once the user gives up; a cancel says nothing.
TEST_F(PicasaDetailsJourneyTest, ARefusedSendSaysEmailFailed)
{
    // This sink is given a user name and password, while useServer stores neither, so the mail is
    // refused.
    testsupport::SmtpSink sink("mailer", "right");
    ASSERT_TRUE(sink.start());
    useServer(sink.port());
    PicasaViewController* browser = openTrip();
    PicasaPhotoDetailsViewController* details = openBeach(browser);
    ASSERT_NE(details, nullptr);

    tapDetailsRow(details, "Email");
    auto* composer = dynamic_cast<ui::MailComposeViewController*>(details->modalViewController());
    ASSERT_NE(composer, nullptr);
    // Nothing has been sent yet, so closing the composer must leave no alert at all. The same call
    // after a refused send, further down, has to bring one.
    composer->cancel();
    ASSERT_TRUE(waitUntil([&] { return details->modalViewController() == nullptr; }));
    EXPECT_TRUE(librarytest::alertTitles().isEmpty());

    tapDetailsRow(details, "Email");
    // The first composer is gone after its cancel, so the pointer has to be taken anew from the
    // screen.
    composer = dynamic_cast<ui::MailComposeViewController*>(details->modalViewController());
    ASSERT_NE(composer, nullptr);
    composer->toField()->setText("you@example.org");
    composer->send();
    // A refusal leaves the composer open with a notice, so the user can try again. The alert comes
    // only after the cancel that follows.
    ASSERT_TRUE(waitUntil([&] { return composer->noticeLabel()->text().startsWith("Not sent"); }))
        << composer->noticeLabel()->text().toStdString();
    composer->cancel();
    ASSERT_TRUE(waitUntil([&] { return details->modalViewController() == nullptr; }));
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Email failed!"});
    EXPECT_TRUE(sink.messageFiles().isEmpty());
    EXPECT_EQ(nav->topViewController(), details);
}

// The photo opens in the web previewer, asked of the service with the account's authorisation,
// which the service takes.
TEST_F(PicasaDetailsJourneyTest, PreviewOpensThePhotoInTheWebPreviewerAsTheAccount)
{
    installScreenOpener(&openLibraryScreen);
    PicasaViewController* browser = openTrip();
    PicasaPhotoDetailsViewController* details = openBeach(browser);
    ASSERT_NE(details, nullptr);
    const QUrl content = details->photo().contents.value(0).url;
    ASSERT_EQ(content.path(), "/media/" + beach);
    // Signing in and loading feeds and pictures have filled the log. Emptied here, it shows only
    // what is asked from the preview on.
    fake.clearLog();

    tapDetailsRow(details, "Preview");
    GoogleWebViewController* web = nullptr;
    // The assignment inside the condition is meant: it keeps the screen for the checks below and
    // ends the wait once the cast succeeds.
    ASSERT_TRUE(waitUntil([&] { return (web = qobject_cast<GoogleWebViewController*>(nav->topViewController())); }));
    EXPECT_EQ(web->request().url, content);
    ASSERT_EQ(web->request().headers.size(), 1);
    EXPECT_EQ(web->request().headers[0].first, "Authorization");
    // The request comes from the web engine, which may have to start its own processes first,
    // hence a limit of 60 seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& r : fake.requests())
                if (r.path == "/media/" + beach)
                    return true;
            return false;
        },
        std::chrono::seconds(60)));
    // The engine may ask for the picture more than once, and each of these requests has to carry a
    // valid authorisation.
    for (const auto& r : fake.requests()) {
        if (r.path == "/media/" + beach) {
            EXPECT_EQ(r.auth, "ok") << "the page is asked for as the account";
        }
    }
}
