#pragma once
// What the library's tests share beyond the store fixtures: the library list itself in a window.
#include "library/AttachmentsTableViewController.h"
#include "support/StoreFixtures.h"

namespace librarytest {

// The library list as the root of a shown window over the application's store, with the
// user's picture and music folders in the test home. Animations end at once.
class LibraryListScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        ui::View::setAnimationsInstant(true);
        pictures = libraryFolder("Pictures", media::kPicturesFolderKey);
        music = libraryFolder("Music", media::kMusicFolderKey);
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        names_ = std::make_unique<LibraryNames>(*LibraryNames::load(*context));
    }

    void TearDown() override
    {
        window.reset();
        testsupport::processEvents();
        delegate.reset();
        ui::View::setAnimationsInstant(false);
    }

    Attachment* document(const QString& name, const QString& ext, Folder* folder = nullptr, const QByteArray& bytes = "x")
    {
        return makeDocument(*context, *names_, name, ext, folder, bytes);
    }
    Folder* folder(const QString& name, qint64 orderedBy = 0, int secondsAgo = 0)
    {
        return makeFolder(*context, name, orderedBy, secondsAgo);
    }
    void save() { ASSERT_TRUE(context->save()); }

    // The list as the root of a shown window.
    AttachmentsTableViewController& show()
    {
        window = std::make_unique<ui::Window>(ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        list = new AttachmentsTableViewController([this] { return context; });
        nav = new ui::NavigationController(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        testsupport::processEvents();
        return *list;
    }

    void selectSegment(int segment)
    {
        list->m_sortSegmentedControl()->setSelectedSegmentIndex(segment);
        list->toggleSortCriteria();
    }

    void search(const QString& text) { list->searchBarTextDidChange(*list->m_searchBar(), text); }
    void tap(const ui::IndexPath& indexPath) { list->tableViewDidSelectRowAtIndexPath(*list->tableView(), indexPath); }
    int rows(int section) { return list->tableView()->numberOfRowsInSection(section); }
    const QList<Attachment*>& attachments() { return list->model().attachmentsArray(); }

    QString pictures, music;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<LibraryNames> names_;
    std::unique_ptr<ui::Window> window;
    ui::NavigationController* nav = nullptr;
    AttachmentsTableViewController* list = nullptr;
};

} // namespace librarytest
