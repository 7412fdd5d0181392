// The image editor's three dialogs on a navigation stack: Save As (the proposed names, the
// quality's snapping to tenths and its setting, the format handed over, the way back to the
// root once the editor is done), Resize (the proportions lock, the checks of the two sides and
// the size handed over) and Adjust (no preview for neutral values, the values handed over, a
// preview of a change, and previews that finish late or out of order never showing older
// values).
#include "imaging/AdjustImageViewController.h"
#include "imaging/ResizeImageViewController.h"
#include "imaging/SaveAsViewController.h"

#include "core/Entities.h"
#include "core/Notifications.h"
#include "core/SettingsKeysLibrary.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"
#include "support/Touch.h"

#include <QLineEdit>
#include <QMutex>
#include <QSemaphore>
#include <array>
#include <cmath>
#include <map>
#include <gtest/gtest.h>

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Replaces the field's text the way the user's typing does, one key at a time, so that the
// field posts its change notifications.
void typeInto(ui::TextField* field, const QString& text)
{
    // Clearing first means that the typed keys make up the whole text. The keys go to the
    // QLineEdit inside the field, and the last check catches a key that was dropped or changed. A
    // failed ASSERT leaves this helper only, not the test that called it.
    field->setText(QString());
    ASSERT_TRUE(field->becomeFirstResponder());
    auto* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    testsupport::typeText(edit, text);
    ASSERT_EQ(field->text(), text);
}

// The stack below a dialog: the root, then a screen standing for the editor.
class DialogStackTest : public librarytest::ScreenStackTest {
protected:
    void SetUp() override
    {
        librarytest::ScreenStackTest::SetUp();
        // With a screen between the root and the dialog, going back one step ends at editor and
        // going back to the root ends at list, so the tests can tell the two apart.
        editor = new ui::ViewController;
        nav->pushViewController(editor, false);
        testsupport::processEvents();
    }
    // Pushes without animation and runs the events, so that the dialog is on screen when the
    // caller goes on. A dialog that has been popped is deleted once events have run, so its
    // pointer must not be used after that.
    template <class Dialog>
    void show(Dialog* dialog)
    {
        nav->pushViewController(dialog, false);
        testsupport::processEvents();
    }
    ui::ViewController* editor = nullptr;
};

// ---------------------------------------------------------------------------------------
// Save As

struct SaveAnswer {
    bool cropped;
    QString name;
    int format;
    float quality;
};

struct SaveHeard : SaveAsDelegate {
    // One entry for each call. The tests clear it before a case, so that a size of 1 means exactly
    // one call for that case.
    QList<SaveAnswer> answers;
    void saveImageAs(bool cropped, const QString& name, int format, float quality) override
    {
        answers.append({cropped, name, format, quality});
    }
};

class SaveAsDialogTest : public DialogStackTest {
protected:
    // The attachment, delegate and cropped flag are set before the dialog is shown, as the
    // proposed name depends on the attachment. A null attachment stands for a picture that has no
    // document.
    SaveAsViewController* open(Attachment* attachment = nullptr, bool cropped = false)
    {
        auto* dialog = new SaveAsViewController;
        dialog->setAttachment(attachment);
        dialog->setDelegate(&heard);
        dialog->setIsCropped(cropped);
        show(dialog);
        return dialog;
    }
    // How many of the slider, its three labels and the scale graphic show.
    static int qualityControlsShown(SaveAsViewController* dialog)
    {
        // The tests compare the sum with 5 or 0, so a state in which only some of the controls
        // were hidden fails as well.
        int shown = 0;
        for (ui::View* view : std::initializer_list<ui::View*>{dialog->m_sliderQuality(), dialog->m_lbQuality(),
                                                              dialog->m_lbLeast(), dialog->m_lbBest(), dialog->miv_shkala()})
            shown += view->isHidden() ? 0 : 1;
        return shown;
    }
    SaveHeard heard;
};

