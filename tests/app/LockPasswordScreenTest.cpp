// The lock settings screen, pushed as the Actions screen pushes it, driven through its switch,
// fields, picker and toolbar buttons; what it stores is read back from the settings and the
// credential store.
#include "app/LockPasswordViewController.h"

#include "LaunchFixture.h"
#include "Pixels.h"
#include "ScreenWindow.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysLock.h"
#include "core/SettingsKeysSharing.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/Touch.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Reads the raw bytes from disk on every call, so a check sees what has been written so far rather
// than what the settings object holds in memory. A file that cannot be opened gives an empty
// array, in which no password is found.
QByteArray settingsFile()
{
    QFile f(foundation::preferencesDirectory() + "/Tessadrive.json");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString storedPassword() { return RegisteredSettings::secretForKey(SettingsKeys::LockPassword); }

// Each test calls open() at least once before using the helpers, because they work through the nav
// and screen pointers that open() fills in. Values a test wants the screen to start from are
// written before that call.
class LockPasswordScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pushes, pops and alerts then finish without a timed transition, so one processEvents()
        // after an action is enough before checking the result. The setting is static, which is
        // why TearDown turns it off again.
        ui::View::setAnimationsInstant(true);
        RegisteredSettings::registerDefaults();
    }
    void TearDown() override
    {
        // Some tests end with an alert still up on purpose, so whatever remains is dismissed
        // before the window goes. The index -1 stands for no button.
        for (ui::AlertView* alert : alerts())
            alert->dismissWithClickedButtonIndex(-1, false);
        window.reset();
        testsupport::processEvents();
        ui::View::setAnimationsInstant(false);
    }

    // Builds a new window and pushes the screen onto it, so a second call within a test shows what
    // a later visit loads from the stores. The move into window destroys the previous window, and
    // widget pointers taken before the call must not be used after it. The cast gives null if
    // something other than the lock screen is on top; that is an EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    LockPasswordViewController& open()
    {
        screentest::ScreenWindow stack = screentest::makeScreenWindow();
        window = std::move(stack.window);
        root = stack.root;
        nav = stack.nav;
        LockButtonPressed(*nav);
        testsupport::processEvents();
        screen = qobject_cast<LockPasswordViewController*>(nav->topViewController());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    static QList<ui::AlertView*> alerts() { return launchtest::alertsOnScreen(); }

    // Taps only when the state differs, since a tap toggles: asking for on when the switch is
    // already on would otherwise turn it off. The ASSERT ends this helper alone, not the test that
    // called it.
    void setSwitch(bool on)
    {
        if (screen->m_lockSwitch()->isOn() != on)
            testsupport::tap(screen->m_lockSwitch());
        ASSERT_EQ(screen->m_lockSwitch()->isOn(), on);
    }

    void fill(const QString& password, const QString& confirm, const QString& hint)
    {
        screen->m_lockPassword()->setText(password);
        screen->m_lockConfirmPassword()->setText(confirm);
        screen->m_lockHint()->setText(hint);
    }

    // Goes through the toolbar button, so the button's wiring to the done action is covered too.
    // The events are processed so that a pop or an alert has happened before the caller looks.
    void tapDone()
    {
        screen->doneButton()->trigger();
        testsupport::processEvents();
    }

    // False once the screen has been popped, even if it has been deleted by then: screen reads as
    // null while the navigation controller has another controller on top.
    bool stillShown() { return nav->topViewController() == screen.data(); }

    // The six views belonging to the lock must be shown or hidden together. A mixture, such as 4
    // of 6, fails the test here and returns false.
    bool lockFieldsShown()
    {
        const QList<ui::View*> views{screen->m_lockPassword(), screen->m_lockConfirmPassword(), screen->m_lockHint(),
                                     screen->accuracyPicker(), screen->lockForLabel(), screen->afterLabel()};
        const int shown = int(std::count_if(views.begin(), views.end(), [](ui::View* v) { return !v->isHidden(); }));
        EXPECT_TRUE(shown == 0 || shown == views.size()) << shown << " of the lock's views shown";
        return shown == views.size();
    }

    std::unique_ptr<ui::Window> window;
    ui::ViewController* root = nullptr;
    // Not owned here; it belongs to the screen stack made by the latest open().
    ui::NavigationController* nav = nullptr;
    // A QPointer because Done and Back may delete the screen; it then turns null instead of
    // dangling.
    QPointer<LockPasswordViewController> screen;
};

