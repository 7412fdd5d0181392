// The text editors' font size: the setting read in the previewer's unit, stepped over the text
// by a touchpad pinch, Ctrl with the wheel and Ctrl with + or -, and the Keys button kept off
// the text.
#include "core/SettingsKeysPreview.h"
#include "preview/EditTextDocViewController.h"
#include "preview/NewTextDocViewController.h"

#include "PreviewScreenFixture.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Button.h"
#include "preview/PreviewDocumentConversions.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using SettingsKeys::kFontSizeKey;

// Checks the stored font size against what the two editors show. Both are opened over the same
// navigation stack and read the shared user defaults, so a test that depends on the size at
// opening has to store it before calling openBoth().
class EditorFontSizeTest : public previewtest::StackOverStoreTest {
protected:
    foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }
    int storedSize() { return int(defaults().integerForKey(kFontSizeKey)); }

    // The text editor over a small document, pushed as its opener pushes it.
    EditTextDocViewController* openEditor()
    {
        auto* document = context->insertNewObject<Attachment>();
        document->setName(QStringLiteral("Notes"));
        document->setExt(QStringLiteral("txt"));
        document->setCreated(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        EXPECT_TRUE(context->save());
        QFile file(MyStringsExp::getFilePathForAttachment(*document));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Some text\n");
        // Closed explicitly because the file object lives until the function returns, and text
        // still in its buffer would be missing when the editor reads the file.
        file.close();
        auto* editor = new EditTextDocViewController;
        editor->setAttachment(document);
        nav->pushViewController(editor, false);
        testsupport::processEvents();
        return editor;
    }
    // Both editors' text views.
    std::vector<std::pair<const char*, ui::TextView*>> openBoth()
    {
        // The new document's editor is pushed over the text editor, which stays on the stack
        // beneath it, so both returned views can be used together.
        ui::TextView* edited = openEditor()->myTextView();
        auto* fresh = new NewTextDocViewController;
        nav->pushViewController(fresh, false);
        testsupport::processEvents();
        return {{"text editor", edited}, {"new document", fresh->myTextView()}};
    }
};

TEST_F(EditorFontSizeTest, TheSettingIsReadInPointsAsThePreviewerReadsIt)
{
    // Stored before the page is made and the editors are opened, since the page's style is read
    // from the defaults.
    defaults().setInteger(20, kFontSizeKey);
    const QByteArray page = preview::PreviewDocumentConversions(4, preview::TextPageStyle::fromUserDefaults())
                                .HTMLFromTextString(u"x");
    // The expected size is taken from the previewer's own HTML, so the editors are compared with
    // what it writes and not with a second copy of the number.
    const QRegularExpressionMatch previewed = QRegularExpression("font-size:(\\d+)pt").match(QString::fromUtf8(page));
    ASSERT_TRUE(previewed.hasMatch()) << page.constData();

    for (const auto& [name, view] : openBoth()) {
        ASSERT_NE(view, nullptr) << name;
        EXPECT_EQ(view->font().pointSize(), previewed.captured(1).toInt()) << name;
        // A page's point is 4/3 of its pixels: the editor's text is as tall as the page's.
        EXPECT_EQ(QFontInfo(view->findChild<QTextEdit*>()->font()).pixelSize(), 27) << name;
    }
}

