// The selected-text tools over a real page in a web view on a navigation stack: what each tool
// takes from the selection (through the pasteboard), the addresses a local server reads the
// phrase back from, the mail the composer writes, the translation panel filled by the
// notification and what its Add button files, and the screens the tools ask for.
#include "core/SettingsKeysLanguage.h"
#include "preview/SelectedTextTools.h"

#include "app/LaunchFixture.h"
#include "app/ScreenRequest.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "core/BuildSettings.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "preview/TranslationView.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/SmtpSink.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testsupport::HttpTestServer;
using testsupport::processEvents;
using testsupport::waitUntil;

// Counts a failed load as finished too, so the wait in SetUp is released whichever way the load
// ends.
struct Loads : ui::WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
    void webViewDidFailLoadWithError(ui::WebView&, const ui::WebViewError&) override { ++finished; }
};

using launchtest::alertsOnScreen;

// Keeps the order of alertsOnScreen. With no alert up the list is empty, so one comparison checks
// both the number of alerts and their wording.
QStringList alertTitles()
{
    QStringList titles;
    for (ui::AlertView* alert : alertsOnScreen())
        titles << alert->title();
    return titles;
}

// Button indexes start at 0, so -1 closes an alert without choosing a button. The events run
// afterwards so that whatever the closing set off is done before the caller looks at the screen
// again.
void dismissAlerts()
{
    for (ui::AlertView* alert : alertsOnScreen())
        alert->dismissWithClickedButtonIndex(-1, false);
    processEvents();
}

// Reads the raw bytes under the plain text type and decodes them as UTF-8, so the tests check what
// was stored under that type, accents and line breaks included.
QString pasteboardText()
{
    return QString::fromUtf8(ui::Pasteboard::generalPasteboard().dataForPasteboardType("public.utf8-plain-text"));
}

