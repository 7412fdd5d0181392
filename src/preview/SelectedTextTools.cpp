/*
 * Turns the text selected in a web view into work for other parts of the program: a translation
 * request, a speech screen, a search or encyclopedia page, or a mail. The phrase comes from
 * capture(), and the screens go out through open(), which pushes them on the host controller's
 * navigation controller. A translation comes back separately, as a notification that fills the
 * panel and stops the busy indicator. m_shownPhrase ties the panel's text to the phrase it
 * translates and decides whether Add works, while m_phraseToTranslate is just the last phrase
 * captured or set. The host's views are held weakly, so they are tested before use.
 */
#include "preview/SelectedTextTools.h"

#include "app/OutgoingMail.h"
#include "app/ScreenRequest.h"
#include "app/TessadriveAlert.h"
#include "app/TessadriveAppDelegate.h"
#include "core/BuildSettings.h"
#include "core/CDeviceSupport.h"
#include "core/SettingsKeysLanguage.h"
#include "language/LangFlagAbbrev.h"
#include "language/SelectLangController.h"
#include "language/TranslateOperation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Reachability.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "formats/HtmlText.h"

#include <QRegularExpression>
#include <cstdio>

using foundation::localizedString;

namespace {

const QString kUtf8PlainText = QStringLiteral("public.utf8-plain-text");

// The base of a deployment address, without the slash that ends a bare host.
QByteArray siteOf(const QUrl& address)
{
    // Whatever path, query or fragment the setting carries is dropped here; the callers' own paths
    // start directly after the host and port.
    QByteArray site = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    // The callers append paths that begin with a slash, so one left here would give a double
    // slash.
    while (site.endsWith('/'))
        site.chop(1);
    return site;
}

// Only the unreserved characters stand as they are, so a phrase never adds a parameter, cuts
// the address at "#" or "?", or turns "+" into a space.
QByteArray escaped(const QString& phrase) { return QUrl::toPercentEncoding(phrase); }

// Works on its own copy and puts one space for each tab, so the caller's string stays as it was.
QString tabsAsSpaces(QString text) { return text.replace(QLatin1Char('\t'), QLatin1Char(' ')); }

} // namespace

SelectedTextTools::SelectedTextTools(Host host, QObject* parent)
    : QObject(parent),
      m_folder(std::move(host.folder)),
      m_showLoadingIndicator(std::move(host.showLoadingIndicator)),
      m_webView(host.webView),
      m_controller(host.controller),
      m_panel(host.panel),
      m_panelText(host.panelText)
{
    // The closed state set here, transparent and hidden, matches m_panelOpen, which starts false;
    // no animation runs.
    if (m_panel) {
        m_panel->setAlpha(0);
        m_panel->setHidden(true);
        // The text view may already be the panel's content, in which case it is left where it is.
        if (m_panelText && m_panel->contentView() != m_panelText)
            m_panel->setContentView(m_panelText);
    }
    // The registration is keyed by this object and holds a plain this, so the destructor has to
    // remove it. The handler runs for every result posted under this name, whichever screen asked
    // for it.
    foundation::NotificationCenter::defaultCenter().observe(
        this, kTranslateNotification, [this](const TranslationResult& result) { translateNotification(result); });
}

// A mail sheet may still be up when the tools go, and it would report its result to a dead
// delegate, so the link is cut here. The cast gives null when no sheet, or a sheet of another
// kind, is shown.
SelectedTextTools::~SelectedTextTools()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_controller)
        if (auto* composer = dynamic_cast<ui::MailComposeViewController*>(m_controller->modalViewController()))
            composer->setMailComposeDelegate(nullptr);
}

// The actions hold a weak pointer to the tools because the web view keeps the items: one chosen
// after the tools are gone does nothing. Each title is a localisation key as well as the English
// label.
QList<ui::MenuItem> SelectedTextTools::menuItems()
{
    const QPointer<SelectedTextTools> self = this;
    const auto item = [self](const char* title, void (SelectedTextTools::*tool)()) {
        return ui::MenuItem{localizedString(QString::fromLatin1(title)), [self, tool] {
                                if (self)
                                    ((*self).*tool)();
                            }};
    };
    return {item("Translate", &SelectedTextTools::Translate), item("Speak", &SelectedTextTools::Speak),
            item("Google", &SelectedTextTools::Google), item("Wiki", &SelectedTextTools::Wiki),
            item("Email", &SelectedTextTools::Email)};
}