TEST_F(LockPasswordScreenTest, DefaultsShowTheLockOffAndThePickerOnFiveAttemptsAndTwoMinutes)
{
    open();
    EXPECT_FALSE(screen->m_lockSwitch()->isOn());
    EXPECT_FALSE(lockFieldsShown());
    EXPECT_EQ(screen->lbTitle()->text(), "Lock");
    EXPECT_EQ(screen->mbBarButtonBack()->title(), "Back");
    EXPECT_EQ(screen->m_lockPassword()->placeholder(), "<Password>");
    EXPECT_EQ(screen->m_lockConfirmPassword()->placeholder(), "<Confirm Password>");
    EXPECT_EQ(screen->m_lockHint()->placeholder(), "<Password Hint>");
    EXPECT_TRUE(screen->m_lockPassword()->isSecureTextEntry());
    EXPECT_TRUE(screen->m_lockConfirmPassword()->isSecureTextEntry());
    EXPECT_FALSE(screen->m_lockHint()->isSecureTextEntry());
    EXPECT_EQ(screen->lockForLabel()->text(), "Lock for:");
    EXPECT_EQ(screen->afterLabel()->text(), "After:");

    ui::PickerView& picker = *screen->accuracyPicker();
    ASSERT_EQ(picker.numberOfComponents(), 2);
    ASSERT_EQ(picker.numberOfRowsInComponent(0), 12);
    ASSERT_EQ(picker.numberOfRowsInComponent(1), 11);
    EXPECT_EQ(screen->pickerViewTitleForRow(picker, 0, 0), "3 attempts");
    EXPECT_EQ(screen->pickerViewTitleForRow(picker, 11, 0), "30 attempts");
    EXPECT_EQ(screen->pickerViewTitleForRow(picker, 0, 1), "1 minute");
    EXPECT_EQ(screen->pickerViewTitleForRow(picker, 10, 1), "60 minutes");
    EXPECT_EQ(screen->attemptPickerItems().at(8).accuracyValue(), 15);
    EXPECT_EQ(screen->delayPickerItems().at(3).accuracyValue(), 5);
    // Rows count from 0 and hold values that are not evenly spaced: attempts start at 3, so row 2
    // is five attempts, and row 1 of the delays is two minutes.
    EXPECT_EQ(picker.selectedRowInComponent(0), 2);
    EXPECT_EQ(picker.selectedRowInComponent(1), 1);

    setSwitch(true);
    EXPECT_TRUE(lockFieldsShown());
    setSwitch(false);
    EXPECT_FALSE(lockFieldsShown());
    EXPECT_FALSE(defaults().boolForKey(SettingsKeys::IsLockEnabled)) << "the switch alone stores nothing";
}

TEST_F(LockPasswordScreenTest, DoneRefusesAnEmptyOrUnmatchedPasswordAndStoresNothing)
{
    struct Case {
        QString password, confirm, alertTitle;
    };
    // The first field is tested for emptiness before the two are compared, so an empty pair is
    // refused although it matches, and an empty first field gives the same alert whatever the
    // second holds. The comparison is exact: a difference in case or a trailing space counts as a
    // mismatch.
    const Case cases[] = {
        {"", "", "Password is empty!"},
        {"", "typed", "Password is empty!"},
        {"Secret", "secret", "Password does not match!"},
        {"Secret", "Secret ", "Password does not match!"},
        {"Secret", "", "Password does not match!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.password + " / " + c.confirm).toStdString());
        open();
        setSwitch(true);
        fill(c.password, c.confirm, "hint");
        tapDone();
        const QList<ui::AlertView*> shown = alerts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first()->title(), c.alertTitle);
        EXPECT_EQ(shown.first()->buttonTitleAtIndex(0), "OK");
        // Dismissed within the loop so that the next case again finds exactly one alert.
        shown.first()->dismissWithClickedButtonIndex(0, false);
        testsupport::processEvents();
        EXPECT_TRUE(stillShown());
        EXPECT_EQ(screen->m_lockPassword()->text(), c.password) << "what was typed stays";
        EXPECT_EQ(screen->m_lockConfirmPassword()->text(), c.confirm);
        EXPECT_FALSE(defaults().boolForKey(SettingsKeys::IsLockEnabled));
        EXPECT_EQ(storedPassword(), "");
        EXPECT_EQ(defaults().stringForKey(SettingsKeys::LockHints), "");
    }
}

