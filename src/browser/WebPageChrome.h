#pragma once
// What the browser and the web-mail page share around their one page: the page between two bars
// that hide after an idle while and come back on a double tap, the history, stop-or-reload,
// bookmark, translation and lock buttons, the busy indicator, the translation panel with the
// selected-text tools, and how a load's start, end and failure show on all of them. Each screen
// puts its own views into the top bar beside the Back button and answers the buttons' actions.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/WebView.h"
#include "preview/PreviewDocumentModel.h"

#include <QDateTime>
#include <QPointer>
#include <functional>
#include <memory>

namespace ui {
class ActivityIndicatorView;
class TextField;
class Toolbar;
class View;
class ViewController;
} // namespace ui

class SelectedTextTools;
class TranslationView;
class TranslationTextView;
class WebBookmarksViewControllerDelegate;

namespace browser {

class WebPageChrome {
public:
    struct Actions {
        std::function<void()> back, addBookMark, bookMarks, translate;
    };

    WebPageChrome();
    ~WebPageChrome();

    // Makes the screen's main view with the page, the bars and their buttons; `owner` holds the
    // buttons' actions. The top bar holds only Back until the screen adds its own views.
    ui::View* build(QObject* owner, const Actions& actions);
    // The first-load steps both screens take, before their first request: bar styles, history
    // buttons off, the lock's image, the double tap, the tools over the selection.
    void setUp(ui::ViewController* screen, std::function<void()> doubleTap);
    // Coming on screen and leaving it: the page reports to `delegate` only while shown, and the
    // selection menu offers `menuItems` meanwhile.
    void appear(ui::WebViewDelegate* delegate, const QList<ui::MenuItem>& menuItems);
    void disappear();

    void didStartLoad();
    void didFinishLoad();
    // A cancelled load shows nothing; any other failure the red page.
    void didFailLoad(const ui::WebViewError& error);
    void showError(const QString& description);
    void setShowsStop(bool stop);
    bool showsStop() const { return m_showsStop; }

    void goBack();
    void goForward();
    void reload();
    void lockScreen();
    // A double tap: the count starts over and hidden bars come back.
    void doubleTap();
    // The idle tick; the count stands still while `editedField` is being edited or `screen`
    // is covered.
    void timerFired(ui::ViewController& screen, ui::TextField* editedField);
    int idleTicks() const { return m_idle.count(); }

    QPointer<ui::View> mMainView;
    QPointer<ui::WebView> myWebView;
    QPointer<ui::Toolbar> mToolBar;
    QPointer<ui::Toolbar> mNavToolBar;
    QPointer<ui::ActivityIndicatorView> loadingIndicator;
    QPointer<TranslationView> mViewTranslation;
    QPointer<TranslationTextView> mTextViewTranslation;
    std::unique_ptr<SelectedTextTools> tools;
    ui::BarButtonItemRef mbBarButtonBack, backButton, forwardButton, stopReloadButton, mBarButtonLock, translateButton;

private:
    void showToolbars(bool shown);
    void layoutViews();

    bool m_showsStop = false;
    preview::IdleBars m_idle;
};

// The height of either bar, for the views a screen puts into the top one.
inline constexpr double kBarHeight = 44;
inline constexpr double kBackButtonWidth = 60;

// A new web bookmark of `url`, saved (a failed save ends the process), and the alert that says so.
void addWebBookMark(const QString& url, const QDateTime& created);
// The bookmarks list over `screen`, telling `delegate` of the chosen one.
void openWebBookmarks(ui::ViewController& screen, WebBookmarksViewControllerDelegate* delegate);

} // namespace browser
