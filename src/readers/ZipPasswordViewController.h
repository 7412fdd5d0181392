#pragma once
// The screen every ZIP operation of the library starts from: it takes the archive password
// (empty: none), may remember it, and then views an archive, extracts it into the library,
// compresses one document, or compresses every checked document, as its opener set it up.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Switch;
class Toolbar;
} // namespace ui

class Attachment;
class Folder;

class ZipPasswordViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    // What confirming does; fixed from the opener's properties when the view loads.
    enum class Mode { View, UnZip, Zip, ZipChecked };

    ZipPasswordViewController();
    ~ZipPasswordViewController() override;

    bool bIsPreview() const;
    void setBIsPreview(bool preview);
    // Held by their ids: a record deleted meanwhile reads as none.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    Folder* folder() const;
    void setFolder(Folder* folder);

    Mode mode() const;

    // Outlets; null until the view is loaded.
    ui::TextField* mtfName() const;
    ui::Switch* m_RememberLastPasswordSwitch() const;
    ui::Label* mlbRememberPassword() const;
    ui::Label* lbTitle() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mBarButtonDone() const;
    ui::ImageView* miv_theme() const;

    void done(QObject* sender = nullptr);
    void cancel(QObject* sender = nullptr);
    void toggleRememberLastPassword(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    // The jobs; each runs behind the busy alert and ends at the library list.
    void unZip();
    void zip();
    void zipSelected();
    // True while a job's busy alert is up.
    bool isBusy() const;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};
