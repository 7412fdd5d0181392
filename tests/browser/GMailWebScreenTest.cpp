// The web-mail page on a real navigation stack against a fake mail site over HTTPS: signed in
// through the page's own form, attachments tapped as a person taps them, and what lands in the
// library (byte for byte), what the site was asked, and what the user is told.
#include "browser/GMailWebViewController.h"

#include "app/LaunchFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "browser/GMailWebModel.h"
#include "browser/GoogleWebModel.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysBrowsing.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "support/DrawnFrame.h"
#include "support/EventLoop.h"
#include "support/FakeWebMail.h"
#include "support/PatternBytes.h"
#include "support/Touch.h"

#include <QDir>
#include <QFile>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

using launchtest::alertsOnScreen;
using testsupport::FakeWebMail;
using testsupport::bytesOfSize;
using testsupport::waitUntil;
using Link = FakeWebMail::Link;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Runs the page inside the real app delegate and navigation stack, with only the mail site faked.
// Tests drive the page by script or by touch, then compare three things: the records in the store,
// the requests the site received, and the alerts on screen. The page reports through signals that
// the fixture turns into counters.
class GMailWebScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The site has to run first, because its certificate and its host are both needed below.
        ASSERT_TRUE(mail.start());
        // The program's own client checks certificates against the machine's authorities; this
        // run's site is trusted in this process only.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The certificate is added to the default configuration, which new connections copy, so
        // this must happen before any page connects.
        tls.addCaCertificate(mail.certificate());
        QSslConfiguration::setDefaultConfiguration(tls);

        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        // Set after the defaults are registered and before a page exists, so the page starts at
        // the fake site.
        defaults().setString(mail.host(), SettingsKeys::WebMailHost);
        app = std::make_unique<TessadriveAppDelegate>();
        ASSERT_NE(app->managedObjectContext(), nullptr);
        // The observer captures this fixture, so TearDown has to remove it before the fixture goes
        // away.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.append(request); });
        stack = screentest::makeScreenWindow();
    }
    // The order matters: alerts go first, then the window with its pages, then the events still
    // pending from them. The app delegate, whose object context the pages work with, is released
    // only after that.
    void TearDown() override
    {
        dismissAlerts();
        stack.window.reset();
        testsupport::processEvents();
        setScreenRequestObserverForTesting({});
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    void dismissAlerts()
    {
        // Closes with index -1 rather than 0, because 0 is the Cancel button of the download alert
        // and would set off its action.
        for (ui::AlertView* alert : alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        testsupport::processEvents();
    }

    // The page pushed for `folder`, its first load (the sign-in form) ended.
    GMailWebViewController* open(Folder* folder = nullptr)
    {
        auto* page = new GMailWebViewController(&clock);
        page->setFolder(folder);
        // Connected before the push, so the first load cannot end uncounted.
        QObject::connect(page, &GMailWebViewController::loadFinished, [this] { ++finished; });
        QObject::connect(page, &GMailWebViewController::downloadEnded, [this] { ++downloads; });
        stack.nav->pushViewController(page, false);
        // The counter is not reset, so this waits properly only for the first page of a test. A
        // second call in the same test would return at once.
        EXPECT_TRUE(waitUntil([&] { return finished > 0; }));
        return page;
    }

    // The engine answers a script later, through a callback, so this runs the event loop until the
    // value arrives. If none comes, the test is marked as failed and an invalid QVariant is
    // returned, which reads as false or as an empty string.
    QVariant evaluate(GMailWebViewController* page, const QString& script)
    {
        std::optional<QVariant> value;
        page->myWebView()->evaluateJavaScript(script, [&](const QVariant& v) { value = v; });
        EXPECT_TRUE(waitUntil([&] { return value.has_value(); }));
        return value.value_or(QVariant());
    }

    // Waits until the page shows an element with this id.
    bool shows(GMailWebViewController* page, const QString& id)
    {
        // Asks the page again and again instead of counting loads, so it also works when the
        // element appears after a redirect. It returns false on timeout, and the caller has to
        // check that.
        return waitUntil([&] {
            return evaluate(page, QStringLiteral("!!document.getElementById('%1')").arg(id)).toBool();
        });
    }

    QString bodyText(GMailWebViewController* page)
    {
        // A page that is just being replaced may have no body yet; the script then gives an empty
        // text instead of an error.
        return evaluate(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    }

    // The private profile lasts as long as the program: an earlier test may have signed in.
    bool showsSignInOrInbox(GMailWebViewController* page)
    {
        return waitUntil([&] {
            return evaluate(page, QStringLiteral("!!document.getElementById('signin') || !!document.getElementById('inbox')"))
                .toBool();
        });
    }

    GMailWebViewController* openSignedIn(Folder* folder = nullptr)
    {
        GMailWebViewController* page = open(folder);
        EXPECT_TRUE(showsSignInOrInbox(page));
        // The script does something only if the sign-in form is present. When an earlier test has
        // already signed in, the page shows the inbox and the script leaves it alone. The user and
        // password are filled in after the condition has been wrapped around the script.
        evaluate(page, QStringLiteral("document.getElementsByName('user')[0].value = '%1';"
                                      "document.getElementsByName('password')[0].value = '%2';"
                                      "document.getElementById('go').click(); true")
                           .prepend(QStringLiteral("if (document.getElementById('signin')) { "))
                           .append(QStringLiteral(" }"))
                           .arg(FakeWebMail::kUser, FakeWebMail::kPassword));
        // Reached in both cases, whether the form was just sent or the session was already there.
        EXPECT_TRUE(shows(page, QStringLiteral("inbox")));
        return page;
    }

    // A person's click on the link, as the engine gets it.
    void tap(GMailWebViewController* page, int attachment, Link link)
    {
        // The tap goes to a position, not to an element, so the links must have been drawn before
        // it is sent.
        testsupport::waitForDrawnFrame(*page->myWebView());
        // The web view itself does not take the input; its focus proxy does, and that widget may
        // in turn have a proxy of its own. The innermost one of the two is tapped.
        QWidget* engine = page->myWebView()->focusProxy();
        QWidget* target = engine && engine->focusProxy() ? engine->focusProxy() : engine;
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(target, nullptr);
        testsupport::tap(target, FakeWebMail::linkAt(attachment, link));
    }

    // Taps the attachment's mail link and waits for its download to end.
    void download(GMailWebViewController* page, int attachment)
    {
        // Read before the tap, so a download that ends quickly is still noticed. The signal also
        // comes for failed downloads, so callers must check the outcome themselves.
        const int before = downloads;
        tap(page, attachment, Link::Mail);
        EXPECT_TRUE(waitUntil([&] { return downloads > before; })) << "attachment " << attachment;
    }

    int attachmentRequests(int attachment) const
    {
        int count = 0;
        // Compares the whole request target, so a request for another attachment or another page
        // is not counted. Callers use the count to see that an attachment was fetched exactly
        // once, or that its request has arrived.
        for (const auto& request : mail.requests())
            count += request.target == mail.attachmentPath(attachment).toLatin1();
        return count;
    }

    QList<Attachment*> documents()
    {
        // The fetch names no sort order, so callers must not rely on the position of a document in
        // the list.
        store::FetchRequest fetch;
        fetch.entityName = QString::fromLatin1(Attachment::kEntityName);
        auto found = app->managedObjectContext()->executeFetchRequestAs<Attachment>(fetch);
        EXPECT_TRUE(found.has_value());
        return found.value_or(QList<Attachment*>());
    }

    QStringList leftInTemporaryFolder() const
    {
        // Downloads in progress are kept under such names. A finished, failed or cancelled
        // download must leave none of them behind.
        return QDir(foundation::temporaryDirectory()).entryList({QStringLiteral("Attachment-*")}, QDir::Files);
    }

    FakeWebMail mail;
    // Pages are given this clock's address. It is declared before the window stack and therefore
    // outlives it.
    foundation::ManualClock clock;
    std::unique_ptr<TessadriveAppDelegate> app;
    screentest::ScreenWindow stack;
    QList<ScreenRequest> requests;
    // Both counters grow over a whole test, so waiting for one more event means comparing with a
    // value taken beforehand.
    int finished = 0;
    int downloads = 0;
};

TEST_F(GMailWebScreenTest, TheStartPageIsAskedForOverHttpsAndSendsToTheSignIn)
{
    GMailWebViewController* page = open();
    EXPECT_EQ(page->request().url, QUrl(QStringLiteral("https://%1/mail/").arg(mail.host())));
    // The site speaks only TLS: the page reached it there.
    ASSERT_FALSE(mail.requests().isEmpty());
    // The first request is for the start page itself; a redirect to the sign-in comes only after
    // it.
    EXPECT_EQ(mail.requests().first().target, QByteArray("/mail/"));
    EXPECT_TRUE(showsSignInOrInbox(page));
}

TEST_F(GMailWebScreenTest, AnAttachmentLandsByteIdenticalUnderTheTypedNameInTheChosenFolder)
{
    auto* folder = app->managedObjectContext()->insertNewObject<Folder>();
    folder->setName(QStringLiteral("Mail"));
    // The folder is saved before the page is given it.
    ASSERT_TRUE(app->managedObjectContext()->save().has_value());
    // The extension is what follows the last dot, in lower case: "Scan.Final.JPG" gives
    // "Scan.Final" and "jpg". In "../up.d/secret" the only candidate dots lie in the folder parts,
    // so there is no extension. Some names are confirmed with Return and others merely left in the
    // field, and both ways must count.
    const struct {
        QString typed;
        bool pressReturn;
        FakeWebMail::Body body;
        qsizetype size;
        QString name;
        QString ext;
    } cases[] = {
        {QStringLiteral("New Attachment.txt"), false, FakeWebMail::Body::WithLength, 3000, "New Attachment", "txt"},
        {QStringLiteral("Report.PDF"), false, FakeWebMail::Body::WithLength, 70000, "Report", "pdf"},
        {QStringLiteral("Scan.Final.JPG"), true, FakeWebMail::Body::WithLength, 10, "Scan.Final", "jpg"},
        {QStringLiteral("notes"), true, FakeWebMail::Body::WithLength, 1, "notes", ""},
        {QString(), false, FakeWebMail::Body::WithLength, 500, "", ""},
        // Only the last path component gives an extension; the library's path never takes a name.
        {QStringLiteral("../up.d/secret"), false, FakeWebMail::Body::WithLength, 20, "../up.d/secret", ""},
        {QStringLiteral("a/../../b.Md"), false, FakeWebMail::Body::WithLength, 20, "a/../../b", "md"},
        // A body of no stated length still completes.
        {QStringLiteral("big.bin"), false, FakeWebMail::Body::Chunked, 300000, "big", "bin"},
    };
    // An attachment's number is its index in the table. Each gets bytes made with its own index,
    // so content mixed up between two attachments would not pass.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        mail.addAttachment({bytesOfSize(cases[i].size, char(i)), cases[i].body});
    GMailWebViewController* page = openSignedIn(folder);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.typed.toStdString());
        page->instructionsText()->setText(c.typed);
        if (c.pressReturn)
            page->textFieldShouldReturn(*page->instructionsText());
        const qsizetype before = documents().size();
        download(page, int(i));
        // The alert repeats the name exactly as typed, before it is split. The empty name
        // therefore leaves two spaces in a row: "Attachment  downloaded OK".
        EXPECT_EQ(launchtest::toldOnScreen(), QStringLiteral("Tessadrive\nAttachment %1 downloaded OK").arg(c.typed));
        // Cleared in each round, so the next check reads its own alert and not this one.
        dismissAlerts();

        const QList<Attachment*> all = documents();
        ASSERT_EQ(all.size(), before + 1);
        Attachment* made = nullptr;
        // The new record is found by folder, name and extension, which together differ for every
        // case in the table.
        for (Attachment* a : all)
            if (a->folder() == folder && a->name() == c.name && a->ext() == c.ext)
                made = a;
        ASSERT_NE(made, nullptr);
        const QString path = MyStringsExp::getFilePathForAttachment(*made);
        // Names such as "../up.d/secret" are kept in the record as text but must not lead the
        // stored file out of the documents directory.
        EXPECT_TRUE(QFileInfo(path).absolutePath().startsWith(QDir(foundation::documentsDirectory()).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Compared inside EXPECT_TRUE so that a failure does not print up to 300000 bytes.
        EXPECT_TRUE(file.readAll() == bytesOfSize(c.size, char(i)));
        // A second request would mean that the page had loaded the link as well as the download.
        EXPECT_EQ(attachmentRequests(int(i)), 1);
        // The tap did not take the page away from the mail.
        EXPECT_TRUE(shows(page, QStringLiteral("inbox")));
    }
    EXPECT_EQ(folder->Attachments().size(), qsizetype(std::size(cases)));
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty()) << leftInTemporaryFolder().join(' ').toStdString();
}

TEST_F(GMailWebScreenTest, AnErrorAnswerStoresNothingAndSaysSo)
{
    // 303 is held to the same result as the error codes: an error alert and no document.
    const int statuses[] = {500, 403, 404, 303};
    // Every answer carries a body, so a page that stored whatever it received would be caught.
    for (const int status : statuses)
        mail.addAttachment({"<html>not the attachment</html>", FakeWebMail::Body::WithLength, status});
    GMailWebViewController* page = openSignedIn();

    for (int i = 0; i < int(std::size(statuses)); ++i) {
        SCOPED_TRACE(statuses[i]);
        // This returns for failures too, because the page reports the end of a download whatever
        // its result.
        download(page, i);
        const QString told = launchtest::toldOnScreen();
        EXPECT_TRUE(told.startsWith(QStringLiteral("Tessadrive\nError! "))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("downloaded OK")));
        dismissAlerts();
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_FALSE(page->isDownloading());
    }
    // Looks at files directly in the documents directory, since a file could have been written
    // there without a record in the store.
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty());
}