TEST_F(SaveAsDialogTest, ProposesACopyOfTheDocumentsNameOrImageAndStartsAtTheKeptQuality)
{
    // With no kept value the dialog falls back to 0.8. The key has to be removed first, since
    // confirming a Save As writes it and an earlier value would show instead.
    defaults().removeObjectForKey(SettingsKeys::CompressionSlider);
    auto* receipt = context->insertNewObject<Attachment>();
    receipt->setName("Receipt");
    receipt->setExt("jpg");

    SaveAsViewController* dialog = open(receipt);
    EXPECT_EQ(dialog->mtfName()->text(), "Receipt copy");
    EXPECT_TRUE(dialog->mtfName()->isFirstResponder());
    EXPECT_EQ(dialog->lbTitle()->text(), "Save As");
    EXPECT_EQ(dialog->mbBarButtonBack()->title(), "Back");
    EXPECT_FLOAT_EQ(dialog->m_sliderQuality()->value(), 0.8f);
    EXPECT_EQ(dialog->m_lbQuality()->text(), "Quality 80%");
    EXPECT_EQ(dialog->m_lbLeast()->text(), "Least");
    EXPECT_EQ(dialog->m_lbBest()->text(), "Best");
    EXPECT_EQ(dialog->m_segmType()->selectedSegmentIndex(), 0);
    EXPECT_EQ(qualityControlsShown(dialog), 5);
    dialog->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), editor);

    // The setting is written before the second dialog opens, as it is read for the starting
    // position: 0.3 gives the label "Quality 30%".
    defaults().setFloat(0.3f, SettingsKeys::CompressionSlider);
    dialog = open(nullptr);
    EXPECT_EQ(dialog->mtfName()->text(), "Image") << "a photo-library photo";
    EXPECT_EQ(dialog->m_lbQuality()->text(), "Quality 30%");
}

TEST_F(SaveAsDialogTest, TheSliderSnapsToTenthsWithHalvesGoingToTheEvenTenth)
{
    // In tenths, 0.46 is 4.6 and goes to 5. The two halves tell the rounding rule: 0.25 is 2.5 and
    // goes down to 2, while 0.75 is 7.5 and goes up to 8. Rounding halves upwards would give 0.3
    // for the first. Both numbers are exact in binary, so they are true halves.
    const struct {
        float moved;
        float snapped;
        const char* label;
    } cases[] = {
        {0.46f, 0.5f, "Quality 50%"}, {0.25f, 0.2f, "Quality 20%"}, {0.75f, 0.8f, "Quality 80%"},
        {0.44f, 0.4f, "Quality 40%"}, {0.96f, 1.0f, "Quality 100%"}, {0.12f, 0.1f, "Quality 10%"},
    };
    SaveAsViewController* dialog = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moved);
        dialog->m_sliderQuality()->setValue(c.moved);
        // The event stands for the user's drag. Handling it moves the slider itself to the snapped
        // value, so afterwards the slider, the label and the static function have to agree.
        dialog->m_sliderQuality()->sendActionsForControlEvents(ui::ControlEventValueChanged);
        EXPECT_FLOAT_EQ(dialog->m_sliderQuality()->value(), c.snapped);
        EXPECT_EQ(dialog->m_lbQuality()->text(), c.label);
        EXPECT_FLOAT_EQ(SaveAsViewController::snappedQuality(c.moved), c.snapped);
    }
}