TEST_F(EditorFontSizeTest, PinchWheelAndKeysStepTheSizeOnePointWithinNineTo64)
{
    // Makes an action that sends one touchpad zoom event; the sign of `scaleChange` tells
    // spreading from closing. Pointer events go to the viewport, where a scroll area receives
    // them, while the key action below sends to the edit itself.
    const auto pinch = [](double scaleChange) {
        return [scaleChange](QTextEdit* edit) {
            QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                                      QPointF(20, 20), QPointF(20, 20), QPointF(20, 20), scaleChange, QPointF());
            QApplication::sendEvent(edit->viewport(), &event);
        };
    };
    // One event is sent for each angle in the list; 120 is one notch of an ordinary wheel. Four
    // slivers of 40 make 160, which is one full notch and 40 over, so the size goes from 12 to 13
    // and no further.
    const auto wheel = [](std::initializer_list<int> list, Qt::KeyboardModifiers modifiers) {
        // A copy: the list's own array ends with the expression that wrote it.
        return [angles = std::vector<int>(list), modifiers](QTextEdit* edit) {
            for (int angle : angles) {
                QWheelEvent event(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, angle), Qt::NoButton,
                                  modifiers, Qt::NoScrollPhase, false);
                QApplication::sendEvent(edit->viewport(), &event);
            }
        };
    };
    const auto key = [](int code, Qt::KeyboardModifiers modifiers, const QString& text) {
        return [=](QTextEdit* edit) {
            QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
            QApplication::sendEvent(edit, &press);
        };
    };
    // Each row starts at `from`, performs `act` and must end at `to`. The rows at 64 and 9 show
    // that a step past a limit changes nothing, and those without Ctrl that the size stays put.
    // The slivers row leaves part of a notch over, so a new Ctrl+wheel row placed after it might
    // not start from zero.
    const struct {
        const char* what;
        int from;
        std::function<void(QTextEdit*)> act;
        int to;
    } cases[] = {
        {"spreading pinch", 12, pinch(0.04), 13},
        {"closing pinch", 12, pinch(-0.04), 11},
        {"pinch at the largest", 64, pinch(0.04), 64},
        {"pinch at the smallest", 9, pinch(-0.04), 9},
        {"Ctrl+wheel away", 12, wheel({120}, Qt::ControlModifier), 13},
        {"Ctrl+wheel towards", 12, wheel({-120, -120}, Qt::ControlModifier), 10},
        {"Ctrl+touchpad slivers, one notch", 12, wheel({40, 40, 40, 40}, Qt::ControlModifier), 13},
        {"wheel alone scrolls", 12, wheel({120}, Qt::NoModifier), 12},
        {"Ctrl and +", 12, key(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+"), 13},
        {"Ctrl and =", 12, key(Qt::Key_Equal, Qt::ControlModifier, "="), 13},
        {"Ctrl and keypad -", 12, key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "-"), 11},
        {"Ctrl and - at the smallest", 9, key(Qt::Key_Minus, Qt::ControlModifier, "-"), 9},
        {"Alt and -", 12, key(Qt::Key_Minus, Qt::AltModifier, "-"), 12},
    };
    const auto views = openBoth();
    for (const auto& [name, view] : views) {
        auto* edit = view->findChild<QTextEdit*>();
        ASSERT_NE(edit, nullptr) << name;
        for (const auto& c : cases) {
            // The views are shared by all the rows, so the stored setting and the view's font are
            // both put back to the starting size; otherwise the previous row's result would carry
            // over.
            defaults().setInteger(c.from, kFontSizeKey);
            QFont start = view->font();
            start.setPointSize(c.from);
            view->setFont(start);
            c.act(edit);
            testsupport::processEvents();
            // The size is checked in three places, as they could drift apart: the stored setting,
            // the text view's font and the font of the inner widget.
            EXPECT_EQ(storedSize(), c.to) << name << ": " << c.what;
            EXPECT_EQ(view->font().pointSize(), c.to) << name << ": " << c.what;
            EXPECT_EQ(edit->font().pointSize(), c.to) << name << ": " << c.what << " (what the text is drawn in)";
        }
    }
}

TEST_F(EditorFontSizeTest, TheKeysButtonStaysOffTheTextAsTheWindowChanges)
{
    EditTextDocViewController* editor = openEditor();
    ui::View* root = editor->view();
    const ui::Rect start = root->frame();
    // Every change is added to the starting size, not to the previous one: as opened, then 300
    // wider and 200 taller, then 100 narrower and 150 shorter than at the start.
    for (const ui::Size grow : {ui::Size(0, 0), ui::Size(300, 200), ui::Size(-100, -150)}) {
        root->setFrame(ui::Rect(start.topLeft(), start.size() + grow));
        testsupport::processEvents();
        const ui::Rect keys = editor->btnShowKeyboard()->frame();
        const ui::Rect text = editor->myTextView()->frame();
        // Checked first, because the position of a hidden button would prove nothing.
        ASSERT_FALSE(editor->btnShowKeyboard()->isHidden());
        EXPECT_FALSE(keys.intersects(text)) << "grown by " << grow.width() << "x" << grow.height();
        // Staying off the text isn't enough: a button pushed outside the screen would pass that
        // check too.
        EXPECT_TRUE(root->bounds().contains(keys)) << "grown by " << grow.width() << "x" << grow.height();
        EXPECT_GT(keys.left(), root->bounds().width() / 2) << "the button keeps to the right";
    }
}

} // namespace