TEST_F(GMailWebScreenTest, CancelDuringASlowBodyReturnsToTheRootAndStoresNothing)
{
    // The stalled body keeps the download open, so that its alert stays up long enough to be
    // cancelled.
    mail.addAttachment({bytesOfSize(200000, 3), FakeWebMail::Body::Stalled});
    GMailWebViewController* page = openSignedIn();
    // Typed without Return: the alert still names what was stored before.
    page->instructionsText()->setText(QStringLiteral("Typed.doc"));
    // Uses tap and not download, which would wait for an end that does not come by itself.
    tap(page, 0, Link::Mail);
    ASSERT_TRUE(waitUntil([&] { return !alertsOnScreen().isEmpty(); }));
    ui::AlertView* busy = alertsOnScreen().first();
    EXPECT_EQ(busy->title(), QStringLiteral("Downloading file New Attachment.txt"));
    // The page refuses to rotate while a download is running.
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    // Waits until the site has received the request, so that Cancel interrupts a transfer under
    // way and not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return attachmentRequests(0) == 1; }));

    ui::AlertButton* cancel = nullptr;
    // The button is found by its index, 0, rather than by its title.
    for (auto* button : busy->findChildren<ui::AlertButton*>())
        if (button->buttonIndex() == 0)
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    testsupport::tap(cancel);

    // Cancel also leaves the page, so the page pointer is not used from here on.
    EXPECT_TRUE(waitUntil([&] { return stack.nav->topViewController() == stack.root; }));
    EXPECT_TRUE(waitUntil([&] { return alertsOnScreen().isEmpty(); }));
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(leftInTemporaryFolder().isEmpty());
}