void SelectedTextTools::installMenuItems()
{
    if (m_webView)
        m_webView->setMenuItems(menuItems());
}

void SelectedTextTools::removeMenuItems()
{
    if (m_webView)
        m_webView->setMenuItems({});
}

// Fails at the first step that yields no text, and then m_phraseToTranslate keeps its earlier
// value. The pasteboard may already have been overwritten by that time, since the write comes
// before the checks on what can be read back.
std::optional<QString> SelectedTextTools::capture()
{
    // No selection: nothing is copied, and what another program left on the pasteboard is not
    // taken for it.
    const QString selection = m_webView ? m_webView->selectedText() : QString();
    if (selection.isEmpty())
        return std::nullopt;
    ui::Pasteboard& pasteboard = ui::Pasteboard::generalPasteboard();
    if (!pasteboard.setDataForPasteboardType(selection.toUtf8(), kUtf8PlainText))
        return std::nullopt;
    if (!pasteboard.pasteboardTypes().contains(kUtf8PlainText))
        return std::nullopt;
    const QByteArray text = pasteboard.dataForPasteboardType(kUtf8PlainText);
    if (text.isEmpty())
        return std::nullopt;
    // Replaces a phrase the screen's own search may have set through setPhraseToTranslate().
    m_phraseToTranslate = QString::fromUtf8(text);
    return m_phraseToTranslate;
}

void SelectedTextTools::Translate()
{
    const std::optional<QString> phrase = capture();
    if (!phrase)
        return;
    // Without an address or a key the request could only fail, and the panel would open empty.
    if (const std::optional<QString> why = translation::serviceNotConfiguredMessage()) {
        // Passing no phrase keeps Add disabled, so the explanation can't be filed as if it were a
        // translation.
        showInPanel(*why, std::nullopt);
        return;
    }
    // Turned on before the request goes out: if a result were delivered during the call,
    // translateNotification() would turn the indicator off, and turning it on afterwards would
    // leave it running.
    showLoadingIndicator(true);
    TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate();
    // No request went out: no result will come to stop the indicator.
    if (!app || !app->translatePhrase(*phrase))
        showLoadingIndicator(false);
}

void SelectedTextTools::translateNotification(const TranslationResult& result)
{
    // A translation of nothing but white space counts as none: the panel still opens on it, but
    // without a phrase, so Add stays disabled. A result with no translation at all opens the panel
    // on empty text.
    const bool translated = result.translation && !result.translation->trimmed().isEmpty();
    showInPanel(result.translation.value_or(QString()), translated ? std::optional(result.phrase) : std::nullopt);
    showLoadingIndicator(false);
}

void SelectedTextTools::showInPanel(const QString& text, const std::optional<QString>& translatedPhrase)
{
    // Set on each showing, also to none, so that a phrase from an earlier translation can't be
    // joined to the text shown now.
    m_shownPhrase = translatedPhrase;
    if (m_panelText) {
        m_panelText->setText(text);
        // Read from its start: setting the text leaves the caret, and the view, at its end.
        m_panelText->setSelectedRange({0, 0});
        m_panelText->setContentOffset(ui::Point(0, 0));
    }
    if (m_addButton)
        m_addButton->setEnabled(m_shownPhrase.has_value());
    fadePanel(true);
}

void SelectedTextTools::translateCloseClicked() { fadePanel(false); }

// The back of the card is read from the text view, so it is the text as it stands in the panel at
// the tap.
void SelectedTextTools::addTranslateClicked()
{
    // The phrase the shown translation belongs to, which another screen may have asked for:
    // never the phrase captured here last. No translation, no card: a card without its back
    // teaches nothing.
    const QString translation = m_panelText ? m_panelText->text() : QString();
    if (!m_shownPhrase || translation.trimmed().isEmpty())
        return;
    fadePanel(false);
    if (TessadriveAppDelegate* app = TessadriveAppDelegate::sharedDelegate())
        app->addTranslatedPhrase(tabsAsSpaces(*m_shownPhrase), tabsAsSpaces(translation));
}

