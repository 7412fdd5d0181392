#pragma once
// The recorder: sound from the default input into a new library document "New Audio" (.caf,
// IMA 4:1, 44,100 Hz mono), with the elapsed time, a level meter and two turning reels.
// Record, Pause and Stop drive one take; leaving the screen files it in `folder`.
//
// The take is written to a work file of the temporary folder and only becomes a document when
// the screen is left, so the library never sees an unfinished recording.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace ui {
class Button;
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Folder;
class MeterView;

class AudioRecorderViewController : public ui::ViewController {
    Q_OBJECT
public:
    AudioRecorderViewController();
    ~AudioRecorderViewController() override;

    // Where the recording goes; nullptr (the default) is the library's root. Set before the
    // view loads.
    Folder* folder() const;
    void setFolder(Folder* folder);

    // Outlets; null until the view is loaded.
    ui::Label* messageLabel() const;
    MeterView* m_MeterView() const;
    ui::Button* recordButton() const;
    ui::Button* pauseButton() const;
    ui::Button* stopButton() const;
    ui::ImageView* aiRight() const;
    ui::ImageView* aiLeft() const;
    ui::BarButtonItemRef m_backButton() const;
    ui::Label* m_labelTitle() const;
    ui::ImageView* miv_theme() const;
    ui::Toolbar* m_topToolBar() const;

    // The moment the view loaded: the new document's `created`.
    QDateTime createdDate() const;
    bool isRecordAvailable() const;
    // The capture runs (not paused, not stopped).
    bool isRecording() const;
    // Seconds in the take so far.
    double currentTime() const;
    // Where the take is being written.
    QString recordingPath() const;

    void recordCilcked(QObject* sender = nullptr);
    void pauseCilcked(QObject* sender = nullptr);
    void stopCilcked(QObject* sender = nullptr);
    void doneAction(QObject* sender = nullptr);
    // The meter timer's tick, every 0.2 s while the view is loaded.
    void timerFired();

    // "Recording: %.2d:%.2d" and its paused form, with the whole minutes and seconds.
    static QString elapsedText(const QString& englishFormat, qint64 seconds);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void didReceiveMemoryWarning() override {}

private:
    struct Private;
    std::unique_ptr<Private> d;

    void setLevel(double level);
    void showPaused();
    void captureFailed(const QString& why);
    void fileRecording();
};