TEST_F(LockPasswordScreenTest, DoneWithMatchingPasswordsStoresTheLockAndCloses)
{
    open();
    setSwitch(true);
    fill("Tr0ub4dor", "Tr0ub4dor", "");
    tapDone();
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(stillShown());
    EXPECT_TRUE(defaults().boolForKey(SettingsKeys::IsLockEnabled));
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::LockHints), "") << "an empty hint is allowed";
    // Asks the keychain directly instead of going through RegisteredSettings, which shows where
    // the password really ended up.
    EXPECT_EQ(keychain::Keychain::shared().stringForKey(SettingsKeys::LockPassword).value(), QString("Tr0ub4dor"));
    EXPECT_FALSE(settingsFile().contains("Tr0ub4dor")) << "the password never goes to the settings file";

    // Opened again, both fields show the stored password: Done without edits keeps all.
    defaults().setString("my hint", SettingsKeys::LockHints);
    open();
    EXPECT_TRUE(screen->m_lockSwitch()->isOn());
    EXPECT_TRUE(lockFieldsShown());
    EXPECT_EQ(screen->m_lockPassword()->text(), "Tr0ub4dor");
    EXPECT_EQ(screen->m_lockConfirmPassword()->text(), "Tr0ub4dor");
    EXPECT_EQ(screen->m_lockHint()->text(), "my hint");
    tapDone();
    EXPECT_FALSE(stillShown());
    EXPECT_EQ(storedPassword(), "Tr0ub4dor");
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::LockHints), "my hint");

    // Off clears the password and the hint whatever the fields hold; the picker's values stay.
    defaults().setInteger(9, SettingsKeys::LockAttempts);
    open();
    // The two passwords differ on purpose: with the switch off, Done must neither compare them nor
    // raise an alert.
    fill("other", "different", "x");
    setSwitch(false);
    tapDone();
    EXPECT_FALSE(stillShown());
    EXPECT_FALSE(defaults().boolForKey(SettingsKeys::IsLockEnabled));
    EXPECT_EQ(storedPassword(), "");
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::LockHints), "");
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::LockAttempts), 9);
}

TEST_F(LockPasswordScreenTest, BackStoresNothingButThePickersChoices)
{
    open();
    setSwitch(true);
    fill("abc", "abc", "hint");
    ui::PickerView& picker = *screen->accuracyPicker();
    // Calls the picker's delegate method directly, as if the user had stopped the wheel on that
    // row. The choice is stored at once, not on Done, which is why Back does not undo it: row 9 of
    // the attempts is 20 and row 10 of the delays is 60.
    screen->pickerViewDidSelectRow(picker, 9, 0);
    screen->pickerViewDidSelectRow(picker, 10, 1);
    screen->mbBarButtonBack()->trigger();
    testsupport::processEvents();
    EXPECT_FALSE(stillShown());
    EXPECT_FALSE(defaults().boolForKey(SettingsKeys::IsLockEnabled));
    EXPECT_EQ(storedPassword(), "");
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::LockAttempts), 20);
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::LockTimeout), 60);
}

TEST_F(LockPasswordScreenTest, AStoredValueNoRowHasSelectsNothingAndStays)
{
    // Four minutes has no row, while 30 attempts is the last one, row 11, so one component falls
    // back to its first row and the other finds its match.
    defaults().setInteger(4, SettingsKeys::LockTimeout);
    defaults().setInteger(30, SettingsKeys::LockAttempts);
    open();
    EXPECT_EQ(screen->accuracyPicker()->selectedRowInComponent(1), 0) << "the first row, \"1 minute\"";
    EXPECT_EQ(screen->accuracyPicker()->selectedRowInComponent(0), 11);
    // Showing row 0 must not write its value back: the stored 4 stays until the user picks a row.
    EXPECT_EQ(defaults().integerForKey(SettingsKeys::LockTimeout), 4);
}

