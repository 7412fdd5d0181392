#pragma once
// The form in which the user names a new Picasa album, describes it and chooses who may see it.
// It makes nothing itself: Save hands the three values to its delegate, the browser, which
// creates the album on the service, and the form goes back.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>
#include <memory>

namespace ui {
class ImageView;
class Label;
class SegmentedControl;
class Toolbar;
} // namespace ui

class NewAlbumViewControllerDelegate {
public:
    virtual ~NewAlbumViewControllerDelegate() = default;
    // `access` is the chosen segment: 0 "Private", 1 "Protected", 2 "Public", 3 "All".
    virtual void newAlbumNamed(const QString& /*name*/, const QString& /*description*/, quint32 /*access*/) {}
};

class NewAlbumViewController : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    NewAlbumViewController();
    ~NewAlbumViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    NewAlbumViewControllerDelegate* delegate() const;
    void setDelegate(NewAlbumViewControllerDelegate* delegate);

    // Outlets; null until the view is loaded (and again after viewDidUnload).
    ui::TextField* albumNameTextField() const;
    ui::TextField* albumDescriptionTextField() const;
    ui::SegmentedControl* accessSegmControl() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef saveButton() const;

    // An empty name is refused with "Name is empty!" and the form stays; otherwise the delegate
    // hears the name, the description and the access index, and the form goes back.
    void save(QObject* sender = nullptr);
    // Goes back; the delegate hears nothing.
    void cancel(QObject* sender = nullptr);
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

private:
    void giveUpKeyboard();

    struct Private;
    std::unique_ptr<Private> d;
};