TEST_F(SaveAsDialogTest, ConfirmingHandsOverTheFormatIndexAndKeepsTheQualityWhileCancelDoesNot)
{
    const struct {
        int segment;
        bool cropped;
        const char* name;
    } cases[] = {
        {0, false, "Scan"}, {1, true, "Scan png"}, {2, false, "g"}, {3, true, "t"}, {4, false, "b"},
        // No segment chosen: the editor writes BMP. An empty name goes on as it is.
        {ui::SegmentedControlNoSegment, false, ""},
    };
    // Each pass raises the quality by a tenth, from 0.2 in the first to 0.7 in the sixth. As no
    // two passes share a value, a setting left over from the pass before cannot pass the check.
    float quality = 0.1f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        heard.answers.clear();
        SaveAsViewController* dialog = open(nullptr, c.cropped);
        dialog->m_segmType()->setSelectedSegmentIndex(c.segment);
        dialog->m_segmType()->sendActionsForControlEvents(ui::ControlEventValueChanged);
        // Segment 0 is JPEG, the only format here with a quality to choose. The slider is hidden
        // for the others, yet its value is still handed over and kept.
        EXPECT_EQ(qualityControlsShown(dialog), c.segment == 0 ? 5 : 0);
        quality = std::min(1.0f, quality + 0.1f);
        dialog->m_sliderQuality()->setValue(quality);
        dialog->m_sliderQuality()->sendActionsForControlEvents(ui::ControlEventValueChanged);
        dialog->mtfName()->setText(QString::fromUtf8(c.name));
        // Odd cases confirm with the Return key, the others with Done: both the same.
        if (c.cropped) {
            ASSERT_TRUE(dialog->mtfName()->becomeFirstResponder());
            testsupport::pressKey(dialog->mtfName()->findChild<QLineEdit*>(), Qt::Key_Return);
        } else {
            dialog->done();
        }
        testsupport::processEvents();
        ASSERT_EQ(heard.answers.size(), 1);
        EXPECT_EQ(heard.answers[0].cropped, c.cropped);
        EXPECT_EQ(heard.answers[0].name, QString::fromUtf8(c.name));
        EXPECT_EQ(heard.answers[0].format, c.segment);
        // Compared with the slider and not with quality, since adding 0.1f again and again drifts
        // a little, while the slider holds the snapped tenth.
        EXPECT_FLOAT_EQ(heard.answers[0].quality, dialog->m_sliderQuality()->value());
        EXPECT_FLOAT_EQ(defaults().floatForKey(SettingsKeys::CompressionSlider), dialog->m_sliderQuality()->value());
        EXPECT_FALSE(dialog->mtfName()->isFirstResponder());
        EXPECT_EQ(nav->topViewController(), dialog) << "the editor's busy alert covers it while it saves";
        // Confirming leaves the dialog on the stack until the editor reports that it is done. No
        // editor does so here, so the test pops it before the next case.
        nav->popViewControllerAnimated(false);
        testsupport::processEvents();
    }

    // JPEG again after another format: the controls come back with the value as it was.
    SaveAsViewController* dialog = open();
    // The last case above kept 0.7, and this dialog opens with it. The value is copied because the
    // dialog is gone by the time of the last check.
    const float kept = dialog->m_sliderQuality()->value();
    dialog->m_segmType()->setSelectedSegmentIndex(1);
    dialog->m_segmType()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    dialog->m_segmType()->setSelectedSegmentIndex(0);
    dialog->m_segmType()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(qualityControlsShown(dialog), 5);
    EXPECT_FLOAT_EQ(dialog->m_sliderQuality()->value(), kept);

    heard.answers.clear();
    // Whatever was kept, the new value is far from it: 0.7 gives 0.2, and a kept 0.5 or less gives
    // 0.9. If cancelling wrote the setting, the check at the end would therefore notice.
    dialog->m_sliderQuality()->setValue(kept > 0.5f ? 0.2f : 0.9f);
    dialog->m_sliderQuality()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    dialog->cancel();
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), editor);
    EXPECT_TRUE(heard.answers.isEmpty());
    EXPECT_FLOAT_EQ(defaults().floatForKey(SettingsKeys::CompressionSlider), kept);
}

TEST_F(SaveAsDialogTest, TheEditorsDoneNotificationTakesTheUserBackToTheRoot)
{
    // The QPointer becomes null when the dialog is deleted, which shows that it was destroyed and
    // not merely taken off the stack.
    QPointer<SaveAsViewController> dialog = open();
    dialog->done();
    // The test posts what the editor would post after saving. Both the dialog and the editor
    // screen below it leave the stack, so only the root remains.
    foundation::NotificationCenter::defaultCenter().post(actionDoneNotification);
    testsupport::processEvents();
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_EQ(nav->viewControllers().size(), 1);
    ASSERT_TRUE(dialog.isNull());

    // Gone, it hears nothing more: a later Save As's notice reaches only its own dialog.
    show(new ui::ViewController);
    // The stack now holds the root and one plain screen. If the old dialog were still listening,
    // the second post would take that screen away and leave a size of 1.
    foundation::NotificationCenter::defaultCenter().post(actionDoneNotification);
    testsupport::processEvents();
    EXPECT_EQ(nav->viewControllers().size(), 2);
}

// ---------------------------------------------------------------------------------------
// Resize

