#pragma once
// What both book readers carry around their page: the bars that hide while the user reads and
// come back on a tap, the rotation lock button, find in page, and the selected-text tools with
// their translation panel. A reader makes one in viewDidLoad (after loadView made its views),
// forwards its view life cycle to it, and puts lockButton() on its toolbar.
//
//   m_chrome = std::make_unique<ReaderChrome>(ReaderChrome::Host{
//       this, webView, toolBar, /*topToolBar*/ nullptr, panel, panelText,
//       [this](bool shown) { ... start or stop the reader's spinner ... },
//       [this] { return attachment() ? attachment()->folder() : nullptr; }},
//       ReaderChrome::Options{ ... }, clock);
//   ...viewWillAppear: m_chrome->viewWillAppear(); viewWillDisappear: m_chrome->viewWillDisappear();
//   ...viewDidUnload: m_chrome->stopTimer();
//
// The readers differ only in which bars there are and which tap brings them back: Options.
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextField.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class Toolbar;
class ViewController;
class WebView;
} // namespace ui

class Folder;
class SelectedTextTools;
class TranslationTextView;
class TranslationView;

class ReaderChrome : public QObject, public ui::AlertViewDelegate, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    struct Host {
        // The reader: whether it is the top screen, and where the tools push their screens.
        ui::ViewController* controller = nullptr;
        // The page: its taps, its selection, its highlights.
        ui::WebView* webView = nullptr;
        // The lower bar; always there.
        ui::Toolbar* toolBar = nullptr;
        // The upper bar, hidden and shown together with the lower one; none when the reader
        // has no upper bar.
        ui::Toolbar* topToolBar = nullptr;
        TranslationView* panel = nullptr;
        TranslationTextView* panelText = nullptr;
        // Shows (true) or hides the reader's spinner while a translation is awaited.
        std::function<void(bool shown)> showLoadingIndicator;
        // The folder the speech screen exports into; none for the library's root.
        std::function<Folder*()> folder;
    };

    struct Options {
        // Which taps bring the bars back (and reset the idle count); a tap that does not is
        // left to the page alone.
        bool singleTapShowsBars = true;
        bool doubleTapShowsBars = true;
    };

    // Sets the chrome up as the reader's view loads: the lock button's image from the setting,
    // the taps on the page, the tools with their panel, and the idle timer started from 0.
    // Ticks come from `clock` (the wall clock when none), which must outlive the chrome.
    ReaderChrome(Host host, Options options, foundation::Clock* clock = nullptr, QObject* parent = nullptr);
    ~ReaderChrome() override;

    // The rotation lock button, for the reader's toolbar ("lock22" or "unlock22").
    ui::BarButtonItemRef mBarButtonLock() const;
    // Translate, Speak, Google, Wiki, Email and the translation panel's buttons; the reader
    // binds its Translate bar button to translateClicked().
    SelectedTextTools* selectedTextTools() const;

    // The reader's view life cycle: menu items while on screen; the timer until unloaded. As
    // the reader goes, its page stops loading and no longer calls it, and the status bar takes
    // the library's style again.
    void viewWillAppear();
    void viewWillDisappear();
    void stopTimer();

    // The idle timer and the taps.
    void timerFired();
    void handleSingleTap();
    void handleDoubleTap();
    int idleTicks() const;
    // Whether the bars show now (false once a tick hid them, until a tap brings them back).
    bool barsShown() const;

    // The lock button, and the rotation it rules.
    void lockScreen();
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const;

    // Find in page, through the shared search prompt.
    void searchAction();
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    QString phraseToTranslate() const;
    void setPhraseToTranslate(const QString& phrase);

signals:
    // The bars were hidden (false) or shown again (true): the reader gives their room to the
    // page or takes it back.
    void barsShownChanged(bool shown);

private:
    void tapped(bool showsBars);
    void showBars(bool shown);
    void findPhrase(const QString& phrase);
    struct Private;
    std::unique_ptr<Private> d;
};
