// The picker over the photo library: it lists the pictures folder's photos and videos, of the
// media types asked for, and a choice answers the delegate with the picture or the movie file.
#include "platform/ui/ImagePickerController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/media/AssetsLibrary.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

using ui::ImagePickerController;
using Source = ui::ImagePickerControllerSourceType;

namespace {

// Keeps what the picker reports, in the order it came, so that one object can serve several
// pickers.
class Answers : public ui::ImagePickerControllerDelegate {
public:
    QList<ui::ImagePickerInfo> picked;
    int cancels = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ui::ImagePickerInfo& info) override
    {
        picked.append(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
};

// Builds a small photo library in the test's home: a picture at the top, and a picture and a movie
// in a subfolder.
class ImagePickerControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pictures = testsupport::currentHome() + "/Pictures";
        ASSERT_TRUE(QDir().mkpath(pictures + "/Trip"));
        // Points the library at this folder; it has to be set before a picker reads it.
        foundation::UserDefaults::standardUserDefaults().setString(pictures, media::kPicturesFolderKey);
        // The two pictures differ in size and colour, so an answer shows which one was chosen.
        QImage wide(120, 80, QImage::Format_RGB32);
        wide.fill(Qt::red);
        ASSERT_TRUE(wide.save(pictures + "/wide.jpg"));
        QImage tall(30, 90, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        ASSERT_TRUE(tall.save(pictures + "/Trip/tall.png"));
        // Makes a real movie of one second, so the test needs ffmpeg on the path. With the log
        // level at error, its output holds just what went wrong.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10",
                                "-pix_fmt", "yuv420p", pictures + "/Trip/clip.mov"});
        // Waits up to a minute, and takes both a timeout and a non-zero exit code as failure.
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    }

    // A picker on the saved photos with `types`, its library read.
    std::unique_ptr<ImagePickerController> openPicker(const QStringList& types)
    {
        auto picker = std::make_unique<ImagePickerController>();
        picker->setSourceType(Source::SavedPhotosAlbum);
        picker->setMediaTypes(types);
        picker->setDelegate(&answers);
        // Asking for the view makes the picker load it, so source, types and delegate are set
        // before.
        picker->view();
        // The reading ends later, while events are processed. This is an EXPECT because an ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(testsupport::waitUntil([&] { return picker->isLibraryRead(); }));
        return picker;
    }

    // The file names the rows show, in order.
    static QStringList rows(ImagePickerController& picker)
    {
        // Asks the picker for its cells directly, as the table would, so nothing has to be
        // scrolled or drawn.
        QStringList names;
        ui::TableView& table = *picker.tableView();
        for (int row = 0; row < picker.tableViewNumberOfRowsInSection(table, 0); ++row)
            names << picker.tableViewCellForRowAtIndexPath(table, ui::indexPathForRow(row, 0))->textLabel()->text();
        return names;
    }

    // Finds the row by name, so a test does not depend on the order of the list. A name that is
    // not listed fails here, but the ASSERT leaves only this helper and the calling test goes on.
    static void choose(ImagePickerController& picker, const QString& name)
    {
        const int row = int(rows(picker).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        picker.tableViewDidSelectRowAtIndexPath(*picker.tableView(), ui::indexPathForRow(row, 0));
    }

    QString pictures;
    // A fixture member, so it outlives the pickers, which are locals of the tests and hold a
    // pointer to it.
    Answers answers;
};

TEST_F(ImagePickerControllerTest, ListsThePicturesFolderByTheMediaTypesAskedFor)
{
    const struct {
        QStringList types;
        QStringList listed;
    } cases[] = {
        {{ui::kUTTypeImage, ui::kUTTypeMovie}, {"clip.mov", "tall.png", "wide.jpg"}},
        {{ui::kUTTypeImage}, {"tall.png", "wide.jpg"}},
        {{ui::kUTTypeMovie}, {"clip.mov"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types.join(' ').toStdString());
        auto picker = openPicker(c.types);
        QStringList listed = rows(*picker);
        // Sorted because the order of the rows is not what is tested here; the expected lists are
        // in alphabetical order.
        listed.sort();
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(ImagePickerControllerTest, ChoosingAnItemAnswersThePictureOrTheMovieFile)
{
    const QStringList both{ui::kUTTypeImage, ui::kUTTypeMovie};
    auto photoPicker = openPicker(both);
    choose(*photoPicker, "tall.png");
    // A second picker with the same delegate, so the answers come in the order of the choices:
    // photo first, then movie.
    auto moviePicker = openPicker(both);
    choose(*moviePicker, "clip.mov");

    // Must hold before the entries are read by index.
    ASSERT_EQ(answers.picked.size(), 2);
    EXPECT_EQ(answers.picked[0].mediaType, ui::kUTTypeImage);
    EXPECT_EQ(answers.picked[0].originalImage.size(), QSize(30, 90)) << "the full-size picture";
    // An exact colour can be asked for because PNG keeps pixels unchanged; the JPEG would not
    // promise that.
    EXPECT_EQ(answers.picked[0].originalImage.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(answers.picked[1].mediaType, ui::kUTTypeMovie);
    // A movie is answered by the address of the file in the library folder.
    EXPECT_EQ(answers.picked[1].mediaURL, QUrl::fromLocalFile(pictures + "/Trip/clip.mov"));
    EXPECT_EQ(answers.cancels, 0);
}

TEST_F(ImagePickerControllerTest, AFileFromTheDialogIsTakenByItsContent)
{
    QFile notes(testsupport::currentHome() + "/notes.jpg");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture at all");
    // Closed first, so the text is on disk when the picker looks into it.
    notes.close();

    auto picker = openPicker({ui::kUTTypeImage, ui::kUTTypeMovie});
    EXPECT_FALSE(picker->pickFile(notes.fileName())) << "a text named like a picture";
    EXPECT_FALSE(picker->pickFile(testsupport::currentHome() + "/missing.png"));
    // Neither refusal may reach the delegate; the return value alone tells of it.
    EXPECT_TRUE(answers.picked.isEmpty());
    EXPECT_TRUE(picker->pickFile(pictures + "/wide.jpg"));
    ASSERT_EQ(answers.picked.size(), 1);
    EXPECT_EQ(answers.picked[0].originalImage.size(), QSize(120, 80));

    auto photosOnly = openPicker({ui::kUTTypeImage});
    // The movie is a real one; it is refused for its type, not for its content.
    EXPECT_FALSE(photosOnly->pickFile(pictures + "/Trip/clip.mov")) << "movies were not asked for";
}

TEST_F(ImagePickerControllerTest, AMissingCameraOffersNothing)
{
    // Replaces the availability check for the whole class, here with one that denies the camera
    // alone.
    ImagePickerController::setSourceTypeAvailabilityForTesting([](Source s) { return s != Source::Camera; });
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(Source::Camera).isEmpty());
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(Source::SavedPhotosAlbum),
              QStringList({ui::kUTTypeImage, ui::kUTTypeMovie}));
    // An empty function takes the replacement away again. The checks above are EXPECTs, so this
    // line is reached even when one fails.
    ImagePickerController::setSourceTypeAvailabilityForTesting({});
}

} // namespace