struct ResizeHeard : ResizeImageDelegate {
    // Stays empty when a size is refused or the dialog is cancelled.
    QList<QSizeF> sizes;
    void resizeImage(QSizeF size) override { sizes.append(size); }
};

class ResizeDialogTest : public DialogStackTest {
protected:
    // The default size has the proportions 4 to 3, from which the expected values in the lock test
    // are worked out.
    ResizeImageViewController* open(QSizeF size = QSizeF(640, 480))
    {
        auto* dialog = new ResizeImageViewController;
        dialog->setMImgSize(size);
        dialog->setDelegate(&heard);
        show(dialog);
        return dialog;
    }
    // Joins the raw texts and does not read them as numbers, so that a space or a unit the user
    // typed stays visible in the comparison.
    static QString fields(ResizeImageViewController* dialog)
    {
        return dialog->mtfWidth()->text() + " x " + dialog->mtfHeight()->text();
    }
    ResizeHeard heard;
};

TEST_F(ResizeDialogTest, TheLockKeepsTheImagesProportions)
{
    ResizeImageViewController* dialog = open();
    EXPECT_EQ(dialog->lbTitle()->text(), "Resize");
    EXPECT_EQ(dialog->lbScale()->text(), "Scale proportionally");
    EXPECT_EQ(fields(dialog), "640 x 480");
    EXPECT_TRUE(dialog->isScaleLocked());
    EXPECT_TRUE(dialog->mswScale()->isOn());
    EXPECT_FALSE(dialog->mbtnLock()->imageForState(ui::ControlStateNormal).isNull());
    EXPECT_TRUE(dialog->mtfWidth()->isFirstResponder());

    // The cases run one after another on the same dialog. The field that was typed into keeps its
    // text, and the other is computed and rounded to a whole number: 320 * 480 / 640 = 240, and
    // 100.7 * 640 / 480 = 134.27, shown as 134. The 100.7 itself stays as typed.
    const struct {
        bool width;
        const char* typed;
        const char* shown;
    } cases[] = {
        {true, "320", "320 x 240"},
        {true, "333", "333 x 250"}, // 249.75
        {false, "250", "333 x 250"}, // 333.33
        {false, "100.7", "134 x 100.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(c.width ? dialog->mtfWidth() : dialog->mtfHeight(), QString::fromUtf8(c.typed));
        EXPECT_EQ(fields(dialog), c.shown);
    }

    // Off: the other field stays; on again: both back to the image's size.
    const graphics::Image locked = dialog->mbtnLock()->imageForState(ui::ControlStateNormal);
    // Setting the switch does not stand for the user's touch by itself, so the event is sent as
    // well. The lock picture is compared with the one stored above, to see that it changes and
    // later comes back.
    dialog->mswScale()->setOn(false);
    dialog->mswScale()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_FALSE(dialog->isScaleLocked());
    EXPECT_NE(dialog->mbtnLock()->imageForState(ui::ControlStateNormal).bitmap(), locked.bitmap());
    // The height still holds 100.7 from the last case above, since nothing is computed while the
    // lock is off.
    typeInto(dialog->mtfWidth(), "320");
    EXPECT_EQ(fields(dialog), "320 x 100.7");
    testsupport::tap(dialog->mbtnLock());
    EXPECT_TRUE(dialog->isScaleLocked());
    EXPECT_TRUE(dialog->mswScale()->isOn()) << "the button moves the switch";
    EXPECT_EQ(dialog->mbtnLock()->imageForState(ui::ControlStateNormal).bitmap(), locked.bitmap());
    EXPECT_EQ(fields(dialog), "640 x 480");
    testsupport::tap(dialog->mbtnLock());
    EXPECT_FALSE(dialog->mswScale()->isOn());
    // The button has turned the lock off again, so the width stays at the 640 that locking had
    // restored.
    typeInto(dialog->mtfHeight(), "10");
    EXPECT_EQ(fields(dialog), "640 x 10");
}

TEST_F(ResizeDialogTest, AnImageWithAZeroSideCopiesOneFieldIntoTheOther)
{
    // With a width of 0 there is no proportion to compute a height from, as that would divide by
    // zero, so the typed number is used for both sides.
    ResizeImageViewController* dialog = open(QSizeF(0, 480));
    typeInto(dialog->mtfWidth(), "123");
    EXPECT_EQ(fields(dialog), "123 x 123");
}

TEST_F(ResizeDialogTest, DoneChecksBothSidesAndHandsTheSizeOver)
{
    // A side of exactly 3000 is accepted and 3000.5 is refused. Anything that reads as less than
    // 1, such as "-3", "0", "0.5", "abc" or an empty text, is replaced by 1. The width is checked
    // first: with 5000 x -3 only the width's alert comes, and the -3 is left alone. A text such as
    // " 12px" stays in the field although 12 is handed over.
    const struct {
        const char* width;
        const char* height;
        const char* alert;  // nullptr: accepted
        QSizeF size;        // handed over when accepted
        const char* shown;  // the fields afterwards
    } cases[] = {
        {"3000", "480", nullptr, {3000, 480}, "3000 x 480"},
        {"3000.5", "480", "Invalid Width! (0<Width<3000)", {}, "3000.5 x 480"},
        {"5000", "-3", "Invalid Width! (0<Width<3000)", {}, "5000 x -3"},
        {"640", "3001", "Invalid Height! (0<Height<3000)", {}, "640 x 3001"},
        {"-3", "480", nullptr, {1, 480}, "1 x 480"},
        {"0", "", nullptr, {1, 1}, "1 x 1"},
        {"abc", " 12px", nullptr, {1, 12}, "1 x  12px"},
        {"100.7", "2e2", nullptr, {100.7f, 200}, "100.7 x 2e2"},
        // Less than a pixel leaves the editor nothing to make.
        {"0.5", "480", nullptr, {1, 480}, "1 x 480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        heard.sizes.clear();
        ResizeImageViewController* dialog = open();
        // Both texts are set directly and not typed, so the lock does not change one side while
        // the other is being filled in.
        dialog->mtfWidth()->setText(QString::fromUtf8(c.width));
        dialog->mtfHeight()->setText(QString::fromUtf8(c.height));
        QPointer<ResizeImageViewController> guard = dialog;
        dialog->done();
        // Read before the events run, because an accepted dialog is deleted by them and its fields
        // can no longer be asked.
        EXPECT_EQ(fields(dialog), c.shown);
        testsupport::processEvents();
        if (c.alert) {
            ASSERT_FALSE(guard.isNull());
            EXPECT_EQ(librarytest::takeAlertTexts(), QStringList{QString::fromUtf8(c.alert) + "|"});
            EXPECT_TRUE(heard.sizes.isEmpty());
            EXPECT_EQ(nav->topViewController(), dialog) << "it stays for correction";
            dialog->cancel();
            testsupport::processEvents();
        } else {
            EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
            ASSERT_EQ(heard.sizes.size(), 1);
            // Compared as floats, since the expected 100.7f widened to a double is not the same
            // number as 100.7.
            EXPECT_FLOAT_EQ(float(heard.sizes[0].width()), float(c.size.width()));
            EXPECT_FLOAT_EQ(float(heard.sizes[0].height()), float(c.size.height()));
            EXPECT_TRUE(guard.isNull()) << "gone back to the editor";
        }
        EXPECT_EQ(nav->topViewController(), editor);
    }

    // The lock does not recompute the other side from a replaced one, and Cancel hands nothing.
    heard.sizes.clear();
    ResizeImageViewController* dialog = open();
    // The check also repairs the text: 0 becomes 1. The height stays at 480, although the
    // proportions would give 0.75 for a width of 1.
    dialog->mtfWidth()->setText("0");
    EXPECT_TRUE(dialog->isWidthValid());
    EXPECT_EQ(fields(dialog), "1 x 480");
    dialog->cancel();
    testsupport::processEvents();
    EXPECT_TRUE(heard.sizes.isEmpty());
    EXPECT_EQ(nav->topViewController(), editor);
}

TEST(ResizeFloatValue, ReadsTheLongestNumericBeginning)
{
    // Leading spaces are skipped and reading stops at the first character that no longer fits. An
    // exponent without digits is dropped, so "2e+" gives 2. Hexadecimal is not read: "0x10" stops
    // at the x and gives 0. A text with no number at its beginning also gives 0.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"320", 320}, {"  12abc", 12}, {"-3", -3}, {"+5", 5}, {".5", 0.5f}, {"5.", 5}, {"1e3", 1000},
        {"2e", 2}, {"2e+", 2}, {"1.5e-1x", 0.15f}, {"abc", 0}, {"", 0}, {"-", 0}, {".", 0}, {"0x10", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(ResizeImageViewController::floatValue(QString::fromUtf8(c.text)), c.value);
    }
    // A number too large for the type becomes infinity and one too small becomes 0; neither is
    // treated as an unreadable text, which would make the first one 0 as well.
    EXPECT_TRUE(std::isinf(ResizeImageViewController::floatValue("1e999")));
    EXPECT_EQ(ResizeImageViewController::floatValue("1e-999"), 0.0f);
}

// ---------------------------------------------------------------------------------------
// Adjust

struct AdjustHeard : AdjustImageDelegate {
    QList<std::array<float, 5>> values;
    // All five arguments are floats, so swapping two of them would still compile. They are stored
    // in the order in which they arrive, which has to be the order of the sliders array in the
    // test for Done.
    void modulateImage(float brightness, float saturation, float hue, float sharpness, float contrast) override
    {
        values.append({brightness, saturation, hue, sharpness, contrast});
    }
};

// Previews the test lets finish one by one, in any order: a run waits until the test releases
// its values (the workers may start the runs in any order, so runs are known by their values).
// Its picture is red at the run's brightness, so the preview shows whose values it holds.
QString key(const imaging::Adjustment& v)
{
    // Whole numbers are written without decimals, so brightness 120 with the rest neutral gives
    // "120/100/100/100/100". The worker and the test build their keys through this same function,
    // which is what lets them meet at the same gate.
    return QStringLiteral("%1/%2/%3/%4/%5").arg(v.brightness).arg(v.saturation).arg(v.hue).arg(v.sharpness).arg(v.contrast);
}
QString brightnessKey(int brightness) { return key({double(brightness), 100, 100, 100, 100}); }

struct HeldPreviews {
    // Guards the three members below, as the workers use them while the test's thread reads and
    // releases.
    QMutex mutex;
    std::map<QString, std::unique_ptr<QSemaphore>> gates;
    QStringList started;
    bool opened = false;

    // Whoever asks first, worker or test, creates the gate. A release that comes before the run
    // has started is therefore not lost: the semaphore keeps it until the run acquires it. Gates
    // are not removed, so the reference remains good after the lock is dropped, and the caller
    // waits on it without holding the mutex.
    QSemaphore& gate(const QString& values)
    {
        QMutexLocker lock(&mutex);
        std::unique_ptr<QSemaphore>& gate = gates[values];
        if (!gate)
            gate = std::make_unique<QSemaphore>(opened ? 1 : 0);
        return *gate;
    }
    // Called before the wait at the gate, so runs() also lists the runs that are still being held.
    void begin(const QString& values)
    {
        QMutexLocker lock(&mutex);
        started << values;
    }
    QStringList runs()
    {
        QMutexLocker lock(&mutex);
        return started;
    }
    // Takes no lock of its own: gate() locks the mutex, and locking it twice from one thread would
    // hang.
    void release(const QString& values) { gate(values).release(); }
    // The flag and the releases share one lock, so no run falls between them. A gate that exists
    // receives 16 permits, enough for several runs with the same values, and one created later
    // starts with a permit because opened is set.
    void releaseAll()
    {
        QMutexLocker lock(&mutex);
        opened = true;
        for (auto& [values, gate] : gates)
            gate->release(16);
    }
};

// A single opaque colour, so one pixel is enough to tell which run the picture came from. The
// level has to lie between 0 and 255, as the brightness values in these tests do.
QImage redAt(double level)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(int(level), 0, 0));
    return image;
}

