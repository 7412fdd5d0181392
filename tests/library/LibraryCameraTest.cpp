// The camera button of the library list end to end, over a picker that answers with a fixture
// as soon as it shows: the source it opens, the document a pick becomes, and the question
// after a photo.
#include "library/AttachmentsTableViewController.h"

#include "app/TessadriveAppDelegate.h"
#include "core/CDeviceSupport.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "library/LibraryFixtures.h"
#include "library/ScreenOpeners.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ImagePickerController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using ui::indexPathForRow;
using Source = ui::ImagePickerControllerSourceType;

namespace {

// Runs the camera button against a substitute picker, so a pick travels the real route from the
// list through import to the store without a device. The fixture has to be set before the button
// is clicked, because the factory copies it into the picker at that moment; without one the picker
// waits to be cancelled. Import finishes later, so tests wait for the question or the row and only
// then look. Guarded picker pointers show whether a picker has been released, and the list of
// sources outlives the pickers.
constexpr int Folders = AttachmentsTableViewController::FoldersSection;

// Answers with its fixture once it has appeared; with none it waits for the test. Each one
// notes the source it was shown on, as it goes as soon as it has answered.
class FixturePicker : public ui::ImagePickerController {
public:
    // Keeps its own copy of the fixture but only a reference to the source list, which therefore
    // has to outlive the picker.
    FixturePicker(std::optional<ui::ImagePickerInfo> fixture, QList<Source>& shownOn)
        : m_fixture(std::move(fixture))
        , m_shownOn(shownOn)
    {
    }
    void loadView() override { setView(new ui::View(ui::RectMake(0, 0, 320, 460))); }
    // The answer goes through a zero timer, so the picker is not dismissed from inside its own
    // appearance callback. The timer is tied to the picker and is dropped if the picker is
    // destroyed first.
    void viewDidAppear(bool) override
    {
        m_shownOn.append(sourceType());
        if (m_fixture)
            QTimer::singleShot(0, this, [this] { finishPicking(*m_fixture); });
    }
    void cancel() { cancelPicking(); }

private:
    std::optional<ui::ImagePickerInfo> m_fixture;
    QList<Source>& m_shownOn;
};

// Looks through every widget of the application and skips hidden sheets, so one that was dismissed
// but not yet deleted is not found.
ui::ActionSheet* sheetOnScreen()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* sheet = qobject_cast<ui::ActionSheet*>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

// Asks ImageMagick for the JPEG quality of a file, so the tool has to be installed. If it cannot
// start, the result is an empty string and the comparison in the test fails.
QString identifyQuality(const QString& path)
{
    QProcess process;
    process.start("identify", {"-format", "%Q", path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class LibraryCameraTest : public librarytest::LibraryListScreenTest {
protected:
    void SetUp() override
    {
        LibraryListScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(foundation::documentsDirectory()));
        // Tests start without a camera, and those that need the source sheet switch it on before
        // showing the list.
        setCamera(false);
        // Every picker the list asks for comes from here. The function captures the test, so it is
        // removed again in the tear-down.
        ui::ImagePickerController::setFactoryForTesting([this] {
            auto* picker = new FixturePicker(fixture, shownOn);
            pickers.append(picker);
            return picker;
        });
        // Requests for other screens are noted here, so a test can check what was asked for.
        setScreenRequestObserverForTesting([this](const ScreenRequest& request) { requests.push_back(request); });
    }

    void TearDown() override
    {
        // Open alerts are dismissed with an index that belongs to no button, so that closing them
        // does not count as an answer.
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            alert->dismissWithClickedButtonIndex(-1, false);
        setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified);
        setScreenRequestObserverForTesting({});
        ui::ImagePickerController::setFactoryForTesting({});
        ui::ImagePickerController::setSourceTypeAvailabilityForTesting({});
        LibraryListScreenTest::TearDown();
    }

    // Only the camera is ever denied; every other source stays available, so the saved photos can
    // always be opened.
    void setCamera(bool present)
    {
        ui::ImagePickerController::setSourceTypeAvailabilityForTesting(
            [present](Source source) { return source != Source::Camera || present; });
    }

    // Goes by the title, so an error alert is not taken for the question. Gives null while the
    // question is not up, which lets tests wait on it.
    ui::AlertView* question()
    {
        for (ui::AlertView* alert : librarytest::alertsOnScreen())
            if (alert->title() == "OCR or Next Photo?")
                return alert;
        return nullptr;
    }

    // The camera button, then the picked fixture turned into a row.
    void takePhoto()
    {
        fixture = ui::ImagePickerInfo{ui::kUTTypeImage, QImage(320, 240, QImage::Format_RGB32), QUrl()};
        fixture->originalImage.fill(Qt::darkGreen);
        list->photoClicked();
    }

    // A missing button ends only this helper, not the test that called it.
    void answer(ui::AlertView* alert, const QString& button)
    {
        ui::AlertButton* b = librarytest::sheetButton(*alert, button);
        ASSERT_NE(b, nullptr) << button.toStdString();
        testsupport::tap(b);
        testsupport::processEvents();
    }

    std::optional<ui::ImagePickerInfo> fixture;
    // Each entry turns null when its picker is destroyed, which is how a test sees the release.
    QList<QPointer<ui::ImagePickerController>> pickers;
    QList<Source> shownOn;
    std::vector<ScreenRequest> requests;
};

TEST_F(LibraryCameraTest, WithoutACameraTheButtonOpensTheSavedPhotosAtOnceAndACancelStoresNothing)
{
    show();
    list->photoClicked();
    ASSERT_EQ(pickers.size(), 1);
    EXPECT_EQ(sheetOnScreen(), nullptr) << "no source to choose";
    EXPECT_EQ(list->modalViewController(), pickers[0].data());
    EXPECT_EQ(pickers[0]->sourceType(), Source::SavedPhotosAlbum);
    EXPECT_EQ(pickers[0]->mediaTypes(), QStringList({ui::kUTTypeImage, ui::kUTTypeMovie}));
    EXPECT_FALSE(pickers[0]->allowsEditing());

    // The cast holds because the factory makes no other kind of picker. No fixture was set, so
    // this one is still waiting.
    static_cast<FixturePicker*>(pickers[0].data())->cancel();
    testsupport::processEvents();
    EXPECT_EQ(list->modalViewController(), nullptr);
    EXPECT_TRUE(pickers[0].isNull()) << "the picker is released";
    EXPECT_TRUE(list->model().attachmentsArray().isEmpty());
    EXPECT_TRUE(QDir(foundation::documentsDirectory()).isEmpty());
}

// Three taps in a row give one picker, still one, then two: the second only closes the popover,
// and the third makes a new picker and does not show the old one again.
TEST_F(LibraryCameraTest, OnTheTabletThePickerShowsInAPopoverThatTheCameraButtonCloses)
{
    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    show();
    list->photoClicked();
    ASSERT_EQ(pickers.size(), 1);
    EXPECT_EQ(list->modalViewController(), nullptr);
    ASSERT_TRUE(pickers[0]->isViewLoaded());
    EXPECT_TRUE(pickers[0]->view()->isVisible());

    list->photoClicked();
    EXPECT_EQ(pickers.size(), 1) << "the second tap opens nothing";
    EXPECT_FALSE(pickers[0]->view()->isVisible());

    list->photoClicked();
    ASSERT_EQ(pickers.size(), 2);
    EXPECT_TRUE(pickers[1]->view()->isVisible());
}

// Goes through all three buttons of the sheet in turn, with Cancel expected to make no picker at
// all.
TEST_F(LibraryCameraTest, WithACameraTheSourceSheetChoosesTheSource)
{
    setCamera(true);
    show();
    const struct {
        const char* button;
        std::optional<Source> opens;
    } cases[] = {{"Cancel", std::nullopt}, {"Take Photo", Source::Camera}, {"Choose Existing Photo", Source::SavedPhotosAlbum}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each button, so that the count afterwards is that of this tap alone.
        pickers.clear();
        list->photoClicked();
        ui::ActionSheet* sheet = sheetOnScreen();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), "Select Source");
        EXPECT_EQ(sheet->numberOfButtons(), 3);
        ui::AlertButton* button = librarytest::sheetButton(*sheet, c.button);
        ASSERT_NE(button, nullptr);
        testsupport::tap(button);
        testsupport::processEvents();
        ASSERT_EQ(pickers.size(), c.opens ? 1 : 0);
        if (!c.opens)
            continue;
        EXPECT_EQ(pickers[0]->sourceType(), *c.opens);
        static_cast<FixturePicker*>(pickers[0].data())->cancel();
        testsupport::processEvents();
    }
}