// Puts a web view and a translation panel on the root screen of a navigation stack and hands them
// to the tools. Whatever the tools ask of the outside is written down instead: phrases to
// translate in asked, cards in filed, screens in requests, and spinner changes in indicator. Tests
// act through tools and then read these records.
class SelectedTextToolsTest : public ::testing::Test {
protected:
    // The order matters: defaults are registered before the key is stored and the app is made, the
    // hooks stand before any tool can run, and the views exist before makeHost copies their
    // pointers. The page comes last and is waited for, because select needs its element t.
    void SetUp() override
    {
        // Lets a test check whether the panel is hidden, or its alpha, after one round of events
        // instead of waiting out a fade.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        // A configured service; the tests of an unconfigured one take the key away.
        ASSERT_TRUE(RegisteredSettings::setSecret(QStringLiteral("test-key"), SettingsKeys::TranslationApiKey));
        app = std::make_unique<TessadriveAppDelegate>();
        // Speak looks at the connection first, so it is fixed here and the result does not depend
        // on the machine running the tests.
        sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::Reachable);
        // The hook is static and outlives the fixture while its lambda holds this, so TearDown has
        // to empty it. The same goes for the hook and the observer set below.
        TessadriveAppDelegate::setTranslatePhraseForTesting([this](const QString& phrase) {
            asked << phrase;
            return true;
        });
        TessadriveAppDelegate::setAddTranslatedPhraseForTesting([this](const QString& phrase, const QString& translation) {
            filed << QStringList{phrase, translation};
            return true;
        });
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.push_back(request); });

        stack = screentest::makeScreenWindow();
        host = stack.root;
        web = new ui::WebView(ui::RectMake(0, 0, 320, 240));
        web->setDelegate(&loads);
        host->view()->addSubview(web);
        panel = new TranslationView(ui::RectMake(20, 250, 280, 160));
        panelText = new TranslationTextView;
        host->view()->addSubview(panel);
        tools = std::make_unique<SelectedTextTools>(makeHost(*host, web, panel, panelText));

        // The phrase goes into a pre element because that keeps line breaks: "two\nlines" is
        // selected with its break, where an ordinary paragraph would turn it into a space. The
        // second paragraph is text that must stay out of what the tools take.
        web->loadHTMLString(QStringLiteral("<pre id='t'></pre><p>Some other text.</p>"), QUrl());
        ASSERT_TRUE(waitUntil([&] { return loads.finished > 0; }));
    }
    // Takes things down from the user to the used: the tools hold plain pointers to the views, so
    // they go before the window, and the app goes after both. The web view lets go of loads first,
    // so no load report arrives while the window is being destroyed.
    void TearDown() override
    {
        dismissAlerts();
        tools.reset();
        web->setDelegate(nullptr);
        stack.window.reset();
        processEvents();
        // These settings live outside the fixture. Left in place, the lambdas would point at a
        // destroyed object and the forced connection status would carry over into the next test.
        setScreenRequestObserverForTesting({});
        TessadriveAppDelegate::setTranslatePhraseForTesting({});
        TessadriveAppDelegate::setAddTranslatedPhraseForTesting({});
        sys::setInternetConnectionStatusForTesting(std::nullopt);
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    // The folder is passed as a callback, so a test can change the member after the tools are
    // built and the next call sees the new value. The spinner callback appends each change, so
    // {true, false} reads as started, then stopped. The web view may be null, as for the second
    // screen in the Add test.
    SelectedTextTools::Host makeHost(ui::ViewController& controller, ui::WebView* view, TranslationView* p,
                                     TranslationTextView* t)
    {
        return {view, &controller, p, t, [this] { return folder; }, [this](bool shown) { indicator << shown; }};
    }

    // Turns the callback style of evaluateJavaScript into a plain return value by running events
    // until the answer comes. If none comes in time, the result is an invalid QVariant.
    QVariant evaluate(const QString& script)
    {
        // The optional tells "no answer yet" from an answer that is itself empty, such as a script
        // yielding undefined.
        std::optional<QVariant> answer;
        web->evaluateJavaScript(script, [&](const QVariant& value) { answer = value; });
        waitUntil([&] { return answer.has_value(); });
        return answer.value_or(QVariant());
    }

    // Puts `phrase` into the page and selects it, as a person's drag would.
    void select(const QString& phrase)
    {
        // Makes a JavaScript string literal with quotes, backslashes and line breaks escaped. A
        // JSON document needs an array or object at the top, so the phrase is wrapped in an array
        // and the brackets are cut off again: a phrase C++ becomes ["C++"], then "C++" with its
        // quotes.
        const QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{phrase}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        // textContent keeps markup in a phrase as plain characters. The old ranges go first,
        // because a browser may ignore a range added while another is selected. The closing
        // toString gives the script a simple value to hand back.
        evaluate(QStringLiteral("var t = document.getElementById('t'); t.textContent = %1;"
                                "var r = document.createRange(); r.selectNodeContents(t);"
                                "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); s.toString()")
                     .arg(literal));
        // The view learns of a new selection separately from the script's answer, so the tools
        // could still see the old one without this wait. A failure here leaves this helper only;
        // the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return web->selectedText() == phrase; })) << web->selectedText().toStdString();
    }
    void selectNothing()
    {
        // removeAllRanges yields undefined, so the trailing 1 gives the script a definite value.
        evaluate(QStringLiteral("window.getSelection().removeAllRanges(); 1"));
        ASSERT_TRUE(waitUntil([&] { return web->selectedText().isEmpty(); }));
    }

    // Null when no screen is presented or when the presented one is not a mail composer, so tests
    // use it both to see the composer open and to wait for it to close.
    ui::MailComposeViewController* composer() const
    {
        return dynamic_cast<ui::MailComposeViewController*>(host->modalViewController());
    }

    std::unique_ptr<TessadriveAppDelegate> app;
    screentest::ScreenWindow stack;
    // The plain pointers here are borrowed: the host comes from stack, and the web view and panel
    // are subviews of its view. They must not be used once the window is reset.
    ui::ViewController* host = nullptr;
    Loads loads;
    ui::WebView* web = nullptr;
    TranslationView* panel = nullptr;
    TranslationTextView* panelText = nullptr;
    std::unique_ptr<SelectedTextTools> tools;
    // Null unless a test sets it; the tools read it through the callback at the time of the call.
    Folder* folder = nullptr;

    // The records below keep the order of the calls. An entry of filed is a pair, the phrase first
    // and its translation second.
    std::vector<ScreenRequest> requests;
    QStringList asked;
    QList<QStringList> filed;
    QList<bool> indicator;
};

