#pragma once
// What the two forms of a Flickr set share: a name and a description field under the
// remote-service theme's bar, Save (or Return in either field) that refuses an empty name with
// "Name is empty!" and otherwise hands both texts on, and Back, which hands nothing. Neither form
// talks to Flickr: what it collects goes to its delegate, the browser.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QString>

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class FlickrSetForm : public ui::ViewController, public ui::TextFieldDelegate {
    Q_OBJECT
public:
    ~FlickrSetForm() override;

    // Outlets; null until the view is loaded.
    ui::TextField* albumNameTextField() const;
    ui::TextField* albumDescriptionTextField() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef saveButton() const;
    ui::Toolbar* m_topToolBar() const;

    void save();
    void cancel();
    // Return in either field saves.
    bool textFieldShouldReturn(ui::TextField& textField) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

protected:
    FlickrSetForm();

    // The screen's title and what the two fields start with.
    struct Start {
        QString title;
        QString name;
        QString description;
    };
    virtual Start start() const = 0;
    // A name that is not empty and the description (which may be): to the delegate, if any.
    virtual void deliver(const QString& name, const QString& description) = 0;
    // Where a saved form returns to.
    virtual void leaveAfterSaving() = 0;

private:
    void giveUpKeyboard();
    void saveAfterEditing();

    struct Views;
    std::unique_ptr<Views> m_views;
};