TEST_F(LockPasswordScreenTest, ACredentialStoreThatRefusesIsToldAndNothingIsLost)
{
    // A credential file that is a link is refused by the store.
    foundation::resetSharedState();
    const QString credentials = foundation::preferencesDirectory() + "/Credentials.json";
    // The directory has to exist before a link can be created in it.
    QDir().mkpath(foundation::preferencesDirectory());
    // The second argument is the link's own name and the first is its target, which is never
    // created. The link must be in place before Done tries to save the password.
    ASSERT_TRUE(QFile::link(testsupport::currentHome() + "/elsewhere.json", credentials));
    // Registered again because the call in SetUp came before the shared state was reset.
    RegisteredSettings::registerDefaults();
    open();
    setSwitch(true);
    fill("pw", "pw", "hint");
    tapDone();
    const QList<ui::AlertView*> shown = alerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->message().contains("link")) << shown.first()->message().toStdString();
    EXPECT_TRUE(stillShown());
    EXPECT_EQ(screen->m_lockPassword()->text(), "pw");
    // The password has to be stored before the lock is enabled; the other way round, a refused
    // write would leave a lock that no password opens.
    EXPECT_FALSE(defaults().boolForKey(SettingsKeys::IsLockEnabled)) << "no lock without its password";
    EXPECT_EQ(defaults().stringForKey(SettingsKeys::LockHints), "");
    // Searched with its JSON quotes, so that the two letters inside some longer word do not count.
    EXPECT_FALSE(settingsFile().contains("\"pw\""));
}

TEST_F(LockPasswordScreenTest, ReturnOnlyHidesTheKeyboard)
{
    open();
    setSwitch(true);
    for (ui::TextField* field : {screen->m_lockPassword(), screen->m_lockConfirmPassword(), screen->m_lockHint()}) {
        // The key press goes to whichever widget has the focus, so the field must have taken it
        // first.
        ASSERT_TRUE(field->becomeFirstResponder());
        testsupport::pressKey(QApplication::focusWidget(), Qt::Key_Return);
        testsupport::processEvents();
        EXPECT_FALSE(field->isEditing());
        // Return must not move on to the next field either, so all three are checked after each
        // press.
        EXPECT_FALSE(screen->m_lockPassword()->isEditing() || screen->m_lockConfirmPassword()->isEditing()
                     || screen->m_lockHint()->isEditing());
    }
    EXPECT_TRUE(stillShown());
}

TEST_F(LockPasswordScreenTest, TheFieldsStandInARowInLandscapeAndInAColumnInPortrait)
{
    open();
    setSwitch(true);
    // A lambda so that the frames are read afresh after every turn.
    const auto frames = [&] {
        return QList<QRectF>{screen->m_lockPassword()->frame(), screen->m_lockConfirmPassword()->frame(),
                             screen->m_lockHint()->frame()};
    };
    // Each field is 144 wide and centred in a 320 wide window, (320 - 144) / 2 = 88, with rows 50
    // apart. The extra parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(frames(), (QList<QRectF>{{88, 67, 144, 31}, {88, 117, 144, 31}, {88, 167, 144, 31}}));
    for (auto side : {ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::LandscapeRight}) {
        ASSERT_TRUE(window->rotate(side));
        // The fields now share one y and step by 156, their width of 144 plus a gap of 12; the
        // last ends at 323 + 144 = 467.
        EXPECT_EQ(frames(), (QList<QRectF>{{11, 48, 144, 31}, {167, 48, 144, 31}, {323, 48, 144, 31}}));
        // Nothing else runs off the turned screen.
        const QRectF content = screen->view()->rect();
        EXPECT_TRUE(content.contains(screen->accuracyPicker()->frame()));
        // Turned back each time, so both landscape sides are entered from portrait and the column
        // is shown to return.
        ASSERT_TRUE(window->rotate(ui::InterfaceOrientation::Portrait));
        EXPECT_EQ(frames(), (QList<QRectF>{{88, 67, 144, 31}, {88, 117, 144, 31}, {88, 167, 144, 31}}));
    }
}

