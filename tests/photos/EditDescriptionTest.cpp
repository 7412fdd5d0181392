// The description editor as its openers push it: the text view giving way to an on-screen
// keyboard told by the platform's notifications, in both orientations, the keyboard button
// following it, Undo and Redo, and what Done and Back hand back.
#include "photos/EditDescriptionViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

struct Opener : EditDescriptionViewControllerDelegate {
    QStringList heard;
    void setDescription(const QString& description) override { heard << description; }
};

// A keyboard 216 high in portrait; in landscape the frames keep the portrait axes, so its
// height of 162 is the frames' width.
ui::KeyboardInfo keyboard(bool landscape)
{
    ui::KeyboardInfo info;
    info.frameBegin = landscape ? ui::RectMake(158, 0, 162, 480) : ui::RectMake(0, 264, 320, 216);
    info.frameEnd = info.frameBegin;
    info.animationDuration = 0.3;
    return info;
}

class EditDescriptionTest : public librarytest::ScreenStackTest {
protected:
    EditDescriptionViewController* open(const QString& text)
    {
        auto* editor = new EditDescriptionViewController;
        editor->setDelegate(&opener);
        editor->setDescriptionString(text);
        nav->pushViewController(editor, false);
        testsupport::processEvents();
        return editor;
    }
    static void post(const foundation::NotificationName<ui::KeyboardInfo>& name, const ui::KeyboardInfo& info)
    {
        foundation::NotificationCenter::defaultCenter().post(name, info);
        testsupport::processEvents();
    }

    Opener opener;
};

} // namespace

TEST_F(EditDescriptionTest, TheTextGivesWayToTheKeyboardInEitherOrientation)
{
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        EditDescriptionViewController* editor = open("sand");
        // The editor turns with the screen.
        if (landscape)
            ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::LandscapeLeft, 0));
        testsupport::processEvents();
        ASSERT_FALSE(editor->isKeyboardShown());
        const double full = editor->myTextView()->frame().height();

        post(ui::KeyboardWillShowNotification, keyboard(landscape));
        EXPECT_TRUE(editor->isKeyboardShown());
        EXPECT_DOUBLE_EQ(editor->myTextView()->frame().height(), full - (landscape ? 162 : 216));
        EXPECT_DOUBLE_EQ(editor->btnShowKeyboard()->center().y(), landscape ? 142 : 246);
        // Another keyboard showing over this one (a change of keyboard) changes nothing.
        post(ui::KeyboardWillShowNotification, keyboard(landscape));
        EXPECT_DOUBLE_EQ(editor->myTextView()->frame().height(), full - (landscape ? 162 : 216));

        post(ui::KeyboardWillHideNotification, keyboard(landscape));
        EXPECT_FALSE(editor->isKeyboardShown());
        EXPECT_DOUBLE_EQ(editor->myTextView()->frame().height(), full);
        EXPECT_DOUBLE_EQ(editor->btnShowKeyboard()->center().y(), full + 66);
        nav->popToRootViewControllerAnimated(false);
        testsupport::processEvents();
    }
    window->rotate(ui::InterfaceOrientation::Portrait, 0);
}

TEST_F(EditDescriptionTest, UndoAndRedoWaitForAnEditAndOnlyDoneHandsTheTextBack)
{
    EditDescriptionViewController* editor = open("by the sea");
    EXPECT_EQ(editor->myTextView()->text(), "by the sea");
    EXPECT_FALSE(editor->mbBarButtonUndo()->isEnabled());
    EXPECT_FALSE(editor->mbBarButtonRedo()->isEnabled());

    // Done without typing hands the text back as it came.
    editor->done();
    testsupport::processEvents();
    EXPECT_EQ(opener.heard, QStringList{"by the sea"});
    EXPECT_EQ(nav->topViewController(), list);

    editor = open("by the sea");
    ASSERT_TRUE(editor->myTextView()->becomeFirstResponder());
    QWidget* typing = QApplication::focusWidget();
    ASSERT_NE(typing, nullptr);
    for (const QChar c : QStringLiteral("!!")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(typing, &press);
    }
    testsupport::processEvents();
    EXPECT_TRUE(editor->myTextView()->text().contains("!!"));
    EXPECT_TRUE(editor->mbBarButtonUndo()->isEnabled());
    EXPECT_FALSE(editor->mbBarButtonRedo()->isEnabled());
    editor->undoAction();
    testsupport::processEvents();
    EXPECT_FALSE(editor->myTextView()->text().contains("!!"));

    // Back after typing hands nothing back.
    editor->cancel();
    testsupport::processEvents();
    EXPECT_EQ(opener.heard, QStringList{"by the sea"});
    EXPECT_EQ(nav->topViewController(), list);

    // An empty description comes back empty.
    editor = open(QString());
    editor->done();
    testsupport::processEvents();
    EXPECT_EQ(opener.heard, (QStringList{"by the sea", QString()}));
}
