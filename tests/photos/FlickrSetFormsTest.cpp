// The two forms of a Flickr set: what each starts with, what Save and Return hand the browser,
// where each returns to (a new set past the photo's details, an edited one to the browser), the
// empty name they refuse, and Back, which hands nothing.
#include "photos/EditSetMetaViewController.h"
#include "photos/NewSetViewController.h"

#include "platform/clients/FlickrResponse.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Drives both Flickr set forms on a navigation stack and compares what reaches their delegates.
// The fixture lays a browser and a details screen under the forms, because where a form returns to
// is part of what is checked. This recorder serves both delegate interfaces and writes to one
// list, with "create" or "update" in front, so a form that called the wrong one would show. Tests
// open a form with openNewSet() or openEditor(), fill its fields, finish through saveBy() or
// cancel(), and then look at the list and the top screen.
struct Heard : NewSetViewControllerDelegate, EditSetMetaViewControllerDelegate {
    QStringList calls;
    void createPhotoSet(const QString& photoId, const QString& title, const QString& description) override
    {
        calls << "create|" + photoId + "|" + title + "|" + description;
    }
    void updatePhotoSet(const QString& setId, const QString& title, const QString& description) override
    {
        calls << "update|" + setId + "|" + title + "|" + description;
    }
};

// Builds a set the way the service's answer is held: title and description are maps of their own,
// with the text under kFlickrTextKey, while id and photo count are plain strings.
QVariantMap setRecord(const QString& id, const QString& title, const QString& description)
{
    const QString text = QString::fromLatin1(clients::kFlickrTextKey);
    QVariantMap set{{"id", id}, {"photos", "2"}, {"title", QVariantMap{{text, title}}}};
    // A set without a description has an empty element, which holds no text.
    set.insert("description", description.isEmpty() ? QVariantMap() : QVariantMap{{text, description}});
    return set;
}

// Keeps the stack as root, browser, details, so that returning to the browser and returning to the
// details can be told apart.
class FlickrSetFormsTest : public librarytest::ScreenStackTest {
protected:
    // The base class sets up nav, so it has to run before anything is pushed.
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        // The browser and the photo's details beneath the forms.
        browser = new ui::ViewController;
        details = new ui::ViewController;
        nav->pushViewController(browser, false);
        nav->pushViewController(details, false);
        testsupport::processEvents();
    }
    // Pushes the form on whatever is on top, normally the details. The photo id "5150" is what the
    // "create" lines are expected to carry.
    NewSetViewController* openNewSet(bool withDelegate = true)
    {
        auto* form = new NewSetViewController;
        form->setPhotoIdString("5150");
        if (withDelegate)
            form->setDelegate(&heard);
        nav->pushViewController(form, false);
        testsupport::processEvents();
        return form;
    }
    // Goes back to the browser first, since an edited set is opened from there. This also removes
    // a form or details screen left by an earlier pass of a loop.
    EditSetMetaViewController* openEditor(const QVariantMap& set)
    {
        nav->popToViewController(browser, false);
        auto* form = new EditSetMetaViewController;
        form->setPhotoSetEntry(set);
        form->setDelegate(&heard);
        nav->pushViewController(form, false);
        testsupport::processEvents();
        return form;
    }

    Heard heard;
    ui::ViewController* browser = nullptr;
    // Reassigned during the saving test, because a saved new set takes the old details screen off
    // the stack.
    ui::ViewController* details = nullptr;
};

// The ways to finish a form: the button's method, or Return typed in one of the two fields.
enum class How { SaveButton, ReturnInName, ReturnInDescription };

// Finishes the form in the given way and lets the resulting pops and alerts happen before the
// caller looks.
void saveBy(FlickrSetForm& form, How how)
{
    switch (how) {
    case How::SaveButton: form.save(); break;
    case How::ReturnInName:
    case How::ReturnInDescription: {
        ui::TextField* field = how == How::ReturnInName ? form.albumNameTextField() : form.albumDescriptionTextField();
        // The field gets the focus first, as it would have when a user types in it.
        field->becomeFirstResponder();
        // The key goes to the line edit inside the text field, the widget that takes the typing.
        testsupport::pressKey(field->findChild<QLineEdit*>(), Qt::Key_Return);
        break;
    }
    }
    testsupport::processEvents();
}

} // namespace

