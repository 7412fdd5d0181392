// The lock over the library list, as the program starts them: a tap on a folder row opens
// nothing while the lock shows, and opens the folder once the right password is in.
#include "app/ApplicationLock.h"

#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLock.h"
#include "library/AttachmentsTableViewController.h"
#include "library/LibraryFixtures.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/TableView.h"
#include "support/WindowKeys.h"

#include <QKeyEvent>

namespace {

// The settings go in first, then the delegate is built on them and given the window, and
// applicationDidBecomeActive brings the lock up. The same row is tapped before and after the
// password, so the lock is the only thing that differs between the two results.
TEST(LockOverLibrary, ATapOnTheListUnderTheLockOpensNothing)
{
    ui::View::setAnimationsInstant(true);
    RegisteredSettings::registerDefaults();
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setBool(true, SettingsKeys::IsLockEnabled);
    ASSERT_TRUE(RegisteredSettings::setSecret("pw", SettingsKeys::LockPassword));
    foundation::ManualClock clock(QDateTime::currentDateTimeUtc().addSecs(3600));
    auto delegate = std::make_unique<TessadriveAppDelegate>(clock);
    store::ManagedObjectContext* context = delegate->managedObjectContext();
    ASSERT_NE(context, nullptr);
    librarytest::makeFolder(*context, "Travel");
    ASSERT_TRUE(context->save());

    auto* window = new ui::Window(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
    auto* list = new AttachmentsTableViewController([context] { return context; });
    auto* nav = new ui::NavigationController(list);
    window->setRootViewController(nav);
    delegate->setWindow(window, nav);
    window->makeKeyAndVisible();
    delegate->applicationDidBecomeActive();
    testsupport::processEvents();
    // The taps below prove nothing unless the lock is up, so the test stops here if it is not.
    ASSERT_TRUE(delegate->applicationLock().isLocked());

    ui::TableView* table = list->tableView();
    const ui::Rect row = table->rectForRowAtIndexPath(
        ui::indexPathForRow(0, AttachmentsTableViewController::FoldersSection));
    // The row's rectangle is in content coordinates, so the scroll offset is taken off to get a
    // point in the table's visible area.
    const QPoint onRow(160, int(row.center().y() - table->contentOffset().y()));
    testsupport::tap(window, table->mapTo(window, onRow)); // where a person clicks
    testsupport::tap(table, onRow);                        // and straight at the list
    testsupport::processEvents();
    // A folder that opened would switch the model to Folder mode, so Root shows that neither tap
    // got through.
    EXPECT_EQ(list->model().mode(), LibraryListModel::Mode::Root) << "nothing opened under the lock";

    testsupport::typeIntoWindow(window, "pw");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // The key goes to the native window handle, not to a chosen view, so it takes the route of a
    // real key press.
    QCoreApplication::sendEvent(window->windowHandle(), &enter);
    testsupport::processEvents();
    ASSERT_FALSE(delegate->applicationLock().isLocked());
    testsupport::tap(window, table->mapTo(window, onRow));
    testsupport::processEvents();
    EXPECT_EQ(list->model().mode(), LibraryListModel::Mode::Folder) << "the folder opens once the lock has gone";

    // The delegate goes while instant animations are still on, and pending events run before the
    // shared setting is put back.
    delegate.reset();
    testsupport::processEvents();
    ui::View::setAnimationsInstant(false);
}

} // namespace