// ---------------------------------------------------------------------------------------------
// Google and Wiki

// What a server on 127.0.0.1 receives as the request target when `address` is fetched there.
QByteArray targetReceived(HttpTestServer& server, QUrl address)
{
    // Swaps only scheme, host and port, so the path and query travel exactly as the tools built
    // them. A # left unescaped would start a fragment, which is not sent, and the missing part
    // would show in the target.
    address.setScheme(QStringLiteral("http"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(server.port());
    // Counted beforehand so that exactly one new request is accepted. A timeout or an extra
    // request gives an empty target, which fails the caller's startsWith check.
    const qsizetype before = server.requests().size();
    QNetworkAccessManager network;
    // Declared after the network manager, so the reply is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
    if (!waitUntil([&] { return reply->isFinished(); }) || server.requests().size() != before + 1)
        return QByteArray();
    return server.requests().last().target;
}

// Percent decoding leaves a plus sign as it is, so a space sent as a plus would not compare equal
// to the phrase.
QString decoded(const QByteArray& encoded) { return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded)); }

// Each phrase has characters that could cut or change an address: & and = split a query, # ? and /
// end or divide a path, % begins an escape, and accents and line breaks need encoding. Checking
// the target a server really receives covers the encoding on the wire and not just the QUrl
// object.
TEST_F(SelectedTextToolsTest, SearchAndEncyclopediaReceiveTheWholePhrase)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Reply{200, {}, "ok"}; });
    foundation::UserDefaults::standardUserDefaults().setString(QStringLiteral("de"), SettingsKeys::SourceLang);
    const QString encyclopediaHost = QUrl(BuildSettings::encyclopediaAddress()).host();
    // Replaces the first label of the host and keeps the rest from the first dot on:
    // en.example.org would become de.example.org.
    const QString germanHost = QStringLiteral("de") + encyclopediaHost.mid(encyclopediaHost.indexOf('.'));

    for (const QString& phrase : {QStringLiteral("C++"), QStringLiteral("a&b=c"), QStringLiteral("x#y?z/w"),
                                 QStringLiteral("na\u00efve caf\u00e9"), QStringLiteral("two\nlines"),
                                 QStringLiteral("100% sure")}) {
        SCOPED_TRACE(phrase.toStdString());
        select(phrase);
        // Cleared in each round so that index 0 is this phrase's search and index 1 its article.
        requests.clear();
        tools->Google();
        tools->Wiki();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(pasteboardText(), phrase) << "the selection stays on the pasteboard";
        EXPECT_EQ(tools->phraseToTranslate(), phrase);

        const QUrl search = requests[0].m_url;
        EXPECT_EQ(requests[0].screen, LibraryScreen::GoogleWebViewController);
        EXPECT_EQ(search.host(), QUrl(BuildSettings::searchPageAddress()).host());
        const QByteArray searchTarget = targetReceived(server, search);
        ASSERT_TRUE(searchTarget.startsWith("/search?")) << searchTarget.toStdString();
        QStringList values;
        // The 8 characters of "/search?" are skipped and the rest is split before decoding. For
        // a&b=c, an escaped ampersand leaves one item that decodes to q=a&b=c; a bare one would
        // give two, q=a and b=c.
        for (const QByteArray& item : searchTarget.mid(8).split('&'))
            if (!item.isEmpty())
                values << decoded(item);
        EXPECT_EQ(values, QStringList{"q=" + phrase}) << "one parameter, the phrase whole";

        const QUrl article = requests[1].m_url;
        EXPECT_EQ(requests[1].screen, LibraryScreen::GoogleWebViewController);
        EXPECT_EQ(article.host(), germanHost) << "the site in the source language";
        const QByteArray articleTarget = targetReceived(server, article);
        ASSERT_TRUE(articleTarget.startsWith("/wiki/")) << articleTarget.toStdString();
        // What follows the 6 characters of "/wiki/" must be a single path segment, so the
        // separators in x#y?z/w have to arrive escaped and reappear only on decoding.
        const QByteArray segment = articleTarget.mid(6);
        EXPECT_FALSE(segment.contains('/') || segment.contains('?') || segment.contains('#'));
        EXPECT_EQ(decoded(segment), phrase);
    }
    EXPECT_FALSE(SelectedTextTools::encyclopediaAddress(QStringLiteral("x"), QStringLiteral("de/evil")).isValid())
        << "a language code that is no host label opens nothing";
}

