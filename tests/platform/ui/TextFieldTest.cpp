/*
 * These tests drive a text field through real key presses and taps on the QLineEdit inside it, and
 * check what its delegate, control targets and notification observers are told. An edit goes from
 * the line edit to the delegate, which is asked while the old text still stands. Only an accepted
 * edit reaches the text and then the change events. The fixture's recording delegate logs the
 * questions and holds the answers, so a test steers the field by setting its members before
 * sending input. One plain test checks how a before and after text, together with a selection,
 * become a range and a replacement.
 */
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using ui::TextField;
using ui::TextRange;

namespace {

struct Change {
    TextRange range;
    QString replacement;
    // The field's text read from inside the callback, which shows whether the question comes
    // before or after the edit is applied.
    QString textWhileAsked;
};

class RecordingDelegate : public ui::TextFieldDelegate {
public:
    QList<Change> changes;
    // Accepts everything until a test puts its own rule here; the rule sees only the replacement,
    // so a deletion arrives as an empty string.
    std::function<bool(const QString&)> accept = [](const QString&) { return true; };
    bool allowBegin = true;
    bool answerReturn = true;
    int returns = 0;
    QStringList calls;

    bool textFieldShouldBeginEditing(TextField&) override
    {
        calls << "shouldBegin";
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { calls << "didBegin"; }
    void textFieldDidEndEditing(TextField&) override { calls << "didEnd"; }
    bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const QString& replacement) override
    {
        changes.append({range, replacement, field.text()});
        return accept(replacement);
    }
    bool textFieldShouldReturn(TextField&) override
    {
        ++returns;
        return answerReturn;
    }
};

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 480);
        field = new TextField(ui::RectMake(20, 20, 200, 31), &window);
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setDelegate(&delegate);
        window.show();
        // Qt gives keyboard focus only within the active window, so without this the focus and
        // editing checks would depend on the desktop.
        QApplication::setActiveWindow(&window);
        edit = field->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
    }
    // Members are destroyed in reverse order, so the delegate goes before the window that owns the
    // field. Detaching it first keeps the field from calling a destroyed delegate while it is torn
    // down.
    void TearDown() override { field->setDelegate(nullptr); }

    QWidget window;
    TextField* field = nullptr;
    QLineEdit* edit = nullptr;
    RecordingDelegate delegate;
};

} // namespace

// The two texts alone often fit several edits: "aa" to "aaa" may be an insertion at 0, 1 or 2. The
// selection before the edit decides, so a caret at 1 must give the range {1, 0}.
TEST(TextEditRange, PlacesAmbiguousEditsAtTheSelection)
{
    struct Case {
        QString before, after;
        TextRange selection;
        TextRange range;
        QString replacement;
    };
    // In the paste case the smallest difference would be "c" to "X" at {2, 1}, yet the expected
    // edit is the whole selection {1, 2} replaced by "bX", since that is what the user did. The
    // undo case is the opposite: the caret at 0 doesn't touch the change, so the difference itself
    // gives {2, 1}.
    const QList<Case> cases = {
        {"aa", "aaa", {1, 0}, {1, 0}, "a"},       // typed between two equal letters
        {"aaa", "aa", {3, 0}, {2, 1}, ""},        // backspace at the end
        {"aaa", "aa", {0, 0}, {0, 1}, ""},        // delete forward at the start
        {"abcd", "abXd", {1, 2}, {1, 2}, "bX"},   // paste over a selection that starts alike
        {"héllo", "h", {1, 4}, {1, 4}, ""},       // cut
        {"abcd", "abd", {0, 0}, {2, 1}, ""},      // an undo far from the caret
        {"x\U0001F600", "x", {3, 0}, {1, 2}, ""}, // one emoji is two UTF-16 units
    };
    for (const Case& c : cases) {
        const ui::TextEdit edit = ui::editBetween(c.before, c.after, c.selection);
        EXPECT_EQ(edit.range, c.range) << c.before.toStdString() << " -> " << c.after.toStdString();
        EXPECT_EQ(edit.replacement, c.replacement) << c.before.toStdString() << " -> " << c.after.toStdString();
    }
}