TEST_F(LibraryCameraTest, APhotoBecomesTheFirstRowOfTheOpenFolderAndTheQuestionFollows)
{
    Folder* trips = librarytest::makeFolder(*context, "Trips");
    ASSERT_TRUE(context->save());
    show();
    list->tableViewDidSelectRowAtIndexPath(*list->tableView(), indexPathForRow(0, Folders));
    ASSERT_EQ(list->model().getCurrentFolder(), trips);

    takePhoto();
    // Waits for the question because it comes after the photo is stored, so the row can be checked
    // right away.
    ASSERT_TRUE(librarytest::waitFor([&] { return question() != nullptr; }));
    EXPECT_EQ(list->modalViewController(), nullptr) << "the picker has gone";
    const QList<Attachment*>& rows = list->model().attachmentsArray();
    ASSERT_EQ(rows.size(), 1);
    Attachment* photo = rows[0];
    EXPECT_EQ(photo->ext(), "jpg");
    EXPECT_TRUE(photo->name().startsWith("New Image_")) << photo->name().toStdString();
    EXPECT_EQ(photo->folder(), trips);
    // The file is read back with an outside tool, so this checks the quality actually written and
    // not a setting.
    EXPECT_EQ(identifyQuality(MyStringsExp::getFilePathForAttachment(*photo)), "80");
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(AttachmentsTableViewController::FilesSection), 1);

    ui::AlertView* alert = question();
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_NE(librarytest::sheetButton(*alert, "Done"), nullptr);

    // The request has to carry both the new photo and the folder that was open.
    answer(alert, "OCR");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].screen, LibraryScreen::CropViewController);
    EXPECT_EQ(requests[0].attachment, photo);
    EXPECT_EQ(requests[0].folder, trips);
    EXPECT_TRUE(requests[0].isOCRActions);
    EXPECT_FALSE(requests[0].photoEntry);
}

