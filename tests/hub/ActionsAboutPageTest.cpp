// The about page behind the info button: the maker's page from the configured address when it
// answers, the program's own page when it does not, and the faces turning over.
#include "ActionsFixture.h"

#include "core/SettingsKeysBrowsing.h"
#include "platform/foundation/UserDefaults.h"
#include "support/HttpTestServer.h"

#include <QTcpServer>

namespace {

using testsupport::HttpTestServer;
using testsupport::waitUntil;

class ActionsAboutPageTest : public hubtest::ActionsScreenTest {
protected:
    void setAddress(const QUrl& url)
    {
        foundation::UserDefaults::standardUserDefaults().setString(url.toString(), SettingsKeys::AboutPageAddress);
    }
    // The text of the page the web view shows, once it holds `expected`.
    bool pageShows(const QString& expected)
    {
        // Answers may come after this returns: they write into state they share.
        auto state = std::make_shared<std::pair<QString, bool>>(QString(), false);
        return waitUntil([&] {
            if (!state->second) {
                state->second = true;
                actions->mAboutWebView()->evaluateJavaScript(
                    QStringLiteral("document.body ? document.body.innerText : ''"), [state](const QVariant& v) {
                        state->first = v.toString();
                        state->second = false;
                    });
            }
            return state->first.contains(expected);
        });
    }
    bool aboutShown() const { return actions->aboutView()->superview() == actions->containerView(); }
    bool mainShown() const { return actions->mainView()->superview() == actions->containerView(); }
};

TEST_F(ActionsAboutPageTest, TheSitesPageShowsAndTheSecondPressTurnsBack)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        return HttpTestServer::Reply{200, {{"Content-Type", "text/html"}}, "<html><body><p>About from the maker</p></body></html>"};
    });
    setAddress(server.url("/about.html"));
    open();
    ASSERT_TRUE(mainShown());
    EXPECT_FALSE(actions->isRequestedAboutPage());

    actions->infoButtonPressed();
    EXPECT_TRUE(actions->isRequestedAboutPage());
    EXPECT_TRUE(aboutShown());
    EXPECT_FALSE(mainShown());
    ASSERT_TRUE(pageShows("About from the maker"));
    // The web engine may also ask for the site's icon, at a time of its own choosing.
    const auto pageRequests = [&] {
        QList<HttpTestServer::Request> page = server.requests();
        page.removeIf([](const HttpTestServer::Request& r) { return r.target == "/favicon.ico"; });
        return page;
    };
    const QList<HttpTestServer::Request> first = pageRequests();
    ASSERT_GE(first.size(), 2) << "the probe, then the web view's own load";
    for (const HttpTestServer::Request& request : first) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/about.html");
    }
    EXPECT_TRUE(waitUntil([&] { return !actions->isProbingAboutPage(); }));

    actions->infoButtonPressed();
    EXPECT_TRUE(mainShown());
    EXPECT_FALSE(aboutShown());
    actions->infoButtonPressed();
    EXPECT_TRUE(aboutShown());
    testsupport::processEvents();
    EXPECT_EQ(pageRequests().size(), first.size()) << "the address is asked for once per screen";
}

TEST_F(ActionsAboutPageTest, AServerThatIsDownGivesTheProgramsOwnPage)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    setAddress(QUrl(QStringLiteral("http://127.0.0.1:%1/about.html").arg(closedPort)));
    open();
    actions->infoButtonPressed();
    ASSERT_TRUE(pageShows("Tessadrive"));
    EXPECT_FALSE(actions->isProbingAboutPage());
}

} // namespace