TEST_F(FlickrSetFormsTest, WhatEachFormStartsWith)
{
    NewSetViewController* made = openNewSet();
    EXPECT_EQ(made->lbTitle()->text(), "New Set");
    EXPECT_EQ(made->albumNameTextField()->text(), "New Set");
    EXPECT_TRUE(made->albumNameTextField()->isFirstResponder()) << "the keyboard is up at once";
    const QString description = made->albumDescriptionTextField()->text();
    ASSERT_TRUE(description.startsWith("Created ")) << qPrintable(description);
    // mid(8) skips "Created ", eight characters with its space, and leaves the date in the
    // locale's short format.
    const QDateTime when = QLocale().toDateTime(description.mid(8), QLocale::ShortFormat);
    ASSERT_TRUE(when.isValid()) << qPrintable(description);
    // The short format can leave out the seconds, so the time read back may lie most of a minute
    // early. Two minutes leave room for that.
    EXPECT_LE(std::abs(when.secsTo(QDateTime::currentDateTime())), 120);

    // The second set has an empty description element, which must show as an empty field, and a
    // name that looks like a path, which must show unchanged.
    const struct {
        const char* title;
        const char* description;
    } sets[] = {{"Trip", "by the sea"}, {"../up", ""}};
    for (const auto& c : sets) {
        SCOPED_TRACE(c.title);
        EditSetMetaViewController* editor = openEditor(setRecord("72157", c.title, c.description));
        EXPECT_EQ(editor->lbTitle()->text(), "Edit Set");
        EXPECT_EQ(editor->albumNameTextField()->text(), c.title);
        EXPECT_EQ(editor->albumDescriptionTextField()->text(), c.description);
    }
}

TEST_F(FlickrSetFormsTest, SavingHandsTheTextsOnAndReturnsPastTheDetailsForANewSet)
{
    // Spaces alone pass as a name and are handed on untrimmed, and an empty description is
    // allowed: "   " and "" arrive as "create|5150|   |".
    const struct {
        bool newSet;
        const char* name;
        const char* description;
        How how;
        const char* heard;
    } cases[] = {
        {true, "Desert", "sand and sky", How::SaveButton, "create|5150|Desert|sand and sky"},
        {true, "   ", "", How::ReturnInDescription, "create|5150|   |"},
        {true, "Dunes", "windy", How::ReturnInName, "create|5150|Dunes|windy"},
        {false, "Holiday", "", How::SaveButton, "update|72157|Holiday|"},
        {false, " ", "kept", How::ReturnInDescription, "update|72157| |kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        heard.calls.clear();
        // The cast gives both branches of the conditional one type, as the two forms are different
        // classes with a common base.
        FlickrSetForm* form = c.newSet ? static_cast<FlickrSetForm*>(openNewSet())
                                       : openEditor(setRecord("72157", "Trip", "by the sea"));
        form->albumNameTextField()->setText(QString::fromUtf8(c.name));
        form->albumDescriptionTextField()->setText(QString::fromUtf8(c.description));
        saveBy(*form, c.how);
        EXPECT_EQ(heard.calls, QStringList{QString::fromUtf8(c.heard)});
        EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
        EXPECT_EQ(nav->topViewController(), browser);
        // A save has just removed the details screen, so a fresh one goes on for the next new set
        // to stand on. The check keeps it from being pushed over a form that failed to leave.
        if (nav->topViewController() == browser)
            nav->pushViewController(details = new ui::ViewController, false);
        testsupport::processEvents();
    }

    // Without a delegate nothing is sent, and the form leaves all the same.
    openNewSet(false);
    saveBy(*qobject_cast<FlickrSetForm*>(nav->topViewController()), How::SaveButton);
    EXPECT_EQ(nav->topViewController(), browser);
}

TEST_F(FlickrSetFormsTest, AnEmptyNameIsRefusedAndBackHandsNothing)
{
    // The button and Return in the last field must meet the same refusal.
    for (const How how : {How::SaveButton, How::ReturnInDescription}) {
        NewSetViewController* form = openNewSet();
        form->albumNameTextField()->setText(QString());
        // The empty name is caught here, before the delegate is called, so the list stays empty
        // for the check at the end.
        saveBy(*form, how);
        EXPECT_EQ(librarytest::alertTitles(), QStringList{"Name is empty!"});
        ASSERT_NO_FATAL_FAILURE(librarytest::answerAlert("OK"));
        EXPECT_EQ(nav->topViewController(), form) << "the form stays";
        EXPECT_FALSE(form->albumNameTextField()->isFirstResponder()) << "with the keyboard down";
        // Back also puts the stack at the details again, where the second pass has to start.
        form->cancel();
        testsupport::processEvents();
        EXPECT_EQ(nav->topViewController(), details) << "Back returns to the photo's details";
    }
    EditSetMetaViewController* editor = openEditor(setRecord("72157", "Trip", ""));
    editor->albumNameTextField()->setText("Renamed");
    editor->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), browser);
    // Covers both refused saves as well as Back from either form, since nothing clears the list in
    // this test.
    EXPECT_TRUE(heard.calls.isEmpty());
}
