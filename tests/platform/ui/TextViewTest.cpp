/*
 * Key presses sent to the QTextEdit inside a text view are checked against what the view's
 * delegate is asked and told. The recorder notes each proposed edit along with the text at that
 * moment, then counts changes and collects selections, and its refuse flag turns every edit down.
 * Ranges count UTF-16 units, and calls made by the program are kept apart from the user's input.
 */
#include "platform/ui/TextView.h"

#include "support/Touch.h"

#include <QApplication>
#include <QTextEdit>
#include <gtest/gtest.h>

using ui::TextRange;
using ui::TextView;

namespace {

class Recorder : public ui::TextViewDelegate {
public:
    bool refuse = false;
    QList<std::pair<TextRange, QString>> asked;
    QStringList textsWhileAsked;
    int changes = 0;
    QList<TextRange> selections;

    bool textViewShouldChangeTextInRange(TextView& view, TextRange range, const QString& text) override
    {
        asked.append({range, text});
        textsWhileAsked << view.text();
        return !refuse;
    }
    void textViewDidChange(TextView&) override { ++changes; }
    void textViewDidChangeSelection(TextView& view) override { selections.append(view.selectedRange()); }
};

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 480);
        view = new TextView(ui::RectMake(0, 0, 320, 200), &window);
        view->setDelegate(&recorder);
        window.show();
        edit = view->findChild<QTextEdit*>();
        ASSERT_NE(edit, nullptr);
    }
    // The recorder is destroyed before the window that owns the view, so the view must let go of
    // it here.
    void TearDown() override { view->setDelegate(nullptr); }

    QWidget window;
    TextView* view = nullptr;
    QTextEdit* edit = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(TextViewTest, EditsAreAskedInUtf16UnitsAndMayBeRefused)
{
    view->setText(QString::fromUtf8("\U0001F600 ab\ncd"));
    // Text set by the program is reported neither as a change nor as a selection move.
    EXPECT_EQ(recorder.changes, 0);
    EXPECT_TRUE(recorder.selections.isEmpty());
    view->setSelectedRange({3, 1}); // "a", after the emoji's two units and the space
    ASSERT_TRUE(view->becomeFirstResponder());
    testsupport::typeText(edit, "X");
    ASSERT_EQ(recorder.asked.size(), 1);
    EXPECT_EQ(recorder.asked[0].first, (TextRange{3, 1}));
    EXPECT_EQ(recorder.asked[0].second, "X");
    EXPECT_EQ(recorder.textsWhileAsked[0], QString::fromUtf8("\U0001F600 ab\ncd"));
    EXPECT_EQ(view->text(), QString::fromUtf8("\U0001F600 Xb\ncd"));
    EXPECT_EQ(recorder.changes, 1);
    // Replacing the one unit at 3 with "X" leaves an empty selection just after it, at 4.
    EXPECT_EQ(recorder.selections.last(), (TextRange{4, 0}));

    recorder.refuse = true;
    view->setSelectedRange({6, 2}); // "\nc"
    testsupport::typeText(edit, "Y");
    EXPECT_EQ(recorder.asked.last().first, (TextRange{6, 2}));
    EXPECT_EQ(view->text(), QString::fromUtf8("\U0001F600 Xb\ncd"));
    // Both the inner editor and the view are compared, since a refusal must not leave the two with
    // different texts.
    EXPECT_EQ(edit->toPlainText(), view->text());
    EXPECT_EQ(view->selectedRange(), (TextRange{6, 2}));
    EXPECT_EQ(recorder.changes, 1);
}

TEST_F(TextViewTest, ReportsSelectionMovesOfTheUserAndScrollsARangeIntoView)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    view->setText(text);
    view->setEditable(false);
    view->setSelectedRange({0, 0});
    view->setContentOffset({0, 0});
    // Shift and Right extend the empty selection at 0 by one unit to {0, 1}, and this is reported
    // although the view is read-only.
    testsupport::pressKey(edit, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_FALSE(recorder.selections.isEmpty());
    EXPECT_EQ(recorder.selections.last(), (TextRange{0, 1}));

    const int last = int(text.lastIndexOf("line 59"));
    view->scrollRangeToVisible({last, 7});
    EXPECT_GT(view->contentOffset().y(), 0);
    view->scrollRangeToVisible({0, 4});
    EXPECT_EQ(view->contentOffset().y(), 0);
    // Read-only: typing changes nothing.
    testsupport::typeText(edit, "Z");
    EXPECT_EQ(view->text(), text);
    EXPECT_TRUE(recorder.asked.isEmpty());
}
