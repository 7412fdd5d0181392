#pragma once
// The theme chooser: the eleven themes of the library screens and the eleven of the
// remote-service screens, each row a preview in its family's text colours. A check box picks a
// family's theme, a tap on a row opens the colour picker for it. The chooser works on a copy of
// the theme settings and writes them only on Done.
#include "app/ColorPickerViewController.h"
#include "app/SelectThemeTableViewCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QColor>
#include <QPointer>
#include <memory>

namespace ui {
class Label;
class NavigationController;
class PopoverController;
class Toolbar;
} // namespace ui

class SelectThemeViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ColorPickerViewControllerDelegate,
                                  public SelectThemeTableViewCellOwner {
    Q_OBJECT
public:
    enum Section { LocalSection = 0, NetworkSection = 1 };
    static constexpr int kThemeCount = 11;

    SelectThemeViewController();
    ~SelectThemeViewController() override;

    // The working copy; read from the settings when the view loads.
    int theme() const { return m_local.theme; }
    int themeG() const { return m_network.theme; }
    QColor text1Color(Section family) const;
    QColor text2Color(Section family) const;
    QColor backgroundColor(Section family) const;
    bool isLocalSelected() const { return m_isLocalSelected; }

    // Outlets; null until the view is loaded.
    ui::TableView* tableView() const { return m_tableView; }
    ui::Toolbar* m_topToolBar() const { return m_toolbar; }
    ui::Label* lbTitle() const { return m_lbTitle; }
    // The tablet layout's one picker, in its popover; none on the phone.
    ui::PopoverController* selectLanguagesPopover() const { return m_popover.get(); }

    void doneAction();
    void cancelAction();
    void checkButtonTapped(ui::Control& sender) override;

    // The picker's delegate: colours land in the family of the row last tapped.
    void setText1Color(const QColor& colour) override;
    void setText2Color(const QColor& colour) override;
    void setBackgroundColor(const QColor& colour) override;
    void refreshTable() override;
    void dismissColorPickerViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;

    // Data source and delegate.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return kThemeCount; }
    QString tableViewTitleForHeaderInSection(ui::TableView&, int section) override;
    ui::TableViewCell* tableViewCellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    struct Family {
        int theme = 0;
        QColor text1, text2, background;
    };
    Family& family(int section) { return section == LocalSection ? m_local : m_network; }
    const Family& family(int section) const { return section == LocalSection ? m_local : m_network; }
    void setCheckImage(const ui::IndexPath& indexPath, bool checked);
    // Hands the row's family and theme to a picker about to show.
    void preparePicker(ColorPickerViewController& picker, const ui::IndexPath& indexPath);
    void dismissPopover();

    Family m_local;
    Family m_network;
    bool m_isLocalSelected = false;

    ui::TableView* m_tableView = nullptr;
    ui::Toolbar* m_toolbar = nullptr;
    ui::Label* m_lbTitle = nullptr;
    std::unique_ptr<ui::PopoverController> m_popover;
    // The phone's picker, presented over this screen and owned by whoever presented it.
    QPointer<ColorPickerViewController> m_modalPicker;
};

// The chooser made anew and pushed on `nav`, animated.
void ThemeButtonPressed(ui::NavigationController& nav);
