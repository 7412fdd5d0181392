#pragma once
// The previewer: one library document in a web view, with its reading place kept between
// visits, a position slider, bookmarks, find in page, the text encoding and font of text
// documents, the selected-text tools and the rotation lock. Its bars hide after a few idle
// seconds and come back on a double tap. The opener sets the document and
// isPopToRootViewController, then pushes it.
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "preview/PreviewBookmarkViewController.h"
#include "preview/SelectFontViewController.h"
#include "preview/TextEncodingViewControllers.h"

#include <memory>

namespace foundation {
class Clock;
}
namespace ui {
class ActivityIndicatorView;
class Label;
class Slider;
class Toolbar;
} // namespace ui

namespace preview {
struct MeasuredPage;
}

class Attachment;
class PreviewDocumentPdfView;
class SelectedTextTools;
class TranslationView;

class PreviewDocumentViewController : public ui::ViewController,
                                      public ui::WebViewDelegate,
                                      public ui::AlertViewDelegate,
                                      public ui::TextFieldDelegate,
                                      public PreviewTextEncodingDelegate,
                                      public PreviewBookmarkViewControllerDelegate,
                                      public SelectFontDelegate {
    Q_OBJECT
public:
    // Ticks come from `clock`, which must outlive the screen.
    explicit PreviewDocumentViewController(foundation::Clock* clock = nullptr);
    ~PreviewDocumentViewController() override;

    // Held by its id: a document deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    bool isPopToRootViewController() const;
    void setIsPopToRootViewController(bool popToRoot);

    // Outlets; null until the view is loaded.
    ui::WebView* mPreviewWebView() const;
    // The PDF shown over the web view, when the document is or became one; null otherwise.
    PreviewDocumentPdfView* pdfPage() const;
    ui::Toolbar* mToolBar() const;
    ui::Slider* scrollSlider() const;
    ui::Label* scrollPercent() const;
    ui::ActivityIndicatorView* loadingIndicator() const;
    TranslationView* mViewTranslation() const;
    // Translate, Speak, Google, Wiki and Email over a selection, with the translation panel.
    SelectedTextTools* selectedTextTools() const;
    ui::BarButtonItemRef mBarButtonBack() const;
    ui::BarButtonItemRef mBarButtonSearch() const;
    ui::BarButtonItemRef mBarButtonTranslate() const;
    ui::BarButtonItemRef mBarButtonAdd() const;
    ui::BarButtonItemRef mBarButtonBookMark() const;
    ui::BarButtonItemRef mBarButtonLock() const;
    ui::BarButtonItemRef mBarButtonAction() const;

    // State, for the screen's tests.
    quint32 nsStringEncoding() const;
    bool bCanTranslate() const;
    double attachmentScrollHeight() const;
    bool isSliderVisible() const;
    int idleTicks() const;
    QString phraseToTranslate() const;
    void setPhraseToTranslate(const QString& phrase);

    // The toolbar's and the slider's actions.
    void cancelAction();
    void searchAction();
    void translateClicked();
    void addBookMarkAction();
    void bookMarkAction();
    void lockScreen();
    void actionClicked();
    void sliderAction();
    void handleDoubleTap();
    void timerFired();

    // Called back by the screens the toolbar opens.
    void loadBookmark(float scrollTo) override;
    void changeEncoding(quint32 encoding) override;
    void editDocument() override;
    void selectFont() override;
    void reloadAttachment() override;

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
    void scrollViewDidScroll(ui::WebView& webView) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

signals:
    // A load ended and the page was measured and brought to its place (tests wait for it).
    void pageMeasured();

private:
    void loadDocument();
    void loadFileURL(const QString& path);
    void loadPage(const QByteArray& html);
    void loadPalmPage(const QByteArray& html, const QString& path);
    void loadBytes(const QByteArray& bytes, const QString& mimeType, const QString& encodingName);
    void beginOwnLoad(const QUrl& shown);
    void loadPdf(const QString& path);
    void loadOffice(const QString& path);
    void measurePage();
    void showMeasuredPage(const preview::MeasuredPage& page);
    bool showsPdf() const;
    void scrollPageTo(double offset);
    double readingOffset() const;
    void followPage();
    void showToolbar(bool shown);
    void showPosition(double offset);
    void findPhrase(const QString& phrase);
    void closeSearchPrompt();
    void stopTimer();
    struct Private;
    std::unique_ptr<Private> d;
};