class AdjustDialogTest : public DialogStackTest {
protected:
    void TearDown() override
    {
        // No worker is left waiting on a gate when the test ends.
        held->releaseAll();
        DialogStackTest::TearDown();
    }
    // With heldRuns the preview function is replaced by one that waits for the test; without it
    // the dialog computes real previews.
    AdjustImageViewController* open(bool heldRuns)
    {
        auto* dialog = new AdjustImageViewController;
        original = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
        // The red of 90 differs from the brightness values of the held runs, so the original
        // cannot be taken for one of their pictures.
        original.fill(qRgb(90, 120, 150));
        dialog->setM_image(original);
        dialog->setDelegate(&heard);
        // The lambda holds its own share of the gates, so a worker that is still waiting can use
        // them even after the dialog, or the fixture itself, has gone.
        if (heldRuns)
            dialog->setPreviewFunction([held = held](const QImage&, const imaging::Adjustment& values)
                                           -> std::expected<QImage, imaging::ImageError> {
                held->begin(key(values));
                held->gate(key(values)).acquire();
                return redAt(values.brightness);
            });
        show(dialog);
        return dialog;
    }
    // Sets the value and sends the event that a drag would send, which is what makes the dialog
    // consider a preview.
    static void move(ui::Slider* slider, float value)
    {
        slider->setValue(value);
        slider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    }
    static int shownRed(AdjustImageViewController* dialog)
    {
        return qRed(dialog->m_imageView()->image().bitmap().pixel(0, 0));
    }
    bool showsOriginal(AdjustImageViewController* dialog) const
    {
        return dialog->m_imageView()->image().bitmap() == original;
    }

