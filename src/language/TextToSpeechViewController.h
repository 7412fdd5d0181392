#pragma once
// Reads a text aloud: a library document's text, or a phrase handed over by a Speak tool. The
// text is cut into chunks (SpeechChunker), each chunk's audio fetched from the web speech
// service (T2SDownloader) up to two chunks ahead of the one playing, and the chunks played in
// text order whatever order their audio arrives in. The chunk playing is selected in the text.
// The action button exports the text from the reading position as one joined MP3 document
// "Text To Speech".
//
// A failed chunk ends the run and is told in an alert; so is an export cut at the most chunks
// a join takes.
#include "language/SpeechChunker.h"
#include "language/T2SDownloader.h"
#include "language/T2SLangViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>

class Attachment;
class Folder;
class MyUITextView;
namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
class ProgressView;
class Slider;
} // namespace ui

class TextToSpeechViewController : public ui::ViewController,
                                   public ui::TextViewDelegate,
                                   public T2SDownloaderDelegate,
                                   public T2SLangViewDelegate,
                                   public ui::ActionSheetDelegate {
    Q_OBJECT
public:
    // The most chunks one export joins.
    static constexpr int kMaxExportChunks = 255;

    TextToSpeechViewController();
    ~TextToSpeechViewController() override;

    // Set before the screen shows; not owned. Without an attachment the phrase is spoken, and
    // starts by itself shortly after the screen opens. The export goes into `folder` (none:
    // the root).
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    Folder* folder() const;
    void setFolder(Folder* folder);
    const QString& textToSpeakString() const;
    void setTextToSpeakString(const QString& text);

    // Outlets; null until the view is loaded.
    MyUITextView* tvSource() const;
    ui::Button* btnPlayPause() const;
    ui::Button* btnSpeechLang() const;
    ui::ProgressView* pvProgress() const;
    ui::ActivityIndicatorView* tvActivityIndicator() const;
    ui::Slider* sliderVolLevelView() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonAction() const;
    ui::ActionSheet* popoverActionsheet() const;

    // What the run stands at, for the screen's tests.
    bool showsPause() const;
    bool isIgnoreChangeSelection() const;
    bool isConvert() const;
    speech::TextSpan mSelectedRange() const;
    qsizetype chunkCount() const;
    bool hasPlayer() const;
    bool isPlaying() const;

    // Actions.
    void cancel();
    void playPause();
    void speechLangButton();
    void actionButton();
    void exportTextToMp3();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void textViewDidChangeSelection(ui::TextView& textView) override;
    bool textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange, const QString&) override { return false; }
    void appT2SDidLoad(T2SDownloader& downloader) override;
    void appT2SDidFail(T2SDownloader& downloader, const QString& reason) override;
    void updateLanguageIcon() override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

signals:
    // A chunk started playing: the range of the text it speaks.
    void chunkStartedPlaying(speech::TextSpan range);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void audioPlayerDidFinishPlaying(bool successfully);
    bool startRunOver();
    bool cutAndFetch();
    void playFirstIfLoaded();
    void playDownloader(T2SDownloader& downloader);
    void stopPlayer();
    void cancelDownloads();
    void dropList();
    void stopRun(const QString& message);
    void endRunDisplay();
    void mergeMp3Files();
    void showRange(speech::TextSpan range);
    void showPlayImage(bool pause);
};
