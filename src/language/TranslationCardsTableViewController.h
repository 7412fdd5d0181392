#pragma once
// One flash-card set: its languages' flags, its category, name and author in fields that Back
// stores, its dates, and its cards, front over back. A tap opens the card editor; in editing,
// cards are deleted; "Open In..." exports the set as an .xcards file.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class AllCardsSet;
class CardsSet;

class TranslationCardsTableViewController : public ui::ViewController,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public ui::TextFieldDelegate,
                                            public ui::DocumentInteractionControllerDelegate {
    Q_OBJECT
public:
    TranslationCardsTableViewController();
    ~TranslationCardsTableViewController() override;

    // Held by its id: a set deleted meanwhile reads as none, and the screen shows nothing.
    AllCardsSet* mAllCardsSet() const;
    void setMAllCardsSet(AllCardsSet* set);

    // The rows: the set's cards as last read.
    const QList<CardsSet*>& cards() const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::Toolbar* m_topToolBar() const;
    ui::ImageView* miv_theme() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::BarButtonItemRef mbBarButtonEdit() const;
    ui::BarButtonItemRef mbBarButtonOpenIn() const;
    ui::ImageView* miv_SourceLang() const;
    ui::ImageView* miv_DestLang() const;
    ui::TextField* mtf_Category() const;
    ui::TextField* mtf_Name() const;
    ui::TextField* mtf_Author() const;
    ui::Label* lb_CreatedDate() const;
    ui::Label* lb_ModifyedDate() const;
    // Made by the first export, null before.
    ui::DocumentInteractionController* docInteractionController() const;

    // Stores the three fields and leaves.
    void cancelAction(QObject* sender = nullptr);
    void editButtonClicked(QObject* sender = nullptr);
    // Writes the export and shows the "Open In" menu; a file that cannot be written is told.
    void clickOpen(QObject* sender = nullptr);
    void setupDocumentControllerWithURL(const QUrl& url);

    bool textFieldShouldReturn(ui::TextField& textField) override;
    void documentInteractionControllerWillBeginSendingToApplication(ui::DocumentInteractionController& controller,
                                                                    const QString& bundleIdentifier) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void buildHeader();
    void fillHeader();
    void readCards();
    CardsSet* cardAt(int row) const;
    struct Private;
    std::unique_ptr<Private> d;
};
