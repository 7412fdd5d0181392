// The new-album form: what Save hands the browser (its starting texts, spaces, an empty
// description, the access index), the empty name it refuses, and Cancel, which hands nothing.
#include "photos/NewAlbumViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Opens the new-album form over the fixture's root list and checks what its delegate is told. The
// recorder joins name, description and access index into one string per album, so a single
// comparison covers all three and also shows a second call. Each test fills the fields directly,
// calls save() or cancel(), lets the events run, and then looks at the record and at which screen
// is on top.
struct Heard : NewAlbumViewControllerDelegate {
    QStringList albums;
    void newAlbumNamed(const QString& name, const QString& description, quint32 access) override
    {
        albums << QStringLiteral("%1|%2|%3").arg(name, description).arg(access);
    }
};

class NewAlbumFormTest : public librarytest::ScreenStackTest {
protected:
    // Pushes a new form for each use, because a form that has saved or been cancelled leaves the
    // stack.
    NewAlbumViewController* open()
    {
        auto* form = new NewAlbumViewController;
        form->setDelegate(&heard);
        nav->pushViewController(form, false);
        testsupport::processEvents();
        return form;
    }
    Heard heard;
};

} // namespace

TEST_F(NewAlbumFormTest, SaveHandsOverWhatTheFormHoldsAndGoesBack)
{
    {
        // Saved at once: the starting name and a description of the moment it was made.
        NewAlbumViewController* form = open();
        EXPECT_EQ(form->lbTitle()->text(), "New Album");
        // The access values are the segment indexes, so four segments mean 0 to 3.
        EXPECT_EQ(form->accessSegmControl()->numberOfSegments(), 4);
        EXPECT_EQ(form->accessSegmControl()->titleForSegmentAtIndex(3), "All");
        const QString description = form->albumDescriptionTextField()->text();
        ASSERT_TRUE(description.startsWith("Created ")) << qPrintable(description);
        // mid(8) skips "Created ". The rest is in Qt's default text format, which includes the
        // seconds, so a tolerance of five seconds is enough.
        const QDateTime made = QDateTime::fromString(description.mid(8));
        ASSERT_TRUE(made.isValid()) << qPrintable(description);
        EXPECT_LE(std::abs(made.secsTo(QDateTime::currentDateTime())), 5);
        form->save();
        testsupport::processEvents();
        // The final 0 is the access index of a form whose segments nobody touched.
        EXPECT_EQ(heard.albums, QStringList{"New Album|" + description + "|0"});
        EXPECT_EQ(nav->topViewController(), list);
    }
    // The index goes out as selected, with no mapping: segment 2 with the name "Trip" and no
    // description arrives as "Trip||2". A name of spaces is kept as typed.
    const struct {
        const char* name;
        const char* description;
        int access;
        const char* heard;
    } cases[] = {
        {"   ", "spaces are a name", 1, "   |spaces are a name|1"},
        {"Trip", "", 2, "Trip||2"},
        {"Everyone", "seen by all", 3, "Everyone|seen by all|3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives the forms, so the previous album has to go before an exact
        // comparison.
        heard.albums.clear();
        NewAlbumViewController* form = open();
        form->albumNameTextField()->setText(QString::fromUtf8(c.name));
        form->albumDescriptionTextField()->setText(QString::fromUtf8(c.description));
        form->accessSegmControl()->setSelectedSegmentIndex(c.access);
        form->save();
        testsupport::processEvents();
        EXPECT_EQ(heard.albums, QStringList{QString::fromUtf8(c.heard)});
        EXPECT_EQ(nav->topViewController(), list);
    }
}

TEST_F(NewAlbumFormTest, AnEmptyNameIsRefusedAndCancelHandsOverNothing)
{
    NewAlbumViewController* form = open();
    // Replaces the starting name "New Album", without which the save would be accepted.
    form->albumNameTextField()->setText(QString());
    form->albumDescriptionTextField()->setText("kept");
    form->save();
    testsupport::processEvents();
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Name is empty!"});
    ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("OK"));
    EXPECT_EQ(nav->topViewController(), form) << "the form stays";
    // A refused save must not cost the user what is in the other field.
    EXPECT_EQ(form->albumDescriptionTextField()->text(), "kept");

    // With a valid name in place, only the choice of Cancel can explain that nothing is handed
    // over.
    form->albumNameTextField()->setText("Typed");
    form->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_TRUE(heard.albums.isEmpty());
}