void SelectedTextTools::bindPanelButtons(const TranslationView::Buttons& buttons)
{
    const auto bind = [this](ui::Button* button, void (SelectedTextTools::*action)()) {
        if (button)
            button->addTarget(this, [this, action](ui::Control&) { (this->*action)(); }, ui::ControlEventTouchUpInside);
    };
    bind(buttons.close, &SelectedTextTools::translateCloseClicked);
    bind(buttons.add, &SelectedTextTools::addTranslateClicked);
    m_addButton = buttons.add;
    // A translation may have been shown before the buttons were bound, so the new Add button takes
    // its state from m_shownPhrase at once instead of waiting for the next showing.
    if (m_addButton)
        m_addButton->setEnabled(m_shownPhrase.has_value());
}

void SelectedTextTools::translateClicked(const ui::BarButtonItem* sender)
{
    if (!DeviceIsPad() || !m_controller)
        return pushLanguagePicker();
    // Built at the first tap and kept in m_languagesPopover; later taps present the same one again
    // from their own sender.
    if (!m_languagesPopover)
        m_languagesPopover = makeSelectLangPopover(*m_controller);
    m_languagesPopover->presentFromBarButtonItem(sender);
}

void SelectedTextTools::pushLanguagePicker() { open(ScreenRequest(LibraryScreen::SelectLangController)); }

bool SelectedTextTools::isLanguagePopoverVisible() const
{
    return m_languagesPopover && m_languagesPopover->isPopoverVisible();
}

// The connection is tested before capture(), so an offline tap leaves the pasteboard and the last
// phrase alone. The language is tested after it, so an unsupported language still leaves the
// phrase captured.
void SelectedTextTools::Speak()
{
    if (sys::internetConnectionStatus() == sys::NetworkStatus::NotReachable) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(
            localizedString(QStringLiteral("Network Connection Error")),
            localizedString(QStringLiteral("You require an internet connection to use this feature.")));
        return;
    }
    const std::optional<QString> phrase = capture();
    if (!phrase)
        return;
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    const QString language = defaults.stringForKey(SettingsKeys::SourceLang);
    const LangFlagAbbrev& table = LangFlagAbbrev::sharedLangFlagAbbrev();
    if (!table.isSoundAvailableForLang(table.getLangForAbbr(language))) {
        TessadriveAlert::sharedTessadriveAlert().alertWithTitle(localizedString(QStringLiteral("Language not available")));
        return;
    }
    // The source language becomes the speech language, and it is stored before the speech screen
    // is opened.
    defaults.setString(language, SettingsKeys::SpeechLang);
    defaults.synchronize();
    ScreenRequest request(LibraryScreen::TextToSpeechViewController);
    // Asked at this moment and not kept, so the request carries the folder that is current when
    // Speak is chosen.
    request.folder = m_folder ? m_folder() : nullptr;
    request.textToSpeakString = *phrase;
    open(request);
}

void SelectedTextTools::Google()
{
    if (const std::optional<QString> phrase = capture())
        openBrowser(searchAddress(*phrase));
}

void SelectedTextTools::Wiki()
{
    const std::optional<QString> phrase = capture();
    if (!phrase)
        return;
    const QString language = foundation::UserDefaults::standardUserDefaults().stringForKey(SettingsKeys::SourceLang);
    const QUrl address = encyclopediaAddress(*phrase, language);
    // An empty or malformed source language ends here: the reason goes to the error stream and no
    // screen opens.
    if (!address.isValid()) {
        std::fprintf(stderr, "tessadrive: no encyclopedia site for the language code \"%s\"\n", qPrintable(language));
        return;
    }
    openBrowser(address);
}