TEST_F(SelectedTextToolsTest, WithoutASelectionEveryToolEndsSilently)
{
    selectNothing();
    // Text is put on the pasteboard beforehand so that a tool falling back on it, instead of
    // stopping at the empty selection, would be noticed.
    ui::Pasteboard::generalPasteboard().setString(QStringLiteral("copied elsewhere"));
    tools->Translate();
    tools->Speak();
    tools->Google();
    tools->Wiki();
    tools->Email();
    processEvents();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(indicator.isEmpty());
    EXPECT_EQ(composer(), nullptr);
    EXPECT_TRUE(alertTitles().isEmpty());
    EXPECT_EQ(pasteboardText(), "copied elsewhere") << "what was there is neither taken nor replaced";
}

// Checks the items as the web view holds them, and runs one through its own action to show that
// the menu leads to the tools. Removing them must leave the view's list empty.
TEST_F(SelectedTextToolsTest, TheMenuOffersTheFiveToolsInOrderWhileInstalled)
{
    tools->installMenuItems();
    QStringList titles;
    for (const ui::MenuItem& item : web->menuItems())
        titles << item.title;
    EXPECT_EQ(titles, QStringList({"Translate", "Speak", "Google", "Wiki", "Email"}));
    select(QStringLiteral("menu"));
    // Index 2 is the third title in the list above, Google.
    web->menuItems().at(2).action();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].screen, LibraryScreen::GoogleWebViewController);
    tools->removeMenuItems();
    EXPECT_TRUE(web->menuItems().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Translation and the panel

TEST_F(SelectedTextToolsTest, TranslateAsksForThePhraseAndTheResultOpensThePanel)
{
    EXPECT_TRUE(panel->isHidden()) << "closed when the screen starts";
    select(QStringLiteral("Guten Tag"));
    // Translate only starts the work: it captures the phrase, turns the spinner on and passes the
    // phrase to the hook. The panel stays closed until a result is posted.
    tools->Translate();
    EXPECT_EQ(asked, QStringList{"Guten Tag"});
    EXPECT_EQ(indicator, QList<bool>{true}) << "turning until the result arrives";
    EXPECT_EQ(pasteboardText(), "Guten Tag");

    // Plays the part of the service's answer, since the hook only noted the phrase. The
    // notification carries the phrase along with its translation.
    foundation::NotificationCenter::defaultCenter().post(kTranslateNotification,
                                                         TranslationResult{"Guten Tag", QStringLiteral("Good day")});
    processEvents();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->alpha(), 1.0);
    EXPECT_EQ(panelText->text(), "Good day");
    EXPECT_EQ(indicator, QList<bool>({true, false}));

    // A failed translation opens the panel empty.
    tools->translateCloseClicked();
    processEvents();
    EXPECT_TRUE(panel->isHidden());
    // A missing translation is nullopt. The panel was closed just above so that its reopening can
    // be put down to this result.
    foundation::NotificationCenter::defaultCenter().post(kTranslateNotification, TranslationResult{"Guten Tag", std::nullopt});
    processEvents();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panelText->text(), "");
}

TEST_F(SelectedTextToolsTest, WithoutATranslationServiceTheIndicatorStops)
{
    // Without the hook the delegate takes its own path, which reports on stderr that no
    // translation can be had. No notification follows, so Translate itself has to stop the
    // spinner.
    TessadriveAppDelegate::setTranslatePhraseForTesting({});
    select(QStringLiteral("Guten Tag"));
    // Capturing starts after the selection is made and ends before the checks, so it holds little
    // besides what Translate writes.
    testing::internal::CaptureStderr();
    tools->Translate();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(indicator, QList<bool>({true, false})) << "no spinner left turning";
    EXPECT_NE(said.find("Translation is not available in this version"), std::string::npos) << said;
    EXPECT_TRUE(panel->isHidden()) << "no translation is made up";
}

