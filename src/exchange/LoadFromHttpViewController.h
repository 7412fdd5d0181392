#pragma once
// The download screen: one address field whose Return (or the Download button) fetches the
// address with a GET and stores the body as a new document of the screen's folder; the library
// list then previews it. An address handed over by the opener is fetched by itself once the
// screen shows. The body streams into a work file, and only a whole 2xx answer becomes a
// document: an error status, a failure, a cut-off or too slow transfer, or a body the disk has
// no room for leaves nothing behind. The busy alert names the body's size once it is known.
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class Folder;

namespace foundation {
class Clock;
}

class LoadFromHttpViewController : public ui::ViewController,
                                   public ui::TextFieldDelegate,
                                   public ui::AlertViewDelegate {
    Q_OBJECT
public:
    LoadFromHttpViewController();
    ~LoadFromHttpViewController() override;

    // Where the document goes; none is the library's root. Not kept alive by the screen.
    Folder* folder() const;
    void setFolder(Folder* folder);
    // The address to fetch as soon as the screen shows; empty when the user types one.
    QUrl m_url() const;
    void setM_url(const QUrl& url);
    // How long the server may stay silent before the download fails, and how long it may send
    // slower than 1 KB a second; a minute unless changed.
    std::chrono::milliseconds timeoutInterval() const;
    void setTimeoutInterval(std::chrono::milliseconds interval);
    // Where the speed is measured in time; the wall clock unless set. Not owned (tests).
    void setClock(foundation::Clock* clock);
    // How the room on a folder's disk is measured; the system's answer unless set (tests).
    void setFreeSpace(std::function<std::optional<qint64>(const QString& folder)> freeSpace);

    // Outlets; null until the view is loaded.
    ui::TextField* instructionsText() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef downloadButton() const;
    ui::ImageView* miv_theme() const;
    ui::Toolbar* m_topToolBar() const;

    // The running download's expected length (-1 or 0 when unknown) and what has arrived.
    qint64 m_fileSize() const;
    qint64 m_downloaded() const;
    bool isDownloading() const;

    void save();
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    bool textFieldShouldReturn(ui::TextField& textField) override;
    // The busy alert's Cancel.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

signals:
    // A download ended: stored, failed or cancelled. Tests wait on it.
    void downloadEnded();

private:
    struct Download;
    void finishDownload();
    void failDownload(const QString& description, const QString& reason);
    void endDownload();
    struct Private;
    std::unique_ptr<Private> d;
};