    std::shared_ptr<HeldPreviews> held = std::make_shared<HeldPreviews>();
    QImage original;
    AdjustHeard heard;
};

TEST_F(AdjustDialogTest, NeutralValuesRunNothingAndDoneHandsOverTheSlidersValues)
{
    AdjustImageViewController* dialog = open(true);
    EXPECT_EQ(dialog->mbBarButtonReset()->title(), "Reset");
    // In the order of the delegate's arguments, so that chosen[i] below can be compared with the
    // value handed over at the same place.
    ui::Slider* sliders[] = {dialog->britnessSlider(), dialog->saturationSlider(), dialog->hueSlider(),
                             dialog->sharpnessSlider(), dialog->contrastSlider()};
    for (ui::Slider* slider : sliders) {
        EXPECT_FLOAT_EQ(slider->value(), 100);
        EXPECT_LE(slider->minimumValue(), 100);
        EXPECT_GE(slider->maximumValue(), 100);
    }
    EXPECT_TRUE(showsOriginal(dialog));
    // The event comes although the value is still 100. With all five sliders neutral the dialog
    // must not start a run or show the busy alert.
    move(dialog->contrastSlider(), 100);
    testsupport::processEvents();
    EXPECT_TRUE(held->runs().isEmpty());
    EXPECT_EQ(dialog->runsInFlight(), 0);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
    EXPECT_TRUE(showsOriginal(dialog));

    // Five different numbers, so that two values handed over in the wrong places would be noticed.
    // They are whole numbers, exact as floats, and can be compared for equality.
    const std::array<float, 5> chosen{120, 80, 150, 99, 110};
    for (size_t i = 0; i < chosen.size(); ++i)
        sliders[i]->setValue(chosen[i]);
    dialog->doneClicked();
    testsupport::processEvents();
    ASSERT_EQ(heard.values.size(), 1);
    EXPECT_EQ(heard.values[0], chosen) << "the sliders' values, not those of a preview";
    EXPECT_EQ(nav->topViewController(), editor);

    heard.values.clear();
    dialog = open(true);
    move(dialog->hueSlider(), 130);
    // May come before the worker has reached its gate; the permit waits there. The test then lets
    // the run end, so that cancelling is tried after a preview has been shown.
    held->release(key({100, 100, 130, 100, 100}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runsInFlight() == 0; }));
    dialog->cancelClicked();
    testsupport::processEvents();
    EXPECT_TRUE(heard.values.isEmpty());
    EXPECT_EQ(nav->topViewController(), editor);
}