TEST_F(SelectedTextToolsTest, AddFilesTheResultWithItsOwnPhraseAndTabsAsSpaces)
{
    // A second screen, alive beneath, shows every result too.
    ui::ViewController beneath;
    auto* otherPanel = new TranslationView(ui::RectMake(0, 0, 200, 150));
    auto* otherText = new TranslationTextView;
    beneath.view()->addSubview(otherPanel);
    // Declared after its screen, so it is destroyed first. It has no web view, yet still gets
    // results, because those come by notification and not through the page.
    SelectedTextTools other(makeHost(beneath, nullptr, otherPanel, otherText));

    const TranslationView::Buttons buttons = panel->addCloseAndAddButtons();
    tools->bindPanelButtons(buttons);
    select(QStringLiteral("apple"));
    tools->Translate();
    // The result that arrives is of a phrase another screen asked for.
    foundation::NotificationCenter::defaultCenter().post(
        kTranslateNotification, TranslationResult{QStringLiteral("pear\tgreen"), QStringLiteral("Birne\tgr\u00fcn")});
    processEvents();
    EXPECT_EQ(otherText->text(), "Birne\tgr\u00fcn");
    // Changes the text after the result came, to show that Add takes what the panel holds at the
    // tap and not what the notification brought.
    panelText->setText(QStringLiteral("Birne\tgr\u00fcn\t(edited)"));
    testsupport::tap(buttons.add);
    processEvents();
    EXPECT_TRUE(panel->isHidden());
    ASSERT_EQ(filed.size(), 1);
    // The phrase is the one that came with the result, pear, not the captured apple; otherwise the
    // card would pair apple with Birne. Both sides have their tabs turned into spaces:
    // "pear\tgreen" is filed as "pear green".
    EXPECT_EQ(filed[0], QStringList({"pear green", "Birne gr\u00fcn (edited)"}));
    EXPECT_EQ(tools->phraseToTranslate(), "apple") << "the captured phrase is kept for the next request";
}

// Add is guarded twice: the button is enabled only by a result with real text, and
// addTranslateClicked looks at the panel's current text again. The second check is needed because
// the text can be edited after the button was enabled.
TEST_F(SelectedTextToolsTest, AddFilesNoCardUntilThereIsATranslation)
{
    const TranslationView::Buttons buttons = panel->addCloseAndAddButtons();
    tools->bindPanelButtons(buttons);
    EXPECT_FALSE(buttons.add->isEnabled()) << "nothing shown, nothing to file";
    const auto arrive = [](const std::optional<QString>& translation) {
        foundation::NotificationCenter::defaultCenter().post(kTranslateNotification,
                                                             TranslationResult{QStringLiteral("apple"), translation});
        processEvents();
    };

    // A failed translation, and one that came back blank.
    for (const std::optional<QString>& translation : {std::optional<QString>(), std::optional<QString>(" \n\t")}) {
        arrive(translation);
        EXPECT_FALSE(panel->isHidden());
        EXPECT_FALSE(buttons.add->isEnabled());
        // A tap on the disabled button should do nothing, so the method is also called directly to
        // test its own guard.
        testsupport::tap(buttons.add);
        tools->addTranslateClicked();
        processEvents();
        EXPECT_TRUE(filed.isEmpty());
        EXPECT_FALSE(panel->isHidden()) << "the panel stays: nothing was kept";
    }

    arrive(QStringLiteral("Apfel"));
    EXPECT_TRUE(buttons.add->isEnabled());
    // The user cleared the translation before adding.
    panelText->setText(QStringLiteral("  "));
    tools->addTranslateClicked();
    EXPECT_TRUE(filed.isEmpty());
    panelText->setText(QStringLiteral("Apfel"));
    testsupport::tap(buttons.add);
    processEvents();
    EXPECT_EQ(filed, QList<QStringList>{QStringList({"apple", "Apfel"})});
    EXPECT_TRUE(panel->isHidden());

    // The next failure closes the way again.
    arrive(std::nullopt);
    EXPECT_FALSE(buttons.add->isEnabled());
}

