#pragma once
// The font and colours of text documents, chosen for the whole program: four wheels (font,
// size, text colour, background colour) over a sample that follows every turn. Done stores
// the four settings and tells the delegate; Back leaves them as they were.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace ui {
class ImageView;
class Label;
class Toolbar;
} // namespace ui

class SelectFontDelegate {
public:
    virtual ~SelectFontDelegate() = default;
    // The settings changed: show the document again in them.
    virtual void reloadAttachment() {}
};

class SelectFontViewController : public ui::ViewController,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate {
    Q_OBJECT
public:
    enum Component { FontComponent = 0, SizeComponent, TextColorComponent, BackColorComponent };
    static constexpr int kMinFontSize = 9;
    static constexpr int kMaxFontSize = 64;

    SelectFontViewController();
    ~SelectFontViewController() override;

    // Not owned. A delegate that is a QObject is forgotten when it goes; any other one must be
    // cleared by whoever set it before it goes.
    SelectFontDelegate* delegate() const;
    void setDelegate(SelectFontDelegate* delegate);

    // Outlets; null until the view is loaded.
    ui::PickerView* accuracyPicker() const;
    ui::Label* sampleLabel() const;
    ui::Label* m_labelTitle() const;
    ui::ImageView* miv_theme() const;
    ui::Toolbar* m_topToolBar() const;
    ui::BarButtonItemRef doneButton() const;
    ui::BarButtonItemRef backButton() const;

    // The wheels' rows, made when the view loads.
    const QStringList& fontNamePickerItems() const;
    const QList<int>& fontSizePickerItems() const;

    void doneButtonPressed();
    void cancelButtonPressed();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 4; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    QString pickerViewTitleForRow(ui::PickerView&, int row, int component) override;
    ui::View* pickerViewViewForRow(ui::PickerView&, int row, int component, ui::View* reusingView) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;
    std::optional<double> pickerViewWidthForComponent(ui::PickerView&, int component) override;

private:
    void layoutForOrientation(ui::InterfaceOrientation orientation);
    void selectStoredRows();
    void showSample();
    struct Private;
    std::unique_ptr<Private> d;
};

// The desktop's font families in the order the font database gives them, each once, without
// the foundry that the database adds to a family that two foundries make.
QStringList desktopFontNames();
QString familyWithoutFoundry(const QString& family);

// The row of `names` that shows `stored`: the equal name (the last of several), else one that
// differs only in case, else the family the desktop draws for `stored`; -1 when none does.
int fontRowForName(const QStringList& names, const QString& stored);
