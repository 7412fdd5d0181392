#pragma once
// The tools a reading screen offers over a text selection in its web view (Translate, Speak,
// Google, Wiki, Email) with the translation panel they fill: one object per screen, made with
// what it needs of that screen. The screen installs the menu items when it comes on screen and
// removes them when it leaves, binds its Translate bar button and the panel's buttons to the
// actions below, and sets the phrase its own search found.
//
// Every menu tool first captures the selection: it goes to the general pasteboard as UTF-8
// text and is read back from there, so it stays on the pasteboard afterwards; no text ends the
// tool without a word.
//
// A screen wires them in a few lines:
//   m_tools = std::make_unique<SelectedTextTools>(SelectedTextTools::Host{
//       mPreviewWebView, this, mViewTranslation, mTextViewTranslation,
//       [this] { return attachment ? attachment->folder() : nullptr; },
//       [this](bool shown) { shown ? loadingIndicator->startAnimating() : loadingIndicator->stopAnimating(); }});
//   m_tools->bindPanelButtons(mViewTranslation->addCloseAndAddButtons());
//   m_tools->installMenuItems();   // on appearing; removeMenuItems() on leaving
#include "core/Notifications.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/WebView.h"
#include "preview/TranslationView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Folder;
class LanguagesPopover;
struct ScreenRequest;

namespace ui {
class Button;
class BarButtonItem;
class ViewController;
} // namespace ui

class SelectedTextTools : public QObject, public ui::MailComposeViewControllerDelegate {
    Q_OBJECT
public:
    struct Host {
        // Whose selection the tools read, and on which they install their menu items.
        ui::WebView* webView = nullptr;
        // Pushes the tools' screens (through its navigation controller) and presents the mail.
        ui::ViewController* controller = nullptr;
        TranslationView* panel = nullptr;
        TranslationTextView* panelText = nullptr;
        // The folder the speech screen exports into, asked when Speak opens it; none for the
        // library's root.
        std::function<Folder*()> folder;
        // Shows (true) or hides the screen's busy indicator while a translation is awaited.
        std::function<void(bool shown)> showLoadingIndicator;
    };

    // Closes the panel (transparent and hidden), puts the text view into it and starts
    // listening for translations.
    explicit SelectedTextTools(Host host, QObject* parent = nullptr);
    ~SelectedTextTools() override;

    // Translate, Speak, Google, Wiki, Email.
    QList<ui::MenuItem> menuItems();
    void installMenuItems();
    void removeMenuItems();

    void Translate();
    void Speak();
    void Google();
    void Wiki();
    void Email();

    // The Translate bar button: the choice of the translation languages, pushed on the phone; on
    // the tablet one picker in a popover for the screen's life, shown from `sender` at every tap.
    void translateClicked(const ui::BarButtonItem* sender = nullptr);
    // The same choice always pushed, as the web-mail page shows it on either device.
    void pushLanguagePicker();
    // The tablet's language popover shows: the screen's idle bars stand still meanwhile.
    bool isLanguagePopoverVisible() const;
    // The panel's buttons, and their binding to the buttons the panel made.
    void translateCloseClicked();
    void addTranslateClicked();
    void bindPanelButtons(const TranslationView::Buttons& buttons);
    // A translation ended (kTranslateNotification).
    void translateNotification(const TranslationResult& result);

    // The last captured phrase, or the phrase the screen's search looked for.
    QString phraseToTranslate() const { return m_phraseToTranslate; }
    void setPhraseToTranslate(const QString& phrase) { m_phraseToTranslate = phrase; }

    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                  const QString& error) override;

    // The addresses and the mail body the tools make of a phrase.
    static QUrl searchAddress(const QString& phrase);
    // Invalid when `languageCode` cannot stand as a host name's label.
    static QUrl encyclopediaAddress(const QString& phrase, const QString& languageCode);
    static QString mailBody(const QString& phrase);

private:
    // The selection, through the pasteboard; none when there is no text to work on.
    std::optional<QString> capture();
    void open(const ScreenRequest& request);
    void openBrowser(const QUrl& address);
    void fadePanel(bool open);
    // Opens the panel on `text`; Add files it only with the phrase of a translation.
    void showInPanel(const QString& text, const std::optional<QString>& translatedPhrase);
    void showLoadingIndicator(bool shown);

    // The host's answers; its views are held weakly below.
    std::function<Folder*()> m_folder;
    std::function<void(bool)> m_showLoadingIndicator;
    QPointer<ui::WebView> m_webView;
    QPointer<ui::ViewController> m_controller;
    QPointer<TranslationView> m_panel;
    QPointer<TranslationTextView> m_panelText;
    // Enabled while the panel shows a translation.
    QPointer<ui::Button> m_addButton;
    QString m_phraseToTranslate;
    // The phrase of the translation the panel shows: Add files the translation with it. None
    // while the panel shows no translation (a failure, or why none can be asked for).
    std::optional<QString> m_shownPhrase;
    bool m_panelOpen = false;
    std::unique_ptr<LanguagesPopover> m_languagesPopover;
};
