#pragma once
// The image editor's actions as a list of their own. Each row names one action by its number;
// a tap hands the number back to the editor (for OCR also the Google account to upload to) and
// the list then leaves, except for the actions after which the editor itself navigates. What
// rows show depends on what the editor says before the view loads: OCR or normal mode, a
// rectangle or a free four-cornered selection, a library document or a photo-library photo.
#include "imaging/ImageActions.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QString>
#include <memory>

class Accounts;
class Attachment;

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class ImageActionsDelegate {
public:
    virtual ~ImageActionsDelegate() = default;
    // `account` is the chosen Google account for CropAndOCR, null for every other action.
    virtual void actionSelected(imaging::ImageAction code, Accounts* account) = 0;
};

struct ImageActionRow {
    imaging::ImageAction action;
    // Already localised.
    QString name;
    // The icon among the program's images, as the row names it.
    QString image;
    // OCR rows only; held by id, so an account deleted meanwhile reads as none.
    store::RecordRef<Accounts> account;
};

// The rows every opening has, in the order they show, after any OCR rows.
QList<ImageActionRow> fixedImageActionRows(bool isOCRActions, bool isRectangle, bool hasAttachment);

// What a row shows under its name: the account as "alias:login", or the login alone when the
// alias is empty; nothing for a row without an account.
QString imageActionDetailText(const ImageActionRow& row);

class ImageActionsTableViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
    Q_OBJECT
public:
    ImageActionsTableViewController();
    ~ImageActionsTableViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes.
    ImageActionsDelegate* delegate() const;
    void setDelegate(ImageActionsDelegate* delegate);

    // These three are read once, when the view loads, and must be set before.
    // Not owned; null for a photo of the photo library.
    Attachment* attachment() const;
    void setAttachment(Attachment* attachment);
    bool isOCRActions() const;
    void setIsOCRActions(bool isOCRActions);
    bool isRectangle() const;
    void setIsRectangle(bool isRectangle);

    // The rows in display order, built when the view loads.
    const QList<ImageActionRow>& actionsArray() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::Toolbar* m_topToolBar() const;

    // Pops the list, animated.
    void back(QObject* sender = nullptr);

    // Appends one OCR row for each Google Docs account, in the accounts' order; whether there
    // was one.
    bool fetchNetworks();

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    // The view, its rows and the alerts of their making stay for as long as the list is shown.
    void didReceiveMemoryWarning() override {}

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