TEST_F(LockPasswordScreenTest, ScreenshotOfTheSettingsIsDrawn)
{
    defaults().setBool(true, SettingsKeys::IsLockEnabled);
    ASSERT_TRUE(RegisteredSettings::setSecret("secret", SettingsKeys::LockPassword));
    defaults().setString("The usual one", SettingsKeys::LockHints);
    open();
    testsupport::processEvents();
    // RGB32 gives every pixel a full alpha, so colours can be compared directly with qRgb values.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QDir::currentPath() + "/screenshot-lock-settings.png");
    // The areas below are in widget coordinates, which match image pixels only when the grab has
    // the window's own size.
    ASSERT_EQ(shot.size(), QSize(320, 480));
    const auto count = [&](const QRect& area, const std::function<bool(QRgb)>& test) {
        return pixeltest::pixelsIn(shot, area, test);
    };
    const auto inWindow = [&](ui::View* v) { return QRect(v->mapTo(window.get(), QPoint(0, 0)), v->size()); };
    // The three channels together stay below 300: a grey of 99 sums to 297 and counts, a grey of
    // 100 does not.
    const auto dark = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c) < 300; };
    // The hint's text in its field, the picker's row texts, the captions.
    EXPECT_GT(count(inWindow(screen->m_lockHint()).adjusted(4, 4, -4, -4), dark), 30);
    EXPECT_GT(count(inWindow(screen->accuracyPicker()), dark), 300);
    EXPECT_GT(count(inWindow(screen->lockForLabel()), dark), 20);
    // The toolbar's title is drawn in white on the bar.
    const QRect bar = inWindow(screen->m_topToolBar());
    EXPECT_GT(count(bar, [](QRgb c) { return c == qRgb(255, 255, 255); }), 20);
    // Not one flat colour over the whole screen.
    QSet<QRgb> colours;
    // Every fourth pixel each way, 80 by 120 samples, is enough to tell a drawn screen from a
    // blank one.
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
}

// The web-sharing password: shown from the credential store, kept there on Done whether the
// lock is on or off, never in the settings file.
TEST_F(LockPasswordScreenTest, DoneKeepsTheWebSharingPasswordWithTheLockOff)
{
    const auto stored = [] { return RegisteredSettings::secretForKey(SettingsKeys::WebSharingPasswordKey); };
    open();
    ASSERT_FALSE(screen->m_lockSwitch()->isOn());
    ui::TextField* field = screen->m_webSharingPassword();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible()) << "shown whether the lock is on or off";
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_TRUE(field->text().isEmpty());

    field->setText("s3cret pass");
    screen->doneAction();
    testsupport::processEvents();
    EXPECT_EQ(stored(), "s3cret pass");
    EXPECT_FALSE(settingsFile().contains("s3cret pass"));

    // Shown again next time; emptied, sharing asks for no password.
    open();
    EXPECT_EQ(screen->m_webSharingPassword()->text(), "s3cret pass");
    // An empty field is saved like any other value, replacing the stored password instead of
    // leaving it alone.
    screen->m_webSharingPassword()->setText("");
    screen->doneAction();
    testsupport::processEvents();
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(LockPasswordScreenTest, BackOrARefusedLockKeepsTheOldWebSharingPassword)
{
    const auto stored = [] { return RegisteredSettings::secretForKey(SettingsKeys::WebSharingPasswordKey); };
    ASSERT_TRUE(RegisteredSettings::setSecret("old", SettingsKeys::WebSharingPasswordKey).has_value());
    open();
    screen->m_webSharingPassword()->setText("new");
    screen->cancelAction();
    testsupport::processEvents();
    EXPECT_EQ(stored(), "old");

    open();
    setSwitch(true); // on without a password: refused, nothing kept
    screen->m_webSharingPassword()->setText("new");
    screen->doneAction();
    testsupport::processEvents();
    // One Done saves both passwords or neither: the refusal of the empty lock password also holds
    // back the sharing password typed beside it.
    EXPECT_EQ(stored(), "old");
    EXPECT_EQ(alerts().size(), 1);
}

} // namespace