TEST_F(LibraryCameraTest, TakeNextPhotoOpensTheSameSourceAgainAndDoneEndsIt)
{
    setCamera(true);
    show();
    // One fixture serves both photos, because each new picker gets its own copy and answers by
    // itself.
    fixture = ui::ImagePickerInfo{ui::kUTTypeImage, QImage(64, 64, QImage::Format_RGB32), QUrl()};
    fixture->originalImage.fill(Qt::blue);
    list->photoClicked();
    testsupport::tap(librarytest::sheetButton(*sheetOnScreen(), "Choose Existing Photo"));
    ASSERT_TRUE(librarytest::waitFor([&] { return question() != nullptr; }));

    answer(question(), "Take Next Photo");
    // Checked through the noted sources, since the pickers go as soon as they have answered. The
    // source sheet is not used a second time.
    EXPECT_EQ(shownOn, QList<Source>({Source::SavedPhotosAlbum, Source::SavedPhotosAlbum}));
    // The old question has just been answered, so waiting for two rows together with a question
    // makes sure it is the second photo's.
    ASSERT_TRUE(librarytest::waitFor([&] { return list->model().attachmentsArray().size() == 2 && question(); }));

    answer(question(), "Done");
    // Leaves time for a third picker or another question to turn up, as their absence could not be
    // seen at once.
    librarytest::settle(100);
    EXPECT_EQ(shownOn.size(), 2);
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(requests.empty());
}

TEST_F(LibraryCameraTest, AVideoBecomesAMovRowAndAsksNothing)
{
    const QString movie = testsupport::currentHome() + "/clip.mov";
    // Makes a real clip of one second at ten frames a second, so ffmpeg has to be installed.
    ASSERT_TRUE(mediatest::run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc=duration=1:size=160x120:rate=10", "-pix_fmt", "yuv420p", movie}));
    show();
    // A movie is handed over by its file address, and the image stays null.
    fixture = ui::ImagePickerInfo{ui::kUTTypeMovie, QImage(), QUrl::fromLocalFile(movie)};
    list->photoClicked();
    ASSERT_TRUE(librarytest::waitFor([&] { return !list->model().attachmentsArray().isEmpty(); }));
    Attachment* video = list->model().attachmentsArray().first();
    EXPECT_EQ(video->ext(), "mov");
    EXPECT_TRUE(video->name().startsWith("New Video_"));
    EXPECT_EQ(video->folder(), nullptr);
    librarytest::settle(100);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
}

TEST_F(LibraryCameraTest, APhotoThatCannotBeWrittenIsReportedAndLeavesNoRow)
{
    show();
    // Puts a plain file where the documents directory was, so no path below it can be created.
    // Unlike removed permissions, this also stops a user who may write anywhere.
    ASSERT_TRUE(QDir(foundation::documentsDirectory()).removeRecursively());
    QFile blocker(foundation::documentsDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    takePhoto();
    ASSERT_TRUE(librarytest::waitFor([] { return !librarytest::alertsOnScreen().isEmpty(); }));
    // Gives a second alert time to appear, so the count of one also shows that the question did
    // not follow the failure.
    librarytest::settle(100);
    const QList<ui::AlertView*> alerts = librarytest::alertsOnScreen();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->title(), "File not saved.");
    EXPECT_FALSE(alerts[0]->message().isEmpty());
    EXPECT_TRUE(list->model().attachmentsArray().isEmpty());
    // The list being empty is not enough: the store is asked as well, so a record left without its
    // row would be found.
    auto all = context->executeFetchRequestAs<Attachment>({"Attachment"});
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->isEmpty());
}

} // namespace