// The phrase is captured first, so it lands on the pasteboard even when no mail can be sent.
void SelectedTextTools::Email()
{
    const std::optional<QString> phrase = capture();
    if (!phrase || !m_controller || !ui::MailComposeViewController::canSendMail())
        return;
    auto* composer = new ui::MailComposeViewController(OutgoingMail::smtpServerFromSettings());
    composer->setMailComposeDelegate(this);
    composer->setSubject(localizedString(QStringLiteral("Please find attached requested file")));
    composer->setMessageBody(mailBody(*phrase), true);
    m_controller->presentModalViewController(composer, true);
}

void SelectedTextTools::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, int result,
                                                                 const QString&)
{
    // Cut first, so that neither the alert nor the dismissal below can bring a second report from
    // the same sheet.
    controller.setMailComposeDelegate(nullptr);
    OutgoingMail::showResultAlert(result);
    if (m_controller)
        m_controller->dismissModalViewControllerAnimated(true);
}

QUrl SelectedTextTools::searchAddress(const QString& phrase)
{
    // The address is joined from parts already encoded, and fromEncoded() keeps those escapes. The
    // phrase "a&b c" becomes "q=a%26b%20c", so its ampersand does not start another parameter.
    return QUrl::fromEncoded(siteOf(QUrl(BuildSettings::searchPageAddress())) + "/search?&q=" + escaped(phrase),
                             QUrl::StrictMode);
}

QUrl SelectedTextTools::encyclopediaAddress(const QString& phrase, const QString& languageCode)
{
    // Letters and digits, with hyphens only inside: "en" and "zh-tw" pass, while "", "-en" and
    // "en/x" do not. The code goes into the host name, where a dot or slash would change which
    // site is addressed.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$"));
    if (!label.match(languageCode).hasMatch())
        return QUrl();
    QUrl site(BuildSettings::encyclopediaAddress());
    QStringList labels = site.host().split(QLatin1Char('.'));
    labels.first() = languageCode.toLower();
    site.setHost(labels.join(QLatin1Char('.')));
    return QUrl::fromEncoded(siteOf(site) + "/wiki/" + escaped(phrase), QUrl::StrictMode);
}

// The phrase is escaped on its way into the paragraph, so markup characters in the selection show
// as text in the mail.
QString SelectedTextTools::mailBody(const QString& phrase)
{
    using formats::html::Escape;
    return QStringLiteral("<body bgcolor=\"#FFFFFF\"><div><br>") +
           QString::fromUtf8(formats::html::framed("<p>", phrase, Escape::Page, "</p>")) +
           OutgoingMail::createdWithFooter() + QStringLiteral("</div></body>");
}

void SelectedTextTools::open(const ScreenRequest& request)
{
    // With no controller, or one outside a navigation stack, the request is dropped without a
    // message.
    ui::NavigationController* navigation = m_controller ? m_controller->navigationController() : nullptr;
    if (navigation)
        openScreen(*navigation, request);
}

void SelectedTextTools::openBrowser(const QUrl& address)
{
    ScreenRequest request(LibraryScreen::GoogleWebViewController);
    request.m_url = address;
    open(request);
}

void SelectedTextTools::fadePanel(bool open)
{
    if (!m_panel)
        return;
    // Records the latest wish, which the completion below consults. When the panel is closed and
    // opened again within the half second, the first fade's completion finds it true and does not
    // hide the reopened panel.
    m_panelOpen = open;
    // Must be unhidden before the fade, or the rising alpha would not be seen.
    if (open)
        m_panel->setHidden(false);
    const QPointer<TranslationView> panel = m_panel;
    const QPointer<SelectedTextTools> self = this;
    ui::View::animate(
        0.5, [panel, open] { panel->setAlpha(open ? 1 : 0); },
        // A closed panel, though transparent, would still take the touches meant for the page.
        [self, panel](bool) {
            if (self && panel && !self->m_panelOpen)
                panel->setHidden(true);
        });
}

void SelectedTextTools::showLoadingIndicator(bool shown)
{
    // The host may leave this callback empty; the tools then work without an indicator.
    if (m_showLoadingIndicator)
        m_showLoadingIndicator(shown);
}