TEST_F(SelectedTextToolsTest, WithoutAnAddressOrAKeyThePanelSaysWhatToSetAndWhere)
{
    const TranslationView::Buttons buttons = panel->addCloseAndAddButtons();
    tools->bindPanelButtons(buttons);
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Kept because the loop overwrites the setting; it is put back before the final request.
    const QString address = defaults.stringForKey(SettingsKeys::TranslationServiceAddress);
    // Each row sets an address and a key and lists the parts the message must contain. The third
    // address is set but has no scheme, so it is refused for its form. In the last row a single
    // space counts as not set, and both settings must be named in one message.
    const struct {
        QString address;
        QString key;
        QStringList named;
    } cases[] = {
        {address, QString(), {"its key (TranslationApiKey) is not set"}},
        {QString(), QStringLiteral("k"), {"its address (TranslationServiceAddress) is not set"}},
        {QStringLiteral("translation.example.org"), QStringLiteral("k"), {"(TranslationServiceAddress) is not an http or https address"}},
        {QStringLiteral(" "), QStringLiteral(" "), {"(TranslationServiceAddress) is not set", "(TranslationApiKey) is not set"}},
    };
    select(QStringLiteral("Guten Tag"));
    for (const auto& c : cases) {
        defaults.setString(c.address, SettingsKeys::TranslationServiceAddress);
        ASSERT_TRUE(RegisteredSettings::setSecret(c.key, SettingsKeys::TranslationApiKey));
        // The panel still shows the message of the previous round. Closing it makes the check that
        // it is open apply to this call of Translate.
        tools->translateCloseClicked();
        processEvents();
        tools->Translate();
        processEvents();
        EXPECT_TRUE(asked.isEmpty()) << "no request that can only fail";
        EXPECT_TRUE(indicator.isEmpty()) << "nothing is awaited";
        EXPECT_FALSE(panel->isHidden());
        const QString said = panelText->text();
        EXPECT_TRUE(said.startsWith("The translation service is not configured")) << said.toStdString();
        for (const QString& part : c.named)
            EXPECT_TRUE(said.contains(part)) << said.toStdString();
        // The message also gives the path of the settings file, so the reader knows where to make
        // the change.
        EXPECT_TRUE(said.contains(defaults.filePath())) << said.toStdString();
        EXPECT_FALSE(buttons.add->isEnabled()) << "the message is no translation to keep";
        tools->addTranslateClicked();
        EXPECT_TRUE(filed.isEmpty());
    }

    // Once both are set, the phrase goes out.
    defaults.setString(address, SettingsKeys::TranslationServiceAddress);
    ASSERT_TRUE(RegisteredSettings::setSecret(QStringLiteral("k"), SettingsKeys::TranslationApiKey));
    tools->Translate();
    // Exactly one entry also shows that none of the four rounds before sent the phrase.
    EXPECT_EQ(asked, QStringList{"Guten Tag"});
}

TEST_F(SelectedTextToolsTest, TranslateButtonOpensTheLanguagePicker)
{
    // Choosing a language is not tied to a document, so the request carries neither attachment nor
    // folder. Off the tablet it is a screen request, and the popover stays unused.
    tools->translateClicked();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].screen, LibraryScreen::SelectLangController);
    EXPECT_EQ(requests[0].attachment, nullptr);
    EXPECT_EQ(requests[0].folder, nullptr);
    EXPECT_FALSE(tools->isLanguagePopoverVisible());
}

// On the tablet the picker stands in a popover over the page, the same one at every tap;
// nothing is pushed.
TEST_F(SelectedTextToolsTest, OnTheTabletTheLanguagePickerIsAPopover)
{
    // TearDown does not reset the idiom, so the test puts it back itself at the end.
    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    // -1 means no count has been taken yet; the first tap sets the number the second must match.
    int firstWheels = -1;
    for (int tap = 0; tap < 2; ++tap) {
        SCOPED_TRACE(tap);
        tools->translateClicked();
        processEvents();
        EXPECT_TRUE(requests.empty());
        EXPECT_TRUE(tools->isLanguagePopoverVisible());
        EXPECT_EQ(stack.nav->topViewController(), host);
        // Only visible wheels in the whole window are counted. If the second tap stacked a new
        // picker on the first, the count would grow, for instance from 2 to 4.
        int wheels = 0;
        for (const ui::PickerView* wheel : stack.window->findChildren<ui::PickerView*>())
            wheels += wheel->isVisible();
        EXPECT_GT(wheels, 0) << "the picker's wheels show";
        if (firstWheels < 0)
            firstWheels = wheels;
        EXPECT_EQ(wheels, firstWheels) << "one picker, shown again";
    }
    setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
}

