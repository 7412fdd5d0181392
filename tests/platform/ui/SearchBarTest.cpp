/*
 * Checks that a search bar turns focus, typing, Return and the Cancel button into the right
 * delegate calls in the right order, and that its layout makes room for Cancel and a prompt. The
 * fixture shows one bar in an active window and digs out the QLineEdit inside it, so that taps and
 * keys go to the same widget a user would reach. A recorder logs each callback, can refuse
 * editing, and gives up the focus itself when Cancel is tapped.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Button.h"
#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using ui::RectMake;
using ui::SearchBar;

namespace {

class Recorder : public ui::SearchBarDelegate {
public:
    QStringList calls;
    // The answer to "shouldBegin". When it is false, the question is still logged but editing must
    // not start.
    bool allowBegin = true;

    bool searchBarShouldBeginEditing(SearchBar&) override
    {
        calls << "shouldBegin";
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { calls << "didBegin"; }
    void searchBarTextDidEndEditing(SearchBar&) override { calls << "didEnd"; }
    void searchBarTextDidChange(SearchBar&, const QString& text) override { calls << "change:" + text; }
    void searchBarSearchButtonClicked(SearchBar&) override { calls << "search"; }
    void searchBarCancelButtonClicked(SearchBar& bar) override
    {
        calls << "cancel";
        // Resigning here, after "cancel" has been logged, is what makes "didEnd" the next entry.
        bar.resignFirstResponder();
    }
};

class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::View::setAnimationsInstant(true);
        root = std::make_unique<ui::View>(RectMake(0, 0, 320, 480));
        bar = new SearchBar(RectMake(0, 44, 320, 44));
        root->addSubview(bar);
        bar->setDelegate(&recorder);
        root->show();
        // Qt gives keyboard focus only to widgets in the active window, so without this the taps
        // could not start editing.
        QApplication::setActiveWindow(root.get());
        testsupport::processEvents();
        edit = bar->findChild<QLineEdit*>();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use `edit`
        // unchecked.
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override
    {
        bar->setDelegate(nullptr);
        ui::View::setAnimationsInstant(false);
    }

    Recorder recorder;
    std::unique_ptr<ui::View> root;
    SearchBar* bar = nullptr;
    QLineEdit* edit = nullptr;
};

TEST_F(SearchBarTest, TypingReturnAndCancelReachTheDelegate)
{
    bar->setText("old");
    EXPECT_TRUE(recorder.calls.isEmpty()) << "setText is no edit of the user's";

    testsupport::tap(edit);
    EXPECT_TRUE(bar->isFirstResponder());
    // With "old" selected, the first key replaces it. The reported texts are therefore "a" and
    // "ab", not "olda" and "oldab".
    edit->selectAll();
    testsupport::typeText(edit, "ab");
    testsupport::pressKey(edit, Qt::Key_Return);
    EXPECT_EQ(bar->text(), "ab");
    EXPECT_EQ(recorder.calls, (QStringList{"shouldBegin", "didBegin", "change:a", "change:ab", "search"}));

    bar->setShowsCancelButton(true);
    ui::Button* cancel = bar->findChild<ui::Button*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isHidden());
    // QRect::right() is the last pixel inside the field, while the button's left is its first, so
    // the two may touch but not overlap.
    EXPECT_LE(edit->geometry().right(), cancel->frame().left()) << "the field makes room for Cancel";
    recorder.calls.clear();
    testsupport::tap(cancel);
    EXPECT_EQ(recorder.calls, (QStringList{"cancel", "didEnd"}));
    EXPECT_FALSE(bar->isFirstResponder());
}

TEST_F(SearchBarTest, TheDelegateMayRefuseEditing)
{
    recorder.allowBegin = false;
    testsupport::tap(edit);
    testsupport::processEvents();
    EXPECT_FALSE(bar->isEditing());
    // Starting from code asks the delegate just as a tap does, which accounts for the second
    // "shouldBegin".
    EXPECT_FALSE(bar->becomeFirstResponder());
    EXPECT_EQ(recorder.calls, (QStringList{"shouldBegin", "shouldBegin"}));

    recorder.allowBegin = true;
    EXPECT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isEditing());
    EXPECT_TRUE(bar->resignFirstResponder());
    // mid(2) skips the two refused attempts above.
    EXPECT_EQ(recorder.calls.mid(2), (QStringList{"shouldBegin", "didBegin", "didEnd"}));
}

TEST_F(SearchBarTest, APromptMakesTheBarTaller)
{
    bar->setPrompt("Index");
    // The prompt adds a strip of 31 to the usual 44, and the field moves below it.
    EXPECT_EQ(bar->frame().height(), 75);
    EXPECT_GE(edit->geometry().top(), 31);
    bar->setPrompt(QString());
    EXPECT_EQ(bar->frame().height(), 44);
}

} // namespace
