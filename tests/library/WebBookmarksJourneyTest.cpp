// From the browser's add and bookmarks buttons through the library's opener to a page of a
// real nginx: the bookmark list, its editor and the browser as the library stacks them.
#include "browser/EditWebBookmarksViewController.h"
#include "browser/WebBookmarksViewController.h"

#include "core/Entities.h"
#include "app/LaunchFixture.h"
#include "core/RegisteredSettings.h"
#include "app/ScreenWindow.h"
#include "app/TessadriveAppDelegate.h"
#include "browser/GoogleWebModel.h"
#include "browser/GoogleWebViewController.h"
#include "library/ScreenOpeners.h"
#include "platform/foundation/Clock.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "support/EventLoop.h"
#include "support/NginxSite.h"
#include "support/Touch.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Gives the Qt editor inside the field, because the key events are sent to that widget. It is null
// when the field is null or holds no line edit, so callers assert on the result before typing.
QLineEdit* lineEdit(ui::TextField* field)
{
    return field ? field->findChild<QLineEdit*>() : nullptr;
}

// From the browser's buttons through the library's opener, against a real site: the bookmark
// the browser adds is listed last, renamed in the editor to an address without a scheme, and
// chosen; the browser then shows that page over http.
class WebBookmarksJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp and keeps the test body from running, so the body can
        // rely on the site and the store without checking them again.
        ASSERT_TRUE(site.isRunning()) << site.error().toStdString();
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
        app = std::make_unique<TessadriveAppDelegate>();
        ASSERT_NE(app->managedObjectContext(), nullptr);
        // The opener is installed for the whole process, not for this fixture, which is why
        // TearDown sets it back to null.
        installScreenOpener(&openLibraryScreen);
        stack = screentest::makeScreenWindow();
        site.addFile(QStringLiteral("/one.html"), "<html><body>page one</body></html>");
        site.addFile(QStringLiteral("/two.html"), "<html><body>page two</body></html>");
    }
    void TearDown() override
    {
        // The order matters: open alerts go first, then the window with its screens, and pending
        // events run while the app and its store still exist. Only then are the opener and the app
        // taken away.
        for (ui::AlertView* alert : launchtest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        stack.window.reset();
        testsupport::processEvents();
        installScreenOpener(nullptr);
        app.reset();
        ui::View::setAnimationsInstant(false);
    }

    QString bodyText(GoogleWebViewController* browser)
    {
        // The script's answer comes through a callback, so the optional tells "no answer yet" from
        // an answer that is itself empty. If the wait gives up, the expectation fails and the text
        // is empty.
        std::optional<QVariant> value;
        browser->myWebView()->evaluateJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                                 [&](const QVariant& v) { value = v; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return value.has_value(); }));
        return value.value_or(QVariant()).toString();
    }

    // Members are destroyed in reverse order, so the site and the clock, whose address the browser
    // is given, outlast the window and the app.
    testsupport::NginxSite site{QStringLiteral("anna"), QStringLiteral("s3cret")};
    foundation::ManualClock clock;
    std::unique_ptr<TessadriveAppDelegate> app;
    screentest::ScreenWindow stack;
    // Becomes null if the list is destroyed, so later comparisons with the top screen never use a
    // stale pointer.
    QPointer<WebBookmarksViewController> list;
};

TEST_F(WebBookmarksJourneyTest, TheBrowserAddsABookmarkThatIsListedRenamedAndOpened)
{
    store::ManagedObjectContext* context = app->managedObjectContext();
    auto* older = context->insertNewObject<WebBookMark>();
    older->setUrl(QStringLiteral("older.test"));
    // One day behind the clock handed to the browser, which is not moved during the test. The two
    // bookmarks therefore differ in creation time, and the added one is expected at row 1.
    older->setCreated(clock.now().addDays(-1));
    ASSERT_TRUE(context->save());

    // A count instead of a flag: the same browser loads twice, and the second load must be told
    // from the first.
    int finished = 0;
    auto* browser = new GoogleWebViewController(&clock);
    QObject::connect(browser, &GoogleWebViewController::loadFinished, [&] { ++finished; });
    browser->setRequest(browser::plainRequest(site.http(QStringLiteral("/one.html"))));
    stack.nav->pushViewController(browser, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished > 0; }));

    browser->addBookMarkAction();
    ASSERT_EQ(launchtest::alertsOnScreen().size(), 1);
    // The alert that follows adding is closed before the list is opened, so it is not left over
    // the next screen.
    launchtest::alertsOnScreen().first()->dismissWithClickedButtonIndex(0, false);
    browser->bookMarkAction();
    testsupport::processEvents();
    list = qobject_cast<WebBookmarksViewController*>(stack.nav->topViewController());
    ASSERT_NE(list, nullptr) << "the opener pushed the list";
    ui::TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    const QString added = site.http(QStringLiteral("/one.html")).toString();
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::indexPathForRow(1, 0))->textLabel()->text(), added);

    list->tableViewAccessoryButtonTappedForRowWithIndexPath(*table, ui::indexPathForRow(1, 0));
    testsupport::processEvents();
    auto* editor = qobject_cast<EditWebBookmarksViewController*>(stack.nav->topViewController());
    ASSERT_NE(editor, nullptr);
    QLineEdit* edit = lineEdit(editor->mtfName());
    ASSERT_NE(edit, nullptr);
    const QString bare = site.http(QStringLiteral("/")).authority() + QStringLiteral("/two.html");
    // Selects the old address so that the typed text replaces it instead of being added to it.
    edit->selectAll();
    testsupport::typeText(edit, bare);
    testsupport::pressKey(edit, Qt::Key_Return);
    testsupport::processEvents();
    ASSERT_EQ(stack.nav->topViewController(), list.data());
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::indexPathForRow(1, 0))->textLabel()->text(), bare);

    // The first page has already been counted, so waiting for more than zero would pass at once.
    // The wait below needs both a further load and the browser back on top, whichever comes first.
    const int before = finished;
    list->tableViewDidSelectRowAtIndexPath(*table, ui::indexPathForRow(1, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished > before && stack.nav->topViewController() == browser; }));
    const QUrl expected = site.http(QStringLiteral("/two.html"));
    EXPECT_EQ(browser->myWebView()->request().url, expected);
    EXPECT_EQ(browser->mtfHttp()->text(), expected.toString());
    EXPECT_EQ(bodyText(browser), QStringLiteral("page two"));
    // The site's own record shows that the page was fetched from it.
    EXPECT_FALSE(site.hitsFor("/two.html").isEmpty());
}

} // namespace
