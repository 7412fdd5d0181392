#pragma once
// What the tests of documents and their screens share: the user's picture and music folders
// made in the test home, the photo library read to its end, a count of the store's commits, and
// a navigation stack in a window over the application's store. Nothing here reaches the library
// list, so the tests of the folders beneath it use these too.
#include "core/Entities.h"
#include "core/LibraryNames.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "app/TessadriveAppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/media/MediaFixtures.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"
#include "support/Touch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace librarytest {

using mediatest::run;
using mediatest::settle;
using mediatest::waitFor;

// Makes <home>/<name> and points the library read under `key` at it. Empty when the folder
// cannot be made.
inline QString libraryFolder(const QString& name, const QString& key)
{
    const QString path = testsupport::currentHome() + "/" + name;
    if (!QDir().mkpath(path))
        return QString();
    foundation::UserDefaults::standardUserDefaults().setString(path, key);
    return path;
}

// The groups of `types`, as the library delivers them; none when the enumeration does not end
// in time.
inline std::optional<QList<media::AssetsGroup>> enumerateGroups(quint32 types)
{
    media::AssetsLibrary library;
    QList<media::AssetsGroup> groups;
    bool ended = false;
    library.enumerateGroupsWithTypes(
        types,
        [&](const media::AssetsGroup* group, bool&) {
            if (group)
                groups.append(*group);
            else
                ended = true;
        },
        [&](const media::Error&) { ended = true; });
    if (!waitFor([&] { return ended; }))
        return std::nullopt;
    return groups;
}

// Every asset of the groups of `types`; none when the enumeration does not end in time.
inline std::optional<QList<media::Asset>> enumerateAssets(quint32 types)
{
    std::optional<QList<media::AssetsGroup>> groups = enumerateGroups(types);
    if (!groups)
        return std::nullopt;
    QList<media::Asset> assets;
    for (const media::AssetsGroup& group : std::as_const(*groups))
        assets += group.assets();
    return assets;
}

inline QList<media::Asset> savedPhotos()
{
    std::optional<QList<media::Asset>> assets = enumerateAssets(media::ALAssetsGroupSavedPhotos);
    EXPECT_TRUE(assets.has_value()) << "the saved-photos enumeration did not end";
    return assets.value_or(QList<media::Asset>());
}

// A red photo "red.JPG" in `pictures` and a second of tone "tone.mp3", titled Tone, in `music`:
// one item each for the photo and music sources.
inline void addRedPhotoAndTone(const QString& pictures, const QString& music)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pictures + "/red.JPG", "JPEG"));
    ASSERT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "sine=frequency=440:duration=1", "-metadata", "title=Tone", "-c:a",
                                          "libmp3lame", music + "/tone.mp3"}));
}

// The names of records, in their order.
template <class Record>
QStringList names(const QList<Record*>& records)
{
    QStringList out;
    for (const Record* record : records)
        out << record->name();
    return out;
}

// A document in `folder` (nullptr: the root) with its file in the library folder. Not saved.
inline Attachment* makeDocument(store::ManagedObjectContext& context, LibraryNames& libraryNames, const QString& name,
                                const QString& ext, Folder* folder = nullptr, const QByteArray& bytes = "x")
{
    auto* a = context.insertNewObject<Attachment>();
    a->setName(name);
    a->setExt(ext);
    a->setCreated(libraryNames.allocate(ext));
    if (folder) {
        folder->addAttachmentsObject(a);
        a->setFolder(folder);
    }
    QDir().mkpath(foundation::documentsDirectory());
    QFile file(MyStringsExp::getFilePathForAttachment(*a));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return a;
}

// A folder made `secondsAgo` before now. Not saved.
inline Folder* makeFolder(store::ManagedObjectContext& context, const QString& name, qint64 orderedBy = 0, int secondsAgo = 0)
{
    auto* f = context.insertNewObject<Folder>();
    f->setName(name);
    f->setOrderedBy(orderedBy);
    f->setCreated(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    return f;
}

// A commit hook for the store's SQLite connection; `counter` is an int.
inline int countCommits(void* counter)
{
    ++*static_cast<int*>(counter);
    return 0;
}

// Every document of the store; none when the fetch fails.
inline QList<Attachment*> allDocuments(store::ManagedObjectContext& context)
{
    auto all = context.executeFetchRequestAs<Attachment>({"Attachment"});
    return all ? *all : QList<Attachment*>();
}

// What the library folder holds, hidden entries too.
inline QStringList libraryEntries()
{
    return QDir(foundation::documentsDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The alerts shown now, in any window.
inline QList<ui::AlertView*> alertsOnScreen()
{
    QList<ui::AlertView*> shown;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* alert = qobject_cast<ui::AlertView*>(w); alert && alert->isVisible())
            shown.append(alert);
    return shown;
}

// The titles of the alerts shown now.
inline QStringList alertTitles()
{
    QStringList titles;
    for (ui::AlertView* alert : alertsOnScreen())
        titles << alert->title();
    return titles;
}

// The alerts shown now as "title|message", each dismissed with its first button.
inline QStringList takeAlertTexts()
{
    QStringList out;
    for (ui::AlertView* alert : alertsOnScreen()) {
        out << alert->title() + "|" + alert->message();
        alert->dismissWithClickedButtonIndex(0, false);
    }
    testsupport::processEvents();
    return out;
}

// The button of a sheet or an alert titled `title`; nullptr when it has none.
inline ui::AlertButton* sheetButton(ui::View& sheet, const QString& title)
{
    for (ui::View* v : sheet.subviews())
        if (ui::isAlertButton(v) && static_cast<ui::AlertButton*>(v)->title() == title)
            return static_cast<ui::AlertButton*>(v);
    return nullptr;
}

// Taps the button titled `button` of the one alert on screen, as a person does.
inline void answerAlert(const QString& button)
{
    const QList<ui::AlertView*> shown = alertsOnScreen();
    ASSERT_EQ(shown.size(), 1);
    ui::AlertButton* target = sheetButton(*shown.first(), button);
    ASSERT_NE(target, nullptr) << button.toStdString();
    testsupport::tap(target);
    testsupport::processEvents();
}

// The application over its store in the test home, with the library folder made; the
// helpers every test of documents and their files uses.
class LibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
    }
    void TearDown() override { delegate.reset(); }

    // A saved folder.
    Folder* makeFolder(const QString& name)
    {
        Folder* folder = librarytest::makeFolder(*context, name);
        EXPECT_TRUE(context->save());
        return folder;
    }
    QList<Attachment*> documents() { return allDocuments(*context); }
    QStringList libraryEntries() const { return librarytest::libraryEntries(); }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
};

// The application over its store, and a visible window whose navigation stack starts at a
// bare screen standing for the library list. Animations end at once.
class ScreenStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        window = std::make_unique<ui::Window>(
            ui::Rect(QPointF(0, 0), ui::Application::sharedApplication().screenSize()));
        list = new ui::ViewController;
        nav = new ui::NavigationController(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        testsupport::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        testsupport::processEvents();
        delegate.reset();
        ui::View::setAnimationsInstant(false);
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    std::unique_ptr<ui::Window> window;
    ui::ViewController* list = nullptr;
    ui::NavigationController* nav = nullptr;
};

} // namespace librarytest