TEST_F(AdjustDialogTest, AChangeShowsThePreviewOfTheAdjustment)
{
    AdjustImageViewController* dialog = open(false);
    move(dialog->britnessSlider(), 150);
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runsInFlight() == 0; }));
    // The same function and the same values as the dialog's own run, so the pictures have to match
    // pixel by pixel. Both are brought to one format first, since images of different formats do
    // not compare as equal.
    const QImage expected = imaging::adjust(original, dialog->values()).value();
    EXPECT_FALSE(showsOriginal(dialog));
    EXPECT_EQ(dialog->m_imageView()->image().bitmap().convertToFormat(QImage::Format_ARGB32),
              expected.convertToFormat(QImage::Format_ARGB32));
    // The comparison above would also pass if the adjustment did too little in both places. This
    // checks the direction: the red has to rise above the original 90.
    EXPECT_GT(qRed(dialog->m_imageView()->image().bitmap().pixel(8, 8)), 90);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty()) << "the busy alert goes with the run";

    // Back at 100: the picture itself at once.
    move(dialog->britnessSlider(), 100);
    EXPECT_TRUE(showsOriginal(dialog));
}

TEST_F(AdjustDialogTest, APreviewOlderThanTheOneShownIsDroppedAndWaitingChangesCoalesce)
{
    AdjustImageViewController* dialog = open(true);
    move(dialog->britnessSlider(), 110);
    move(dialog->britnessSlider(), 120);
    // Waits for the number of runs and not for their order, as either worker may start first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->runs().size() == 2; }));
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Processing"});

    // Two more changes while both places are taken: only the last is previewed, later.
    move(dialog->britnessSlider(), 130);
    move(dialog->britnessSlider(), 140);
    EXPECT_EQ(dialog->runsInFlight(), AdjustImageViewController::kMaximumRunsInFlight);
    // Gives a third run the chance to start by mistake before the count is checked.
    testsupport::processEvents();
    EXPECT_EQ(held->runs().size(), 2);

    // The newer run finishes first and is shown; the waiting values take its place.
    held->release(brightnessKey(120));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownRed(dialog) == 120; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->runs().size() == 3; }));
    // The values for 130 were overwritten by 140 while both places were taken, so no run for 130
    // exists.
    EXPECT_EQ(held->runs().last(), brightnessKey(140));

    // The older one comes last and is not shown.
    held->release(brightnessKey(110));
    // Only the run for 140 is left now. The older result has come in and been counted as finished,
    // but the picture stays at 120, and the busy alert stays as long as a run is out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runsInFlight() == 1; }));
    testsupport::processEvents();
    EXPECT_EQ(shownRed(dialog), 120);
    EXPECT_EQ(librarytest::alertTitles(), QStringList{"Processing"});

    held->release(brightnessKey(140));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runsInFlight() == 0; }));
    EXPECT_EQ(shownRed(dialog), 140);
    // Four changes made three runs: 110, 120 and 140.
    EXPECT_EQ(held->runs().size(), 3);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());

    // Reset while a run is out: the picture at once, and the run's result never shows.
    move(dialog->contrastSlider(), 150);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->runs().size() == 4; }));
    // The alert goes at once, although the run cannot be stopped and stays counted in runsInFlight
    // until it ends.
    dialog->resetClicked();
    EXPECT_TRUE(showsOriginal(dialog));
    EXPECT_FLOAT_EQ(dialog->contrastSlider()->value(), 100);
    EXPECT_FLOAT_EQ(dialog->britnessSlider()->value(), 100);
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
    // The brightness was still 140 when the contrast moved, so the run's key holds both values.
    held->release(key({140, 100, 100, 100, 150}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->runsInFlight() == 0; }));
    testsupport::processEvents();
    EXPECT_TRUE(showsOriginal(dialog));

    // A dialog that goes with a run out takes its alert along and hears nothing after.
    QPointer<AdjustImageViewController> leaving = dialog;
    // After the reset the other sliders are back at 100, so only the hue differs in the key
    // released below.
    move(dialog->hueSlider(), 60);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held->runs().size() == 5; }));
    dialog->cancelClicked();
    testsupport::processEvents();
    ASSERT_TRUE(leaving.isNull());
    // Released only after the dialog has been deleted, so that the result arrives with nobody to
    // receive it. The dialog can no longer be asked for its runs, so the test just runs the events
    // and checks that no alert appears and the editor stays on top.
    held->release(key({100, 100, 60, 100, 100}));
    testsupport::processEvents();
    EXPECT_TRUE(librarytest::alertsOnScreen().isEmpty());
    EXPECT_EQ(nav->topViewController(), editor);
}

} // namespace