TEST_F(GMailWebScreenTest, PreviewModeOtherPagesAndFormsLoadTheLinkInThePage)
{
    mail.addAttachment({"plain attachment text", FakeWebMail::Body::WithLength});
    GMailWebViewController* page = openSignedIn();
    // The starting state is download mode, in which the name field is shown and the label is
    // hidden. The toggle further down swaps the two.
    EXPECT_FALSE(page->bIsPreview());
    EXPECT_FALSE(page->instructionsText()->isHidden());
    EXPECT_TRUE(page->instructionsLabel()->isHidden());

    // Runs an action and expects its result to appear in the page. It needs both a finished load
    // counted after the action and the expected text, so neither a load that ended earlier nor the
    // wrong page can satisfy it. It then returns to the inbox, ready for the next action.
    const auto loadsInThePage = [&](const std::function<void()>& action, const QString& shown) {
        const int before = finished;
        action();
        EXPECT_TRUE(waitUntil([&] { return finished > before && bodyText(page).contains(shown); }))
            << shown.toStdString();
        // Back to the inbox as a fresh load: the engine may give a page from its history
        // without telling that it finished.
        page->myWebView()->loadRequest(browser::plainRequest(browser::webMailStartAddress(mail.host())));
        EXPECT_TRUE(shows(page, QStringLiteral("inbox")));
    };
    loadsInThePage([&] { tap(page, 0, Link::Outside); }, QStringLiteral("outside the mail pages"));
    // A submission is one whoever starts it; the button is pressed from the page so that no
    // place on the screen has to be guessed after the page came back from history.
    loadsInThePage([&] { evaluate(page, QStringLiteral("document.querySelector('form button').click(); true")); },
                   QStringLiteral("plain attachment text"));

    // Switches to preview mode and also stores the choice in the user defaults.
    page->toogleControl();
    EXPECT_TRUE(page->bIsPreview());
    EXPECT_TRUE(defaults().boolForKey(SettingsKeys::IsPreviewKey));
    EXPECT_TRUE(page->instructionsText()->isHidden());
    EXPECT_FALSE(page->instructionsLabel()->isHidden());
    EXPECT_EQ(page->myPreviewButton()->title(), QStringLiteral("Preview"));
    // The same kind of tap that downloads in download mode now has to open the attachment in the
    // page.
    loadsInThePage([&] { tap(page, 0, Link::Mail); }, QStringLiteral("plain attachment text"));

    // No download ended in any of the three steps, and the absence of alerts shows that none is
    // still running.
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(alertsOnScreen().isEmpty());
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(GMailWebScreenTest, BookmarksKeepThePageShownAndOpenThroughTheList)
{
    GMailWebViewController* page = openSignedIn();
    page->addBookMarkAction();
    store::FetchRequest fetch;
    fetch.entityName = QString::fromLatin1(WebBookMark::kEntityName);
    const auto marks = app->managedObjectContext()->executeFetchRequestAs<WebBookMark>(fetch);
    ASSERT_TRUE(marks.has_value());
    // Exactly one bookmark, holding the address of the page shown at that moment.
    ASSERT_EQ(marks->size(), 1);
    const QString shown = QStringLiteral("https://%1/mail/").arg(mail.host());
    EXPECT_EQ(marks->first()->url(), shown);
    EXPECT_EQ(launchtest::toldOnScreen(), QStringLiteral("BookMark\n%1 added.").arg(shown));
    dismissAlerts();

    // The page asks for the bookmark list through a screen request, which the fixture's observer
    // records, naming itself as the delegate.
    page->bookMarkAction();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().screen, LibraryScreen::WebBookmarksViewController);
    EXPECT_EQ(requests.last().webBookmarksDelegate, page);

    // Calls the delegate method directly, as the list would after a choice. The address lies
    // outside the mail pages, and the page must still load it.
    page->loadBookmark(QStringLiteral("https://%1/other/").arg(mail.host()));
    EXPECT_TRUE(shows(page, QStringLiteral("outside")));
}

} // namespace
