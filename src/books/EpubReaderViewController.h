#pragma once
// The ePub reader: a book of the library one chapter at a time, with previous, next, the first
// chapter and the chapter number, and the reading chrome. The book is read once as the view
// loads; the chapter shown is kept in the document's `y` when the reader leaves and restored at
// the next opening. Links tapped in a chapter do not navigate, and nothing outside the
// extracted book is loaded. The opener sets the document, then pushes it.
#include "formats/EpubBook.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class ActivityIndicatorView;
class Label;
class Toolbar;
} // namespace ui

class Attachment;
class ReaderChrome;

class EpubReaderViewController : public ui::ViewController, public ui::WebViewDelegate, public EpubBookDelegate {
    Q_OBJECT
public:
    // The chrome's ticks come from `clock`, which must outlive the screen.
    explicit EpubReaderViewController(foundation::Clock* clock = nullptr);
    ~EpubReaderViewController() override;

    // Held by its id: a document deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);

    // Outlets; null until the view is loaded.
    ui::WebView* webView() const;
    ui::Label* _pageNumberLbl() const;
    ui::ActivityIndicatorView* loadingIndicator() const;
    ui::Toolbar* toolBar() const;
    ui::BarButtonItemRef mBarButtonBack() const;
    ui::BarButtonItemRef mBarButtonLock() const;
    // The bars, the lock, search and the selected-text tools.
    ReaderChrome* chrome() const;

    // State, for the screen's tests.
    int _pageNumber() const;
    int chapterCount() const;
    // The chapter file shown last (empty before the first).
    QString _pagesPath() const;

    // The toolbar's actions; previous and next are told apart by the sender's tag (0 previous).
    void onBack();
    void onPreviousOrNext(const ui::BarButtonItem& sender);
    void goHomeAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const ui::URLRequest& request,
                                           ui::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoadWithError(ui::WebView& webView, const ui::WebViewError& error) override;

signals:
    // A chapter's load ended, well or not (tests wait for it).
    void chapterLoadEnded();

private:
    void showAlert(EpubAlert alert) override;
    void loadChapter() override;

    struct Private;
    std::unique_ptr<Private> d;
};
