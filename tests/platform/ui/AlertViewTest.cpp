/*
 * Drives alerts and action sheets through taps, typed text and direct dismissals, and checks
 * button numbering, layout and the order in which delegates are told. Two recording delegates turn
 * each callback into text such as "clicked 1", so a whole exchange is compared as one list. The
 * fixture makes animations instant and shows a window of 320 by 480, which gives the layout checks
 * fixed numbers. Alerts and sheets that should delete themselves are held by QPointer, which turns
 * null once they are gone; that happens only after events have run.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"

#include "support/Touch.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

using ui::ActionSheet;
using ui::AlertButton;
using ui::AlertView;

namespace {

class AlertRecorder : public ui::AlertViewDelegate {
public:
    QStringList events;
    QString fieldText;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override
    {
        events << QStringLiteral("clicked %1").arg(index);
        // The text is copied during the click, while the alert and its field still exist. An alert
        // without a text field under tag 10 leaves fieldText as it was.
        if (auto* field = qobject_cast<ui::TextField*>(alert.viewWithTag(10)))
            fieldText = field->text();
    }
    void willPresentAlertView(AlertView&) override { events << "willPresent"; }
    void didPresentAlertView(AlertView&) override { events << "didPresent"; }
    void alertViewWillDismissWithButtonIndex(AlertView&, int index) override
    {
        events << QStringLiteral("willDismiss %1").arg(index);
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, int index) override
    {
        events << QStringLiteral("didDismiss %1").arg(index);
    }
};

class SheetRecorder : public ui::ActionSheetDelegate {
public:
    QStringList events;
    void actionSheetClickedButtonAtIndex(ActionSheet&, int index) override { events << QStringLiteral("clicked %1").arg(index); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet&, int index) override
    {
        events << QStringLiteral("willDismiss %1").arg(index);
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override
    {
        events << QStringLiteral("didDismiss %1").arg(index);
    }
};

// A template because alerts and sheets both offer subviews(). Only direct subviews are searched,
// the first match wins, and a missing title gives null, so callers that use the result unchecked
// rely on the button being there.
template <typename Panel>
AlertButton* button(Panel* panel, const QString& title)
{
    for (ui::View* v : panel->subviews())
        if (ui::isAlertButton(v) && static_cast<AlertButton*>(v)->title() == title)
            return static_cast<AlertButton*>(v);
    return nullptr;
}

class AlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This setting is static and so applies to every view in the program; TearDown switches it
        // back so that later tests do not inherit it.
        ui::View::setAnimationsInstant(true);
        window.resize(320, 480);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override { ui::View::setAnimationsInstant(false); }

    QWidget window;
};

} // namespace

TEST_F(AlertViewTest, TypedTextReachesTheDelegateThroughTheTaggedField)
{
    AlertRecorder recorder;
    QPointer<AlertView> alert = new AlertView("Box.net Password", "Enter the password", &recorder, "Cancel", {"OK"});
    // Cancel takes index 0 when it is given, so the other buttons start at 1.
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    auto* field = new ui::TextField(ui::RectMake(16, 83, 252, 25));
    // The tag is the only link between this field and the recorder, which looks it up by the same
    // number.
    field->setTag(10);
    field->setSecureTextEntry(true);
    alert->addSubview(field);
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    testsupport::processEvents();
    EXPECT_EQ(recorder.events, (QStringList{"willPresent", "didPresent"}));

    testsupport::typeText(field->findChild<QLineEdit*>(), "s3cret");
    AlertButton* ok = button(alert.data(), "OK");
    AlertButton* cancel = button(alert.data(), "Cancel");
    ASSERT_TRUE(ok && cancel);
    // Two buttons share one row, Cancel on the left.
    EXPECT_EQ(ok->frame().y(), cancel->frame().y());
    EXPECT_LT(cancel->frame().x(), ok->frame().x());

    testsupport::tap(ok);
    EXPECT_EQ(recorder.fieldText, "s3cret");
    // mid(2) skips the two present events. The click is reported before either dismissal event, so
    // a delegate can still read the alert's fields.
    EXPECT_EQ(recorder.events.mid(2), (QStringList{"clicked 1", "willDismiss 1", "didDismiss 1"}));
    // The alert may be hidden or already deleted here, and both are accepted; after the next round
    // of events it must be gone.
    EXPECT_TRUE(!alert || !alert->isVisible());
    testsupport::processEvents();
    EXPECT_FALSE(alert) << "a dismissed alert deletes itself";
    EXPECT_TRUE(window.findChildren<ui::View*>().isEmpty()) << "the dimming went with it";
}

TEST_F(AlertViewTest, CancelIsIndexZeroOnlyWhenGivenAndStacksBelowTheOthers)
{
    // Without a cancel title no index is kept free: "A" gets 0, cancel is -1, and a button added
    // later goes to the end as 1.
    AlertView plain(QString(), "Done", nullptr, QString(), {"A"});
    EXPECT_EQ(plain.cancelButtonIndex(), -1);
    EXPECT_EQ(plain.firstOtherButtonIndex(), 0);
    EXPECT_EQ(plain.addButtonWithTitle("B"), 1);
    EXPECT_EQ(plain.numberOfButtons(), 2);
    // With no buttons at all there is no first other button either, so the answer is -1 and not 0.
    EXPECT_EQ(AlertView("t", "m", nullptr, QString(), {}).firstOtherButtonIndex(), -1);

    AlertRecorder recorder;
    QPointer<AlertView> alert = new AlertView("Choose", QString(), &recorder, "Cancel", {"One", "Two"});
    alert->show();
    AlertButton* one = button(alert.data(), "One");
    AlertButton* two = button(alert.data(), "Two");
    AlertButton* cancel = button(alert.data(), "Cancel");
    // Three buttons are stacked, not set in a row. Cancel is drawn lowest but keeps index 0, so
    // position on screen and index must not be confused.
    EXPECT_LT(one->frame().y(), two->frame().y());
    EXPECT_LT(two->frame().y(), cancel->frame().y());
    EXPECT_EQ(cancel->buttonIndex(), 0);
    testsupport::tap(cancel);
    // Place 0 holds willPresent. No events are run between show() and the tap, so didPresent has
    // not come in between and the click stands at place 1.
    EXPECT_EQ(recorder.events.mid(1, 3), (QStringList{"clicked 0", "willDismiss 0", "didDismiss 0"}));
}

TEST_F(AlertViewTest, DismissWithMinusOneReportsNoButton)
{
    AlertRecorder recorder;
    QPointer<AlertView> alert = new AlertView("Busy", "Please wait...", &recorder, "Cancel");
    alert->show();
    testsupport::processEvents();
    recorder.events.clear();
    // -1 stands for no button: both dismissal events carry it, and no click is reported.
    alert->dismissWithClickedButtonIndex(-1, false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(recorder.events, (QStringList{"willDismiss -1", "didDismiss -1"}));
    // The alert still exists because no events have run since it was dismissed. A second dismissal
    // must be ignored, so the count stays at 2.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(recorder.events.size(), 2);
}

TEST_F(AlertViewTest, GrowsDownwardWithTitleOnTopAndStaysCentredOverTheDimmedWindow)
{
    QPointer<AlertView> alert = new AlertView("Uploading", "Please wait...", nullptr, "Cancel");
    alert->show();
    auto* overlay = alert->parentWidget();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->window(), &window);
    EXPECT_EQ(overlay->geometry(), window.rect());
    const ui::Rect before = alert->bounds();
    EXPECT_EQ(before.width(), 284);
    // The middle of the 320 by 480 window is (160, 240); half a unit of slack allows for rounding
    // when the alert's size is odd.
    EXPECT_NEAR(alert->frame().center().x(), 160, 0.5);
    EXPECT_NEAR(alert->frame().center().y(), 240, 0.5);

    AlertButton* cancel = button(alert.data(), "Cancel");
    const ui::Rect buttonBefore = cancel->frame();
    const QImage topBefore = alert->renderedImage().copy(0, 0, 284, 40);
    cancel->setFrame(buttonBefore.translated(0, 90));
    // Growing the bounds keeps the centre, so 90 more in height moves the top edge up by 45 and
    // the bottom edge down by 45. The button must stay where it was just put and not be laid out
    // again.
    alert->setBounds(ui::Rect(before.topLeft(), ui::Size(before.width(), before.height() + 90)));
    EXPECT_EQ(alert->bounds().height(), before.height() + 90);
    EXPECT_EQ(cancel->frame(), buttonBefore.translated(0, 90));
    EXPECT_NEAR(alert->frame().center().y(), 240, 0.5);
    // The image is in the alert's own coordinates, so its first 40 rows match only if the title is
    // drawn from the top edge and not centred in the new height.
    EXPECT_EQ(alert->renderedImage().copy(0, 0, 284, 40), topBefore) << "title stays at the top";

    // The window grows: the dimming follows and the alert stays in the middle.
    window.resize(480, 320);
    testsupport::processEvents();
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_NEAR(alert->frame().center().x(), 240, 0.5);
    alert->dismissWithClickedButtonIndex(-1, false);
}

// A path or an address longer than the panel is wide is broken over lines, all of it shown:
// two that differ only at their ends draw differently, and the alert is as much taller as
// the lines take. The same holds for a message set while the alert shows.
TEST_F(AlertViewTest, LongPathsAndAddressesWrapWhole)
{
    // With "later" set the alert is shown with no message first, so the new text has to cause a
    // fresh layout of an alert already on screen.
    const auto shown = [](const QString& message, bool later) {
        auto* alert = new AlertView("Set Aside", later ? QString() : message, nullptr, "OK");
        alert->show();
        if (later)
            alert->setMessage(message);
        testsupport::processEvents();
        return alert;
    };
    const QString dir = QStringLiteral("/home/someone/.local/share/Tessadrive/Documents/Set Aside/2026-12-17/");
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "set while shown" : "given at the start");
        QPointer<AlertView> shortOne = shown(QStringLiteral("Kept."), later);
        // Read before the dismissal, after which the alert may delete itself.
        const double shortHeight = shortOne->bounds().height();
        shortOne->dismissWithClickedButtonIndex(-1, false);
        // The two names differ only in the letter before ".txt", so the images can differ only if
        // the very end of the path is drawn.
        QPointer<AlertView> a = shown(dir + QStringLiteral("quarterly-report-final-a.txt"), later);
        QPointer<AlertView> b = shown(dir + QStringLiteral("quarterly-report-final-b.txt"), later);
        // "Kept." fits on one line; at 18 a line, more than 36 extra means at least two further
        // lines.
        EXPECT_GT(a->bounds().height(), shortHeight + 2 * 18) << "three lines or more";
        EXPECT_NE(a->renderedImage(), b->renderedImage()) << "the file's name shows, to its end";
        AlertButton* ok = button(a.data(), "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_LE(ok->frame().bottom(), a->bounds().bottom()) << "the button moves down with the text";
        a->dismissWithClickedButtonIndex(-1, false);
        b->dismissWithClickedButtonIndex(-1, false);
    }
}

TEST_F(AlertViewTest, WithoutAnyWindowTheAlertBringsItsOwn)
{
    window.hide();
    QPointer<AlertView> alert = new AlertView("Alone", QString(), nullptr, "OK");
    alert->show();
    // Held by its own QPointer, because the window the alert brought must disappear together with
    // it.
    QPointer<QWidget> own = alert->window();
    ASSERT_NE(own, &window);
    EXPECT_TRUE(own->isVisible());
    testsupport::tap(button(alert.data(), "OK"));
    testsupport::processEvents();
    EXPECT_FALSE(alert);
    EXPECT_FALSE(own);
}

TEST_F(AlertViewTest, ActionSheetIndexesDestructiveFirstAndCancelLast)
{
    SheetRecorder recorder;
    auto* host = new ui::View(ui::RectMake(0, 0, 320, 480), &window);
    QPointer<ActionSheet> sheet = new ActionSheet("Share", &recorder, "Cancel", "Delete", {"Mail", "Print"});
    // The numbering runs Delete 0, Mail 1, Print 2, Cancel 3. Unlike in an alert, cancel comes
    // last here.
    EXPECT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Print");
    ActionSheet noExtras(QString(), nullptr, QString(), QString(), {"Only"});
    EXPECT_EQ(noExtras.cancelButtonIndex(), -1);
    EXPECT_EQ(noExtras.destructiveButtonIndex(), -1);

    sheet->showInView(host);
    ASSERT_TRUE(sheet->isVisible());
    // Shown in a view, the sheet sits on the host's lower edge and takes its full width.
    EXPECT_EQ(sheet->frame().bottom(), 480);
    EXPECT_EQ(sheet->frame().width(), 320);
    EXPECT_GT(button(sheet.data(), "Cancel")->frame().y(), button(sheet.data(), "Print")->frame().y());
    testsupport::tap(button(sheet.data(), "Print"));
    EXPECT_EQ(recorder.events, (QStringList{"clicked 2", "willDismiss 2", "didDismiss 2"}));
    testsupport::processEvents();
    EXPECT_FALSE(sheet);
}

TEST_F(AlertViewTest, ActionSheetNextToARectCancelsOnATapBesideIt)
{
    SheetRecorder recorder;
    auto* host = new ui::View(ui::RectMake(0, 0, 320, 480), &window);
    QPointer<ActionSheet> sheet = new ActionSheet(QString(), &recorder, "Cancel", QString(), {"Camera", "Library"});
    sheet->showFromRect(ui::RectMake(200, 40, 40, 30), host, true);
    EXPECT_TRUE(button(sheet.data(), "Cancel")->isHidden());
    // The rectangle starts at y 40 and is 30 high, so a sheet placed under it begins at 70 or
    // lower.
    EXPECT_GE(sheet->frame().top(), 70);
    auto* overlay = sheet->parentWidget();
    // The point is at the lower left, far from the rectangle, and hits the layer around the sheet.
    // With Cancel hidden, such a tap takes its place and reports its index: Camera 0, Library 1,
    // Cancel 2.
    testsupport::tap(overlay, QPoint(10, 470));
    EXPECT_EQ(recorder.events, (QStringList{"clicked 2", "willDismiss 2", "didDismiss 2"}));

    QPointer<ActionSheet> again = new ActionSheet(QString(), &recorder, "Cancel", QString(), {"Camera"});
    again->showInView(host);
    again->dismissWithClickedButtonIndex(-1, true);
    // The recorder still holds the first sheet's three events, which mid(3) skips. Although the
    // dismissal is asked to be animated, both events are there at once because animations are
    // instant.
    EXPECT_EQ(recorder.events.mid(3), (QStringList{"willDismiss -1", "didDismiss -1"}));
}

// The shared busy alert can outlive the screen that asked for it: its dismissal must then
// reach no one instead of the gone screen.
TEST_F(AlertViewTest, ADelegateThatGoesIsTakenOffTheAlertsThatNameIt)
{
    auto* alert = new AlertView("Busy", "Please wait...", nullptr, "Cancel");
    alert->setParent(&window);
    auto recorder = std::make_unique<AlertRecorder>();
    alert->setDelegate(recorder.get());
    alert->show();
    // Destroying the delegate must clear the alert's pointer to it, so whoever changes either
    // class has to keep them informed of each other.
    recorder.reset();
    EXPECT_EQ(alert->delegate(), nullptr);
    alert->dismissWithClickedButtonIndex(-1, false); // would reach freed memory before
    // No events have run since the dismissal, so the alert has not deleted itself yet. Deleting it
    // here is valid, and Qt drops any deferred deletion still queued for it.
    delete alert;
}