// ---------------------------------------------------------------------------------------------
// Speak

TEST_F(SelectedTextToolsTest, SpeakOfflineShowsTheAlertAndOpensNothing)
{
    sys::setInternetConnectionStatusForTesting(sys::NetworkStatus::NotReachable);
    // A known text shows how far Speak got: had it captured the selection before checking the
    // connection, this would now read hello.
    ui::Pasteboard::generalPasteboard().setString(QStringLiteral("before"));
    select(QStringLiteral("hello"));
    tools->Speak();
    processEvents();
    const QList<ui::AlertView*> shown = alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->title(), "Network Connection Error");
    EXPECT_EQ(shown[0]->message(), "You require an internet connection to use this feature.");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(pasteboardText(), "before") << "ended before the capture";
}

TEST_F(SelectedTextToolsTest, SpeakOpensTheSpeechScreenWithTheDocumentsFolder)
{
    store::ManagedObjectContext* context = app->managedObjectContext();
    ASSERT_NE(context, nullptr);
    Folder* box = context->insertNewObject<Folder>();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("de"), SettingsKeys::SourceLang);
    // Starts out different from the source language, so the final check can tell that Speak
    // changed it to de.
    defaults.setString(QStringLiteral("en"), SettingsKeys::SpeechLang);
    // The cast gives both items of the braced list the same type; a bare nullptr would keep the
    // loop from compiling. The second round covers a document without a folder.
    for (Folder* f : {box, static_cast<Folder*>(nullptr)}) {
        folder = f;
        requests.clear();
        select(QStringLiteral("read\nthis"));
        tools->Speak();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].screen, LibraryScreen::TextToSpeechViewController);
        EXPECT_EQ(requests[0].folder, f);
        EXPECT_EQ(requests[0].attachment, nullptr);
        EXPECT_EQ(requests[0].textToSpeakString, "read\nthis");
        EXPECT_EQ(pasteboardText(), "read\nthis");
    }
    EXPECT_EQ(defaults.stringForKey(SettingsKeys::SpeechLang), "de") << "the source language is the one spoken";
}

TEST_F(SelectedTextToolsTest, SpeakInALanguageWithoutSpeechSaysSoAndOpensNothing)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // A third language, neither of the two tried below, so that any write to the setting would
    // show at the end.
    defaults.setString(QStringLiteral("fr"), SettingsKeys::SpeechLang);
    // A code the table has without speech, and one it does not have at all.
    for (const char* source : {"uk", "xx"}) {
        defaults.setString(QString::fromLatin1(source), SettingsKeys::SourceLang);
        select(QStringLiteral("hello"));
        tools->Speak();
        processEvents();
        const QList<ui::AlertView*> shown = alertsOnScreen();
        ASSERT_EQ(shown.size(), 1) << source;
        EXPECT_EQ(shown[0]->title(), "Language not available");
        EXPECT_EQ(shown[0]->message(), "");
        EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "OK");
        // Cleared in each round, or the next one would find two alerts instead of one.
        dismissAlerts();
        processEvents();
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(defaults.stringForKey(SettingsKeys::SpeechLang), "fr");
}

// ---------------------------------------------------------------------------------------------
// Email