TEST_F(TextFieldTest, DelegateSeesEachEditAndMayRefuseIt)
{
    int changed = 0;
    QObject owner;
    field->addTarget(&owner, [&](ui::Control&) { ++changed; }, ui::ControlEventEditingChanged);
    int notified = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(
        &owner, ui::TextFieldTextDidChangeNotification, [&](const foundation::Notification& n) {
            EXPECT_EQ(n.object.value<QObject*>(), field);
            ++notified;
        });
    // Refuses any replacement holding a digit; an empty one passes, so deletions stay allowed.
    delegate.accept = [](const QString& replacement) {
        return std::none_of(replacement.begin(), replacement.end(), [](QChar c) { return c.isDigit(); });
    };

    ASSERT_TRUE(field->becomeFirstResponder());
    testsupport::typeText(edit, "a1b");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(edit->text(), "ab");
    // One question per typed character. The refused "1" leaves the text at "a", so "b" is asked
    // for at 1, not at 2.
    ASSERT_EQ(delegate.changes.size(), 3);
    EXPECT_EQ(delegate.changes[0].range, (TextRange{0, 0}));
    EXPECT_EQ(delegate.changes[1].range, (TextRange{1, 0}));
    EXPECT_EQ(delegate.changes[1].replacement, "1");
    EXPECT_EQ(delegate.changes[2].range, (TextRange{1, 0}));
    // While asked, the field still shows the text before the edit.
    EXPECT_EQ(delegate.changes[2].textWhileAsked, "a");
    // The refused character raises neither the control event nor the notification, which leaves
    // "a" and "b".
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(notified, 2);

    // A typed letter replaces the selection; a refused one leaves text and selection alone.
    edit->setSelection(0, 2);
    testsupport::typeText(edit, "7");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(edit->selectedText(), "ab");
    testsupport::typeText(edit, "Z");
    EXPECT_EQ(delegate.changes.last().range, (TextRange{0, 2}));
    EXPECT_EQ(field->text(), "Z");
    testsupport::pressKey(edit, Qt::Key_Backspace);
    EXPECT_EQ(delegate.changes.last().range, (TextRange{0, 1}));
    EXPECT_EQ(delegate.changes.last().replacement, "");
    EXPECT_EQ(field->text(), "");

    // setText is the program's own: nobody is asked or told.
    const auto asked = delegate.changes.size();
    field->setText("set");
    EXPECT_EQ(delegate.changes.size(), asked);
    // Two from "a" and "b", one from "Z" and one from the backspace; the refused "7" and the call
    // to setText add nothing.
    EXPECT_EQ(changed, 4);
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegateThenEndsOnExit)
{
    int exits = 0;
    QObject owner;
    field->addTarget(&owner, [&](ui::Control&) { ++exits; }, ui::ControlEventEditingDidEndOnExit);
    ASSERT_TRUE(field->becomeFirstResponder());
    testsupport::typeText(edit, "go");
    testsupport::pressKey(edit, Qt::Key_Return);
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_EQ(exits, 1);

    // The delegate is still asked, but its refusal holds back the exit event, so the count stays
    // at 1. This round uses the keypad's Enter, which must act like Return.
    delegate.answerReturn = false;
    testsupport::pressKey(edit, Qt::Key_Enter);
    EXPECT_EQ(delegate.returns, 2);
    EXPECT_EQ(exits, 1);
}

TEST_F(TextFieldTest, EditingBeginsAndEndsOnlyWhenTheDelegateAgrees)
{
    delegate.allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    // A tap is a second way into editing, and it has to respect the same refusal as the direct
    // call.
    testsupport::tap(field);
    testsupport::processEvents();
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(edit->hasFocus());

    delegate.allowBegin = true;
    // Drops the questions from the refused attempts, so that the list compared at the end holds
    // one full editing session.
    delegate.calls.clear();
    field->setText("old");
    field->setClearsOnBeginEditing(true);
    testsupport::tap(field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(delegate.calls, (QStringList{"shouldBegin", "didBegin", "didEnd"}));
}

TEST_F(TextFieldTest, SecureEntryHidesTheTextInTheRendering)
{
    const auto rendering = [this](const QString& text) {
        field->setText(text);
        testsupport::processEvents();
        return field->renderedImage();
    };
    // Shows first that narrow and wide letters do render differently; without it, the equality
    // below would prove nothing.
    EXPECT_NE(rendering("iiii"), rendering("WWWW"));
    field->setSecureTextEntry(true);
    EXPECT_TRUE(field->isSecureTextEntry());
    const QImage narrow = rendering("iiii");
    EXPECT_EQ(narrow, rendering("WWWW"));
    EXPECT_EQ(field->text(), "WWWW");
    // The masked text must still draw something, so a field that simply hid its text would fail
    // here.
    EXPECT_NE(narrow, rendering(""));
}

// A placeholder too long for the field shows whole: two that differ only at their ends draw
// differently, where a cut would draw both alike. Typing hides it, emptying shows it again.
TEST_F(TextFieldTest, ALongPlaceholderShowsWhole)
{
    // As wide as the screens' name and password fields.
    field->setFrame(ui::RectMake(20, 20, 280, 31));
    field->setFont(ui::systemFontOfSize(17));
    const auto rendering = [this](const QString& placeholder) {
        field->setPlaceholder(placeholder);
        testsupport::processEvents();
        return field->renderedImage();
    };
    const QImage empty = rendering(QString());
    const QImage a = rendering(QStringLiteral("Password(Empty means No Password)"));
    const QImage b = rendering(QStringLiteral("Password(Empty means No Passwords)"));
    EXPECT_NE(a, empty);
    EXPECT_NE(a, b);
    field->setText(QStringLiteral("x"));
    // Taken while the long placeholder is still set; removing the placeholder must then leave the
    // picture unchanged.
    const QImage typed = field->renderedImage();
    rendering(QString());
    EXPECT_EQ(typed, field->renderedImage()) << "no placeholder under a text";
    field->setText(QString());
    EXPECT_EQ(rendering(QStringLiteral("Password(Empty means No Passwords)")), b);
}

TEST_F(TextFieldTest, DisablingEndsTheEditingOnceWhetherOrNotTheWindowIsActive)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active window" : "window in the background");
        field->setEnabled(true);
        delegate.calls.clear();
        ASSERT_TRUE(field->becomeFirstResponder());
        if (!active)
            QApplication::setActiveWindow(nullptr);
        // QWidget's setEnabled isn't virtual, so the cast picks Qt's own call, and the field has
        // to notice the change by itself.
        static_cast<QWidget*>(field)->setEnabled(false);
        EXPECT_FALSE(field->isEditing());
        EXPECT_FALSE(field->becomeFirstResponder());
        // Lets late focus events arrive, so that a second didEnd would show up in the list. The
        // list also proves that the attempt on the disabled field never asked the delegate.
        testsupport::processEvents();
        EXPECT_EQ(delegate.calls, (QStringList{"shouldBegin", "didBegin", "didEnd"}));
        QApplication::setActiveWindow(&window);
    }
}
