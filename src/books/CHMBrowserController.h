#pragma once
// The reader of one CHM help file of the library: its pages in a web view through the itss
// scheme, previous and next page in the order of the contents, the history of the pages seen,
// the contents and index screens, zoom, full screen and the text encoding pages are read in,
// inside the reading chrome both book readers share. The opener sets the document, then
// pushes it; the file becomes the process's current CHM document.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "preview/TextEncodingViewControllers.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class ActivityIndicatorView;
class Toolbar;
} // namespace ui

class Attachment;
class CHMDocument;
class LinkItem;
class ReaderChrome;

class CHMBrowserController : public ui::ViewController, public ui::WebViewDelegate, public EditTextEncodingDelegate {
    Q_OBJECT
public:
    // The chrome's ticks come from `clock` (the wall clock when none), which must outlive the
    // screen.
    explicit CHMBrowserController(foundation::Clock* clock = nullptr);
    ~CHMBrowserController() override;

    // Held by its id: a document deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // The document this reader opened; none until the view loads.
    std::shared_ptr<CHMDocument> document() const;

    // A path inside the help file; none (a null string) names no page, and the load fails
    // leaving the page as it is.
    void loadPath(const QString& path);
    void loadURL(const QUrl& url);
    static QUrl composeURL(const QString& path);
    static QString extractPathFromURL(const QUrl& url);
    // The contents entry of the page on screen; it lives in the document's contents.
    const LinkItem* currentItem() const;

    // The bar buttons' actions.
    void back();
    void goHome();
    void goBackInHistory();
    void goForwardInHistory();
    void goPrevPage();
    void goNextPage();
    void navToTOC();
    void navToIDX();
    void zoomIn();
    void zoomOut();
    void toggleScaleToFit();
    void toggleFullScreen();
    void openSettings();

    // The encoding picker's choice.
    void changeEncoding(quint32 encoding) override;

    // Outlets; null until the view is loaded.
    ui::WebView* webView() const;
    ui::Toolbar* topToolBar() const;
    ui::Toolbar* toolBar() const;
    ui::ActivityIndicatorView* loadIndicatorView() const;
    ui::BarButtonItemRef backButton() const;
    ui::BarButtonItemRef homeButton() const;
    ui::BarButtonItemRef forwardButton() const;
    ui::BarButtonItemRef pageupButton() const;
    ui::BarButtonItemRef pagedownButton() const;
    ui::BarButtonItemRef scaleToFitButton() const;
    ui::BarButtonItemRef mBarButtonToc() const;
    ui::BarButtonItemRef mBarButtonIndex() const;
    ui::BarButtonItemRef mBarButtonBack() const;
    ReaderChrome* chrome() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                           ui::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A page load ended, well or not, and the buttons show its state (tests wait for it).
    void pageLoadEnded();
    // The contents or the index arrived and the buttons were brought up to date.
    void treesUpdated();

private:
    void openDocument();
    void setCurrentItem();
    void resetNavBar();
    void updateTOCButton();
    void realTocLoadFinished();
    void layoutPage(bool barsShown);
    void showZoom();
    struct Private;
    std::unique_ptr<Private> d;
};
