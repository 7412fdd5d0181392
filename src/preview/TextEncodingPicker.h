#pragma once
// What the three encoding pickers share: the table of every nameable encoding in sections by
// first letter with an index, the upper table of the three recent encodings (after an optional
// section of the opener's own actions), check marks on the encoding in use, and the themed
// frame with Back. A picker only reports the choice; the receiver keeps the recent list.
#include "preview/NSStringEncoding.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class TextEncodingPicker : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
    Q_OBJECT
public:
    ~TextEncodingPicker() override;

    // The encoding in use, marked in both tables. Set by the opener before the push.
    quint32 nsStringEncoding() const;
    void setNsStringEncoding(quint32 encoding);

    // Built once, when the view loads.
    const QList<NSString_Encoding::EncodingEntry>& actionsArray() const;
    const QStringList& lettersArray() const;
    // The entries of one letter's section, in name order.
    QList<NSString_Encoding::EncodingEntry> arrayForTitleChar(const QString& letter) const;

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const;
    ui::TableView* tableViewRecent() const;
    ui::Toolbar* m_topToolBar() const;
    ui::Label* lbTitle() const;
    ui::BarButtonItemRef mbBarButtonBack() const;
    ui::ImageView* miv_theme() const;

    // Back: leaves and reports nothing.
    void cancel(QObject* sender = nullptr);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    QString tableViewTitleForHeaderInSection(ui::TableView& table, int section) override;
    QStringList sectionIndexTitlesForTableView(ui::TableView& table) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

protected:
    // `title` is the English text of the title label.
    explicit TextEncodingPicker(QString title);

    // The opener's own rows above the recent ones, in a section headed "Edit": their English
    // texts and icon names. None leaves the section out.
    struct ActionRow {
        QString text;
        QString image;
    };
    virtual QList<ActionRow> actionRows() const { return {}; }
    virtual void actionRowChosen(int /*row*/) {}
    // Reports the choice to the delegate, when there is one that takes it.
    virtual void sendEncoding(quint32 encoding) = 0;
    // After a choice: the picker pops itself.
    virtual void closeAfterChoice();
    // Both tables again, once the view is loaded, after a property they show has changed.
    void refreshTables();

private:
    struct Private;
    std::unique_ptr<Private> d;

    bool hasActionSection() const;
    ui::TableViewCell* dequeueCell(ui::TableView& table) const;
    void fillEncodingCell(ui::TableViewCell& cell, quint32 encoding, const QString& name) const;
    void layoutTables();
};