TEST_F(SelectedTextToolsTest, TheMailCarriesThePhraseEscaped)
{
    // Holds the less-than, greater-than and ampersand signs, a line break and a ready-made tag, so
    // each kind of escaping shows in one mail.
    const QString phrase = QStringLiteral("if a < b && c > d\nthen <b>bold</b>");
    // Mail is offered only where a server is set; nothing is sent here.
    foundation::UserDefaults::standardUserDefaults().setString(QStringLiteral("smtp.invalid"), SettingsKeys::SmtpServerKey);
    select(phrase);
    tools->Email();
    ASSERT_NE(composer(), nullptr);
    EXPECT_EQ(pasteboardText(), phrase);
    EXPECT_EQ(composer()->subjectField()->text(), "Please find attached requested file");
    EXPECT_TRUE(composer()->message().to.isEmpty());

    // A draft writes the finished mail to a file, so its contents can be read back without a
    // server.
    composer()->saveDraft();
    ASSERT_TRUE(waitUntil([&] { return composer() == nullptr; })) << "a kept draft closes the composer";
    EXPECT_TRUE(alertTitles().isEmpty());
    const QStringList drafts = QDir(ui::MailComposeViewController::draftsDirectory()).entryList({"*.eml"});
    // The check for one file relies on the drafts folder being empty when the test begins.
    ASSERT_EQ(drafts.size(), 1);
    // Reading the file with Python's mail parser checks the format independently of the code that
    // wrote it.
    const auto parsed = testsupport::parseMailWithPython(ui::MailComposeViewController::draftsDirectory() + "/" + drafts[0]);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value("subject").toString(), "Please find attached requested file");
    const QString html = parsed->value("html").toString();
    // The special characters must arrive as entities, and the line break as a break element
    // followed by a newline, all within one paragraph.
    EXPECT_TRUE(html.contains("<p>if a &lt; b &amp;&amp; c &gt; d<br />\nthen &lt;b&gt;bold&lt;/b&gt;</p>")) << html.toStdString();
    EXPECT_FALSE(html.contains("<b>bold")) << "the selection never becomes markup";
    EXPECT_TRUE(html.startsWith("<body bgcolor=\"#FFFFFF\"><div><br><p>")) << html.toStdString();
    EXPECT_TRUE(html.contains(">TD v4.9</a> by <a href=\"" + BuildSettings::makerSiteAddress() + "\">Morwenlab</a>.</div></body>"))
        << html.toStdString();
}

// Calls the finish callback directly with each result, so no mail has to succeed or fail for real.
// Cancelling and saving close the composer without a word, since the user chose them; the other
// results are told in an alert.
TEST_F(SelectedTextToolsTest, EachMailResultIsToldAndTheComposerGoes)
{
    struct Case {
        int result;
        QString alert;
    } const cases[] = {
        {ui::MailComposeResultCancelled, QString()},
        {ui::MailComposeResultSaved, QString()},
        {ui::MailComposeResultSent, QStringLiteral("Email sent!")},
        {ui::MailComposeResultFailed, QStringLiteral("Email failed!")},
        {7, QStringLiteral("Email not sent!")},
    };
    foundation::UserDefaults::standardUserDefaults().setString(QStringLiteral("smtp.invalid"), SettingsKeys::SmtpServerKey);
    select(QStringLiteral("mail me"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        tools->Email();
        ASSERT_NE(composer(), nullptr);
        tools->mailComposeControllerDidFinishWithResult(*composer(), c.result, QString());
        ASSERT_TRUE(waitUntil([&] { return composer() == nullptr; }));
        EXPECT_EQ(alertTitles(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        // Cleared so that the next round's titles hold only its own alert.
        dismissAlerts();
    }
}

TEST_F(SelectedTextToolsTest, ASentMailReachesTheServerWithItsAlert)
{
    testsupport::SmtpSink sink;
    // Started before its port is read into the settings below, so the composer connects to a
    // server that is already listening.
    ASSERT_TRUE(sink.start());
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("127.0.0.1"), SettingsKeys::SmtpServerKey);
    defaults.setInteger(sink.port(), SettingsKeys::SmtpPortKey);
    defaults.setString(QStringLiteral("me@example.org"), SettingsKeys::SmtpSenderKey);
    select(QStringLiteral("Tom & Jerry"));
    tools->Email();
    ASSERT_NE(composer(), nullptr);
    // Email leaves the recipient empty, so it is filled in here as the user would.
    composer()->toField()->setText(QStringLiteral("you@example.org"));
    composer()->send();
    // Sending runs on through the event loop, so the alert is the sign that it is over. By then
    // the composer must be gone as well.
    ASSERT_TRUE(waitUntil([&] { return alertTitles().contains("Email sent!"); }));
    EXPECT_EQ(composer(), nullptr);
    ASSERT_TRUE(sink.waitForMessages(1));
    // Parses what the server stored, not what the composer held, so the escaped ampersand is shown
    // to survive the trip.
    const auto parsed = testsupport::parseMailWithPython(sink.messageFiles().at(0));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->value("html").toString().contains("<p>Tom &amp; Jerry</p>"));
}

} // namespace
